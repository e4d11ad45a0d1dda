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

std::size_t NextSessionSlot() {
    static std::size_t next = 0;
    return next++;
}

}  // namespace engine
