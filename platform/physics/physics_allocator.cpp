// Size-class pools for the physics library's allocations. See physics_allocator.h.

#include "platform/physics/physics_allocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <LinearMath/btAlignedAllocator.h>

// Under AddressSanitizer a free block is poisoned and a block handed out is unpoisoned for the
// bytes asked for only, so a use after free or an overrun inside a pooled block is still caught.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CARSMASH_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define CARSMASH_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define CARSMASH_POISON(p, n) ((void)(p), (void)(n))
#define CARSMASH_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

namespace {

constexpr std::size_t kClasses = PhysicsAllocator::kClassSizes.size();
constexpr std::size_t kAlignment = 16;       // of every pooled block; the library asks for 16
constexpr std::uint32_t kHeapBlock = 0xffffffffu;
constexpr std::size_t kSlabBytes = 64 * 1024;  // a refill: at least one block, about this much

// Sixteen bytes in front of every block handed out: its class (or kHeapBlock) and, for a heap
// block, where its allocation starts.
struct alignas(kAlignment) BlockHeader {
    std::uint32_t size_class = 0;
    std::uint32_t check = 0;
    void* heap = nullptr;
};
static_assert(sizeof(BlockHeader) == kAlignment);
constexpr std::uint32_t kCheck = 0x50687973u;

struct FreeBlock {
    FreeBlock* next;
};

// A slab's first bytes link it to the one before, so every slab stays reachable from `slabs`.
struct SlabHeader {
    SlabHeader* previous;
};

// How many blocks of each class a level's frames may take beyond what its world holds once it
// has loaded. The most measured (level_frames_bench's pool_headroom_used, levels 1 and 40 and
// the busiest; physics_step_bench's smashes) were 19 of 16 bytes, 33 of 64, 32 of 96, 12 of 512
// and 16 of 768 (a wall's sixteen bodies), a few of the others; these keep two to four times
// that. A class short of blocks still works: it grows from the heap in that frame.
constexpr std::array<int, kClasses> kHeadroom{
    // 16  32   48   64   96  128  192  256  384  512  768  1K  1.5K 2K  3K  4K  6K  8K  12K 16K
    64, 128, 128, 128, 128, 128, 64, 64, 32, 48, 48, 16, 8, 8, 4, 4, 2, 2, 1, 1};

struct Pools {
    std::mutex lock;
    std::array<FreeBlock*, kClasses> free{};
    std::array<long long, kClasses> free_count{};
    std::array<long long, kClasses> in_use{};
    std::array<long long, kClasses> lowest_free{};  // since the headroom was last topped up
    std::array<long long, kClasses> topped_up{};    // free blocks then
    SlabHeader* slabs = nullptr;
    PhysicsAllocator::Counters counters;

    static std::size_t Stride(std::size_t c) { return sizeof(BlockHeader) + PhysicsAllocator::kClassSizes[c]; }

    // Adds at least `blocks` blocks of class c to its free list in one slab from the heap.
    bool Refill(std::size_t c, std::size_t blocks) {
        const std::size_t stride = Stride(c);
        blocks = std::max({blocks, std::size_t{1}, (kSlabBytes - sizeof(SlabHeader)) / stride});
        const std::size_t bytes = kAlignment + blocks * stride;
        void* raw = std::aligned_alloc(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment);
        if (!raw) return false;
        auto* slab = static_cast<SlabHeader*>(raw);
        slab->previous = slabs;
        slabs = slab;
        auto* first = static_cast<unsigned char*>(raw) + kAlignment;
        // Pushed last to first, so blocks are handed out in address order.
        for (std::size_t i = blocks; i-- > 0;) {
            unsigned char* at = first + i * stride;
            auto* header = new (at) BlockHeader{static_cast<std::uint32_t>(c), kCheck, nullptr};
            auto* block = new (header + 1) FreeBlock{free[c]};
            CARSMASH_POISON(block, PhysicsAllocator::kClassSizes[c]);
            free[c] = block;
        }
        free_count[c] += static_cast<long long>(blocks);
        ++counters.heap_refills;
        counters.pooled_bytes += bytes;
        return true;
    }

    void* Take(std::size_t c, std::size_t size) {
        if (!free[c] && !Refill(c, 1)) return nullptr;
        FreeBlock* block = free[c];
        CARSMASH_UNPOISON(block, sizeof(FreeBlock));
        free[c] = block->next;
        CARSMASH_POISON(block, PhysicsAllocator::kClassSizes[c]);
        CARSMASH_UNPOISON(block, std::max<std::size_t>(size, 1));
        --free_count[c];
        ++in_use[c];
        lowest_free[c] = std::min(lowest_free[c], free_count[c]);
        return block;
    }
};

Pools& ThePools() {
    static Pools* pools = new Pools;  // never destroyed: blocks may be freed by static destructors
    return *pools;
}

bool g_installed = false;

std::size_t ClassFor(std::size_t size) {
    const auto& sizes = PhysicsAllocator::kClassSizes;
    return static_cast<std::size_t>(std::lower_bound(sizes.begin(), sizes.end(), size) - sizes.begin());
}

void* HeapBlock(std::size_t size, std::size_t alignment) {
    alignment = std::max(alignment, kAlignment);
    const std::size_t bytes = sizeof(BlockHeader) + alignment + size;
    void* raw = std::malloc(bytes);
    if (!raw) return nullptr;
    auto at = reinterpret_cast<std::uintptr_t>(raw) + sizeof(BlockHeader);
    at = (at + alignment - 1) / alignment * alignment;
    auto* block = reinterpret_cast<void*>(at);
    new (static_cast<BlockHeader*>(block) - 1) BlockHeader{kHeapBlock, kCheck, raw};
    return block;
}

}  // namespace

void* PhysicsAllocator::Allocate(std::size_t size, int alignment) {
    Pools& p = ThePools();
    const std::size_t align = alignment > 0 ? static_cast<std::size_t>(alignment) : kAlignment;
    const std::size_t c = ClassFor(size);
    std::lock_guard guard(p.lock);
    ++p.counters.served;
    void* block = nullptr;
    if (c < kClasses && align <= kAlignment) {
        block = p.Take(c, size);
    } else {
        block = HeapBlock(size, align);
        if (block) ++p.counters.heap_large;
    }
    if (block) ++p.counters.in_use;
    return block;
}

void PhysicsAllocator::Release(void* block) {
    if (!block) return;
    Pools& p = ThePools();
    auto* header = static_cast<BlockHeader*>(block) - 1;
    std::lock_guard guard(p.lock);
    if (header->check != kCheck) std::abort();  // not one of ours: memory is corrupt
    --p.counters.in_use;
    if (header->size_class == kHeapBlock) {
        std::free(header->heap);
        return;
    }
    const std::size_t c = header->size_class;
    CARSMASH_UNPOISON(block, sizeof(FreeBlock));
    p.free[c] = new (block) FreeBlock{p.free[c]};
    CARSMASH_POISON(block, PhysicsAllocator::kClassSizes[c]);
    ++p.free_count[c];
    --p.in_use[c];
}

void PhysicsAllocator::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        ThePools();
        btAlignedAllocSetCustomAligned([](std::size_t size, int alignment) { return Allocate(size, alignment); },
                                       [](void* block) { Release(block); });
        g_installed = true;
    });
}

bool PhysicsAllocator::Installed() { return g_installed; }

PhysicsAllocator::Counters PhysicsAllocator::counters() {
    Pools& p = ThePools();
    std::lock_guard guard(p.lock);
    return p.counters;
}

long long PhysicsAllocator::InUse(std::size_t size_class) {
    if (size_class >= kClasses) return 0;
    Pools& p = ThePools();
    std::lock_guard guard(p.lock);
    return p.in_use[size_class];
}

long long PhysicsAllocator::Free(std::size_t size_class) {
    if (size_class >= kClasses) return 0;
    Pools& p = ThePools();
    std::lock_guard guard(p.lock);
    return p.free_count[size_class];
}

long long PhysicsAllocator::MostTakenSinceHeadroom(std::size_t size_class) {
    if (size_class >= kClasses) return 0;
    Pools& p = ThePools();
    std::lock_guard guard(p.lock);
    return p.topped_up[size_class] - p.lowest_free[size_class];
}

void PhysicsAllocator::KeepHeadroom() {
    Pools& p = ThePools();
    std::lock_guard guard(p.lock);
    for (std::size_t c = 0; c < kClasses; ++c) {
        const long long missing = kHeadroom[c] - p.free_count[c];
        if (missing > 0) p.Refill(c, static_cast<std::size_t>(missing));
        p.lowest_free[c] = p.topped_up[c] = p.free_count[c];
    }
}

const std::array<int, PhysicsAllocator::kClassSizes.size()>& PhysicsAllocator::Headroom() { return kHeadroom; }

namespace {
// Before main, so no block of the library's own allocator is ever handed to ours to free.
const bool g_installed_at_start = (PhysicsAllocator::Install(), true);
}  // namespace

}  // namespace engine
