/*
 * Merges the on-screen pedals into one shared record and reports how hard the pressed brake
 * buttons are held. Each pedal moves its own value toward 1 or 0 in Update, then raises its field
 * of the record by maximum, so two pedals of one kind do not add up. Brake buttons stay outside
 * the record: they join a list while enabled, and Held() scans that list when asked.
 */
#include "platform/vehicle/touch_input.h"

#include <algorithm>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/session.h"

namespace engine {

namespace {

std::vector<Ref<BrakeButton>>& EnabledBrakeButtons() {
    static SessionValue<std::vector<Ref<BrakeButton>>> buttons;
    return buttons.get();
}

float& Field(TouchInput& t, Pedal p) {
    switch (p) {
    case Pedal::Brake: return t.brake;
    case Pedal::Handbrake: return t.handbrake;
    case Pedal::Throttle: break;
    }
    return t.throttle;
}

SessionValue<std::int64_t> g_published_frame{-1};  // the frame whose pedals last cleared the record

}  // namespace

TouchInput& TouchInput::Shared() {
    static SessionValue<TouchInput> record;
    return record.get();
}

// ---------------------------------------------------------------------------------------------

void BrakeButton::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("input", input);
    v.Field("pressed", pressed);
}

void BrakeButton::OnEnable() { EnabledBrakeButtons().emplace_back(this); }

void BrakeButton::OnDisable() {
    // Entries whose reference has gone empty are swept out in the same pass.
    std::erase_if(EnabledBrakeButtons(), [this](const Ref<BrakeButton>& b) { return !b || b.Get() == this; });
}

float BrakeButton::Held() {
    float held = 0.0f;
    for (const Ref<BrakeButton>& b : EnabledBrakeButtons()) {
        // Press() stores any number, so the range is enforced here: 1.5 counts as 1.
        if (b && b->pressed) held = std::max(held, std::clamp(b->input, 0.0f, 1.0f));
    }
    return held;
}

// ---------------------------------------------------------------------------------------------

void PedalControl::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("pedal", pedal);
    v.Field("riseTime", riseTime);
}

void PedalControl::Methods(MethodTable& t) {
    t.Add("Press", &PedalControl::Press);
    t.Add("Release", &PedalControl::Release);
}

void PedalControl::OnDisable() {
    held_ = false;
    value_ = 0.0f;
    // A disabled pedal gets no more updates, and if it was the last one nothing would clear the
    // record, so its field is zeroed here. Another enabled pedal of the same kind writes its value
    // again in its next Update.
    Field(TouchInput::Shared(), pedal) = 0.0f;
}

void PedalControl::Update() {
    const float target = held_ ? 1.0f : 0.0f;
    if (riseTime > 0.0f) {
        // With riseTime 0.5 and a frame of 0.1 s the step is 0.2, so a full press takes five
        // frames; min and max stop it from overshooting.
        const float step = Time().deltaTime / riseTime;
        value_ = value_ < target ? std::min(target, value_ + step) : std::max(target, value_ - step);
    } else {
        value_ = target;
    }
    TouchInput& record = TouchInput::Shared();
    const std::int64_t frame = Time().frameCount;
    if (g_published_frame != frame) {
        g_published_frame = frame;
        record.Clear();
    }
    float& field = Field(record, pedal);
    field = std::max(field, value_);
}

}  // namespace engine
