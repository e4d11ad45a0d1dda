// The generated levels on the real game: holding the throttle with the first car wins them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/level_playtest.h"

namespace {

// "1-12,20,30" (shown level numbers) -> level indices.
std::vector<int> LevelList(const std::string& text) {
    std::vector<int> out;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) {
        const auto dash = item.find('-');
        const int from = std::atoi(item.substr(0, dash).c_str());
        const int to = dash == std::string::npos ? from : std::atoi(item.substr(dash + 1).c_str());
        for (int n = from; n <= to; ++n) out.push_back(n - 1);
    }
    return out;
}

// A sweep over the levels named by CARSMASH_PLAYTEST_LEVELS, one line per level.
TEST(LevelPlaytest, TheLevelsOfTheSweepAreWon) {
    const char* levels = std::getenv("CARSMASH_PLAYTEST_LEVELS");
    if (!levels) GTEST_SKIP() << "set CARSMASH_PLAYTEST_LEVELS, e.g. 1-78";
    for (int index : LevelList(levels)) {
        const char* car = std::getenv("CARSMASH_PLAYTEST_CAR");
        const playtest::Outcome o = playtest::PlayLevel(index, car ? std::atoi(car) : 0);
        std::printf("level %d: %s\n", index + 1, o.Describe().c_str());
        if (std::getenv("CARSMASH_PLAYTEST_TRACE"))
            for (const playtest::Sample& t : o.trace)
                std::printf("  %6.1f s %6.1f m  off %5.2f  up %5.2f  %5.1f km/h  heading %6.1f  tilt %5.1f  health %.3f\n",
                            t.at, t.metres, t.off, t.height, t.speed, t.heading, t.roll, t.health);
        std::fflush(stdout);
        EXPECT_TRUE(o.won) << "level " << index + 1 << ": " << o.Describe();
    }
}

}  // namespace
