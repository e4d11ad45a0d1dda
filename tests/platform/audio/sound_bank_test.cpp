/*
 * Checks the clips that SoundBank and MakeSound produce for the names in kGameSounds.
 * Parameterised suites run once per name and look at format, length, loudness and repeatability.
 * The edges of a clip are judged in one of two ways: a name in kLoops must run smoothly from its
 * last sample into its first, while the others must begin and end close to zero. Tests that only
 * read clips share one bank, so a sound made for one test is there for the next.
 */
#include "platform/audio/sound_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using engine::audio::Clip;
using engine::audio::MakeSound;
using engine::audio::SoundBank;

// The sounds the game's audio sources are given.
constexpr std::string_view kGameSounds[] = {
    "engine", "engine_start", "crash", "hit",  "wood",  "glass", "gate",      "bottles", "train",
    "coin",   "cash",         "click", "bonus", "win",  "fail",  "countdown", "music",
};
// OneShots is kGameSounds without these names, so a looping sound left out here is held to silent
// ends and fails the loopable check.
constexpr std::string_view kLoops[] = {"engine", "music"};

bool IsLoop(std::string_view name) { return std::find(std::begin(kLoops), std::end(kLoops), name) != std::end(kLoops); }

SoundBank& SharedBank() {
    static SoundBank bank;
    return bank;
}

// Largest step between neighbouring samples, going round the loop point, compared with the
// typical step on either side of it: a seam that does not join shows up as a jump.
struct Seam {
    float jump;
    float typical;
};
// Needs loop_length to be at least 512 and no larger than s.size(): the head reads up to s[511]
// and the tail reaches down to s[loop_length - 512].
Seam MeasureSeam(const std::vector<float>& s, std::size_t loop_length) {
    constexpr int kWindow = 512;
    double sum = 0.0;
    for (int i = 1; i < kWindow; ++i) {
        const double a = s[i] - s[i - 1];
        const double b = s[loop_length - i] - s[loop_length - i - 1];
        sum += a * a + b * b;
    }
    // The typical step is the root mean square of 2 * 511 differences. If neighbours differ by
    // 0.01 and the ends by 0.03, the ratio is 3, over the 2.5 the tests allow.
    return {std::fabs(s[0] - s[loop_length - 1]), static_cast<float>(std::sqrt(sum / (2.0 * (kWindow - 1))))};
}

TEST(SoundBank, KnowsEveryGameSoundAndNothingElse) {
    for (std::string_view name : kGameSounds) EXPECT_TRUE(SoundBank::Has(name)) << name;
    // With every listed name known, an equal count leaves no room for an extra one, as long as
    // names are not repeated.
    EXPECT_EQ(SoundBank::Names().size(), std::size(kGameSounds));
    EXPECT_FALSE(SoundBank::Has("Engine"));
    EXPECT_FALSE(SoundBank::Has(""));
    EXPECT_EQ(SharedBank().Get("no_such_sound"), nullptr);
    EXPECT_TRUE(MakeSound("no_such_sound").samples.empty());
}

TEST(SoundBank, CachesEachSound) {
    SoundBank bank;
    auto first = bank.Get("click");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bank.Get("click"), first);
}

class BankSound : public testing::TestWithParam<std::string_view> {};

TEST_P(BankSound, IsAudibleAndNeverClips) {
    const std::string_view name = GetParam();
    auto clip = SharedBank().Get(name);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->sample_rate == 44100 || clip->sample_rate == 22050);
    EXPECT_GT(clip->Duration(), 0.03);
    EXPECT_LT(clip->Duration(), 20.0);
    EXPECT_EQ(clip->loopable, IsLoop(name));

    float peak = 0.0f;
    double energy = 0.0;
    for (float v : clip->samples) {
        // Must come before the peak is taken: std::max(peak, NaN) returns peak, so a NaN would
        // otherwise slip past the range checks on it.
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
        energy += static_cast<double>(v) * v;
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.3f);
    EXPECT_GT(std::sqrt(energy / static_cast<double>(clip->samples.size())), 0.02);
}

TEST_P(BankSound, IsTheSameEveryTime) {
    const Clip a = MakeSound(GetParam());
    const Clip b = MakeSound(GetParam());
    ASSERT_EQ(a.samples.size(), b.samples.size());
    EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.end(), b.samples.begin()));
    auto cached = SharedBank().Get(GetParam());
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.end(), cached->samples.begin()));
}

std::vector<std::string_view> OneShots() {
    std::vector<std::string_view> names;
    for (std::string_view name : kGameSounds) {
        if (!IsLoop(name)) names.push_back(name);
    }
    return names;
}

class OneShotSound : public testing::TestWithParam<std::string_view> {};

TEST_P(OneShotSound, StartsAndEndsInSilence) {
    auto clip = SharedBank().Get(GetParam());
    ASSERT_NE(clip, nullptr);
    // Anything else clicks when the sound starts or is cut off at its end.
    EXPECT_LT(std::fabs(clip->samples.front()), 0.01f);
    EXPECT_LT(std::fabs(clip->samples.back()), 0.01f);
}

// GoogleTest accepts only letters, digits and underscores here and wants each name unique, so
// sound names have to keep to that.
std::string NameOf(const testing::TestParamInfo<std::string_view>& param) { return std::string(param.param); }
INSTANTIATE_TEST_SUITE_P(AllSounds, BankSound, testing::ValuesIn(kGameSounds), NameOf);
INSTANTIATE_TEST_SUITE_P(AllSounds, OneShotSound, testing::ValuesIn(OneShots()), NameOf);

TEST(SoundBank, LoopsJoinWithoutAJump) {
    for (std::string_view name : kLoops) {
        auto clip = SharedBank().Get(name);
        ASSERT_NE(clip, nullptr);
        const Seam seam = MeasureSeam(clip->samples, clip->samples.size());
        EXPECT_LE(seam.jump, 2.5f * seam.typical) << name;
    }
}

TEST(SoundBank, SeamCheckCatchesALoopCutInTheWrongPlace) {
    auto engine = SharedBank().Get("engine");
    ASSERT_NE(engine, nullptr);
    // Ending the loop 1000 samples early puts the seam at an arbitrary point of the wave, which
    // shows that the 2.5 limit can fail.
    const Seam seam = MeasureSeam(engine->samples, engine->samples.size() - 1000);
    EXPECT_GT(seam.jump, 2.5f * seam.typical);
}

}  // namespace
