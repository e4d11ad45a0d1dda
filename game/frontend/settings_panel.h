#pragma once
// The settings panel of the game scene (GameManager.SettingPanel): a sound switch, a vibration
// switch, a close button and a button that opens the privacy policy.
//
// The two switches live in the profile ("Sound", "Vibration": 1 on, 0 off) and are shown by
// on/off image pairs. Sound off mutes the whole game through the listener volume; with vibration
// on, a hit rumbles the controller (the track follower reads the stored switch). While the panel
// is open the shop button is hidden.

#include <filesystem>
#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/session.h"

namespace carsmash {

class SettingsPanel : public engine::Component {
    ENGINE_COMPONENT_AS(SettingsPanel, engine::Component, "SettingsManger")
public:
    static inline std::string SoundPrefString = "Sound";          // profile key of the sound switch
    static inline std::string VibrationPrefString = "Vibration";  // profile key of the vibration switch
    static inline engine::SessionValue<bool> isSoundOn{false};                  // last applied sound state
    static inline engine::SessionValue<bool> isVibrationOn{false};              // last applied vibration state

    // The objects showing each switch's state.
    engine::Ref<engine::GameObject> SoundOffImg, SoundOnImg, VibrationOffImg, VibrationOnImg;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    void Awake() override;      // a new player's switches start on
    void OnEnable() override;   // the panel opens: show the stored states, hide the shop button
    void OnDisable() override;  // the panel closes: the shop button comes back from level 3 on

    void ToggleSound();
    void ToggleVibration();
    void SetSoundON();
    void SetSoundOFF();
    void SetVibrationON();
    void SetVibrationOFF();
    void HideSettingsPanel();
    void Privacypolicy();  // opens the privacy policy in the browser: the page that ships with the game, or a web address
};

// The privacy policy of content/config/links.json ("privacy_policy"): a page inside the content
// folder ("pages/privacy_policy.html") or a web address; empty, with an error logged, when the
// file or the value is missing or malformed.
std::string PrivacyPolicyAddress(const std::filesystem::path& contentDir);

}  // namespace carsmash
