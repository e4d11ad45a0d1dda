/*
 * Renders the software mixer into plain buffers and compares samples, playback times and counters
 * with values worked out by hand. Clips of one constant value make the output show the gain
 * directly, so levels, ramps and the limiter can be read off single samples. Time passes for the
 * mixer only as frames are rendered, which makes every case repeatable. The last tests run the
 * null device, where Update takes a span of seconds and no samples are looked at.
 */
#include "platform/audio/null_audio_device.h"
#include "platform/audio/software_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

namespace {

using namespace engine::audio;

constexpr int kRate = 44100;
// The largest change of gain from one sample to the next: a full ramp from 1 to 0 is spread evenly
// over kRampSeconds.
constexpr float kRampStep = static_cast<float>(1.0 / (SoftwareMixer::kRampSeconds * kRate));
// By this many frames a ramp has surely ended; the two extra make up for the truncation and for
// the first step.
constexpr int kRampFrames = static_cast<int>(SoftwareMixer::kRampSeconds * kRate) + 2;

Clip Constant(float value, int frames, int rate = kRate) { return Clip{rate, std::vector<float>(frames, value), false}; }

// The buffer starts at -9, a level no test expects, so samples the mixer leaves unwritten stand
// out. Channels are interleaved, giving frames * channels samples.
std::vector<float> Render(SoftwareMixer& mixer, int frames, int channels = 1) {
    std::vector<float> out(static_cast<std::size_t>(frames * channels), -9.0f);
    mixer.Render(out.data(), frames, channels);
    return out;
}

void ExpectAll(const std::vector<float>& out, float value) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], value, 1e-6f) << "sample " << i;
}

// ---- volume, pitch, loops ----------------------------------------------------------------

TEST(SoftwareMixer, VoiceVolumeScalesItsAmplitudeOnEveryChannel) {
    for (float volume : {1.0f, 0.5f, 0.25f, 0.0f}) {
        SoftwareMixer mixer;
        const ClipId clip = mixer.LoadClip("dc", Constant(0.8f, 4096));
        mixer.Play({.clip = clip, .volume = volume});
        // The very first sample is already at full level, so a new voice does not ramp up from
        // silence.
        ExpectAll(Render(mixer, 256, 2), 0.8f * volume);
    }
}

TEST(SoftwareMixer, PitchSetsHowFastTheClipIsUsedUp) {
    struct Case {
        int clip_rate;
        float pitch;
        // Clip length * 44100 / clip rate / pitch. For the 22050 Hz clip at pitch 1 that is 1000 *
        // 2 = 2000.
        int frames_to_end;  // output frames at 44.1 kHz
    };
    const Case cases[] = {{44100, 1.0f, 1000}, {44100, 2.0f, 500}, {44100, 0.5f, 2000},
                          {22050, 1.0f, 2000}, {22050, 2.0f, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip_rate << " Hz clip at pitch " << c.pitch);
        SoftwareMixer mixer;
        const ClipId clip = mixer.LoadClip("clip", Constant(0.5f, 1000, c.clip_rate));
        const VoiceId voice = mixer.Play({.clip = clip, .pitch = c.pitch});
        // Stops one frame short of the end, so the next single frame pins the exact point where
        // the voice finishes.
        Render(mixer, c.frames_to_end - 1);
        EXPECT_TRUE(mixer.IsPlaying(voice));
        // Playback time is measured within the clip, so it runs at the pitch: 499 output frames at
        // pitch 2 are 998 / 44100 s.
        EXPECT_NEAR(mixer.PlaybackTime(voice), (c.frames_to_end - 1.0) * c.pitch / kRate, 1e-9);
        Render(mixer, 1);
        EXPECT_FALSE(mixer.IsPlaying(voice));
        EXPECT_EQ(mixer.ActiveVoices(), 0);
    }
}

TEST(SoftwareMixer, PitchChangeTakesEffectFromTheNextSample) {
    SoftwareMixer mixer;
    const VoiceId voice = mixer.Play({.clip = mixer.LoadClip("clip", Constant(0.5f, 1000))});
    Render(mixer, 200);
    mixer.SetPitch(voice, 2.0f);
    Render(mixer, 200);
    // 200 frames at pitch 1 and 200 at pitch 2 use up 200 + 400 = 600 samples of the clip.
    EXPECT_NEAR(mixer.PlaybackTime(voice), 600.0 / kRate, 1e-9);
}

TEST(SoftwareMixer, LoopWrapsWithoutASeamAtAFractionalPitch) {
    // Ten periods of a 100 Hz sine; played at pitch 1.5 it must be a clean 150 Hz sine,
    // straight through every wrap of the loop.
    SoftwareMixer mixer;
    // A period is 441 samples, so 4410 hold exactly ten and the end joins the start without a
    // jump.
    Clip sine{kRate, std::vector<float>(4410), true};
    for (int i = 0; i < 4410; ++i) sine.samples[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 100.0 * i / kRate));
    const VoiceId voice = mixer.Play({.clip = mixer.LoadClip("sine", sine), .pitch = 1.5f, .loop = true});
    const auto out = Render(mixer, 10000);
    double worst = 0.0;
    for (int n = 0; n < 10000; ++n) {
        // At pitch 1.5 every other output sample falls halfway between two clip samples, so the
        // small tolerance covers interpolation as well as the wraps.
        worst = std::max(worst, std::fabs(out[n] - 0.5 * std::sin(2.0 * std::numbers::pi * 150.0 * n / kRate)));
    }
    EXPECT_LT(worst, 1e-3);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    // 10000 frames use 15000 samples, which is three passes of 4410 and 1770 over.
    EXPECT_NEAR(mixer.PlaybackTime(voice), std::fmod(10000 * 1.5, 4410.0) / kRate, 1e-6);
}

// ---- the limiter -------------------------------------------------------------------------

// A pile-up of loud sounds gets quieter instead of clipping: no sample leaves at full scale,
// the loudest ones are held at the limit, and the gain comes back once the pile-up is over.
TEST(SoftwareMixer, LimiterHoldsAPileUpBelowFullScaleAndRecovers) {
    SoftwareMixer mixer;
    // Each copy has a clip name of its own, as identical one-shots started together would be
    // merged into one voice. Four at 0.5 add up to 2.0.
    for (int i = 0; i < 4; ++i) mixer.Play({.clip = mixer.LoadClip("loud" + std::to_string(i), Constant(0.5f, 4410))});  // 0.1 s
    const auto pileUp = Render(mixer, 4410);
    for (std::size_t i = 0; i < pileUp.size(); ++i) ASSERT_LE(std::fabs(pileUp[i]), SoftwareMixer::kLimit) << "sample " << i;
    EXPECT_NEAR(pileUp[100], SoftwareMixer::kLimit, 1e-6f);

    const VoiceId quiet = mixer.Play({.clip = mixer.LoadClip("quiet", Constant(0.25f, 441000)), .loop = true});
    ASSERT_TRUE(quiet.Valid());
    const auto after = Render(mixer, 44100);  // one second, several release times
    // Alone, the quiet voice would come out at 0.25. Less than half of that shows the gain
    // recovering gradually after the loud clips end.
    EXPECT_LT(after[10], 0.25f * 0.5f);        // still held down just after the pile-up
    EXPECT_NEAR(after.back(), 0.25f, 1e-3f);   // and back to its own level

    const SoundReport report = mixer.Report();
    // The mix peak is taken before the limiter, 4 * 0.5, so the lowest gain is the limit divided
    // by 2.
    EXPECT_FLOAT_EQ(report.mixPeak, 2.0f);
    EXPECT_LE(report.outputPeak, SoftwareMixer::kLimit);
    EXPECT_NEAR(report.lowestGain, SoftwareMixer::kLimit / 2.0f, 1e-6f);
    // Longer than the pile-up's own 0.1 s, because the gain is still below 1 while it recovers.
    EXPECT_GT(report.limitedSeconds, 0.1);
    // 4410 + 44100 frames at 44.1 kHz.
    EXPECT_NEAR(report.mixedSeconds, 1.1, 1e-9);
    EXPECT_EQ(report.PlaysOf("loud3"), 1);
    EXPECT_EQ(report.PlaysOf("quiet"), 1);
    EXPECT_EQ(report.PlaysOf("never"), 0);
}

// The game's own loudest moment: a dozen crashes in a quarter of a second over the engine at
// full revs, the music, the cash shower and the bonus. Nothing of it may clip.
TEST(SoftwareMixer, TheGamesLoudestSoundsTogetherNeverClip) {
    SoftwareMixer mixer;
    mixer.Play({.clip = mixer.LoadClip("music"), .volume = 0.5f, .loop = true});
    mixer.Play({.clip = mixer.LoadClip("engine"), .volume = 1.0f, .pitch = 2.0f, .loop = true});
    mixer.Play({.clip = mixer.LoadClip("cash"), .volume = 1.0f});
    mixer.Play({.clip = mixer.LoadClip("bonus"), .volume = 1.0f});
    const char* hits[] = {"crash", "hit", "gate", "wood", "glass", "bottles"};
    float worst = 0.0f;
    // Twelve hits 900 frames apart take 10800 frames, about 0.24 s. The same clip comes round
    // again after 5400 frames, too late to be merged with its earlier start.
    for (int i = 0; i < 12; ++i) {
        mixer.Play({.clip = mixer.LoadClip(hits[i % 6]), .volume = 1.0f});
        for (float s : Render(mixer, 900, 2)) worst = std::max(worst, std::fabs(s));
    }
    // One more second, so the tails and the limiter's recovery are checked too.
    for (float s : Render(mixer, 44100, 2)) worst = std::max(worst, std::fabs(s));
    EXPECT_GT(mixer.Report().mixPeak, 1.0f);  // the voices do add up past full scale
    EXPECT_LE(worst, SoftwareMixer::kLimit);
    EXPECT_GT(worst, 0.5f);  // and the result is still loud
}

// ---- listener and pauses -----------------------------------------------------------------

TEST(SoftwareMixer, ListenerVolumeScalesEveryVoice) {
    SoftwareMixer mixer;
    const ClipId clip = mixer.LoadClip("dc", Constant(0.25f, 8192));
    mixer.Play({.clip = clip, .loop = true});
    mixer.Play({.clip = clip, .loop = true});
    mixer.SetListenerVolume(0.5f);
    EXPECT_FLOAT_EQ(mixer.ListenerVolume(), 0.5f);
    Render(mixer, 1024);  // past the ramp
    // Two looping voices at 0.25 make 0.5, and the listener's half brings that to 0.25. Loops of
    // the same clip are not merged.
    ExpectAll(Render(mixer, 64), 0.25f);
}

TEST(SoftwareMixer, ListenerVolumeIsClamped) {
    SoftwareMixer mixer;
    // Values are held to 0..1, and NaN turns into silence.
    const std::pair<float, float> cases[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (auto [set, expected] : cases) {
        mixer.SetListenerVolume(set);
        EXPECT_EQ(mixer.ListenerVolume(), expected) << set;
    }
}

// Every way of silencing a voice fades it out over a few milliseconds instead of cutting it.
TEST(SoftwareMixer, SilencingAVoiceFadesInsteadOfClicking) {
    struct Case {
        const char* what;
        std::function<void(SoftwareMixer&, VoiceId)> silence;
    };
    // Three of these act on the voice and two on the whole mixer, yet all have to go through a
    // ramp.
    const Case cases[] = {
        {"stop", [](SoftwareMixer& m, VoiceId v) { m.Stop(v); }},
        {"pause", [](SoftwareMixer& m, VoiceId v) { m.Pause(v); }},
        {"volume 0", [](SoftwareMixer& m, VoiceId v) { m.SetVolume(v, 0.0f); }},
        {"listener volume 0", [](SoftwareMixer& m, VoiceId) { m.SetListenerVolume(0.0f); }},
        {"global pause", [](SoftwareMixer& m, VoiceId) { m.SetPaused(true); }},
    };
    constexpr float kLevel = 0.8f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftwareMixer mixer;
        const VoiceId voice = mixer.Play({.clip = mixer.LoadClip("dc", Constant(kLevel, 44100))});
        Render(mixer, 64);
        c.silence(mixer, voice);
        const auto out = Render(mixer, 1024);
        // Starting from the full level also checks the step into the first sample after the
        // change.
        float previous = kLevel;
        for (int i = 0; i < 1024; ++i) {
            // No step may exceed one ramp step at this level; the small extra allows for float
            // rounding.
            ASSERT_LE(std::fabs(out[i] - previous), kLevel * kRampStep + 1e-5f) << "sample " << i;
            previous = out[i];
        }
        // Exactly zero, not merely small: the ramp has to reach its end.
        EXPECT_EQ(out[kRampFrames], 0.0f);
        EXPECT_EQ(out.back(), 0.0f);
    }
}

TEST(SoftwareMixer, GlobalPauseFreezesEveryVoiceUntilResumed) {
    SoftwareMixer mixer;
    const ClipId clip = mixer.LoadClip("dc", Constant(0.4f, 10000));
    const VoiceId voice = mixer.Play({.clip = clip, .loop = true});
    Render(mixer, 100);
    mixer.SetPaused(true);
    Render(mixer, 512);  // fades out
    // A sound asked for during the pause gets its voice but waits at time 0. It is not joined to
    // the first one, which loops.
    const VoiceId started_while_paused = mixer.Play({.clip = clip});
    // Read once the fade has been rendered, so it is the position the voice is frozen at.
    const double held = mixer.PlaybackTime(voice);
    ExpectAll(Render(mixer, 1000), 0.0f);
    EXPECT_TRUE(mixer.Paused());
    EXPECT_EQ(mixer.PlaybackTime(voice), held);
    EXPECT_EQ(mixer.PlaybackTime(started_while_paused), 0.0);
    EXPECT_TRUE(mixer.IsPlaying(voice));  // paused by the listener, not by its own Pause

    mixer.SetPaused(false);
    const auto out = Render(mixer, 1000);
    EXPECT_FLOAT_EQ(out.back(), 0.8f);  // both voices
    EXPECT_GT(mixer.PlaybackTime(voice), held);
}

TEST(SoftwareMixer, PausedVoiceHoldsItsPlaceWhileOthersPlayOn) {
    SoftwareMixer mixer;
    const VoiceId paused = mixer.Play({.clip = mixer.LoadClip("quiet", Constant(0.25f, 44100)), .loop = true});
    const VoiceId other = mixer.Play({.clip = mixer.LoadClip("loud", Constant(0.5f, 44100)), .loop = true});
    Render(mixer, 100);
    mixer.Pause(paused);
    // A voice paused by itself is no longer playing, unlike one held by the global pause, but it
    // keeps its slot and still counts as active.
    EXPECT_FALSE(mixer.IsPlaying(paused));
    EXPECT_TRUE(mixer.IsPaused(paused));
    Render(mixer, 1000);
    const double held = mixer.PlaybackTime(paused);
    // Only the other voice is heard, at 0.5; after Resume the two add up to 0.75.
    ExpectAll(Render(mixer, 1000), 0.5f);
    EXPECT_EQ(mixer.PlaybackTime(paused), held);
    EXPECT_EQ(mixer.ActiveVoices(), 2);

    mixer.Resume(paused);
    EXPECT_TRUE(mixer.IsPlaying(paused));
    EXPECT_FLOAT_EQ(Render(mixer, 1000).back(), 0.75f);
    EXPECT_GT(mixer.PlaybackTime(paused), held);
    EXPECT_TRUE(mixer.IsPlaying(other));
}

// ---- ids and limits ----------------------------------------------------------------------

TEST(SoftwareMixer, StoppedVoiceIsGoneAtOnce) {
    SoftwareMixer mixer;
    const VoiceId voice = mixer.Play({.clip = mixer.LoadClip("dc", Constant(0.5f, 44100)), .loop = true});
    mixer.Stop(voice);
    // No frame is rendered after Stop: the id is dead straight away, while the fade-out would
    // still be heard in the next ones.
    EXPECT_FALSE(mixer.IsPlaying(voice));
    EXPECT_FALSE(mixer.IsPaused(voice));
    EXPECT_EQ(mixer.PlaybackTime(voice), 0.0);
    EXPECT_EQ(mixer.ActiveVoices(), 0);
}

TEST(SoftwareMixer, StaleIdNeverReachesTheNextVoiceInItsSlot) {
    // A single slot forces the second voice into the place of the first.
    SoftwareMixer mixer(kRate, 1);
    const VoiceId old = mixer.Play({.clip = mixer.LoadClip("short", Constant(0.5f, 100))});
    Render(mixer, 200);  // the one-shot ends
    const VoiceId next = mixer.Play({.clip = mixer.LoadClip("long", Constant(0.5f, 44100)), .loop = true});
    ASSERT_TRUE(next.Valid());
    EXPECT_EQ(next.slot, old.slot);
    // The ids differ although the slot is the same, so an id says more than where its voice sits.
    EXPECT_NE(next, old);

    // Each of these calls would show on the new voice if the old id reached it: a changed level, a
    // lost loop, a pause or an end.
    mixer.SetVolume(old, 0.0f);
    mixer.SetPitch(old, 0.0f);
    mixer.SetLooping(old, false);
    mixer.Pause(old);
    mixer.Stop(old);
    EXPECT_FALSE(mixer.IsPlaying(old));
    EXPECT_TRUE(mixer.IsPlaying(next));
    ExpectAll(Render(mixer, 64), 0.5f);
}

TEST(SoftwareMixer, DropsASoundOnlyWhenEveryVoiceIsBusy) {
    SoftwareMixer mixer(kRate, 2);
    const ClipId clip = mixer.LoadClip("dc", Constant(0.5f, 44100));
    const VoiceId first = mixer.Play({.clip = clip, .loop = true});
    EXPECT_TRUE(mixer.Play({.clip = clip, .loop = true}).Valid());
    // With both slots looping nothing is cut off to make room: the new sound is refused with an
    // invalid id and counted as dropped.
    EXPECT_FALSE(mixer.Play({.clip = clip, .loop = true}).Valid());
    EXPECT_EQ(mixer.Report().dropped, 1);
    mixer.Stop(first);  // still fading, but its slot may be taken
    EXPECT_TRUE(mixer.Play({.clip = clip, .loop = true}).Valid());
}

// Two copies of a one-shot started together would add up to twice its level: the second ask
// gets the voice already playing, at the louder of the two volumes. Later, or looping, or at
// another pitch, a sound gets a voice of its own.
TEST(SoftwareMixer, TheSameOneShotAskedForAsItStartsIsHeardOnce) {
    SoftwareMixer mixer;
    const ClipId clip = mixer.LoadClip("dc", Constant(0.5f, 44100));
    const VoiceId first = mixer.Play({.clip = clip, .volume = 0.6f});
    const VoiceId again = mixer.Play({.clip = clip, .volume = 0.8f});
    EXPECT_EQ(again, first);
    EXPECT_EQ(mixer.ActiveVoices(), 1);
    Render(mixer, 1024);  // past the ramp up to the louder volume, and past the merge window
    ExpectAll(Render(mixer, 64), 0.5f * 0.8f);
    // Both requests count as plays, though one voice served them.
    EXPECT_EQ(mixer.Report().PlaysOf("dc"), 2);
    EXPECT_EQ(mixer.Report().merged, 1);

    EXPECT_NE(mixer.Play({.clip = clip}), first);
    // Asked for right after the play above, with nothing rendered in between, so it is the other
    // pitch that keeps them apart. The count of 4 confirms that none of the three was merged.
    EXPECT_NE(mixer.Play({.clip = clip, .pitch = 1.5f}), first);
    EXPECT_NE(mixer.Play({.clip = clip, .loop = true}), first);
    EXPECT_EQ(mixer.ActiveVoices(), 4);
}

TEST(SoftwareMixer, RejectsWhatItCannotPlay) {
    SoftwareMixer mixer;
    // Loading by name alone works only for sounds the mixer already knows how to supply. The
    // others fail for having no samples, a rate of 0, no clip set, and an id that was never handed
    // out.
    EXPECT_FALSE(mixer.LoadClip("no_such_sound").Valid());
    EXPECT_FALSE(mixer.LoadClip("empty", Clip{kRate, {}, false}).Valid());
    EXPECT_FALSE(mixer.LoadClip("no rate", Constant(0.5f, 10, 0)).Valid());
    EXPECT_FALSE(mixer.Play({}).Valid());
    EXPECT_FALSE(mixer.Play({.clip = ClipId{99}}).Valid());
    EXPECT_EQ(mixer.ClipDuration(ClipId{99}), 0.0);
}

TEST(SoftwareMixer, LoadsEachNameOnce) {
    SoftwareMixer mixer;
    const ClipId engine = mixer.LoadClip("engine");
    ASSERT_TRUE(engine.Valid());
    EXPECT_EQ(mixer.LoadClip("engine"), engine);
    EXPECT_EQ(mixer.FindClip("engine"), engine);
    EXPECT_NEAR(mixer.ClipDuration(engine), 1.0, 1e-3);

    const ClipId mine = mixer.LoadClip("mine", Constant(0.5f, 441));
    // A name that is taken returns its existing id and the new samples are ignored, so the length
    // stays 441 / 44100 = 0.01 s.
    EXPECT_EQ(mixer.LoadClip("mine", Constant(0.1f, 10)), mine);  // the first clip stays
    EXPECT_NEAR(mixer.ClipDuration(mine), 0.01, 1e-9);
    EXPECT_FALSE(mixer.FindClip("other").Valid());
}

TEST(SoftwareMixer, ClampsVoiceSettings) {
    SoftwareMixer mixer;
    const ClipId clip = mixer.LoadClip("dc", Constant(0.5f, 44100));
    const VoiceId nan_volume = mixer.Play({.clip = clip, .volume = std::numeric_limits<float>::quiet_NaN()});
    // Volume 0 keeps it out of the sum, so the silence below shows that the NaN volume counts as 0
    // too. The differing pitch keeps the two from being merged.
    const VoiceId fast = mixer.Play({.clip = clip, .volume = 0.0f, .pitch = 100.0f});
    ExpectAll(Render(mixer, 100), 0.0f);
    // Pitch 100 is cut to kMaxPitch, and playback advances by just that many samples a frame.
    EXPECT_NEAR(mixer.PlaybackTime(fast), 100 * kMaxPitch / kRate, 1e-9);
    EXPECT_TRUE(mixer.IsPlaying(nan_volume));
}

// ---- the null back end -------------------------------------------------------------------

// Runs `seconds` of 60 Hz frames through the device's Update.
void RunFrames(AudioDevice& device, double seconds) {
    constexpr double kFrame = 1.0 / 60.0;
    // The last Update takes the remainder, so the total is the time asked for and not a whole
    // number of frames.
    for (; seconds > kFrame; seconds -= kFrame) device.Update(kFrame);
    device.Update(seconds);
}

TEST(NullAudioDevice, VoicesRunTheirCourseAsFramesPass) {
    NullAudioDevice probe;
    const double length = probe.ClipDuration(probe.LoadClip("coin"));
    // The cases step 0.01 s to either side of the end, or of half the length, so the clip has to
    // be much longer than that.
    ASSERT_GT(length, 0.1);
    struct Case {
        const char* what;
        float pitch;
        bool loop;
        double seconds;
        bool playing;
    };
    const Case cases[] = {
        {"one-shot just before its end", 1.0f, false, length - 0.01, true},
        {"one-shot just after its end", 1.0f, false, length + 0.01, false},
        {"pitch 2 before half its length", 2.0f, false, length / 2 - 0.01, true},
        {"pitch 2 after half its length", 2.0f, false, length / 2 + 0.01, false},
        {"loop long after its length", 1.0f, true, length * 10.3, true},
    };
    // A new device for each case, so that ActiveVoices counts just this voice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NullAudioDevice device;
        const VoiceId voice = device.Play({.clip = device.LoadClip("coin"), .pitch = c.pitch, .loop = c.loop});
        RunFrames(device, c.seconds);
        EXPECT_EQ(device.IsPlaying(voice), c.playing);
        EXPECT_EQ(device.ActiveVoices(), c.playing ? 1 : 0);
    }
}

TEST(NullAudioDevice, PausesHoldTimeAndLoopsWrap) {
    NullAudioDevice device;
    const ClipId clip = device.LoadClip("engine");
    const VoiceId voice = device.Play({.clip = clip, .loop = true});
    RunFrames(device, 2.25);
    // Two full passes of the one-second clip are dropped and 0.25 s is left.
    EXPECT_NEAR(device.PlaybackTime(voice), 0.25, 1e-6);

    device.Pause(voice);
    // Five seconds would be five whole passes, so it is a voice moving in other than whole seconds
    // that this would show.
    RunFrames(device, 5.0);
    device.Resume(voice);
    EXPECT_NEAR(device.PlaybackTime(voice), 0.25, 1e-6);

    device.SetPaused(true);
    RunFrames(device, 5.0);
    device.SetPaused(false);
    EXPECT_NEAR(device.PlaybackTime(voice), 0.25, 1e-6);

    device.SetPitch(voice, 2.0f);
    RunFrames(device, 0.25);
    // A quarter second at pitch 2 adds 0.5 s of the clip to the 0.25 s held through both pauses.
    EXPECT_NEAR(device.PlaybackTime(voice), 0.75, 1e-6);
}

TEST(NullAudioDevice, StopEndsAVoiceAtOnce) {
    NullAudioDevice device;
    const VoiceId voice = device.Play({.clip = device.LoadClip("music"), .loop = true});
    device.Stop(voice);
    // An update of no time at all: the voice is gone without a fade to wait for.
    device.Update(0.0);
    EXPECT_FALSE(device.IsPlaying(voice));
    EXPECT_EQ(device.ActiveVoices(), 0);
    device.Play({.clip = device.FindClip("music")});
    device.StopAll();
    EXPECT_EQ(device.ActiveVoices(), 0);
}

}  // namespace
