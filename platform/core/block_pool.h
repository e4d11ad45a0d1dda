#pragma once
// Free lists of memory blocks by size class, for allocations that recur in a level's frames
// (the physics library's, routine frames): a freed block goes back on its list for the next
// request of that class, so the frames reuse blocks instead of reaching the heap.
//
// A class with no free block takes a slab of blocks from the heap (a refill); requests larger
// than the largest class, or aligned beyond 16 bytes, go to the heap as they are. KeepHeadroom
// grows each class to a number of free blocks beyond what is in use, so the frames after it
// find them (called while a level loads). A pool lives as long as the program (its blocks may
// be freed by static destructors), and one lock guards it. Under AddressSanitizer a free block
// is poisoned and a block handed out is unpoisoned for the bytes asked for only.

#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

namespace engine {

class BlockPool {
public:
    struct Counters {
        long long served = 0;          // requests answered, from the pool or the heap
        long long heap_refills = 0;    // slabs taken from the heap to grow a class
        long long heap_large = 0;      // requests passed to the heap as they are (too large or aligned)
        long long in_use = 0;          // blocks served and not freed yet
        std::size_t pooled_bytes = 0;  // slabs the pool holds
    };

    // `class_sizes` ascending; `headroom` one count per class (the free blocks KeepHeadroom keeps).
    BlockPool(std::span<const std::size_t> class_sizes, std::span<const int> headroom);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* Allocate(std::size_t size, std::size_t alignment = 16);
    // Any block one of the pools handed out goes back to the pool it came from.
    static void Release(void* block);

    Counters counters();
    // Blocks of one class now: served and not freed, and waiting on its free list.
    long long InUse(std::size_t size_class);
    long long Free(std::size_t size_class);
    // The most blocks of the class in use at once beyond those in use when KeepHeadroom last
    // ran: what the requests since took of its headroom (more than the headroom: it had to grow).
    long long MostTakenSinceHeadroom(std::size_t size_class);
    void KeepHeadroom();

private:
    struct FreeBlock;
    struct SlabHeader;
    std::size_t ClassFor(std::size_t size) const;
    std::size_t Stride(std::size_t c) const;
    bool Refill(std::size_t c, std::size_t blocks);
    void* Take(std::size_t c, std::size_t size);
    void GiveBack(void* block, std::size_t c);

    std::mutex lock_;
    std::vector<std::size_t> sizes_;
    std::vector<int> headroom_;
    std::vector<FreeBlock*> free_;
    std::vector<long long> free_count_;
    std::vector<long long> in_use_;
    std::vector<long long> lowest_free_;  // since the headroom was last topped up
    std::vector<long long> topped_up_;    // free blocks then
    SlabHeader* slabs_ = nullptr;
    Counters counters_;
};

}  // namespace engine
