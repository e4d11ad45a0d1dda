#pragma once
// The on-screen pedals: one record per scene, written by the touch controls (or a bot, or a
// test) and read by every vehicle that is not under external control.

namespace engine {

struct TouchInput {
    float throttle = 0.0f;   // 0..1
    float brake = 0.0f;      // 0..1; held at a standstill it drives backwards
    float handbrake = 0.0f;  // 0..1
};

}  // namespace engine
