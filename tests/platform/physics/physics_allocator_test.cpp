// The pools behind the physics library's allocations: aligned blocks of the right size, freed
// blocks reused, headroom kept, oversized requests passed to the heap, and worlds made and
// destroyed over the same pools.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <LinearMath/btAlignedAllocator.h>

#include "platform/physics/physics_allocator.h"
#include "platform/physics/physics_world.h"

using engine::PhysicsAllocator;

namespace {

// Index of the smallest class whose blocks hold `size` bytes. The first match is the smallest only
// while kClassSizes ascends. A size above the largest class gives kClassSizes.size(), which is not
// a valid index, so callers must pass a size that some class covers.
std::size_t ClassOf(std::size_t size) {
    for (std::size_t c = 0; c < PhysicsAllocator::kClassSizes.size(); ++c)
        if (PhysicsAllocator::kClassSizes[c] >= size) return c;
    return PhysicsAllocator::kClassSizes.size();
}

}  // namespace

TEST(PhysicsAllocator, IsTheLibrarysAllocatorAndHandsOutAlignedWritableBlocksOfEverySize) {
    ASSERT_TRUE(PhysicsAllocator::Installed());
    // The counters run on for the whole process, so the tests compare differences rather than
    // absolute values.
    const long long served = PhysicsAllocator::counters().served;
    // Through the library's own entry points: both ends of every class, and past the largest.
    const std::vector<std::size_t> sizes{0, 1, 16, 17, 48, 100, 1000, 4097, 16384, 16385, 100000};
    std::vector<void*> blocks;
    for (std::size_t n : sizes) {
        void* p = btAlignedAlloc(n, 16);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << n;
        std::memset(p, 0xab, n);  // the whole request is ours (ASan checks the bounds)
        blocks.push_back(p);
    }
    // A set drops equal pointers, so matching sizes mean that no block was handed out twice. This
    // holds only while all the blocks are still taken, which is why they are freed at the end.
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    // Each request counts once as served, the zero-byte one and those past the largest class
    // included.
    EXPECT_EQ(PhysicsAllocator::counters().served - served, static_cast<long long>(sizes.size()));
    // Alignment beyond 16 is honoured too (from the heap).
    void* wide = btAlignedAlloc(200, 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    btAlignedFree(wide);
    for (void* p : blocks) btAlignedFree(p);
}

TEST(PhysicsAllocator, AFreedBlockIsTheNextOneHandedOutAndNoRefillIsNeeded) {
    void* a = PhysicsAllocator::Allocate(200, 16);
    const long long refills = PhysicsAllocator::counters().heap_refills;
    // Read while `a` is still held, so releasing it must bring the count to one less.
    const long long inUse = PhysicsAllocator::counters().in_use;
    PhysicsAllocator::Release(a);
    EXPECT_EQ(PhysicsAllocator::counters().in_use, inUse - 1);
    void* b = PhysicsAllocator::Allocate(240, 16);  // the same class (up to 256 bytes)
    // Only the address of the released block is compared; its memory is not touched.
    EXPECT_EQ(a, b);
    PhysicsAllocator::Release(b);
    EXPECT_EQ(PhysicsAllocator::counters().heap_refills, refills);
}

TEST(PhysicsAllocator, HeadroomLeavesEveryClassItsFreeBlocksAndTakingThemReachesNoHeap) {
    PhysicsAllocator::KeepHeadroom();
    const auto& headroom = PhysicsAllocator::Headroom();
    for (std::size_t c = 0; c < headroom.size(); ++c) EXPECT_GE(PhysicsAllocator::Free(c), headroom[c]) << c;
    const long long refills = PhysicsAllocator::counters().heap_refills;
    std::vector<void*> taken;
    const std::size_t c = ClassOf(64);
    // Takes exactly the promised number of 64-byte blocks, so even the last one has to come from
    // the free list.
    for (int i = 0; i < headroom[c]; ++i) taken.push_back(PhysicsAllocator::Allocate(64, 16));
    EXPECT_EQ(PhysicsAllocator::counters().heap_refills, refills);
    for (void* p : taken) PhysicsAllocator::Release(p);
    EXPECT_EQ(PhysicsAllocator::counters().heap_refills, refills);
}

TEST(PhysicsAllocator, WorldsMadeSteppedAndDestroyedOneAfterAnotherLeaveNothingInUse) {
    const long long before = PhysicsAllocator::counters().in_use;
    for (int round = 0; round < 3; ++round) {
        const long long refills = PhysicsAllocator::counters().heap_refills;
        {
            // The inner scope destroys the world before the counters are read, so blocks returned
            // by its destructor are included.
            engine::PhysicsWorld world;
            engine::BodyDef ground;
            ground.motion = engine::MotionType::Static;
            ground.colliders.push_back({.shape = engine::ShapeDef::Box({20, 0.5f, 20})});
            world.CreateBody(ground);
            for (int i = 0; i < 40; ++i) {
                engine::BodyDef box;
                // Eight columns and five rows at 1 m spacing: i = 39 stands at x = 3, y = 5. The
                // sphere reaches 0.8 above its body and the next box starts at 0.6, so neighbours
                // in a column overlap from the first step and contacts are allocated too.
                box.position = {float(i % 8) - 4.0f, 1.0f + float(i / 8), 0.0f};
                box.colliders.push_back({.shape = engine::ShapeDef::Box({0.4f, 0.4f, 0.4f})});
                box.colliders.push_back({.shape = engine::ShapeDef::Sphere(0.3f), .position = {0, 0.5f, 0}});
                world.CreateBody(box);
            }
            for (int s = 0; s < 50; ++s) world.Step(0.02f);
        }
        const long long grew = PhysicsAllocator::counters().heap_refills - refills;
        // The first round may still grow the pools. Later rounds repeat the same work, so the
        // blocks given back must be enough for them.
        if (round > 0) {
            EXPECT_EQ(grew, 0) << "round " << round << " found the blocks of the world before";
        }
        EXPECT_EQ(PhysicsAllocator::counters().in_use, before) << "round " << round;
    }
}
