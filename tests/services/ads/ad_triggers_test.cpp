/*
 * Checks the component that asks for an interstitial when its panel is switched on, then how the
 * ad services publish themselves and load from content. A trigger's outcome is read from the
 * design events: a Show or Fail event carrying the panel name means the request passed the level
 * and pacing checks, and no event means it was held back. Tests that only call Boot have no ad
 * loaded, so there a passed request ends in Fail; StartAds is needed to see a Show.
 */
#include <optional>

#include <gmock/gmock.h>

#include "services/ads/register.h"
#include "tests/services/ads/ads_world.h"

namespace ads_test {
namespace {

using carsmash::AdsCaller;
using carsmash::RewardedAdsController;
using carsmash::RemoteValues;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A switched-off panel carrying a trigger.
engine::GameObject& Panel(engine::Engine& engine, const std::string& name) {
    // The object is switched off before the trigger is added, so the panel name is in place by the
    // time the test switches it on and the request goes out.
    engine::GameObject& panel = engine.CreateObject(name);
    panel.SetActive(false);
    panel.AddComponent<AdsCaller>().panelname = name;
    return panel;
}

TEST_F(AdsWorld, AdscallerAsksFromTheFirstAdLevelOnWithTheGateOpen) {
    struct Case {
        const char* what;
        double firstAd;
        std::optional<int> level;  // none: no level controller
        bool gateOpen;
        bool requests;
    };
    // The first-ad value is compared as a fraction: 2.5 holds back level 2 and lets level 3
    // through. The last two rows have a threshold of 1, so only the closed gate or the absent
    // level can be what stops them.
    const Case cases[] = {
        {"first ad 1, level 1", 1, 1, true, true},
        {"first ad 3, level 2", 3, 2, true, false},
        {"first ad 3, level 3", 3, 3, true, true},
        {"first ad 2.5, level 2", 2.5, 2, true, false},
        {"first ad 2.5, level 3", 2.5, 3, true, true},
        {"gate closed", 1, 5, false, false},
        {"no level controller", 1, std::nullopt, true, false},
    };
    // One world serves all cases. The frame runs the manager's Start, but ad time stands still, so
    // the SDK never finishes initialising and a request that gets through reports Fail.
    Boot();
    engine->StepFrame();
    for (const Case& c : cases) {
        RemoteValues::inter_FirstAd = c.firstAd;
        // The lambda holds its own copy of the level, because the static hook keeps the lambda
        // after this loop's locals are gone.
        std::optional<int> level = c.level;
        AdsCaller::levelNumber = [level] { return level; };
        ads->AdCountStart = c.gateOpen;
        // Cleared for each case, so the comparison below sees only the events of this case's
        // panel.
        design->events.clear();
        Panel(*engine, "WinPanel").SetActive(true);
        EXPECT_EQ(Designs(), c.requests ? std::vector<std::string>{"Max_Interstitial_Fail_WinPanel"}
                                        : std::vector<std::string>{})
            << c.what;
    }
}

TEST_F(AdsWorld, AdscallerAsksEachTimeItsObjectIsSwitchedOn) {
    Boot();
    engine->StepFrame();
    AdsCaller::levelNumber = [] { return std::optional<int>(4); };
    engine::GameObject& panel = Panel(*engine, "FailPanel");
    panel.SetActive(true);  // inside the pacing time: silent
    EXPECT_THAT(Designs(), IsEmpty());

    OpenGate();
    // No frame runs between the switches: each activation asks by itself, and a request that found
    // no ad leaves the gate open for the next.
    for (int i = 0; i < 2; ++i) {
        panel.SetActive(false);
        panel.SetActive(true);
    }
    EXPECT_THAT(Designs(), ElementsAre("Max_Interstitial_Fail_FailPanel", "Max_Interstitial_Fail_FailPanel"));
}

TEST_F(AdsWorld, TwoTriggersInOneFrameBothPassTheGate) {
    StartAds();
    AdsCaller::levelNumber = [] { return std::optional<int>(2); };
    OpenGate();
    engine::GameObject& first = Panel(*engine, "CompletePanel");
    // Both panels are switched on without a frame in between, so the gate opened above has no
    // update in which it could close after the first show.
    engine::GameObject& second = Panel(*engine, "GiftPanel");
    first.SetActive(true);
    second.SetActive(true);
    // One ad was ready: the first shows it, the second finds none and asks for another.
    EXPECT_THAT(Designs(), ElementsAre("Max_Interstitial_Show_CompletePanel", "Max_Interstitial_Fail_GiftPanel"));
    EXPECT_THAT(sdk->calls, ElementsAre("ShowInterstitial inter-unit CompletePanel", "LoadInterstitial inter-unit"));
    // The placement is one shared static that the latest request overwrites, so it names GiftPanel
    // although the ad on screen was shown for CompletePanel.
    EXPECT_EQ(MediationAds::ad_placement_name_inter, "GiftPanel");
}

TEST_F(AdsWorld, PersistentAdServicesPublishTheFirstOfTheirKind) {
    Boot();
    engine::GameObject& one = engine->CreateObject("RewardsA");
    auto& first = one.AddComponent<RewardedAdsController>();
    // Later instances are neither published nor removed: the shared pointer stays with the first,
    // yet their objects are also kept across scene loads.
    engine::GameObject& two = engine->CreateObject("RewardsB");
    two.AddComponent<RewardedAdsController>();
    engine::GameObject& extraAds = engine->CreateObject("SecondAds");
    extraAds.AddComponent<MediationAds>();

    EXPECT_EQ(RewardedAdsController::Instance.Get(), &first);
    EXPECT_EQ(MediationAds::instance.Get(), ads);
    EXPECT_TRUE(one.dontDestroyOnLoad());
    EXPECT_TRUE(two.dontDestroyOnLoad());
    EXPECT_TRUE(extraAds.dontDestroyOnLoad());
    EXPECT_TRUE(ads->gameObject().dontDestroyOnLoad());
}

// The splash scene places {"template": "AdServices"}: both objects, with the key and the unit
// ids of content/config/ads.json when nothing was installed.
TEST(AdServicesTemplate, LoadsBothServicesWithTheContentsAdSettings) {
    // Boot installs test ad settings process-wide and the fixture's TearDown leaves them there.
    // Clearing them makes the template fall back to the content settings whichever tests ran
    // before.
    engine::log::SetQuiet(true);
    carsmash::ClearAdSettings();
    engine::sdk::SdkRegistry::Clear();
    engine::EngineOptions options;
    options.contentDir = CARSMASH_CONTENT_DIR;
    engine::Engine engine(options);
    carsmash::RegisterAdsComponents(engine.registry());
    engine::GameObject* services = engine.Instantiate(engine::TemplateRef{"AdServices"});
    ASSERT_NE(services, nullptr);
    EXPECT_THAT(engine.content().errors(), IsEmpty());
    auto* manager = services->GetComponent<MediationAds>();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(services->GetComponent<RewardedAdsController>(), nullptr);

    const auto settings = AdNetworkConfig::FromContent(CARSMASH_CONTENT_DIR).settings;
    // Guards the comparison below, which would also hold if both keys were empty.
    EXPECT_FALSE(settings.mediation_sdk_key.empty());
    EXPECT_EQ(manager->mediationSdkKey, settings.mediation_sdk_key);
    EXPECT_EQ(manager->InterstitialAdUnitId, settings.MediationUnit(AdFormat::Interstitial));
    EXPECT_EQ(manager->RewardedAdUnitId, settings.MediationUnit(AdFormat::Rewarded));
    EXPECT_EQ(manager->BannerAdUnitId, settings.MediationUnit(AdFormat::Banner));
    EXPECT_EQ(manager->MRecAdUnitId, settings.MediationUnit(AdFormat::Mrec));
    EXPECT_TRUE(services->dontDestroyOnLoad());
}

}  // namespace
}  // namespace ads_test
