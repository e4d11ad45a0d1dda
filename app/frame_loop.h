#pragma once
// Runs the windowed game's frames: on the desktop a loop that sleeps to the frame cap, in the
// browser the page's animation frames (frame_loop_web.cpp), where the call returns at once and
// the frames go on after it.

#include <functional>

namespace carsmash {

enum class FrameResult { Played, Paused, Quit };

// Calls `step` once a frame until it answers Quit; `frame_seconds` is the frame cap's period.
int RunFrames(std::function<FrameResult()> step, std::function<double()> frame_seconds);

}  // namespace carsmash
