#pragma once
// The back end of headless runs and tests: nothing is heard, but every voice runs its course.
// Update(dt) moves the voices on by dt, so a one-shot stops playing once its length (divided by
// its pitch) has passed, loops go on, and paused voices hold their place, exactly as on a real
// device. With the virtual clock this is repeatable to the sample.

#include "platform/audio/software_mixer.h"

namespace engine::audio {

class NullAudioDevice final : public SoftwareMixer {
public:
    std::string_view Name() const override { return "null"; }
    void Update(double dt) override { Advance(dt); }
};

}  // namespace engine::audio
