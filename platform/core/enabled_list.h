#pragma once
// The enabled components of one class in this session, so a system walks its own kind
// instead of every component of every object. A component adds itself in OnEnable and removes
// itself in OnDisable (which also runs before it is destroyed); the handles turn null should one
// go without it. The list is in enabling order, and Generation() changes whenever the list does,
// so a system can keep a copy in an order of its own and redo it only then. Main thread only.

#include <cstdint>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/session.h"

namespace engine {

template <class T>
class EnabledList {
public:
    static void Add(T& c) {
        auto& items = items_.get();
        // Before the list would grow its storage, the holes left by removals are closed.
        if (items.size() == items.capacity()) Compact();
        items.emplace_back(&c);
        ++generation_;
    }
    // Leaves a hole (a null handle) where the component was: a scene's worth of components
    // switched off one after another costs no shifting of the rest.
    static void Remove(const T& c) {
        auto& items = items_.get();
        std::size_t& front = front_.get();
        for (std::size_t i = front; i < items.size(); ++i) {
            if (items[i].Get() != &c) continue;
            items[i].Reset();
            ++holes_.get();
            break;
        }
        while (front < items.size() && !items[front]) ++front;
        if (holes_.get() * 2 > items.size()) Compact();
        ++generation_;
    }
    // The enabled components in enabling order; an entry may be null (a hole, or a component
    // gone without being switched off).
    static const std::vector<Ref<T>>& Items() { return items_; }
    static std::uint64_t Generation() { return generation_; }

private:
    static void Compact() {
        std::erase_if(items_.get(), [](const Ref<T>& r) { return !r; });
        holes_ = 0;
        front_ = 0;
    }
    static inline SessionValue<std::vector<Ref<T>>> items_;
    static inline SessionValue<std::uint64_t> generation_{0};
    static inline SessionValue<std::size_t> holes_{0};
    static inline SessionValue<std::size_t> front_{0};  // no entry before it is live
};

}  // namespace engine
