/*
 * Mixes voices into one mono signal and limits its level. The control calls only change a voice's
 * state and targets under mutex_; the sound follows when Render pulls a buffer, where RenderVoice
 * adds each voice to the mix and Limit shapes the sum. Advance is the silent counterpart, moving
 * positions by elapsed time without producing samples. A voice goes from free to playing, may be
 * paused and resumed, and is freed at its end or, once stopped, after a short fade.
 */
#include "platform/audio/software_mixer.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {
namespace {

// NaN and negatives become 0.
float ClampTo(float value, float hi) { return value > 0.0f ? std::min(value, hi) : 0.0f; }

// Lands exactly on the target and never passes it: from 0.75 towards 1 with a step of 0.5 it
// returns 1. The tests for a gain of exactly 0 in Render and RenderVoice depend on that.
float Approach(float value, float target, float step) {
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

// Sample k of a clip: wrapped when looping, silence outside it otherwise.
float SampleAt(const float* s, long size, long k, bool loop) {
    if (k >= 0 && k < size) return s[k];
    if (!loop) return 0.0f;
    // C++ remainders keep the sign, so negative results are shifted up: in a clip of 100 samples,
    // k = -1 reads sample 99 and k = 101 reads sample 1. The size must not be 0.
    k %= size;
    return s[k < 0 ? k + size : k];
}

// 4-point cubic Hermite between samples i and i + 1.
float Interpolate(const Clip& clip, double position, bool loop) {
    const float* s = clip.samples.data();
    const long size = static_cast<long>(clip.samples.size());
    const long i = static_cast<long>(position);
    const float t = static_cast<float>(position - static_cast<double>(i));
    const float x0 = SampleAt(s, size, i, loop);
    // On a whole position the sample is returned untouched, so a clip at the output rate and pitch
    // 1 passes through unfiltered.
    if (t == 0.0f) return x0;
    const float xm = SampleAt(s, size, i - 1, loop);
    const float x1 = SampleAt(s, size, i + 1, loop);
    const float x2 = SampleAt(s, size, i + 2, loop);
    // The slopes at the two middle samples come from their neighbours, which keeps the curve
    // smooth from one segment to the next. For samples 0, 0, 1, 1 the terms are c1 = 0.5, c2 =
    // 1.5, c3 = -1, and t = 0.5 gives 0.5.
    const float c1 = 0.5f * (x1 - xm);
    const float c2 = xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

}  // namespace

// Both rates are per output frame: ramp_step_ takes a gain from 0 to 1 in kRampSeconds, and
// release_ shrinks the limiter's envelope to 1/e of its value in kReleaseSeconds. There is at
// least one voice, whatever max_voices says.
SoftwareMixer::SoftwareMixer(int output_rate, int max_voices)
    : output_rate_(output_rate),
      ramp_step_(static_cast<float>(1.0 / (kRampSeconds * output_rate))),
      release_(static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * output_rate)))),
      voices_(static_cast<std::size_t>(std::max(1, max_voices))) {}

// ---- clips -------------------------------------------------------------------------------

ClipId SoftwareMixer::LoadClip(std::string_view bank_name) {
    if (ClipId known = FindClip(bank_name); known.Valid()) return known;
    auto clip = bank_.Get(bank_name);  // synthesised here, outside the lock
    if (!clip) {
        log::Warn("audio: the sound bank has no sound \"{}\"", bank_name);
        return {};
    }
    return Insert(bank_name, std::move(clip));
}

ClipId SoftwareMixer::LoadClip(std::string_view name, Clip pcm) {
    if (ClipId known = FindClip(name); known.Valid()) return known;
    // The sample rate is a divisor in PlaybackTime, so zero must not get in.
    if (pcm.samples.empty() || pcm.sample_rate < 1000 || pcm.sample_rate > 384000) {
        log::Warn("audio: clip \"{}\" has no samples or a bad rate ({} Hz)", name, pcm.sample_rate);
        return {};
    }
    return Insert(name, std::make_shared<const Clip>(std::move(pcm)));
}

ClipId SoftwareMixer::Insert(std::string_view name, std::shared_ptr<const Clip> clip) {
    std::lock_guard lock(mutex_);
    // Looked up again because the lock was not held between the caller's FindClip and this point.
    if (auto it = clip_names_.find(name); it != clip_names_.end()) return it->second;
    clips_.push_back(std::move(clip));
    plays_.push_back(0);
    // Taken after the push, so ids start at 1 and 0 stays free for "no clip"; clip id 1 is
    // clips_[0]. clips_ and plays_ grow together and share that index. Clips are not removed,
    // which keeps the raw clip pointers in the voices valid.
    const ClipId id{static_cast<std::uint32_t>(clips_.size())};
    clip_names_.emplace(std::string(name), id);
    return id;
}

ClipId SoftwareMixer::FindClip(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = clip_names_.find(name);
    return it != clip_names_.end() ? it->second : ClipId{};
}

double SoftwareMixer::ClipDuration(ClipId clip) const {
    std::lock_guard lock(mutex_);
    if (!clip.Valid() || clip.index > clips_.size()) return 0.0;
    return clips_[clip.index - 1]->Duration();
}

// ---- voices ------------------------------------------------------------------------------

SoftwareMixer::Voice* SoftwareMixer::Find(VoiceId id) {
    if (!id.Valid() || id.slot >= voices_.size()) return nullptr;
    Voice& v = voices_[id.slot];
    // A releasing voice may still be heard but no longer answers to any id. Callers hold mutex_,
    // and must keep it while they use the pointer.
    const bool live = v.state == State::kPlaying || v.state == State::kPaused;
    return live && v.generation == id.generation ? &v : nullptr;
}

const SoftwareMixer::Voice* SoftwareMixer::Find(VoiceId id) const {
    return const_cast<SoftwareMixer*>(this)->Find(id);
}

void SoftwareMixer::Free(Voice& v) {
    v.state = State::kFree;
    v.clip = nullptr;
    // The new generation makes old ids for this slot stale, and the next Play hands it out as it
    // stands.
    if (++v.generation == 0) v.generation = 1;  // 0 means "no voice"
}

VoiceId SoftwareMixer::Play(const VoiceParams& params) {
    std::lock_guard lock(mutex_);
    if (!params.clip.Valid() || params.clip.index > clips_.size()) return {};
    const Clip* clip = clips_[params.clip.index - 1].get();
    // The same one-shot asked for again as it starts (two walls of a row struck in one frame)
    // is heard once, at the louder volume: two copies in step would add up to twice the level.
    if (!params.loop) {
        // Positions count clip samples, not output frames, so the window is converted at the
        // clip's own rate.
        const double window = kMergeSeconds * clip->sample_rate;
        for (std::size_t i = 0; i < voices_.size(); ++i) {
            Voice& v = voices_[i];
            // The stored pitch is already clamped, so the requested one is clamped before
            // comparing. Copies at different pitches would drift apart and are left as separate
            // voices.
            if (v.state == State::kPlaying && !v.loop && v.clip == clip && v.position < window && v.pitch == ClampTo(params.pitch, kMaxPitch)) {
                // Raises the target only, and the gain ramps up to it: a voice at 0.4 asked for
                // again at 0.9 goes to 0.9, while 0.2 leaves it at 0.4. A merged request still
                // counts as a play.
                v.volume = std::max(v.volume, ClampTo(params.volume, 1.0f));
                ++plays_[params.clip.index - 1];
                ++merged_;
                return {static_cast<std::uint32_t>(i), v.generation};
            }
        }
    }
    // A free slot, else one that is only fading out after a stop.
    auto slot = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.state == State::kFree; });
    if (slot == voices_.end()) {
        // Taking a releasing voice cuts its fade short. Playing and paused voices are never taken;
        // if only those remain, the new sound is dropped.
        slot = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.state == State::kReleasing; });
        if (slot != voices_.end()) Free(*slot);
    }
    if (slot == voices_.end()) {
        // Logged once per mixer; later drops only raise the count in the report.
        if (!warned_full_) log::Warn("audio: all {} voices are busy; a sound was dropped", voices_.size());
        warned_full_ = true;
        ++dropped_;
        return {};
    }
    ++plays_[params.clip.index - 1];
    Voice& v = *slot;
    v.state = State::kPlaying;
    v.clip = clip;
    v.position = 0.0;
    v.volume = ClampTo(params.volume, 1.0f);
    v.pitch = ClampTo(params.pitch, kMaxPitch);
    v.loop = params.loop;
    v.gain = v.volume;  // clips start from silence: no fade-in needed
    return {static_cast<std::uint32_t>(slot - voices_.begin()), v.generation};
}

void SoftwareMixer::Stop(VoiceId voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = Find(voice)) {
        // The slot is not freed yet: RenderVoice first ramps it to silence to avoid a click, while
        // Advance frees it on its next call.
        v->state = State::kReleasing;
        if (++v->generation == 0) v->generation = 1;  // the id is stale from now on
    }
}

void SoftwareMixer::Pause(VoiceId voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = Find(voice)) v->state = State::kPaused;
}

void SoftwareMixer::Resume(VoiceId voice) {
    std::lock_guard lock(mutex_);
    // The gain ramps up again from wherever the pause fade had got to. On a voice already playing
    // this changes nothing.
    if (Voice* v = Find(voice)) v->state = State::kPlaying;
}

void SoftwareMixer::SetVolume(VoiceId voice, float volume) {
    std::lock_guard lock(mutex_);
    if (Voice* v = Find(voice)) v->volume = ClampTo(volume, 1.0f);
}

void SoftwareMixer::SetPitch(VoiceId voice, float pitch) {
    std::lock_guard lock(mutex_);
    if (Voice* v = Find(voice)) v->pitch = ClampTo(pitch, kMaxPitch);
}

void SoftwareMixer::SetLooping(VoiceId voice, bool loop) {
    std::lock_guard lock(mutex_);
    // Turning looping off lets the current pass play to its end, where the voice is freed.
    if (Voice* v = Find(voice)) v->loop = loop;
}

bool SoftwareMixer::IsPlaying(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = Find(voice);
    return v && v->state == State::kPlaying;
}

bool SoftwareMixer::IsPaused(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = Find(voice);
    return v && v->state == State::kPaused;
}

double SoftwareMixer::PlaybackTime(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = Find(voice);
    // The position is in clip samples, so this is time within the clip whatever the pitch: sample
    // 22050 of a 44100 Hz clip is 0.5 s.
    return v ? v->position / v->clip->sample_rate : 0.0;
}

void SoftwareMixer::StopAll() {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.state == State::kPlaying || v.state == State::kPaused) {
            v.state = State::kReleasing;
            if (++v.generation == 0) v.generation = 1;
        }
    }
}

int SoftwareMixer::ActiveVoices() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) {
        return v.state == State::kPlaying || v.state == State::kPaused;
    }));
}

// ---- listener ----------------------------------------------------------------------------

void SoftwareMixer::SetListenerVolume(float volume) {
    std::lock_guard lock(mutex_);
    listener_volume_ = ClampTo(volume, 1.0f);
}

float SoftwareMixer::ListenerVolume() const {
    std::lock_guard lock(mutex_);
    return listener_volume_;
}

void SoftwareMixer::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

bool SoftwareMixer::Paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

SoundReport SoftwareMixer::Report() const {
    std::lock_guard lock(mutex_);
    SoundReport r;
    for (const auto& [name, id] : clip_names_) {
        // Clips that were loaded but never played are left out.
        if (const int n = plays_[id.index - 1]; n > 0) r.plays.emplace(name, n);
    }
    r.dropped = dropped_;
    r.merged = merged_;
    r.mixedSeconds = static_cast<double>(mixed_frames_) / output_rate_;
    r.limitedSeconds = static_cast<double>(limited_frames_) / output_rate_;
    r.mixPeak = mix_peak_;
    r.outputPeak = output_peak_;
    r.lowestGain = lowest_gain_;
    return r;
}

// ---- time --------------------------------------------------------------------------------

void SoftwareMixer::Render(float* out, int frames, int channels) {
    // Held for the whole buffer, so a control call takes effect between buffers and waits while
    // one is mixed.
    std::lock_guard lock(mutex_);
    while (frames > 0) {
        // Working in pieces of at most kChunk frames bounds the indexes into mix_ and master_,
        // however long the buffer is.
        const int n = std::min(frames, kChunk);
        const float master_target = paused_ ? 0.0f : listener_volume_;
        // Until the master gain has ramped down to 0 the voices go on playing under it. A listener
        // volume of 0 without a pause does not come here, so muted voices keep moving and end on
        // time.
        if (paused_ && master_gain_ == 0.0f) {
            // Fully paused: silence, and every voice holds where it is (fades of stopped
            // voices are finished off, there is nothing left to hear of them).
            std::fill(out, out + static_cast<std::ptrdiff_t>(n) * channels, 0.0f);
            for (Voice& v : voices_) {
                if (v.state == State::kReleasing) Free(v);
            }
        } else {
            // The master ramp is worked out once per frame and stored, so every voice in the chunk
            // is scaled by the same curve.
            for (int i = 0; i < n; ++i) master_[i] = master_gain_ = Approach(master_gain_, master_target, ramp_step_);
            std::fill(mix_.begin(), mix_.begin() + n, 0.0f);
            for (Voice& v : voices_) {
                if (v.state != State::kFree) RenderVoice(v, n);
            }
            for (int i = 0; i < n; ++i) {
                // Limit keeps state from sample to sample, so it runs once per frame and its
                // result is copied to each channel: in stereo, frame 3 fills out[6] and out[7].
                const float s = Limit(mix_[i]);
                for (int c = 0; c < channels; ++c) out[i * channels + c] = s;
            }
        }
        mixed_frames_ += n;
        out += static_cast<std::ptrdiff_t>(n) * channels;
        frames -= n;
    }
}

float SoftwareMixer::Limit(float x) {
    const float level = std::isfinite(x) ? std::fabs(x) : 0.0f;
    // One NaN or infinity would otherwise stay in the envelope and spoil the samples after it.
    if (!std::isfinite(x)) x = 0.0f;
    mix_peak_ = std::max(mix_peak_, level);
    // Rises at once with a peak and decays slowly after it. It is never below the current level,
    // so dividing by it brings the sample to kLimit or less.
    envelope_ = std::max(level, envelope_ * release_);
    float y = x;
    if (envelope_ > kLimit) {
        // An envelope of twice kLimit gives a gain of 0.5. Quieter samples just after a peak are
        // cut too, until the envelope has decayed to kLimit.
        const float gain = kLimit / envelope_;
        y = x * gain;
        ++limited_frames_;
        lowest_gain_ = std::min(lowest_gain_, gain);
    }
    y = std::clamp(y, -kLimit, kLimit);  // rounding only: the gain already holds it there
    output_peak_ = std::max(output_peak_, std::fabs(y));
    return y;
}

void SoftwareMixer::RenderVoice(Voice& v, int frames) {
    const float target = v.state == State::kPlaying ? v.volume : 0.0f;
    // Covers voices paused or stopped at zero gain. A playing voice at volume 0 goes on below, so
    // its position still advances.
    if (v.state != State::kPlaying && v.gain == 0.0f) {
        if (v.state == State::kReleasing) Free(v);
        return;  // a paused voice that has faded out holds its place
    }
    const Clip& clip = *v.clip;
    const double size = static_cast<double>(clip.samples.size());
    // Clip samples per output frame: a 22050 Hz clip into 44100 Hz output moves 0.5 a frame at
    // pitch 1 and 1.0 at pitch 2. At pitch 0 the voice stays on one sample and does not end by
    // itself.
    const double step = static_cast<double>(v.pitch) * clip.sample_rate / output_rate_;
    for (int i = 0; i < frames; ++i) {
        v.gain = Approach(v.gain, target, ramp_step_);
        mix_[i] += Interpolate(clip, v.position, v.loop) * v.gain * master_[i];
        v.position += step;
        if (v.position >= size) {
            if (!v.loop) {
                // Also reached during a pause fade, so a one-shot that runs out in those last
                // frames ends and is not held.
                Free(v);  // a one-shot ends here
                return;
            }
            // One step can be longer than a very short clip, so a single subtraction would not do:
            // size 3, position 2 and step 8 give 10, which wraps to 1.
            v.position = std::fmod(v.position, size);
        }
        if (v.gain == 0.0f && v.state != State::kPlaying) {
            if (v.state == State::kReleasing) Free(v);
            return;  // faded out: a stopped voice ends, a paused one holds here
        }
    }
}

void SoftwareMixer::Advance(double seconds) {
    std::lock_guard lock(mutex_);
    // Nothing is heard here, so gains jump to their targets with no ramps.
    master_gain_ = paused_ ? 0.0f : listener_volume_;
    for (Voice& v : voices_) {
        // Done before the pause and time checks, so stopped voices give their slots back even
        // while everything is paused or no time passes.
        if (v.state == State::kReleasing) Free(v);
        if (v.state == State::kFree) continue;
        v.gain = v.state == State::kPlaying ? v.volume : 0.0f;
        if (paused_ || v.state != State::kPlaying || seconds <= 0.0) continue;
        const double size = static_cast<double>(v.clip->samples.size());
        // Uses the clip's rate alone, as no output frames are involved: 0.5 s at pitch 2 moves a
        // 44100 Hz clip on by 44100 samples, which ends a one-second one-shot.
        v.position += seconds * v.pitch * v.clip->sample_rate;
        if (v.position >= size) {
            if (v.loop) {
                v.position = std::fmod(v.position, size);
            } else {
                Free(v);
            }
        }
    }
}

}  // namespace engine::audio
