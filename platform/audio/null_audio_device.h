#pragma once
// The back end of headless runs and tests: nothing is heard, but every voice runs its course.
// Update(dt) moves the voices on by dt, so a one-shot stops playing once its length (divided by
// its pitch) has passed, loops go on, and paused voices hold their place, exactly as on a real
// device. With the virtual clock this is repeatable to the sample.
//
// With mixing on, each frame's time is mixed for real into a buffer nobody hears, so the sound
// report's loudness figures (peak, limiter) are the ones a speaker would get from the same run.

#include "platform/audio/software_mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine::audio {

class NullAudioDevice final : public SoftwareMixer {
public:
    std::string_view Name() const override { return "null"; }
    void SetMixing(bool on) { mixing_ = on; }
    bool Mixing() const { return mixing_; }

    void Update(double dt) override {
        if (!mixing_) {
            Advance(dt);
            return;
        }
        owed_ += std::max(0.0, dt) * OutputRate();
        const int frames = static_cast<int>(std::floor(owed_));
        owed_ -= frames;
        scratch_.resize(static_cast<std::size_t>(frames));
        if (frames > 0) Render(scratch_.data(), frames, 1);
    }

private:
    bool mixing_ = false;
    double owed_ = 0.0;  // output frames due but not mixed yet
    std::vector<float> scratch_;
};

}  // namespace engine::audio
