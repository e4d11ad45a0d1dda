/*
 * Keeps each switch in step in three places: the stored profile value, the static flag and the
 * on/off image pair. Opening the panel reads the profile and runs the matching Set method, while a
 * toggle reads it again and runs the opposite one, so both paths apply a state through the same
 * code. The privacy button takes its target from links.json and sends web addresses and shipped
 * pages down separate paths.
 */
#include "game/frontend/settings_panel.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "game/flow/game_manager.h"
#include "game/flow/handles.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/device/device.h"

namespace carsmash {

namespace {

engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }

void PlayClick() {
    // Stays silent when there is no game manager or it has no click sound.
    if (GameManager* gm = GameManager::instance.Get(); gm && gm->btnclick) gm->btnclick->Play();
}

// One switch shown: its "on" image or its "off" image, never both.
void ShowSwitch(const engine::Ref<engine::GameObject>& onImg, const engine::Ref<engine::GameObject>& offImg, bool on) {
    SetActive(offImg, !on);
    SetActive(onImg, on);
}

}  // namespace

void SettingsPanel::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("SoundOffImg", SoundOffImg);
    v.Field("SoundOnImg", SoundOnImg);
    v.Field("VibrationOffImg", VibrationOffImg);
    v.Field("VibrationOnImg", VibrationOnImg);
}

void SettingsPanel::Methods(engine::MethodTable& t) {
    t.Add("ToggleSound", &SettingsPanel::ToggleSound);
    t.Add("ToggleVibration", &SettingsPanel::ToggleVibration);
    t.Add("SetSoundON", &SettingsPanel::SetSoundON);
    t.Add("SetSoundOFF", &SettingsPanel::SetSoundOFF);
    t.Add("SetVibrationON", &SettingsPanel::SetVibrationON);
    t.Add("SetVibrationOFF", &SettingsPanel::SetVibrationOFF);
    t.Add("HideSettingsPanel", &SettingsPanel::HideSettingsPanel);
    t.Add("Privacypolicy", &SettingsPanel::Privacypolicy);
}

void SettingsPanel::Awake() {
    auto& prefs = Prefs();
    // The key's presence decides, not its value: a stored 0 is the player's choice and stays.
    // Without these defaults OnEnable, which falls back to 0, would show a new player both
    // switches off.
    if (!prefs.HasKey(SoundPrefString)) prefs.SetInt(SoundPrefString, 1);
    if (!prefs.HasKey(VibrationPrefString)) prefs.SetInt(VibrationPrefString, 1);
}

void SettingsPanel::OnEnable() {
    // Only an exact 1 is on: any other stored value shows (and is stored back) as off.
    isSoundOn = Prefs().GetInt(SoundPrefString, 0) == 1;
    isVibrationOn = Prefs().GetInt(VibrationPrefString, 0) == 1;
    if (GameManager* gm = GameManager::instance.Get()) SetActive(gm->Shopbutton, false);
    // The setters run even though nothing was toggled, so opening the panel also applies the
    // listener volume.
    if (isSoundOn) SetSoundON();
    else SetSoundOFF();
    if (isVibrationOn) SetVibrationON();
    else SetVibrationOFF();
}

void SettingsPanel::OnDisable() {
    // Levels 1 and 2 have no shop to offer yet.
    GameManager* gm = GameManager::instance.Get();
    if (gm && gm->tempLevel >= 3) SetActive(gm->Shopbutton, true);
}

void SettingsPanel::ToggleSound() {
    PlayClick();
    // The profile is read again rather than the flag trusted, so the toggle flips whatever is
    // stored now.
    isSoundOn = Prefs().GetInt(SoundPrefString, 0) == 1;
    if (isSoundOn) SetSoundOFF();
    else SetSoundON();
}

void SettingsPanel::ToggleVibration() {
    PlayClick();
    isVibrationOn = Prefs().GetInt(VibrationPrefString, 0) == 1;
    if (isVibrationOn) SetVibrationOFF();
    else SetVibrationON();
}

void SettingsPanel::SetSoundON() {
    ShowSwitch(SoundOnImg, SoundOffImg, true);
    // Turning sound on goes to full volume; no earlier level is remembered.
    engine::AudioListener::SetVolume(1.0f);
    Prefs().SetInt(SoundPrefString, 1);
    isSoundOn = true;
}

void SettingsPanel::SetSoundOFF() {
    ShowSwitch(SoundOnImg, SoundOffImg, false);
    engine::AudioListener::SetVolume(0.0f);
    Prefs().SetInt(SoundPrefString, 0);
    isSoundOn = false;
}

void SettingsPanel::SetVibrationON() {
    ShowSwitch(VibrationOnImg, VibrationOffImg, true);
    Prefs().SetInt(VibrationPrefString, 1);
    isVibrationOn = true;
}

void SettingsPanel::SetVibrationOFF() {
    ShowSwitch(VibrationOnImg, VibrationOffImg, false);
    Prefs().SetInt(VibrationPrefString, 0);
    isVibrationOn = false;
}

void SettingsPanel::HideSettingsPanel() {
    PlayClick();
    // The shop button is not touched here: hiding the panel leads to OnDisable, which decides
    // about it.
    if (GameManager* gm = GameManager::instance.Get()) SetActive(gm->SettingPanel, false);
}

void SettingsPanel::Privacypolicy() {
    PlayClick();
    const auto contentDir = engine::Engine::Current().content().contentDir();
    const std::string address = PrivacyPolicyAddress(contentDir);
    // PrivacyPolicyAddress has already logged the reason for an empty result.
    if (address.empty()) return;
    if (engine::device::IsWebAddress(address)) {
        engine::Application::OpenURL(address);
        return;
    }
    // A page of the game's own: a path inside the content folder, nothing above it.
    const std::filesystem::path page(address);
    // The "://" test refuses addresses with a scheme that IsWebAddress did not accept.
    bool inside = !page.is_absolute() && address.find("://") == std::string::npos;
    // Whole path parts are compared, so "a..b.html" passes, while "pages/../x.html" is refused
    // even though it would stay inside the folder.
    for (const auto& part : page)
        if (part == "..") inside = false;
    if (!inside) {
        engine::log::Error("links.json: \"privacy_policy\" is neither a web address nor a page of the game: {}", address);
        return;
    }
    // Joined only after the test above, because operator/ drops the left side when the right side
    // is an absolute path.
    engine::Application::OpenLocalPage(contentDir / page);
}

std::string PrivacyPolicyAddress(const std::filesystem::path& contentDir) {
    const auto file = contentDir / "config" / "links.json";
    std::ifstream in(file);
    if (!in) {
        engine::log::Error("{}: cannot be read; the privacy policy has no address", file.string());
        return {};
    }
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next line tests.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::log::Error("{}: not a JSON object", file.string());
        return {};
    }
    const auto it = doc.find("privacy_policy");
    // The order matters: the iterator is checked before it is used, and the type before get, which
    // would throw on a number or null.
    if (it == doc.end() || !it->is_string() || it->get<std::string>().empty()) {
        engine::log::Error("{}: \"privacy_policy\" is not a web address", file.string());
        return {};
    }
    return it->get<std::string>();
}

}  // namespace carsmash
