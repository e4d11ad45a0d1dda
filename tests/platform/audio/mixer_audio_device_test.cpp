/*
 * Opens the SDL-backed audio device on SDL's dummy driver, so no sound card is needed, and checks
 * its calls, its real-time playback and that one device exists at a time. The remaining tests
 * cover the choice between that device and the null one. Each test selects the driver through an
 * environment variable before opening a device.
 */
#include "platform/audio/mixer_audio_device.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace engine::audio;

// Selects SDL's audio driver for one test and puts the previous choice back afterwards.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) {
        // Copied into a string, because the pointer from getenv may no longer hold once setenv
        // changes the variable.
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) previous_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        if (previous_) {
            setenv("SDL_AUDIODRIVER", previous_->c_str(), 1);
        } else {
            // A variable that was not set before is removed, not left behind as an empty one.
            unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    std::optional<std::string> previous_;
};

TEST(MixerAudioDevice, OpensOnTheDummyDriverAndTakesEveryCall) {
    // Declared before the device, so it is destroyed after it: the driver choice stays in place
    // until the device has closed.
    AudioDriver driver("dummy");
    auto device = MixerAudioDevice::Open();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Name(), "sdl_mixer");
    EXPECT_EQ(device->OutputRate(), MixerAudioDevice::kRate);
    EXPECT_GE(device->Channels(), 1);

    const VoiceId engine = device->Play({.clip = device->LoadClip("engine"), .volume = 0.4f, .loop = true});
    ASSERT_TRUE(engine.Valid());
    for (float pitch = 0.6f; pitch < 3.0f; pitch += 0.2f) device->SetPitch(engine, pitch);
    device->SetVolume(engine, 0.8f);
    device->Play({.clip = device->LoadClip("crash")});
    device->SetListenerVolume(0.5f);
    device->SetPaused(true);
    device->SetPaused(false);
    device->Update(1.0 / 60.0);
    // The voice loops, so it is still playing however far the audio thread has got by now.
    EXPECT_TRUE(device->IsPlaying(engine));
    device->Stop(engine);
    EXPECT_FALSE(device->IsPlaying(engine));
    device->StopAll();
    EXPECT_EQ(device->ActiveVoices(), 0);
}

TEST(MixerAudioDevice, TheAudioThreadPlaysVoicesToTheirEnd) {
    AudioDriver driver("dummy");
    auto device = MixerAudioDevice::Open();
    ASSERT_NE(device, nullptr);
    const VoiceId click = device->Play({.clip = device->LoadClip("click")});
    ASSERT_TRUE(click.Valid());
    // The dummy driver pulls buffers in real time; a 60 ms click is long over well within this.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline turns a voice that never ends into a failed check instead of a test that hangs.
    while (device->IsPlaying(click) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(device->IsPlaying(click));
}

TEST(MixerAudioDevice, OnlyOneCanBeOpenAtATime) {
    AudioDriver driver("dummy");
    auto first = MixerAudioDevice::Open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MixerAudioDevice::Open(), nullptr);
    // Opening works again only once the first device is destroyed.
    first.reset();
    EXPECT_NE(MixerAudioDevice::Open(), nullptr);
}

TEST(OpenAudioDevice, PicksSdlMixerWhenADeviceOpens) {
    AudioDriver driver("dummy");
    auto device = OpenAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Name(), "sdl_mixer");
}

TEST(OpenAudioDevice, FallsBackToTheNullDeviceAndSaysWhy) {
    // SDL knows no driver of this name, so opening fails and the fallback is taken.
    AudioDriver driver("no_such_driver");
    std::vector<std::string> lines;
    engine::log::SetCapture(&lines);
    auto device = OpenAudioDevice();
    engine::log::SetCapture(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Name(), "null");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("audio"), std::string::npos) << lines.front();

    // The null device is fully usable.
    const VoiceId voice = device->Play({.clip = device->LoadClip("coin")});
    EXPECT_TRUE(device->IsPlaying(voice));
    // Nothing plays in real time on the null device: this one call moves it a full second, past
    // the end of the coin sound.
    device->Update(1.0);
    EXPECT_FALSE(device->IsPlaying(voice));
}

}  // namespace
