// What a player hears over the first block of the campaign, the boss race included, mixed for
// real on the headless back end: every sound the levels and screens trigger is played, and the
// mix never clips. The voices must leave headroom on their own; the limiter is for rare pile-ups.

#include <string_view>

#include <gtest/gtest.h>

#include "app/autoplay.h"
#include "app/runtime.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/software_mixer.h"
#include "platform/core/log.h"

namespace {

TEST(SoundMix, SixLevelsPlayEverySoundTheyTriggerWithoutClipping) {
    engine::log::SetQuiet(true);
    carsmash::AppOptions options;
    options.headless = true;
    options.fresh = true;
    options.soundReport = true;  // the null back end mixes
    carsmash::Runtime rt(options);
    std::string error;
    ASSERT_TRUE(rt.Start(&error)) << error;
    carsmash::Autoplay bot(rt, 6);
    for (int frame = 0; frame < 60 * 60 * 12 && !bot.Done(); ++frame) {
        bot.BeforeFrame();
        rt.StepFrame();
    }
    ASSERT_TRUE(bot.Done());
    EXPECT_EQ(bot.won(), 6);

    const engine::audio::SoundReport r = rt.audio().device().Report();
    EXPECT_GT(r.mixedSeconds, 120.0);
    EXPECT_LT(r.mixPeak, 1.0f) << "the voices summed past full scale";
    EXPECT_LE(r.outputPeak, engine::audio::SoftwareMixer::kLimit);
    EXPECT_GT(r.lowestGain, 0.8f) << "the limiter had to cut hard";
    EXPECT_EQ(r.dropped, 0);
    // The engine and its start, the music, obstacles, the boss countdown and the rival's horn,
    // buttons, the cash shower and the win screen's bonus.
    for (std::string_view clip : {"engine", "engine_start", "music", "wood", "glass", "bottles", "crash", "countdown", "train",
                                  "click", "cash", "bonus"})
        EXPECT_GT(r.PlaysOf(clip), 0) << clip;
}

}  // namespace
