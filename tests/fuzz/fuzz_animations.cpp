// config/animations.json: the shared clips, loaded and then sampled across their length the
// way an animator plays them.
#include "platform/anim/animator.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>

// Samples every track of each loaded clip at five times, before, inside and past its length, and
// empties the shared library on both sides so no clip carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    engine::anim::AnimationLibrary::Clear();
    if (engine::anim::AnimationLibrary::Load(fuzz::WriteInput("animations.json", data, size))) {
        float values[64];
        for (const auto& name : engine::anim::AnimationLibrary::Names()) {
            const auto clip = engine::anim::AnimationLibrary::Find(name);
            if (!clip) continue;
            const float duration = clip->Duration();
            for (const auto& track : clip->tracks) {
                for (const float at : {-1.0f, 0.0f, 0.37f, 1.0f, 2.5f}) {
                    // A duration of 4 puts 0.37 at 1.48; one below 1 counts as 1, and a non-finite
                    // one leaves the factor as the time.
                    const float time = std::isfinite(duration) ? at * std::max(duration, 1.0f) : at;
                    track.Sample(time, values, 64);
                }
            }
        }
    }
    engine::anim::AnimationLibrary::Clear();
    return 0;
}
