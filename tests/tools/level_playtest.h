#pragma once
// Plays one level of the content on the real game, headless, with the autoplay bot at the wheel
// (it presses start a second in and holds the throttle), and records what the track does to
// the car until the first outcome screen.

#include <filesystem>
#include <string>
#include <vector>

namespace playtest {

struct PlayOptions {
    int level = 0;  // level index as the profile stores it ("LevelNo": 0 is the first level)
    int car = 0;    // the car driven (owned and selected on the profile)
    bool careful = false;  // the bot waits for moving machinery instead of holding the throttle
    bool letGo = false;    // the bot's let-go policy: careful, and letting go for a second in every four
    double limitSeconds = 240.0;      // of driving, before the run counts as stuck
    double lateStart = 0.0;           // seconds after start before the throttle is first held
    double letGoEvery = 0.0, letGoFor = 0.0;  // then let go for this long every so many seconds
    std::filesystem::path contentDir;  // empty: the built-in content
    double traceEvery = 0.5;           // seconds between the samples of the trace
};

// Health the car lost in one frame, and where.
struct Drain {
    double at = 0.0;      // seconds after the drive started
    float amount = 0.0f;
    float metres = 0.0f;  // along the track
};

// Where the car was, every PlayOptions::traceEvery seconds.
struct Sample {
    double at = 0.0;
    float metres = 0.0f;   // along the track
    float off = 0.0f;      // to the right of the centre line
    float height = 0.0f;   // above the centre line
    float speed = 0.0f;    // km/h
    float heading = 0.0f;  // degrees from the track's direction
    float tilt = 0.0f;     // degrees from upright
    float health = 1.0f;
    int wheelsDown = 0;               // wheels touching the ground
    float rollRate = 0.0f, yawRate = 0.0f;  // degrees per second about the car's own axes
    // Boss races: the rival, against the same centre line.
    float rivalMetres = 0.0f, rivalOff = 0.0f, rivalSpeed = 0.0f;
};

struct Outcome {
    bool won = false;
    bool failed = false;
    bool rivalFirst = false;  // a boss race the rival won
    bool fellOff = false;     // the fail zone ended it
    double seconds = 0.0;     // from the press of start to the outcome screen
    float health = 1.0f;      // at the end
    float lowest = 1.0f;      // the lowest health the hits left, not counting a fall
    float finishAt = 0.0f;    // metres of track to the finish line
    // Boss races: seconds from the press of start until each car crossed the finish line (-1:
    // not reached). A rival still short of the line when the player crosses it gets the time
    // it would take there at its speed of that moment.
    double playerFinish = -1.0;
    double rivalFinish = -1.0;
    double rivalClosest = -1.0;  // the least time the rival was behind the player on the way there
    // The gap at the line as the balancing report measures it (app/race_gap.h): seconds the
    // player's car led by when the first car crossed, negative when the rival led; 0 if neither did.
    double raceGap = 0.0;
    float rivalTopSpeed = 0.0f;  // km/h
    float rivalLowest = 1e9f;    // lowest height above the centre line, while racing (metres)
    std::vector<Drain> drains;
    std::vector<Sample> trace;
    std::string Describe() const;  // one line: the outcome and every hit
};

Outcome PlayLevel(const PlayOptions& options);

}  // namespace playtest
