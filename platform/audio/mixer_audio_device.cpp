/*
 * Opens the process's one SDL_mixer output and lets the audio thread pull sound from a
 * SoftwareMixer. Open claims the output, starts SDL audio, checks the format and only then hooks
 * FillBuffer up to the new device; the destructor undoes these steps in reverse. OpenAudioDevice
 * falls back to the silent back end when any of this fails.
 */
#include "platform/audio/mixer_audio_device.h"

#include "platform/audio/null_audio_device.h"
#include "platform/core/log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>

namespace engine::audio {
namespace {

// True from the moment Open claims the output until a failed Open or the destructor gives it back.
// Each failure path must clear it, or no later Open could succeed.
std::atomic<bool> g_open{false};

const char* DriverName() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "?";
}

// SDL_mixer's music hook: runs on the audio thread for every buffer, which arrives silent.
void SDLCALL FillBuffer(void* udata, Uint8* stream, int bytes) {
    auto* device = static_cast<MixerAudioDevice*>(udata);
    // A frame is one float per channel: 8192 bytes in stereo are 8192 / (4 * 2) = 1024 frames.
    const int frames = bytes / static_cast<int>(sizeof(float) * device->Channels());
    device->Render(reinterpret_cast<float*>(stream), frames, device->Channels());
}

}  // namespace

std::unique_ptr<MixerAudioDevice> MixerAudioDevice::Open() {
    if (g_open.exchange(true)) {
        log::Warn("audio: the SDL_mixer output is already open");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::Warn("audio: SDL audio did not start: {}", SDL_GetError());
        g_open = false;
        return nullptr;
    }
    // No format changes allowed: SDL converts to the hardware's format, we always mix floats.
    if (Mix_OpenAudioDevice(kRate, AUDIO_F32SYS, 2, kBufferFrames, nullptr, 0) != 0) {
        log::Warn("audio: no audio device could be opened ({}): {}", DriverName(), Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
        return nullptr;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0 || format != AUDIO_F32SYS || rate <= 0 || channels <= 0) {
        log::Warn("audio: the audio device opened in an unexpected format");
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
        return nullptr;
    }
    std::unique_ptr<MixerAudioDevice> device(new MixerAudioDevice(rate, channels));
    // Hooked last, because the audio thread may call Render at once and needs a fully built
    // device. The hook keeps a raw pointer, which the destructor must withdraw.
    Mix_HookMusic(FillBuffer, device.get());
    log::Info("audio: SDL_mixer output on \"{}\", {} Hz, {} channels", DriverName(), rate, channels);
    return device;
}

MixerAudioDevice::MixerAudioDevice(int rate, int channels) : SoftwareMixer(rate), channels_(channels) {}

MixerAudioDevice::~MixerAudioDevice() {
    // This must happen here, before the base class goes: Render uses the mutex, voices and clips
    // that SoftwareMixer owns.
    Mix_HookMusic(nullptr, nullptr);  // waits out a buffer being filled
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

std::unique_ptr<AudioDevice> OpenAudioDevice() {
    if (auto device = MixerAudioDevice::Open()) return device;
    log::Info("audio: playing without sound (null audio back end)");
    return std::make_unique<NullAudioDevice>();
}

}  // namespace engine::audio
