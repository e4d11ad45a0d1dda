/*
 * Runs the step callback in a blocking loop until it answers Quit, sleeping off what is left of
 * each frame's period.
 */
#include "app/frame_loop.h"

#include <chrono>
#include <thread>

namespace carsmash {

int RunFrames(std::function<FrameResult()> step, std::function<double()> frame_seconds) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const auto start = Clock::now();
        const FrameResult r = step();
        if (r == FrameResult::Quit) return 0;
        // A paused step skips the cap, so it is polled at most about 20 times a second.
        if (r == FrameResult::Paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // Cap at the target frame rate when v-sync does not (or runs faster).
        const double target = frame_seconds();
        const double spent = std::chrono::duration<double>(Clock::now() - start).count();
        if (spent < target) std::this_thread::sleep_for(std::chrono::duration<double>(target - spent));
    }
}

}  // namespace carsmash
