#pragma once
// Our own mixer: every voice is resampled from its clip at its own pitch and summed here, so
// pitch, volume, looping and pausing behave the same on every back end. SDL_mixer has no
// per-voice pitch; rather than bending its chunks, the SDL back end hands this mixer the whole
// output buffer (SDL_mixer's music hook) and this class fills it.
//
// How it stays glitch-free:
//  - Each voice keeps a fractional read position; pitch is the step per output sample
//    (pitch x clip rate / output rate) and samples are read with 4-point cubic interpolation,
//    wrapping around the loop point, so pitch can change every frame without a seam.
//  - Volume changes, pauses, stops and the listener's volume and pause are ramped over 5 ms
//    instead of jumping, so none of them clicks. A stopped voice fades out in its slot
//    (its id is stale at once); a paused voice fades out, then holds its position.
//  - The sum goes through a peak limiter before it leaves: when the voices add up above
//    kLimit the gain drops at once to hold that sample at kLimit and recovers over
//    kReleaseSeconds, so a pile-up of crashes gets quieter instead of clipping. No output
//    sample ever reaches full scale.
//  - A one-shot asked for again within kMergeSeconds of its start, at the same pitch, is not
//    started twice: the caller gets the voice already playing, raised to the louder volume.
//    Two copies in step would sound as one at double the level.
//  - Render runs on the audio thread and never allocates; it and the control calls share one
//    mutex, held by the main thread only for a few field writes (clips are synthesised before
//    the lock is taken).
//
// Time moves either by Render (a device pulls samples) or by Advance (the null back end:
// positions move on by the frame's time, nothing is mixed). Update does nothing here.

#include "platform/audio/audio_device.h"

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engine::audio {

class SoftwareMixer : public AudioDevice {
public:
    static constexpr int kDefaultMaxVoices = 64;
    static constexpr double kRampSeconds = 0.005;
    static constexpr float kLimit = 0.9f;             // the loudest sample that leaves the mixer
    static constexpr double kReleaseSeconds = 0.15;   // the limiter's recovery time constant
    static constexpr double kMergeSeconds = 0.015;    // a one-shot asked for again this soon plays once

    explicit SoftwareMixer(int output_rate = 44100, int max_voices = kDefaultMaxVoices);

    std::string_view Name() const override { return "software"; }

    ClipId LoadClip(std::string_view bank_name) override;
    ClipId LoadClip(std::string_view name, Clip pcm) override;
    ClipId FindClip(std::string_view name) const override;
    double ClipDuration(ClipId clip) const override;

    VoiceId Play(const VoiceParams& params) override;
    void Stop(VoiceId voice) override;
    void Pause(VoiceId voice) override;
    void Resume(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume) override;
    void SetPitch(VoiceId voice, float pitch) override;
    void SetLooping(VoiceId voice, bool loop) override;
    bool IsPlaying(VoiceId voice) const override;
    bool IsPaused(VoiceId voice) const override;
    double PlaybackTime(VoiceId voice) const override;
    void StopAll() override;
    int ActiveVoices() const override;

    void SetListenerVolume(float volume) override;
    float ListenerVolume() const override;
    void SetPaused(bool paused) override;
    bool Paused() const override;

    SoundReport Report() const override;

    void Update(double) override {}

    // Mixes the next `frames` frames into `out` (interleaved, `channels` equal samples per
    // frame, overwritten) and moves every voice on by them. Any thread; never allocates.
    void Render(float* out, int frames, int channels);
    // Moves every voice on by `seconds` without producing sound; ramps complete at once.
    void Advance(double seconds);

    int OutputRate() const { return output_rate_; }

private:
    enum class State { kFree, kPlaying, kPaused, kReleasing };
    struct Voice {
        State state = State::kFree;
        std::uint32_t generation = 1;
        const Clip* clip = nullptr;
        double position = 0.0;  // in clip samples
        float volume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        float gain = 0.0f;      // the ramped volume actually applied
    };
    static constexpr int kChunk = 256;

    Voice* Find(VoiceId id);  // the live voice with this id, or null; caller holds the lock
    const Voice* Find(VoiceId id) const;
    void Free(Voice& v);
    ClipId Insert(std::string_view name, std::shared_ptr<const Clip> clip);
    void RenderVoice(Voice& v, int frames);
    float Limit(float x);  // one mixed sample through the limiter; caller holds the lock

    const int output_rate_;
    const float ramp_step_;  // largest gain change per output sample
    const float release_;    // per-sample decay of the limiter's envelope
    mutable std::mutex mutex_;
    SoundBank bank_;  // main thread only, used outside the lock
    std::vector<std::shared_ptr<const Clip>> clips_;  // ClipId n is clips_[n - 1]
    std::map<std::string, ClipId, std::less<>> clip_names_;
    std::vector<Voice> voices_;
    float listener_volume_ = 1.0f;
    bool paused_ = false;
    float master_gain_ = 1.0f;  // ramped listener volume, 0 while paused
    bool warned_full_ = false;
    float envelope_ = 0.0f;  // the limiter's peak follower
    std::vector<int> plays_;  // per clip, parallel to clips_
    int dropped_ = 0, merged_ = 0;
    long long mixed_frames_ = 0, limited_frames_ = 0;
    float mix_peak_ = 0.0f, output_peak_ = 0.0f, lowest_gain_ = 1.0f;
    std::array<float, kChunk> mix_{};
    std::array<float, kChunk> master_{};
};

}  // namespace engine::audio
