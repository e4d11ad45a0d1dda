#include "platform/core/routine.h"

namespace engine {

namespace {
RoutineClock g_clock;
}

const RoutineClock& CurrentRoutineClock() { return g_clock; }
void SetRoutineClock(const RoutineClock& clock) { g_clock = clock; }

bool StepRoutine(Routine::Handle h) {
    auto& p = h.promise();
    switch (p.wait) {
        case WaitKind::Nested:
            if (!StepRoutine(p.child)) return false;
            p.child.destroy();
            p.child = {};
            break;
        case WaitKind::NextFrame:
            if (g_clock.frame <= p.after_frame) return false;
            break;
        case WaitKind::Scaled:
            if (g_clock.frame <= p.after_frame || g_clock.scaled < p.until) return false;
            break;
        case WaitKind::Realtime:
            if (g_clock.frame <= p.after_frame || g_clock.realtime < p.until) return false;
            break;
        case WaitKind::None:
            break;
    }
    p.wait = WaitKind::None;
    h.resume();
    // A nested routine starts at once, up to its own first wait.
    while (!h.done() && p.wait == WaitKind::Nested) {
        if (!StepRoutine(p.child)) return false;
        p.child.destroy();
        p.child = {};
        p.wait = WaitKind::None;
        h.resume();
    }
    return h.done();
}

void DestroyRoutine(Routine::Handle h) {
    if (!h) return;
    if (h.promise().child) DestroyRoutine(h.promise().child);
    h.destroy();
}

}  // namespace engine
