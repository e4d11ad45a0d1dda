#include "platform/core/routine.h"

#include <array>
#include <new>

#include "platform/core/block_pool.h"

namespace engine {

namespace {
RoutineClock g_clock;

// Frame sizes of the game's routines are a few hundred bytes; the running flags' shared state
// takes the smallest class. The headroom is several times the most routines a level runs at
// once (the connectivity check, the outcome screen's few, their nested waits).
constexpr std::array<std::size_t, 10> kRoutineClassSizes{32, 64, 128, 192, 256, 384, 512, 768, 1024, 2048};
constexpr std::array<int, 10> kRoutineHeadroom{64, 32, 32, 32, 32, 32, 32, 16, 16, 8};

BlockPool& RoutinePool() {
    // Never destroyed: a handle kept in a static may release its flag after main returns.
    static BlockPool* pool = new BlockPool(kRoutineClassSizes, kRoutineHeadroom);
    return *pool;
}
}  // namespace

void* AllocateRoutineBlock(std::size_t size) {
    void* block = RoutinePool().Allocate(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void ReleaseRoutineBlock(void* block) noexcept { BlockPool::Release(block); }

void KeepRoutineHeadroom() { RoutinePool().KeepHeadroom(); }

RoutinePoolCounters RoutinePoolCounts() {
    const BlockPool::Counters c = RoutinePool().counters();
    return {c.served, c.heap_refills, c.heap_large, c.in_use};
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
