// Size-class free lists of memory blocks. See block_pool.h.

#include "platform/core/block_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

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

constexpr std::size_t kAlignment = 16;  // of every pooled block
// Marks a block that came straight from malloc; as the largest 32-bit value it stays clear of real
// class indices.
constexpr std::uint32_t kHeapBlock = 0xffffffffu;
constexpr std::size_t kSlabBytes = 64 * 1024;  // a refill: at least one block, about this much
constexpr std::uint32_t kCheck = 0x506f6f6cu;

// Sixteen bytes in front of every block handed out: its class (or kHeapBlock) and where it goes
// back to: its pool, or for a heap block the start of its allocation (the pool's address is
// kept there).
struct alignas(kAlignment) BlockHeader {
    std::uint32_t size_class = 0;
    std::uint32_t check = 0;
    void* owner = nullptr;
};
// A header of exactly 16 bytes on a 16-byte boundary leaves the block right behind it aligned as
// well.
static_assert(sizeof(BlockHeader) == kAlignment);

}  // namespace

// The link lives in the free block's own bytes, so a free list needs no memory of its own, and a
// block's former contents are partly overwritten once it is released.
struct BlockPool::FreeBlock {
    FreeBlock* next;
};

// A slab's first bytes link it to the one before, so every slab stays reachable from `slabs_`.
struct BlockPool::SlabHeader {
    SlabHeader* previous;
};

BlockPool::BlockPool(std::span<const std::size_t> class_sizes, std::span<const int> headroom)
    : sizes_(class_sizes.begin(), class_sizes.end()),
      headroom_(headroom.begin(), headroom.end()),
      free_(sizes_.size(), nullptr),
      free_count_(sizes_.size(), 0),
      in_use_(sizes_.size(), 0),
      lowest_free_(sizes_.size(), 0),
      topped_up_(sizes_.size(), 0) {
    // Classes without a headroom count get 0, and surplus counts are dropped.
    headroom_.resize(sizes_.size(), 0);
    // Rounds up to a multiple of 16, 24 becoming 32, so that every header and block in a slab
    // stays aligned. The ascending order ClassFor relies on survives the rounding.
    for (std::size_t& s : sizes_) s = (s + kAlignment - 1) / kAlignment * kAlignment;
}

// Finds the smallest class that fits. With classes 32, 64 and 128, a size of 33 gives 1 and a size
// of 200 gives 3, the class count, meaning none fits. It reads only sizes_, fixed after
// construction, so Allocate can call it before locking.
std::size_t BlockPool::ClassFor(std::size_t size) const {
    return static_cast<std::size_t>(std::lower_bound(sizes_.begin(), sizes_.end(), size) - sizes_.begin());
}

std::size_t BlockPool::Stride(std::size_t c) const { return sizeof(BlockHeader) + sizes_[c]; }

// The caller holds lock_, as for Take and GiveBack.
bool BlockPool::Refill(std::size_t c, std::size_t blocks) {
    const std::size_t stride = Stride(c);
    // For a class of 64 bytes the stride is 80, so a slab holds 819 blocks and comes to exactly
    // 65536 bytes. A class too big for that still gets one block.
    blocks = std::max({blocks, std::size_t{1}, (kSlabBytes - sizeof(SlabHeader)) / stride});
    const std::size_t bytes = kAlignment + blocks * stride;
    void* raw = std::aligned_alloc(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment);
    if (!raw) return false;
    auto* slab = static_cast<SlabHeader*>(raw);
    slab->previous = slabs_;
    slabs_ = slab;
    auto* first = static_cast<unsigned char*>(raw) + kAlignment;
    // Pushed last to first, so blocks are handed out in address order.
    for (std::size_t i = blocks; i-- > 0;) {
        unsigned char* at = first + i * stride;
        // Written once per slab block and kept through every reuse. Only the bytes behind it are
        // poisoned, so Release can always read it.
        auto* header = new (at) BlockHeader{static_cast<std::uint32_t>(c), kCheck, this};
        auto* block = new (header + 1) FreeBlock{free_[c]};
        CARSMASH_POISON(block, sizes_[c]);
        free_[c] = block;
    }
    free_count_[c] += static_cast<long long>(blocks);
    ++counters_.heap_refills;
    counters_.pooled_bytes += bytes;
    return true;
}

void* BlockPool::Take(std::size_t c, std::size_t size) {
    if (!free_[c] && !Refill(c, 1)) return nullptr;
    FreeBlock* block = free_[c];
    CARSMASH_UNPOISON(block, sizeof(FreeBlock));
    free_[c] = block->next;
    // Poisons the whole block again before opening the requested bytes; otherwise a request
    // smaller than the link would leave the rest of the link's bytes accessible.
    CARSMASH_POISON(block, sizes_[c]);
    CARSMASH_UNPOISON(block, std::max<std::size_t>(size, 1));
    --free_count_[c];
    ++in_use_[c];
    lowest_free_[c] = std::min(lowest_free_[c], free_count_[c]);
    return block;
}

void BlockPool::GiveBack(void* block, std::size_t c) {
    CARSMASH_UNPOISON(block, sizeof(FreeBlock));
    // Last in, first out: the block freed most recently is the next one of its class handed out.
    free_[c] = new (block) FreeBlock{free_[c]};
    CARSMASH_POISON(block, sizes_[c]);
    ++free_count_[c];
    --in_use_[c];
}

void* BlockPool::Allocate(std::size_t size, std::size_t alignment) {
    const std::size_t align = std::max(alignment, kAlignment);
    const std::size_t c = ClassFor(size);
    std::lock_guard guard(lock_);
    ++counters_.served;
    void* block = nullptr;
    if (c < sizes_.size() && align <= kAlignment) {
        block = Take(c, size);
    } else {
        // The pool's address first, then the header right before the aligned block.
        const std::size_t bytes = kAlignment + sizeof(BlockHeader) + align + size;
        void* raw = std::malloc(bytes);
        if (!raw) return nullptr;
        *static_cast<BlockPool**>(raw) = this;
        // The extra `align` bytes leave room for rounding up. With align 64 and an allocation at
        // 0x1010, the block could start at 0x1030, moves to 0x1040, and its header sits at 0x1030,
        // clear of the pool's address at 0x1010.
        auto at = reinterpret_cast<std::uintptr_t>(raw) + kAlignment + sizeof(BlockHeader);
        at = (at + align - 1) / align * align;
        block = reinterpret_cast<void*>(at);
        new (static_cast<BlockHeader*>(block) - 1) BlockHeader{kHeapBlock, kCheck, raw};
        ++counters_.heap_large;
    }
    ++counters_.in_use;
    return block;
}

void BlockPool::Release(void* block) {
    if (!block) return;
    // Needs the exact pointer Allocate returned, since the header is found by stepping back 16
    // bytes from it.
    auto* header = static_cast<BlockHeader*>(block) - 1;
    if (header->check != kCheck) std::abort();  // not one of ours: memory is corrupt
    if (header->size_class == kHeapBlock) {
        void* raw = header->owner;
        BlockPool* pool = *static_cast<BlockPool**>(raw);
        {
            // The lock covers only the counter, so other threads are not held up while the heap
            // frees the block.
            std::lock_guard guard(pool->lock_);
            --pool->counters_.in_use;
        }
        std::free(raw);
        return;
    }
    auto* pool = static_cast<BlockPool*>(header->owner);
    std::lock_guard guard(pool->lock_);
    --pool->counters_.in_use;
    pool->GiveBack(block, header->size_class);
}

BlockPool::Counters BlockPool::counters() {
    std::lock_guard guard(lock_);
    return counters_;
}

long long BlockPool::InUse(std::size_t size_class) {
    std::lock_guard guard(lock_);
    return size_class < sizes_.size() ? in_use_[size_class] : 0;
}

long long BlockPool::Free(std::size_t size_class) {
    std::lock_guard guard(lock_);
    return size_class < sizes_.size() ? free_count_[size_class] : 0;
}

long long BlockPool::MostTakenSinceHeadroom(std::size_t size_class) {
    std::lock_guard guard(lock_);
    return size_class < sizes_.size() ? topped_up_[size_class] - lowest_free_[size_class] : 0;
}

void BlockPool::KeepHeadroom() {
    std::lock_guard guard(lock_);
    for (std::size_t c = 0; c < sizes_.size(); ++c) {
        const long long missing = headroom_[c] - free_count_[c];
        // Asks only for the shortfall, but a refill brings a whole slab: with a headroom of 200
        // and 150 free, a class of 64 bytes gains 819 blocks, not 50.
        if (missing > 0) Refill(c, static_cast<std::size_t>(missing));
        // Both marks restart from the real count, so MostTakenSinceHeadroom reads 0 right after
        // this, whether or not a refill succeeded.
        lowest_free_[c] = topped_up_[c] = free_count_[c];
    }
}

}  // namespace engine
