/*
 * Collects tasks under a mutex and runs them in posting order with the lock released, so a running
 * task can itself post.
 */
#include "platform/core/main_thread_queue.h"

namespace engine {

void MainThreadQueue::Post(Task task) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
}

std::size_t MainThreadQueue::Drain() {
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return 0;
        running_.swap(pending_);
    }
    // Tasks posted while these run wait for the next drain.
    std::size_t ran = 0;
    for (auto& task : running_) {
        if (task) task();
        // An empty task is skipped above but still counted.
        ++ran;
    }
    running_.clear();
    return ran;
}

std::size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

}  // namespace engine
