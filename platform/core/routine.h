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

#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/coroutine.h"

namespace engine {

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
