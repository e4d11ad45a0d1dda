#pragma once
// Audio sources and the listener as engine components over an AudioDevice.
//
// The AudioSystem owns the device (the null one headless, SDL_mixer in the window) and loads
// clips by their sound-bank names. An AudioSource plays one clip on one voice (Play / Stop /
// Pause), and any number of fire-and-forget one-shots. The listener's volume and pause act on
// everything, as the game's sound switch and pause need.

#include <memory>
#include <string>

#include "platform/audio/audio_device.h"
#include "platform/core/engine.h"

namespace engine {

class AudioSystem final : public EngineSystem {
public:
    explicit AudioSystem(std::unique_ptr<audio::AudioDevice> device);
    ~AudioSystem() override;
    static AudioSystem* Current();  // the running engine's, or null

    audio::AudioDevice& device() { return *device_; }
    audio::ClipId Clip(std::string_view name);  // loads a bank sound on first use; invalid if unknown
    void EndFrame() override;

    // Declares every bank sound as a "clip" asset so content names are checked.
    static void DeclareClips(AssetCatalog& assets);
    // Sounds the content names are made while the first scene loads (ContentLoader::WarmUp),
    // not in the frame that first plays them.
    static void MakeClipsOnWarmUp(ContentLoader& content);

    // Hands the running session's listener volume and pause to the device, where they changed.
    void ApplyListener();

private:
    std::unique_ptr<audio::AudioDevice> device_;
    bool listener_applied_ = false;
    float applied_volume_ = 1.0f;
    bool applied_pause_ = false;
};

class AudioSource : public Component {
    ENGINE_COMPONENT(AudioSource, Component)
public:
    AssetRef clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void Play();
    void Stop();
    void Pause();
    void UnPause();
    void PlayOneShot(const AssetRef& oneShot, float volumeScale = 1.0f);
    void PlayOneShot(float volumeScale = 1.0f) { PlayOneShot(clip, volumeScale); }
    bool isPlaying() const;
    // Live changes reach the playing voice.
    void SetVolume(float v);
    void SetPitch(float p);
    void SetLoop(bool l);
    int playCount() const { return play_count_; }  // times Play/PlayOneShot started a sound (tests)

private:
    audio::VoiceId voice_{};
    int play_count_ = 0;
};

// The listener: one volume over all sound, and a pause for all of it; the running session's.
struct AudioListener {
    static void SetVolume(float v);
    static float volume();
    static void SetPause(bool paused);
    static bool pause();
};

void RegisterAudioComponents(ComponentRegistry& registry);

}  // namespace engine
