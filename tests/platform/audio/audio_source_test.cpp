/*
 * Plays clips through an audio source on a null device, where stepping the engine is what moves
 * playback along, and checks that a one-shot ends, a loop goes on and switching the object off
 * silences it.
 */
#include <gtest/gtest.h>

#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"

namespace {

TEST(AudioSource, PlaysOnTheNullDeviceForTheClipsLengthAndStopsWhenSwitchedOff) {
    engine::Engine e({});
    engine::AudioSystem audio(std::make_unique<engine::audio::NullAudioDevice>());
    e.AddSystem(&audio);
    auto& go = e.CreateObject("Speaker");
    auto& src = go.AddComponent<engine::AudioSource>();
    src.clip = {"click"};
    src.Play();
    EXPECT_TRUE(src.isPlaying());
    e.StepSeconds(audio.device().ClipDuration(audio.Clip("click")) + 0.05);
    EXPECT_FALSE(src.isPlaying());  // a one-shot clip runs its course

    src.clip = {"engine"};
    src.loop = true;
    src.Play();
    e.StepSeconds(3.0);
    EXPECT_TRUE(src.isPlaying());
    go.SetActive(false);
    EXPECT_FALSE(src.isPlaying());

    engine::AudioListener::SetVolume(0.0f);
    EXPECT_EQ(audio.device().ListenerVolume(), 0.0f);
    // The audio system is declared after the engine and so destroyed first; removing it keeps the
    // engine from holding a dead pointer.
    e.RemoveSystem(&audio);
}

}  // namespace
