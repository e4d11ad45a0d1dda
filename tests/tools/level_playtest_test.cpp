// The generated levels on the real game: holding the throttle with the first car wins the first
// levels and the boss races, while the set pieces of later levels need a careful driver.
//
// The first level is played on every run. CARSMASH_PLAYTEST_LEVELS="1-84" (shown level
// numbers, "1-12,20,30" also works) plays those levels one after another and prints a line per
// level; CARSMASH_PLAYTEST_CAR picks another car, CARSMASH_PLAYTEST_CONTENT another content
// folder, CARSMASH_PLAYTEST_TRACE=1 adds where the car was twice a second (=0.05: every 0.05 s).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

TEST(LevelPlaytest, TheFirstLevelIsWonSmashingEveryObstacleWithHealthToSpare) {
    const playtest::Outcome o = playtest::PlayLevel({});
    ASSERT_TRUE(o.won) << o.Describe();
    EXPECT_FALSE(o.fellOff) << o.Describe();
    // A pair of walls, a log pile and a table of bottles stand across the car's line.
    int smashed = 0;
    for (const playtest::Drain& d : o.drains) smashed += d.metres < o.finishAt && d.amount < 0.05f;
    EXPECT_GE(smashed, 3) << o.Describe();
    EXPECT_GT(o.lowest, 0.85f) << o.Describe();
}

// Levels built around a set piece: its machinery (a ram, a roller column, a cannon's volley, a
// sliding gate, bowling balls, a crossing's train) sets off as the car passes the signal, timed to
// meet a car held flat out, which it throws off the road; driven carefully the car stops short,
// lets it pass and wins. One level of each kind, and the fastest car, whose signal stands further
// out (at the first car's distance it passed before the machinery came); the crossing also with
// the slowest car and the fastest.
TEST(LevelPlaytest, ASetPieceIsLostFlatOutAndWonCarefully) {
    struct Run {
        int level, car;
        const char* piece;
    };
    for (Run run : {Run{8, 0, "hammer"}, Run{10, 0, "roller"}, Run{17, 0, "pins"}, Run{21, 0, "cannon"},
                    Run{29, 0, "train"}, Run{29, 1, "train"}, Run{29, 8, "train"}, Run{35, 0, "gate"},
                    Run{40, 8, "cannon"}}) {
        const int level = run.level;
        playtest::PlayOptions options;
        options.level = level - 1;
        options.car = run.car;
        const playtest::Outcome flatOut = playtest::PlayLevel(options);
        EXPECT_TRUE(flatOut.failed && flatOut.fellOff)
            << "level " << level << " (" << run.piece << ") car " << run.car << ": " << flatOut.Describe();
        options.careful = true;
        const playtest::Outcome careful = playtest::PlayLevel(options);
        EXPECT_TRUE(careful.won) << "level " << level << " (" << run.piece << ") car " << run.car << ": " << careful.Describe();
        EXPECT_FALSE(careful.fellOff) << "level " << level << " (" << run.piece << ") car " << run.car << ": " << careful.Describe();
    }
}

// A boss race is a race: held flat out it is won with the rival a few seconds behind, while a
// player who keeps letting go (which slows the rival too, but the rival gets going again as
// quickly) is beaten to the line. The first car, and the fastest on its boss race of level 42,
// where it used to fly off the crests of the road, land on its floor and spin off.
TEST(LevelPlaytest, ABossRaceIsWonHeldFlatOutAndLostLettingGoOften) {
    struct Run {
        int level, car;
    };
    for (Run run : {Run{12, 0}, Run{42, 8}}) {
        playtest::PlayOptions options;
        options.level = run.level - 1;
        options.car = run.car;
        const playtest::Outcome flatOut = playtest::PlayLevel(options);
        EXPECT_TRUE(flatOut.won && !flatOut.fellOff) << "level " << run.level << " car " << run.car << ": " << flatOut.Describe();
        EXPECT_GT(flatOut.raceGap, 1.0) << "level " << run.level << " car " << run.car << ": " << flatOut.Describe();
        EXPECT_LT(flatOut.raceGap, 7.0) << "level " << run.level << " car " << run.car << ": " << flatOut.Describe();
        options.letGo = true;
        const playtest::Outcome letGo = playtest::PlayLevel(options);
        EXPECT_TRUE(letGo.failed && letGo.rivalFirst) << "level " << run.level << " car " << run.car << ": " << letGo.Describe();
    }
}

TEST(LevelPlaytest, TheLevelsOfTheSweepAreWon) {
    const char* levels = std::getenv("CARSMASH_PLAYTEST_LEVELS");
    if (!levels) GTEST_SKIP() << "set CARSMASH_PLAYTEST_LEVELS, e.g. 1-84";
    playtest::PlayOptions options;
    if (const char* car = std::getenv("CARSMASH_PLAYTEST_CAR")) options.car = std::atoi(car);
    if (const char* dir = std::getenv("CARSMASH_PLAYTEST_CONTENT")) options.contentDir = dir;
    options.careful = std::getenv("CARSMASH_PLAYTEST_CAREFUL") != nullptr;
    const char* traceEvery = std::getenv("CARSMASH_PLAYTEST_TRACE");
    const bool trace = traceEvery != nullptr;
    if (trace && std::atof(traceEvery) > 0.0 && std::atof(traceEvery) < 1.0) options.traceEvery = std::atof(traceEvery);
    if (const char* late = std::getenv("CARSMASH_PLAYTEST_LATE")) options.lateStart = std::atof(late);
    if (const char* letGo = std::getenv("CARSMASH_PLAYTEST_LETGO")) {
        options.letGoEvery = std::atof(letGo);
        if (const char* comma = std::strchr(letGo, ',')) options.letGoFor = std::atof(comma + 1);
    }
    const bool dawdling = options.lateStart > 0.0 || options.letGoFor > 0.0;
    for (int index : LevelList(levels)) {
        options.level = index;
        const playtest::Outcome o = playtest::PlayLevel(options);
        std::printf("level %d: %s\n", index + 1, o.Describe().c_str());
        if (trace)
            for (const playtest::Sample& t : o.trace)
                std::printf("  %6.2f s %6.1f m  off %5.2f  up %5.2f  %5.1f km/h  heading %6.1f  tilt %5.1f  health %.3f"
                            "  wheels %d  roll %6.1f  yaw %6.1f deg/s  rival %6.1f m  off %5.2f  %5.1f km/h\n",
                            t.at, t.metres, t.off, t.height, t.speed, t.heading, t.tilt, t.health, t.wheelsDown,
                            t.rollRate, t.yawRate, t.rivalMetres, t.rivalOff, t.rivalSpeed);
        std::fflush(stdout);
        const bool boss = (index + 1) % 6 == 0 && index < 78;  // past level 78 the campaign starts over
        if (boss && dawdling) continue;
        // Held flat out, a set piece may throw the car off the road: that is the level's point.
        if (options.careful || boss) {
            EXPECT_TRUE(o.won) << "level " << index + 1 << ": " << o.Describe();
        }
        if (boss) {
            // A race: the rival stays on its road and crosses the line a few seconds behind (more
            // in the city, where trains halt it at their crossings).
            const bool city = index / 6 % 5 == 4;
            EXPECT_GT(o.raceGap, 0.5) << "level " << index + 1 << ": " << o.Describe();
            EXPECT_LT(o.raceGap, city ? 12.0 : 7.0) << "level " << index + 1 << ": " << o.Describe();
            EXPECT_GT(o.rivalLowest, -1.0f) << "level " << index + 1 << ": " << o.Describe();
        }
    }
}

}  // namespace
