#pragma once
// The memory behind every allocation the physics library makes: its broadphase tree nodes, pair
// algorithms and their child arrays, island and solver lists, shapes and bodies.
//
// Blocks come from free lists by size class (a BlockPool of its own), and a freed block goes back on its list for the
// next request of that class, so a smash reuses the blocks the last one freed instead of
// reaching the heap. A class with no free block takes a slab of blocks from the heap (a
// refill); requests larger than the largest class, or aligned beyond 16 bytes, go to the heap
// as they are. The pools live as long as the program, and one lock guards them (the library
// allocates from the game's thread, but tests and tools may step worlds on others).
//
// Installed as the library's allocator before the first world is made (PhysicsWorld does so),
// once for the whole program.

#include <array>
#include <cstddef>

#include "platform/core/block_pool.h"

namespace engine {

class PhysicsAllocator {
public:
    // Block sizes served from the pools, in bytes (a request takes the smallest that fits).
    static constexpr std::array<std::size_t, 20> kClassSizes{
        16, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384};

    // The same counters the routine pool keeps: these are the physics pool's.
    using Counters = BlockPool::Counters;

    // Makes this the physics library's allocator; later calls do nothing.
    static void Install();
    static bool Installed();
    static Counters counters();
    // Blocks of one class now: served and not freed, and waiting on its free list.
    static long long InUse(std::size_t size_class);
    static long long Free(std::size_t size_class);
    // The most blocks of the class in use at once beyond those in use when KeepHeadroom last
    // ran: what the frames since took of its headroom (more than kHeadroom: it had to grow).
    static long long MostTakenSinceHeadroom(std::size_t size_class);

    // Grows the pools so each class keeps free at least the blocks a busy level's smash takes
    // from it beyond what is already in use (kHeadroom), so the frames of the smash find them.
    static void KeepHeadroom();
    static const std::array<int, kClassSizes.size()>& Headroom();

    // The library's entry points (also usable directly).
    static void* Allocate(std::size_t size, int alignment);
    static void Release(void* block);
};

}  // namespace engine
