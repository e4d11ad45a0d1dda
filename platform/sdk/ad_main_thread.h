#pragma once
// Moving SDK notifications to the main thread. The ad and consent stand-ins call their
// notifications from the ad network's thread, as real SDKs call from theirs; a caller that wants
// them inside a frame wraps its handlers here, and each call then becomes a task posted to the
// engine's MainThreadQueue with copies of its arguments, run at the next drain.
//
//   sdk.AddListener(AdFormat::Rewarded, OnMainThread(queue, events));   // a whole event set
//   consent.LoadConsentForm(OnMainThread(queue, ConsentSdk::FormLoaded(handler)));
//
// The queue must outlive every wrapped handler. Empty slots stay empty. The handler is shared by
// the wrapper and the tasks it posts, not copied into each.

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/core/main_thread_queue.h"

namespace engine::sdk {

template <class... Args>
std::function<void(Args...)> OnMainThread(MainThreadQueue& queue, std::function<void(Args...)> handler) {
    if (!handler) return {};
    auto shared = std::make_shared<const std::function<void(Args...)>>(std::move(handler));
    return [&queue, shared = std::move(shared)](Args... args) {
        queue.Post([shared, values = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)] {
            std::apply(*shared, values);
        });
    };
}

// Every slot of an event set (MediationAdEvents, NetworkFullScreenAdEvents, NetworkBannerEvents).
template <class Events>
    requires requires(Events events) { events.ForEachSlot([](auto&) {}); }
Events OnMainThread(MainThreadQueue& queue, Events events) {
    events.ForEachSlot([&queue](auto& slot) { slot = OnMainThread(queue, std::move(slot)); });
    return events;
}

}  // namespace engine::sdk
