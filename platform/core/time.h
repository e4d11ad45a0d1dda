#pragma once
// The engine's clocks for the current frame.

#include <cstdint>

namespace engine {

struct TimeState {
    float timeScale = 1.0f;
    float deltaTime = 0.0f;           // scaled; the fixed step inside FixedUpdate and physics
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    double time = 0.0;                // scaled seconds since start-up
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    double realtimeSinceStartup = 0.0;  // the virtual clock's unscaled total when headless
    std::int64_t frameCount = 0;
    int targetFrameRate = -1;         // -1: the platform default (60)
    bool inFixedTimeStep = false;
    // How far this frame's time has run past the last fixed step, in steps (0..1): physics bodies
    // are drawn this far between their last two steps, so motion looks smooth at any frame rate.
    float fixedStepFraction = 0.0f;
    // Something full-screen covers the game (an ad, as a phone shows it): scaled time stands
    // still, as with a time scale of 0, without touching the game's own time scale.
    bool held = false;

    float FrameRateOrDefault() const { return targetFrameRate > 0 ? float(targetFrameRate) : 60.0f; }
};

// The running engine's clocks (the game reads and sets them like a global).
TimeState& Time();

}  // namespace engine
