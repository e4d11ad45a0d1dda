// The settings panel and the privacy-policy prompt, on a handful of bare objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/flow/game_manager.h"
#include "game/frontend/privacy_policy.h"
#include "game/frontend/settings_panel.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/device/device.h"

namespace {

namespace fs = std::filesystem;
using carsmash::GameManager;
using carsmash::PrivacyPolicy;
using carsmash::SettingsPanel;

// Records what the game asked of the device instead of doing it.
struct FakeDevice : engine::DeviceBackend {
    std::vector<std::string> opened;
    std::vector<bool> screenSaver;  // each request, true = allowed
    void OpenURL(const std::string& url) override { opened.push_back(url); }
    void SetScreenSaver(bool allowed) override { screenSaver.push_back(allowed); }
};

// A content folder holding only config/links.json with `body`.
struct LinksFile {
    fs::path dir = fs::temp_directory_path() / ("carsmash-links-" + std::to_string(::getpid()));
    explicit LinksFile(const std::string& body) {
        fs::create_directories(dir / "config");
        std::ofstream(dir / "config" / "links.json") << body;
    }
    ~LinksFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The device layer back to its default back end (the game's own state goes with the engine).
void ResetBackend() { engine::device::SetBackend(nullptr); }

// The controller's shop button and settings panel, the panel with its manager and switch images.
// The controller stays inactive: only the fields the panel reads are filled in.
struct SettingsScene {
    FakeDevice device;
    engine::Engine e;
    GameManager* gm = nullptr;
    engine::GameObject& shop;
    engine::GameObject& panel;
    SettingsPanel* sm = nullptr;
    engine::GameObject *soundOn, *soundOff, *vibrationOn, *vibrationOff;

    explicit SettingsScene(int tempLevel, fs::path contentDir = {})
        : e(engine::EngineOptions{contentDir, {}}), shop(e.CreateObject("Shopbutton")), panel(e.CreateObject("SettingPanel")) {
        engine::log::SetQuiet(true);
        ResetBackend();
        engine::device::SetBackend(&device);
        auto& controller = e.CreateObject("GameManager");
        controller.SetActive(false);
        gm = &controller.AddComponent<GameManager>();
        GameManager::instance = gm;
        gm->Shopbutton = &shop;
        gm->SettingPanel = &panel;
        gm->tempLevel = tempLevel;
        panel.SetActive(false);
        sm = &panel.AddComponent<SettingsPanel>();
        auto image = [&](const char* name) { return &e.CreateObject(name, &panel.transform()); };
        soundOn = image("SoundOnImg");
        soundOff = image("SoundOffImg");
        vibrationOn = image("VibrationOnImg");
        vibrationOff = image("VibrationOffImg");
        sm->SoundOnImg = soundOn;
        sm->SoundOffImg = soundOff;
        sm->VibrationOnImg = vibrationOn;
        sm->VibrationOffImg = vibrationOff;
    }
    ~SettingsScene() { ResetBackend(); }
    engine::ProfileStore& prefs() { return e.prefs(); }
    void Open() { panel.SetActive(true); }  // what GameManager.Settingbtn does
};

struct SwitchCase {
    const char* name;
    std::optional<int> stored;  // both keys; nullopt: absent
    bool on;                    // how the panel shows it
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SettingsSwitches : public ::testing::TestWithParam<SwitchCase> {};

// Only a stored 1 is on (an absent key is created as 1); opening stores the shown state back,
// and a toggle flips it, with the listener volume following the sound switch.
TEST_P(SettingsSwitches, OpenShowsTheStoredStateAndToggleFlipsIt) {
    const SwitchCase c = GetParam();
    SettingsScene s(1);
    if (c.stored) {
        s.prefs().SetInt("Sound", *c.stored);
        s.prefs().SetInt("Vibration", *c.stored);
    }
    auto expectShown = [&](bool on, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(s.soundOn->activeSelf(), on);
        EXPECT_EQ(s.soundOff->activeSelf(), !on);
        EXPECT_EQ(s.vibrationOn->activeSelf(), on);
        EXPECT_EQ(s.vibrationOff->activeSelf(), !on);
        EXPECT_EQ(SettingsPanel::isSoundOn, on);
        EXPECT_EQ(SettingsPanel::isVibrationOn, on);
        EXPECT_EQ(s.prefs().GetInt("Sound", -1), on ? 1 : 0);
        EXPECT_EQ(s.prefs().GetInt("Vibration", -1), on ? 1 : 0);
        EXPECT_EQ(engine::AudioListener::volume(), on ? 1.0f : 0.0f);
    };
    s.Open();
    expectShown(c.on, "opened");
    s.sm->ToggleSound();
    s.sm->ToggleVibration();
    expectShown(!c.on, "toggled once");
    s.sm->ToggleSound();
    s.sm->ToggleVibration();
    expectShown(c.on, "toggled twice");
}

INSTANTIATE_TEST_SUITE_P(Stored, SettingsSwitches,
                         ::testing::Values(SwitchCase{"Absent", std::nullopt, true}, SwitchCase{"One", 1, true},
                                           SwitchCase{"Zero", 0, false}, SwitchCase{"Two", 2, false},
                                           SwitchCase{"MinusOne", -1, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The shop button is hidden while the panel is open and comes back on closing from level 3 on.
TEST(SettingsPanel, ClosingShowsTheShopButtonOnlyFromLevelThree) {
    for (int level : {1, 2, 3, 4, 30}) {
        SCOPED_TRACE(level);
        SettingsScene s(level);
        s.shop.SetActive(true);
        s.Open();
        EXPECT_FALSE(s.shop.activeSelf());
        s.sm->HideSettingsPanel();
        EXPECT_FALSE(s.panel.activeSelf());
        EXPECT_EQ(s.shop.activeSelf(), level >= 3);
    }
}

struct AddressCase {
    const char* name;
    const char* file;      // links.json text; nullptr: no file
    const char* expected;  // address handed to the browser; nullptr: none
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class PrivacyAddress : public ::testing::TestWithParam<AddressCase> {};

// Only a configured http(s) address reaches the browser, exactly as configured.
TEST_P(PrivacyAddress, OpensOnlyAConfiguredWebAddress) {
    const AddressCase c = GetParam();
    std::optional<LinksFile> links;
    if (c.file) links.emplace(c.file);
    SettingsScene s(1, links ? links->dir : fs::temp_directory_path() / "carsmash-no-content");
    s.Open();
    s.sm->Privacypolicy();
    if (c.expected) EXPECT_EQ(s.device.opened, std::vector<std::string>{c.expected});
    else EXPECT_TRUE(s.device.opened.empty()) << s.device.opened.front();
}

INSTANTIATE_TEST_SUITE_P(
    Files, PrivacyAddress,
    ::testing::Values(
        AddressCase{"Https", R"({"privacy_policy": "https://example.com/p?a=1&b=2"})", "https://example.com/p?a=1&b=2"},
        AddressCase{"Http", R"({"privacy_policy": "http://example.com/privacy"})", "http://example.com/privacy"},
        AddressCase{"NoFile", nullptr, nullptr}, AddressCase{"NotJson", "not json", nullptr},
        AddressCase{"NotText", R"({"privacy_policy": 3})", nullptr}, AddressCase{"Empty", R"({"privacy_policy": ""})", nullptr},
        AddressCase{"FileScheme", R"({"privacy_policy": "file:///etc/passwd"})", nullptr},
        AddressCase{"Space", R"({"privacy_policy": "https://example.com/a b"})", nullptr},
        AddressCase{"Newline", R"({"privacy_policy": "https://example.com/$(reboot)\n"})", nullptr},
        AddressCase{"NoHost", R"({"privacy_policy": "https:///path"})", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PrivacyAddress, TheShippedConfigNamesAPageThatShipsWithTheGame) {
    const std::string address = carsmash::PrivacyPolicyAddress(CARSMASH_CONTENT_DIR);
    const fs::path page = fs::path(CARSMASH_CONTENT_DIR) / address;
    ASSERT_TRUE(fs::is_regular_file(page)) << address;
    std::ifstream in(page);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<h1>Car Smash Privacy Policy</h1>"), std::string::npos);
    EXPECT_NE(text.str().find("Advertising"), std::string::npos);
}

// A page path is opened as the file:// address of the page inside the content folder; a path
// that leaves the folder, a missing page or another scheme opens nothing.
TEST(PrivacyAddress, APageOfTheGameOpensAsAFileAddressInsideTheContentFolder) {
    struct Case {
        const char* value;
        bool opens;
    };
    const Case cases[] = {{"pages/policy page.html", true}, {"pages/missing.html", false}, {"../outside.html", false},
                          {"/etc/hostname", false},         {"file:///etc/passwd", false}, {"pages/notes.txt", false}};
    for (const Case& c : cases) {
        LinksFile links(std::string(R"({"privacy_policy": ")") + c.value + "\"}");
        fs::create_directories(links.dir / "pages");
        std::ofstream(links.dir / "pages" / "policy page.html") << "<html></html>";
        std::ofstream(links.dir / "pages" / "notes.txt") << "notes";
        std::ofstream(links.dir / "outside.html") << "<html></html>";
        SettingsScene s(1, links.dir);
        s.Open();
        s.sm->Privacypolicy();
        if (!c.opens) {
            EXPECT_TRUE(s.device.opened.empty()) << c.value;
            continue;
        }
        ASSERT_EQ(s.device.opened.size(), 1u) << c.value;
        const std::string& url = s.device.opened.front();
        EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
        EXPECT_NE(url.find("/pages/policy%20page.html"), std::string::npos) << url;
    }
}

TEST(PrivacyAddress, WithoutADisplayTheAddressIsLoggedNotOpened) {
    ResetBackend();  // the default back end; tests run with no video started
    std::vector<std::string> lines;
    engine::log::SetCapture(&lines);
    EXPECT_TRUE(engine::Application::OpenURL("https://example.com/privacy"));
    engine::log::SetCapture(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not opening https://example.com/privacy"), std::string::npos) << lines[0];
}

// ---------------------------------------------------------------- the privacy prompt

struct Prompt {
    FakeDevice device;
    engine::Engine e{{}};
    engine::GameObject& loading = e.CreateObject("LoadingBar");
    engine::GameObject& prompt = e.CreateObject("PrivacyPrompt");

    Prompt() {
        engine::log::SetQuiet(true);
        ResetBackend();
        engine::device::SetBackend(&device);
        engine::Screen::SetSleepTimeout(engine::SleepTimeout::SystemSetting);
        device.screenSaver.clear();
        loading.SetActive(false);
        prompt.SetActive(false);
        prompt.AddComponent<PrivacyPolicy>().Loading = &loading;
    }
    ~Prompt() {
        engine::Screen::SetSleepTimeout(engine::SleepTimeout::SystemSetting);
        ResetBackend();
    }
};

TEST(PrivacyPolicy, FirstLaunchAcceptsAndHandsOverInTheSameFrame) {
    Prompt p;
    p.e.prefs().SetInt("Appopen", 1);  // left by a win of the last run
    p.prompt.SetActive(true);
    // No frame has run yet.
    EXPECT_EQ(p.e.prefs().GetInt("PrivacyPolicy", 0), 1);
    EXPECT_EQ(p.e.prefs().GetInt("Appopen", -1), 0);
    EXPECT_TRUE(p.loading.activeSelf());
    EXPECT_FALSE(p.prompt.activeSelf());
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(p.device.screenSaver, std::vector<bool>{false});
}

// Shown again later in the run it hands over again; "Appopen" is cleared only at creation, so
// a level won in between keeps its first app-open ad.
TEST(PrivacyPolicy, ShownAgainItHandsOverAgainAndLeavesAppopenAlone) {
    Prompt p;
    p.prompt.SetActive(true);
    p.e.StepFrame();
    p.e.prefs().SetInt("Appopen", 1);
    p.loading.SetActive(false);
    p.prompt.SetActive(true);
    EXPECT_TRUE(p.loading.activeSelf());
    EXPECT_FALSE(p.prompt.activeSelf());
    EXPECT_EQ(p.e.prefs().GetInt("Appopen", -1), 1);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
}

TEST(PrivacyPolicy, AcceptRecordsAndShowsTheLoadingObject) {
    Prompt p;
    p.prompt.SetActive(true);
    p.e.prefs().SetInt("PrivacyPolicy", 0);
    p.loading.SetActive(false);
    p.prompt.GetComponent<PrivacyPolicy>()->acceptButton();
    EXPECT_EQ(p.e.prefs().GetInt("PrivacyPolicy", 0), 1);
    EXPECT_TRUE(p.loading.activeSelf());
}

}  // namespace
