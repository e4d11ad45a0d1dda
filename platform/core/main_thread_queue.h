#pragma once
// Work handed to the main thread by other threads (SDK stand-ins, the profile writer's reports).
// Any thread may Post; the engine drains the queue once per frame, right after the fixed steps
// and before Update, so every handler runs on the main thread inside a frame.

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    using Task = std::function<void()>;

    void Post(Task task);   // thread-safe; the task runs in the next drain
    std::size_t Drain();    // main thread only: runs every task posted before the call; returns how many ran
    std::size_t Pending() const;  // tasks waiting (any thread)

private:
    mutable std::mutex mutex_;
    std::vector<Task> pending_;
    std::vector<Task> running_;  // reused between drains so a steady drain allocates nothing
};

}  // namespace engine
