#pragma once
// Plays one level of the generated content on the real game, headless, the way the autoplay bot
// does: press start, hold the throttle, and watch what the track does to the car's health.

#include <string>
#include <vector>

namespace playtest {

struct Drain {
    double at = 0.0;      // seconds after the drive started
    float amount = 0.0f;  // health lost in that frame
    float metres = 0.0f;  // where along the track the car was
};

// Where the car was, twice a second.
struct Sample {
    double at = 0.0;
    float metres = 0.0f, off = 0.0f, height = 0.0f;  // along the track, to its side, above it
    float speed = 0.0f;                              // km/h
    float heading = 0.0f;                            // degrees from the track's direction
    float roll = 0.0f;                               // degrees the car leans (0 upright)
    float health = 1.0f;
};

struct Outcome {
    bool won = false;
    bool failed = false;
    bool rivalFirst = false;  // a boss race the rival won
    bool fellOff = false;     // the fail zone ended it
    double seconds = 0.0;     // from the start of the drive to the outcome screen
    float health = 1.0f;      // at the end
    float lowest = 1.0f;      // the lowest health the obstacles and hits left (before any fall)
    float finishAt = 0.0f;    // metres of track to the finish
    std::vector<Drain> drains;
    std::vector<Sample> trace;
    std::string Describe() const;
};

// Level index as the profile stores it ("LevelNo": 0 is the first level), with the car of that
// index selected.
Outcome PlayLevel(int levelIndex, int car = 0, double limitSeconds = 240.0);

}  // namespace playtest
