// The debug log's switch is flipped on the main thread while worker threads (the profile writer,
// the SDK stand-ins) log: that must be free of data races (run under ThreadSanitizer), and a cut
// excerpt keeps a huge outside value out of the log.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"

namespace {

TEST(Log, TheDebugSwitchCanBeFlippedWhileOtherThreadsLog) {
    engine::log::SetQuiet(true);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
        workers.emplace_back([&stop, i] {
            for (int n = 0; !stop && n < 20000; ++n) engine::log::Debug("worker {} line {}", i, n);
        });
    for (int n = 0; n < 2000; ++n) engine::log::SetDebugEnabled(n % 2 == 0);
    stop = true;
    for (auto& w : workers) w.join();
    engine::log::SetDebugEnabled(false);
    EXPECT_FALSE(engine::log::DebugEnabled());
    engine::log::SetQuiet(false);
}

TEST(Log, AnExcerptKeepsTheStartAndSaysHowLongTheWholeWas) {
    EXPECT_EQ(engine::log::Excerpt("short"), "short");
    const std::string huge(52u << 20, 'x');
    const std::string cut = engine::log::Excerpt(huge, 10);
    EXPECT_EQ(cut, "xxxxxxxxxx... (54525952 characters)");
}

}  // namespace
