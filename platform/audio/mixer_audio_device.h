#pragma once
// The SDL2_mixer back end. The device is opened in 32-bit float stereo (SDL converts to
// whatever the hardware wants) and our SoftwareMixer fills every buffer through SDL_mixer's
// music hook, which is the first thing SDL_mixer runs for each buffer; see software_mixer.h
// for why the voices are mixed by our own code. SDL_mixer's channels and music are not used.
//
// SDL_mixer has one output per process, so only one MixerAudioDevice can be open at a time.

#include "platform/audio/software_mixer.h"

#include <memory>

namespace engine::audio {

class MixerAudioDevice final : public SoftwareMixer {
public:
    static constexpr int kRate = 44100;
    static constexpr int kBufferFrames = 1024;  // about 23 ms a buffer

    // Starts SDL's audio and opens the default output. Null, with the reason logged, when no
    // device can be opened (or one is already open).
    static std::unique_ptr<MixerAudioDevice> Open();
    ~MixerAudioDevice() override;
    MixerAudioDevice(const MixerAudioDevice&) = delete;
    MixerAudioDevice& operator=(const MixerAudioDevice&) = delete;

    std::string_view Name() const override { return "sdl_mixer"; }
    int Channels() const { return channels_; }

private:
    MixerAudioDevice(int rate, int channels);

    int channels_;
};

}  // namespace engine::audio
