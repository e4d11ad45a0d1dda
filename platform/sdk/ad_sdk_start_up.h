#pragma once
// The start-up handshake both ad SDK stand-ins go through. The first Initialize starts it; it
// completes after the network's start-up latency. Calls made meanwhile wait with it, calls made
// after it are answered at once. Every answer goes out on the network's thread, with the result
// made at that moment. The SDK's own mutex guards this state, so its other calls read `done()`
// under the lock they already hold.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/sdk/ad_network.h"

namespace engine::sdk {

template <class Result>
class AdSdkStartUp {
public:
    using Handler = std::function<void(const Result&)>;

    // `result` is made without the lock held (it may take it itself); `name` labels the log line.
    void Begin(LocalAdNetwork& network, LocalAdNetwork::OwnerId owner, std::mutex& mutex, Handler handler,
               std::function<Result()> result, const char* name) {
        bool start = false;
        bool done_before = false;
        {
            std::lock_guard lock(mutex);
            if (done_) {
                done_before = true;
            } else {
                waiting_.push_back(handler);
                start = !running_;
                running_ = true;
            }
        }
        if (done_before) {
            network.Post(owner, 0.0, [handler = std::move(handler), result = std::move(result)] {
                if (handler) handler(result());
            });
        } else if (start) {
            network.Post(owner, network.Config().init_latency, [this, &mutex, result = std::move(result), name] {
                std::vector<Handler> waiting;
                {
                    std::lock_guard lock(mutex);
                    done_ = true;
                    running_ = false;
                    waiting.swap(waiting_);
                }
                const Result r = result();
                log::Debug("{}: initialised", name);
                for (const auto& h : waiting) {
                    if (h) h(r);
                }
            });
        }
    }

    bool done() const { return done_; }  // with the SDK's mutex held

private:
    bool running_ = false;
    bool done_ = false;
    std::vector<Handler> waiting_;
};

}  // namespace engine::sdk
