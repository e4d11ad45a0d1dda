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
        std::erase_if(items_.get(), [](const Ref<T>& r) { return !r; });
        items_->emplace_back(&c);
        ++generation_;
    }
    static void Remove(const T& c) {
        std::erase_if(items_.get(), [&c](const Ref<T>& r) { return !r || r.Get() == &c; });
        ++generation_;
    }
    static const std::vector<Ref<T>>& Items() { return items_; }
    static std::uint64_t Generation() { return generation_; }

private:
    static inline SessionValue<std::vector<Ref<T>>> items_;
    static inline SessionValue<std::uint64_t> generation_{0};
};

}  // namespace engine
