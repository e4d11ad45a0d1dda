#pragma once
// Counts heap allocations for benchmarks that report allocations per frame. Include in exactly
// one translation unit of a bench program.
//
// Every allocation reaches the C allocator in the end: the global operator new, the standard
// library's containers, the physics pools' refills and C libraries alike. So the count sits in
// the malloc family itself, defined here over glibc's own entry points (`__libc_malloc` and the
// rest), and counts the calls made on the thread that runs the game (by default the one that
// started the program; `bench::CountThisThread()` picks another). Bullet's own calls go to the
// game's physics pools, whose counters tell them apart: `BulletAllocations()` is every call
// Bullet made, and a call reaches the heap (and the count) only when a pool grows.

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/physics/physics_allocator.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

// GCC cannot see that these replace the global functions and warns about free() on them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace bench {
inline std::atomic<long long> g_allocations{0};         // on the counted thread
inline std::atomic<long long> g_other_allocations{0};   // on any other thread (SDK workers, profile writer)
inline pthread_t g_counted_thread = pthread_self();

inline long long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
inline long long OtherThreadAllocations() { return g_other_allocations.load(std::memory_order_relaxed); }
// Bullet's calls to its allocator, on any thread: the game's physics pools serve them
// (platform/physics/physics_allocator.h) and reach the heap, counted above, only to grow.
inline long long BulletAllocations() { return engine::PhysicsAllocator::counters().served; }
inline long long PhysicsPoolRefills() { return engine::PhysicsAllocator::counters().heap_refills; }
// The most of its headroom any physics pool class used since a level loaded, as a share of
// that headroom (0: untouched; above 1: the frames needed more than it keeps).
inline double PhysicsHeadroomUsed() {
    double most = 0.0;
    const auto& headroom = engine::PhysicsAllocator::Headroom();
    for (std::size_t c = 0; c < headroom.size(); ++c) {
        if (headroom[c] <= 0) continue;
        most = std::max(most, double(engine::PhysicsAllocator::MostTakenSinceHeadroom(c)) / double(headroom[c]));
    }
    return most;
}
inline void CountThisThread() { g_counted_thread = pthread_self(); }

// Where the counted thread's allocations come from, while `g_trace_fd` is set (a file open for
// writing) and `g_tracing` is true: each one's call stack as module offsets, for addr2line.
inline int g_trace_fd = -1;
inline volatile bool g_tracing = false;
inline bool g_in_trace = false;

inline void TraceOne() {
    if (g_trace_fd < 0 || !g_tracing || g_in_trace) return;
    g_in_trace = true;
    void* frames[28];
    const int n = backtrace(frames, 28);
    backtrace_symbols_fd(frames, n, g_trace_fd);
    static const char kEnd[] = "--\n";
    [[maybe_unused]] auto written = write(g_trace_fd, kEnd, sizeof kEnd - 1);
    g_in_trace = false;
}

inline void CountOne() {
    if (pthread_equal(pthread_self(), g_counted_thread)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        TraceOne();
    } else
        g_other_allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace bench

extern "C" {
void* malloc(std::size_t n) {
    bench::CountOne();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    bench::CountOne();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    bench::CountOne();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    bench::CountOne();
    return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    bench::CountOne();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    bench::CountOne();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

// The global operator new reaches the counted malloc above; it counts nothing itself.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = aligned_alloc(static_cast<std::size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
