/*
 * Connects a component to its object and to the engine. Delayed calls and routines are passed to
 * Engine::Current(), so they reach whichever engine is current at the time of the call. Operations
 * called by name are looked up in the component's type record, its own class before its bases, and
 * the argument is checked before anything runs.
 */
#include "platform/core/component.h"

#include <charconv>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace engine {

Component::~Component() = default;

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // The flag is already stored; without a live, active owner no hook runs now.
    if (!owner_ || !owner_->lifecycle_live_ || !owner_->activeInHierarchy()) return;
    if (on)
        owner_->ComponentEnable(*this);
    else
        owner_->ComponentDisable(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy() && !IsDestroying();
}

void Component::Invoke(std::string_view op, float delay) { Engine::Current().ScheduleInvoke(*this, op, delay, -1.0f); }
void Component::InvokeRepeating(std::string_view op, float delay, float rate) {
    Engine::Current().ScheduleInvoke(*this, op, delay, rate);
}
void Component::CancelInvoke() { Engine::Current().CancelInvokes(*this, {}); }
void Component::CancelInvoke(std::string_view op) {
    // An empty name means every call to CancelInvokes, as the overload above uses it, so it is
    // stopped here.
    if (!op.empty()) Engine::Current().CancelInvokes(*this, op);
}
bool Component::IsInvoking(std::string_view op) const { return Engine::Current().HasInvoke(*this, op); }
bool Component::IsInvoking() const { return Engine::Current().HasInvoke(*this, {}); }

std::optional<int> MethodTable::ParseWholeNumber(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Trailing characters leave ptr short of the end, and a number too large for int, such as
    // 3000000000, sets ec; both are refused.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

void MethodTable::LogRefusedArgument(std::string_view op, std::string_view arg) {
    log::Error("operation {}: \"{}\" is not a whole number; not run", op, arg);
}

bool Component::CallOperation(std::string_view op, std::string_view arg) {
    const auto* fn = Type().FindMethod(op);
    if (!fn) {
        log::Error("{} has no operation named \"{}\"", Type().name, op);
        return false;
    }
    // Checked here because the bound function returns nothing and could not report a refusal to
    // the caller.
    if (!Type().AcceptsArgument(op, arg)) {
        log::Error("{}.{}: \"{}\" is not a whole number; not run", Type().name, op, arg);
        return false;
    }
    (*fn)(*this, arg);
    return true;
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    return Engine::Current().StartRoutine(*this, std::move(routine));
}
void Component::StopCoroutine(const RoutineHandle& handle) { Engine::Current().StopRoutine(handle); }
void Component::StopAllCoroutines() { Engine::Current().StopRoutinesOf(*this); }

}  // namespace engine
