#pragma once
// The audio back end the engine's audio sources and listener talk to. Clips are loaded once
// and named by ClipId; every sound that plays is a voice named by VoiceId. A voice id is an
// {slot, generation} pair: once the voice ends (stopped, or a one-shot reaching its end) its
// id goes stale and every call with it is a harmless no-op, so callers never track lifetimes.
//
// Two back ends: NullAudioDevice (headless and tests: no sound, but voices still run their
// course as Update advances time) and MixerAudioDevice (SDL2_mixer). OpenAudioDevice picks the
// real one and falls back to the null one when no audio device can be opened.
// All calls are made on the main thread.

#include "platform/audio/sound_bank.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine::audio {

struct ClipId {
    std::uint32_t index = 0;  // 0: no clip
    constexpr bool Valid() const { return index != 0; }
    friend constexpr bool operator==(ClipId, ClipId) = default;
};

struct VoiceId {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;  // 0: no voice
    constexpr bool Valid() const { return generation != 0; }
    friend constexpr bool operator==(VoiceId, VoiceId) = default;
};

struct VoiceParams {
    ClipId clip;
    float volume = 1.0f;  // 0..1
    float pitch = 1.0f;   // playback rate, 0..kMaxPitch: 2 plays an octave up and twice as fast
    bool loop = false;
};

inline constexpr float kMaxPitch = 8.0f;

// What a device has played since it opened: the sound log (how often each clip started) and
// how loud the mixed output got. The figures behind `--sound-report` and the mixing tests.
struct SoundReport {
    std::map<std::string, int, std::less<>> plays;  // clip name -> times it was asked to play
    int dropped = 0;              // sounds not started because every voice was busy
    int merged = 0;               // one-shots asked for again as they started, heard once
    double mixedSeconds = 0.0;    // output mixed (0 on the null back end unless it mixes)
    float mixPeak = 0.0f;         // loudest sum of the voices, before the limiter
    float outputPeak = 0.0f;      // loudest sample sent out
    double limitedSeconds = 0.0;  // how long the limiter held the output down
    float lowestGain = 1.0f;      // the limiter's deepest cut

    int PlaysOf(std::string_view clip) const {
        auto it = plays.find(clip);
        return it != plays.end() ? it->second : 0;
    }
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual std::string_view Name() const = 0;  // "null", "sdl_mixer", "software"

    // Clips. A name is loaded once: loading it again returns the id it already has.
    virtual ClipId LoadClip(std::string_view bank_name) = 0;          // a SoundBank sound; invalid if unknown
    virtual ClipId LoadClip(std::string_view name, Clip pcm) = 0;     // our own PCM; invalid if empty
    virtual ClipId FindClip(std::string_view name) const = 0;         // invalid if not loaded
    virtual double ClipDuration(ClipId clip) const = 0;               // seconds at pitch 1; 0 if invalid

    // Voices. Play returns an invalid id for an invalid clip or when every voice is busy; a
    // one-shot asked for again as it starts gets the voice already playing it.
    virtual VoiceId Play(const VoiceParams& params) = 0;
    virtual void Stop(VoiceId voice) = 0;                  // ends it; the id goes stale
    virtual void Pause(VoiceId voice) = 0;                 // holds its place
    virtual void Resume(VoiceId voice) = 0;                // goes on from where it was paused
    virtual void SetVolume(VoiceId voice, float volume) = 0;  // 0..1, clamped
    virtual void SetPitch(VoiceId voice, float pitch) = 0;    // 0..kMaxPitch, clamped
    virtual void SetLooping(VoiceId voice, bool loop) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;       // alive and not paused by Pause (the global pause does not count)
    virtual bool IsPaused(VoiceId voice) const = 0;        // alive and paused by Pause
    virtual double PlaybackTime(VoiceId voice) const = 0;  // seconds into its clip; 0 if stale
    virtual void StopAll() = 0;
    virtual int ActiveVoices() const = 0;                  // voices alive, paused ones included

    // The listener: one volume over every voice, and one pause for all sound.
    virtual void SetListenerVolume(float volume) = 0;  // 0..1, clamped
    virtual float ListenerVolume() const = 0;
    virtual void SetPaused(bool paused) = 0;  // freezes every voice where it is; resuming goes on
    virtual bool Paused() const = 0;

    virtual SoundReport Report() const = 0;

    // Once per frame with the frame's unscaled delta. The null back end advances its voices by
    // it; a real device plays on its own clock and ignores it.
    virtual void Update(double dt) = 0;
};

// The SDL2_mixer back end if an audio device opens, otherwise (logged) the null back end.
std::unique_ptr<AudioDevice> OpenAudioDevice();

}  // namespace engine::audio
