#include "platform/core/session.h"

#include "platform/core/engine.h"

namespace engine {

Session& Session::Current() {
    if (Engine* e = Engine::CurrentOrNull()) return e->session();
    static Session detached;
    return detached;
}

void Session::Clear() {
    // A value's destructor may read the session (a handle, a callback): take each out of its
    // slot before it goes.
    while (!order_.empty()) {
        const std::size_t id = order_.back();
        order_.pop_back();
        std::unique_ptr<HolderBase> gone = std::move(slots_[id]);
    }
    slots_.clear();
}

namespace {
struct DeclaredSlot {
    SlotMaker make;
    const void* member;
};
std::vector<DeclaredSlot>& DeclaredSlots() {
    static std::vector<DeclaredSlot> slots;  // by slot id
    return slots;
}
}  // namespace

std::size_t NextSessionSlot(SlotMaker make, const void* member) {
    auto& slots = DeclaredSlots();
    slots.push_back({make, member});
    return slots.size() - 1;
}

void Session::MakeDeclaredSlots() {
    const auto& declared = DeclaredSlots();
    if (slots_.size() < declared.size()) slots_.resize(declared.size());
    order_.reserve(declared.size());
    // By index: making one may declare another (a function's static met for the first time).
    for (std::size_t id = 0; id < declared.size(); ++id)
        if (!slots_[id]) declared[id].make(*this, declared[id].member);
}

}  // namespace engine
