#pragma once
// Step-wise routines as C++20 coroutines.
//
//     engine::Routine Countdown() {
//         co_await engine::WaitForSeconds(1.0f);         // scaled time: stands still at time scale 0
//         co_await engine::WaitForSecondsRealtime(0.5f); // unscaled time
//         co_await engine::NextFrame();
//         co_await OtherRoutine();                       // runs the nested routine to its end
//     }
//     StartCoroutine(Countdown());
//
// A started routine runs at once up to its first wait; the engine resumes it after Update in the
// first later frame whose clock has reached the wait's end. It belongs to the component that
// started it and stops (its frame is destroyed) when that component's object is switched off or
// destroyed.
//
// Routine frames and the running flags behind RoutineHandle come from the routine pool (free
// lists by size class, topped up when the engine starts and when a scene loads), so starting
// and ending routines in a level's frames reuses blocks instead of reaching the heap.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/coroutine.h"

namespace engine {

// The routine pool: frames and running flags. Any size works; the large ones go to the heap.
void* AllocateRoutineBlock(std::size_t size);
void ReleaseRoutineBlock(void* block) noexcept;
// Gives each size class its headroom of free blocks again (the engine calls it at load).
void KeepRoutineHeadroom();
struct RoutinePoolCounters {
    long long served = 0;
    long long heap_refills = 0;  // slabs taken from the heap
    long long heap_large = 0;    // blocks too large for a class, from the heap
    long long in_use = 0;
};
RoutinePoolCounters RoutinePoolCounts();

// A standard allocator over the routine pool (for the running flags' shared state).
template <class T>
struct RoutinePoolAllocator {
    using value_type = T;
    RoutinePoolAllocator() = default;
    template <class U>
    RoutinePoolAllocator(const RoutinePoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateRoutineBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { ReleaseRoutineBlock(p); }
    template <class U>
    bool operator==(const RoutinePoolAllocator<U>&) const noexcept { return true; }
};

enum class WaitKind { None, NextFrame, Scaled, Realtime, Nested };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0.0;          // clock value the wait ends at
        std::int64_t after_frame = 0; // never resumed in the frame it started waiting
        std::coroutine_handle<promise_type> child{};

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        static void* operator new(std::size_t size) { return AllocateRoutineBlock(size); }
        static void operator delete(void* frame) noexcept { ReleaseRoutineBlock(frame); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    Handle Release() { return std::exchange(handle_, {}); }
    bool Valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine inside another runs it as a nested step.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    void await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

// The clocks the awaitables read; set by the engine before it resumes routines.
struct RoutineClock {
    double scaled = 0.0;
    double realtime = 0.0;
    std::int64_t frame = 0;
};
const RoutineClock& CurrentRoutineClock();
void SetRoutineClock(const RoutineClock& clock);

struct WaitForSeconds {
    // Any number of seconds; spelled out so every compiler takes WaitForSeconds(x) as well as braces.
    template <class Number>
        requires std::is_arithmetic_v<Number>
    constexpr WaitForSeconds(Number s) : seconds(static_cast<float>(s)) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::Scaled;
        p.until = CurrentRoutineClock().scaled + seconds;
        p.after_frame = CurrentRoutineClock().frame;
    }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    // Any number of seconds; spelled out so every compiler takes WaitForSecondsRealtime(x) as well as braces.
    template <class Number>
        requires std::is_arithmetic_v<Number>
    constexpr WaitForSecondsRealtime(Number s) : seconds(static_cast<float>(s)) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::Realtime;
        p.until = CurrentRoutineClock().realtime + seconds;
        p.after_frame = CurrentRoutineClock().frame;
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::NextFrame;
        p.after_frame = CurrentRoutineClock().frame;
    }
    void await_resume() const noexcept {}
};

inline void Routine::await_suspend(Handle parent) noexcept {
    parent.promise().wait = WaitKind::Nested;
    parent.promise().child = Release();
}

// Identifies a started routine so it can be stopped; reads as not running once it ended.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<bool> running) : running_(std::move(running)) {}
    bool Running() const { return running_ && *running_; }
    const std::shared_ptr<bool>& Token() const { return running_; }

private:
    std::shared_ptr<bool> running_;
};

// Advances one routine frame (and its nested children). Returns true when it has finished.
bool StepRoutine(Routine::Handle h);
// Destroys a routine frame and every nested child it is waiting on.
void DestroyRoutine(Routine::Handle h);

}  // namespace engine
