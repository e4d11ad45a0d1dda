#pragma once
// Waits for step-wise routines that the time scale does not touch.

#include "platform/core/engine.h"
#include "platform/core/routine.h"

namespace carsmash {

struct CoroutineUtil {
    // Finishes once `time` seconds of real time have passed since its first step, checking once a
    // frame; it runs on while the game is frozen at time scale 0.
    static engine::Routine WaitForRealSeconds(float time) {
        const double start = engine::Time().realtimeSinceStartup;
        while (engine::Time().realtimeSinceStartup < start + time) co_await engine::NextFrame{};
    }
};

}  // namespace carsmash
