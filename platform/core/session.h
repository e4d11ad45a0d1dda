#pragma once
// One game session's state outside the scene: the instances the components publish, the remote
// values, the flags and counters the game shares between components and keeps across scene
// loads. Each engine owns one session (a Runtime owns one engine), so two runtimes in one
// process never share any of it, and a new engine starts with every value at its initial value:
// tests construct an engine and reset nothing.
//
// A class declares such state as a static member of one of the two kinds below and uses it as
// it would a plain static; each use reaches the running engine's session:
//
//     static inline engine::SessionInstance<GameManager> instance;  // instance->Next(), instance = this
//     static inline engine::SessionValue<double> InterAd_Status{20};  // x = InterAd_Status * 2
//
// "The running engine" is the one in its frame, else the one created last (Engine::Current).
// Code that runs with no engine at all (a test of a pure function) gets a detached session
// of its own. Main thread only.

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/core/object.h"

namespace engine {

class Session {
public:
    Session() = default;
    ~Session() { Clear(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& Current();  // the running engine's, else the detached one

    // The value of slot `id`, made from `initial` on first use in this session.
    template <class T>
    T& Slot(std::size_t id, const T& initial) {
        if (id >= slots_.size()) slots_.resize(id + 1);
        auto& slot = slots_[id];
        if (!slot) {
            slot = std::make_unique<Holder<T>>(initial);
            order_.push_back(id);
        }
        return static_cast<Holder<T>&>(*slot).value;
    }
    // Makes every declared value not made yet, at its initial value (as its first use would),
    // so no later use makes one.
    void MakeDeclaredSlots();
    // Every value back to its initial value; the values go newest first.
    void Clear();
    std::size_t SlotsInUse() const { return order_.size(); }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder final : HolderBase {
        explicit Holder(const T& v) : value(v) {}
        T value;
    };
    std::vector<std::unique_ptr<HolderBase>> slots_;  // by slot id
    std::vector<std::size_t> order_;                  // ids in the order their values were made
};

// A new slot id, once per declared member (of static storage: it is called back for as long as
// the program runs), with how to make its value in a session.
using SlotMaker = void (*)(Session& session, const void* member);
std::size_t NextSessionSlot(SlotMaker make, const void* member);

// A value of type T kept in the session, starting at `initial` in each one.
template <class T>
class SessionValue {
public:
    SessionValue() requires std::default_initializable<T> : SessionValue(T{}) {}
    SessionValue(T initial) : id_(NextSessionSlot(&Make, this)), initial_(std::move(initial)) {}
    SessionValue(const SessionValue&) = delete;
    SessionValue& operator=(const SessionValue&) = delete;

    T& get() const { return Session::Current().Slot(id_, initial_); }
    const T& initial() const { return initial_; }
    operator T&() const { return get(); }
    T* operator->() const { return &get(); }
    // For values that test as true or false themselves (a callback, a handle); numbers and
    // flags convert to T first.
    explicit operator bool() const
        requires(!std::is_arithmetic_v<T> && std::constructible_from<bool, const T&>)
    {
        return static_cast<bool>(get());
    }

    template <class U>
        requires std::assignable_from<T&, U&&>
    SessionValue& operator=(U&& v) {
        get() = std::forward<U>(v);
        return *this;
    }
    template <class U>
    SessionValue& operator+=(const U& v) { get() += v; return *this; }
    template <class U>
    SessionValue& operator-=(const U& v) { get() -= v; return *this; }
    T& operator++() { return ++get(); }
    T operator++(int) { return get()++; }
    T& operator--() { return --get(); }
    T operator--(int) { return get()--; }
    template <class... Args>
    decltype(auto) operator()(Args&&... args) const { return get()(std::forward<Args>(args)...); }

    template <class U>
    friend bool operator==(const SessionValue& a, const U& b) requires(!std::same_as<U, SessionValue>) {
        return a.get() == b;
    }

private:
    static void Make(Session& s, const void* member) {
        const auto& v = *static_cast<const SessionValue*>(member);
        s.Slot(v.id_, v.initial_);
    }
    std::size_t id_;
    T initial_;
};

// The session's handle to the live instance of T that published itself; reads null when there
// is none or it was destroyed.
template <class T>
class SessionInstance {
public:
    SessionInstance() : id_(NextSessionSlot(&Make, this)) {}
    SessionInstance(const SessionInstance&) = delete;
    SessionInstance& operator=(const SessionInstance&) = delete;

    Ref<T>& ref() const { return Session::Current().Slot(id_, Ref<T>{}); }
    T* Get() const { return ref().Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    operator T*() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    SessionInstance& operator=(const T* target) { ref() = target; return *this; }
    SessionInstance& operator=(std::nullptr_t) { ref().Reset(); return *this; }
    SessionInstance& operator=(const Ref<T>& target) { ref() = target; return *this; }
    void Reset() { ref().Reset(); }
    bool operator==(const T* other) const { return Get() == other; }

private:
    static void Make(Session& s, const void* member) { s.Slot(static_cast<const SessionInstance*>(member)->id_, Ref<T>{}); }
    std::size_t id_;
};

}  // namespace engine

// Session values print as their value.
template <class T, class Char>
struct fmt::formatter<engine::SessionValue<T>, Char> : fmt::formatter<T, Char> {
    template <class Context>
    auto format(const engine::SessionValue<T>& v, Context& ctx) const {
        return fmt::formatter<T, Char>::format(v.get(), ctx);
    }
};
