/*
 * Checks that tasks posted by another thread run in posting order, and that a drain leaves tasks
 * posted during it for the next one.
 */
#include "platform/core/main_thread_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MainThreadQueue, RunsTasksFromOtherThreadsOnDrainInOrder) {
    engine::MainThreadQueue queue;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) queue.Post([&seen, i] { seen.push_back(i); });
    });
    // Joining first makes the count of 100 exact and leaves seen to this thread alone.
    worker.join();
    EXPECT_EQ(queue.Pending(), 100u);
    EXPECT_EQ(queue.Drain(), 100u);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(MainThreadQueue, TaskPostedDuringDrainWaitsForTheNextDrain) {
    engine::MainThreadQueue queue;
    int runs = 0;
    queue.Post([&] { ++runs; queue.Post([&] { ++runs; }); });
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(runs, 2);
}

}  // namespace
