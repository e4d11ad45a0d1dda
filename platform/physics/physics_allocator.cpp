// Size-class pools for the physics library's allocations. See physics_allocator.h.

#include "platform/physics/physics_allocator.h"

#include <mutex>

#include <LinearMath/btAlignedAllocator.h>

#include "platform/core/block_pool.h"

namespace engine {

namespace {

constexpr std::size_t kClasses = PhysicsAllocator::kClassSizes.size();

// How many blocks of each class a level's frames may take beyond what its world holds once it
// has loaded. The most measured (level_frames_bench's pool_headroom_used, levels 1 and 40 and
// the busiest; physics_step_bench's smashes) were 19 of 16 bytes, 33 of 64, 32 of 96, 12 of 512
// and 16 of 768 (a wall's sixteen bodies), a few of the others; these keep two to four times
// that. A class short of blocks still works: it grows from the heap in that frame.
constexpr std::array<int, kClasses> kHeadroom{
    // 16  32   48   64   96  128  192  256  384  512  768  1K  1.5K 2K  3K  4K  6K  8K  12K 16K
    64, 128, 128, 128, 128, 128, 64, 64, 32, 48, 48, 16, 8, 8, 4, 4, 2, 2, 1, 1};

BlockPool& ThePool() {
    // Never destroyed: blocks may be freed by static destructors.
    static BlockPool* pool = new BlockPool(PhysicsAllocator::kClassSizes, kHeadroom);
    return *pool;
}

bool g_installed = false;

}  // namespace

void* PhysicsAllocator::Allocate(std::size_t size, int alignment) {
    return ThePool().Allocate(size, alignment > 0 ? static_cast<std::size_t>(alignment) : 16);
}

void PhysicsAllocator::Release(void* block) { BlockPool::Release(block); }

void PhysicsAllocator::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        ThePool();
        btAlignedAllocSetCustomAligned([](std::size_t size, int alignment) { return Allocate(size, alignment); },
                                       [](void* block) { Release(block); });
        g_installed = true;
    });
}

bool PhysicsAllocator::Installed() { return g_installed; }

PhysicsAllocator::Counters PhysicsAllocator::counters() {
    return ThePool().counters();
}

long long PhysicsAllocator::InUse(std::size_t size_class) { return ThePool().InUse(size_class); }
long long PhysicsAllocator::Free(std::size_t size_class) { return ThePool().Free(size_class); }
long long PhysicsAllocator::MostTakenSinceHeadroom(std::size_t size_class) {
    return ThePool().MostTakenSinceHeadroom(size_class);
}
void PhysicsAllocator::KeepHeadroom() { ThePool().KeepHeadroom(); }

const std::array<int, PhysicsAllocator::kClassSizes.size()>& PhysicsAllocator::Headroom() { return kHeadroom; }

namespace {
// Before main, so no block of the library's own allocator is ever handed to ours to free.
const bool g_installed_at_start = (PhysicsAllocator::Install(), true);
}  // namespace

}  // namespace engine
