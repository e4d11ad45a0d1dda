/*
 * Connects scene components to the audio device held by the running engine's AudioSystem. Calls on
 * an AudioSource look that system up afresh, turn the clip name into an id and pass the request on
 * with the source's voice id; with no system they make no sound. The listener's volume and pause
 * live in session values instead, and ApplyListener copies them to the device when a system is
 * made, when the game changes them and at each frame's end.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/session.h"

namespace engine {

namespace {
// The listener's volume and pause are the game session's (the sound switch, the no-connection
// freeze): each engine starts at full volume, unpaused, whatever another one set. The game may
// set them before a device exists; the device takes them up when it is made and at every frame's
// end.
SessionValue<float> g_listener_volume{1.0f};
SessionValue<bool> g_listener_pause{false};
}  // namespace

AudioSystem::AudioSystem(std::unique_ptr<audio::AudioDevice> device) : device_(std::move(device)) { ApplyListener(); }

void AudioSystem::ApplyListener() {
    const float volume = g_listener_volume;
    const bool paused = g_listener_pause;
    // The first call sends both values whatever they are, since the device's own starting state is
    // not known here. After that only a difference from the last applied value reaches the device.
    if (!listener_applied_ || volume != applied_volume_) device_->SetListenerVolume(volume);
    if (!listener_applied_ || paused != applied_pause_) device_->SetPaused(paused);
    applied_volume_ = volume;
    applied_pause_ = paused;
    listener_applied_ = true;
}

AudioSystem::~AudioSystem() = default;

AudioSystem* AudioSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<AudioSystem>() : nullptr;
}

audio::ClipId AudioSystem::Clip(std::string_view name) {
    // A source with no clip set gets an invalid id without a warning. An unknown name is not
    // remembered, so each request for it searches the bank and warns again.
    if (name.empty()) return {};
    if (auto id = device_->FindClip(name); id.Valid()) return id;
    auto id = device_->LoadClip(name);
    if (!id.Valid()) log::Warn("no sound named \"{}\"", name);
    return id;
}

void AudioSystem::EndFrame() {
    // A system made before its engine took the listener state of the session current then.
    ApplyListener();
    // Runs after ApplyListener so that a back end that advances by dt uses this frame's pause
    // state.
    device_->Update(Engine::Current().time().unscaledDeltaTime);
}

void AudioSystem::DeclareClips(AssetCatalog& assets) {
    for (std::string_view n : audio::SoundBank::Names()) assets.Declare("clip", n);
}

void AudioSystem::MakeClipsOnWarmUp(ContentLoader& content) {
    // The system is looked up when a clip is warmed up, not captured here, so the callback holds
    // no pointer that could outlive it.
    content.SetWarmUp("clip", [](std::string_view name) {
        if (AudioSystem* sys = AudioSystem::Current()) sys->Clip(name);
    });
}

void AudioSource::Fields(FieldVisitor& v) {
    v.Clip("clip", clip);
    v.Field("volume", volume);
    v.Field("pitch", pitch);
    v.Field("loop", loop);
    v.Field("playOnAwake", playOnAwake);
    v.Field("mute", mute);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Play() {
    AudioSystem* sys = AudioSystem::Current();
    ++play_count_;
    if (!sys) return;
    // Stopping first keeps the source to one voice. It also takes the old voice out of the playing
    // state, so a quick restart begins anew and is not merged into it.
    sys->device().Stop(voice_);
    voice_ = sys->device().Play({sys->Clip(clip.name), mute ? 0.0f : volume, pitch, loop});
}

void AudioSource::Stop() {
    if (AudioSystem* sys = AudioSystem::Current()) sys->device().Stop(voice_);
    voice_ = {};
}

void AudioSource::Pause() {
    if (AudioSystem* sys = AudioSystem::Current()) sys->device().Pause(voice_);
}

void AudioSource::UnPause() {
    if (AudioSystem* sys = AudioSystem::Current()) sys->device().Resume(voice_);
}

// One-shot ids are not kept, so Stop, Pause and the live setters do not reach them. The scaled
// volume is clamped: 0.8 with a scale of 2 gives 1.6 and plays at 1.
void AudioSource::PlayOneShot(const AssetRef& oneShot, float volumeScale) {
    ++play_count_;
    if (AudioSystem* sys = AudioSystem::Current())
        sys->device().Play({sys->Clip(oneShot.name), mute ? 0.0f : std::clamp(volume * volumeScale, 0.0f, 1.0f), pitch, false});
}

bool AudioSource::isPlaying() const {
    AudioSystem* sys = AudioSystem::Current();
    return sys && sys->device().IsPlaying(voice_);
}

void AudioSource::SetVolume(float v) {
    volume = v;
    // The field keeps v even while muted, but the voice gets 0. Writing the volume or mute field
    // directly leaves a playing voice as it is.
    if (AudioSystem* sys = AudioSystem::Current()) sys->device().SetVolume(voice_, mute ? 0.0f : v);
}
void AudioSource::SetPitch(float p) {
    pitch = p;
    if (AudioSystem* sys = AudioSystem::Current()) sys->device().SetPitch(voice_, p);
}
void AudioSource::SetLoop(bool l) {
    loop = l;
    if (AudioSystem* sys = AudioSystem::Current()) sys->device().SetLooping(voice_, l);
}

void AudioListener::SetVolume(float v) {
    g_listener_volume = std::clamp(v, 0.0f, 1.0f);
    if (AudioSystem* sys = AudioSystem::Current()) sys->ApplyListener();
}
float AudioListener::volume() { return g_listener_volume; }
void AudioListener::SetPause(bool paused) {
    g_listener_pause = paused;
    if (AudioSystem* sys = AudioSystem::Current()) sys->ApplyListener();
}
bool AudioListener::pause() { return g_listener_pause; }

void RegisterAudioComponents(ComponentRegistry& registry) { registry.Register<AudioSource>(); }

}  // namespace engine
