// The bot's patience: careful driving held up by machinery goes on after a while, as a player
// would, whether it stands or creeps.
#include <gtest/gtest.h>

#include "app/autoplay.h"

namespace {

TEST(WaitClock, StandingOrCreepingForLongRunsOutButDrivingOnStartsAgain) {
    struct Case {
        const char* what;
        float speed, every_half_second;  // m/s, and the speed it turns to every other half second
        bool runs_out;
    };
    for (const Case c : {Case{"standing", 0.0f, 0.0f, true},
                         Case{"a late foot that creeps forward and stops again", 0.0f, 1.5f, true},
                         Case{"driving off between waits", 0.0f, 8.0f, false}}) {
        carsmash::WaitClock clock;
        bool ranOut = false;
        for (int frame = 0; frame <= 7 * 60; ++frame)
            ranOut = clock.WaitedTooLong(frame / 60.0, (frame / 30) % 2 ? c.every_half_second : c.speed);
        EXPECT_EQ(ranOut, c.runs_out) << c.what;
    }
}

}  // namespace
