// Two runtimes in one process (a test beside another, the web page reloading the game) keep
// their game state apart: each engine's session holds its own published instances, remote
// values, shared flags, listener volume and fog, and a runtime made after another starts from
// the launch values.

#include <memory>

#include <gtest/gtest.h>

#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "game/frontend/settings_panel.h"
#include "game/vehicle/follow_track.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/render/render_components.h"
#include "services/ads/mediation_ads.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"

namespace {

using carsmash::GameManager;
using carsmash::RemoteValues;

std::unique_ptr<carsmash::Runtime> StartedRuntime() {
    carsmash::AppOptions options;
    options.headless = true;
    options.fresh = true;
    auto rt = std::make_unique<carsmash::Runtime>(options);
    std::string error;
    EXPECT_TRUE(rt->Start(&error)) << error;
    return rt;
}

// Steps until the game scene's level controller is up (the splash hands over within seconds).
GameManager* RunToTheGameScene(carsmash::Runtime& rt) {
    for (int frame = 0; frame < 60 * 30; ++frame) {
        rt.StepFrame();
        const engine::EngineScope scope(rt.engine());
        if (GameManager* gm = GameManager::instance.Get(); gm && gm->started()) return gm;
    }
    return nullptr;
}

TEST(TwoRuntimes, KeepTheirGameStateApart) {
    engine::log::SetQuiet(true);
    auto a = StartedRuntime();
    GameManager* gmA = RunToTheGameScene(*a);
    ASSERT_NE(gmA, nullptr);
    {
        const engine::EngineScope scope(a->engine());
        ASSERT_TRUE(carsmash::FollowTrack::instance);
        ASSERT_TRUE(carsmash::MediationAds::instance);
        RemoteValues::InterAd_Status = 5;
        carsmash::FollowTrack::IsWin = true;
        carsmash::SettingsPanel::isSoundOn = true;
        carsmash::MediationAds::ad_placement_name_rwd = std::string("Car_Unlock3");
        engine::AudioListener::SetVolume(0.0f);  // the sound switched off
        engine::RenderSettings::fogEndDistance = 12.0f;
    }

    // A second runtime beside the first: nothing of the first shows in it.
    auto b = StartedRuntime();
    {
        const engine::EngineScope scope(b->engine());
        EXPECT_FALSE(GameManager::instance);
        EXPECT_FALSE(carsmash::FollowTrack::instance);
        EXPECT_FALSE(carsmash::AnalyticsManager::instance);
        EXPECT_EQ(RemoteValues::InterAd_Status.get(), 20.0);
        EXPECT_FALSE(carsmash::FollowTrack::IsWin);
        EXPECT_FALSE(carsmash::SettingsPanel::isSoundOn);
        EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd.get(), "");
        EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
        EXPECT_EQ(engine::RenderSettings::fogEndDistance.get(), 300.0f);
    }
    // Its sound device was made while the first runtime, muted, was the current one: from its
    // first frame it plays at its own session's volume.
    b->StepFrame();
    EXPECT_EQ(b->audio().device().ListenerVolume(), 1.0f);
    GameManager* gmB = RunToTheGameScene(*b);
    ASSERT_NE(gmB, nullptr);
    EXPECT_NE(gmA, gmB);

    // Frames of either run leave the other's state as it was.
    for (int i = 0; i < 30; ++i) {
        a->StepFrame();
        b->StepFrame();
    }
    {
        const engine::EngineScope scope(a->engine());
        EXPECT_EQ(GameManager::instance.Get(), gmA);
        EXPECT_EQ(RemoteValues::InterAd_Status.get(), 5.0);
        EXPECT_TRUE(carsmash::FollowTrack::IsWin);
        EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd.get(), "Car_Unlock3");
        EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
        EXPECT_EQ(a->audio().device().ListenerVolume(), 0.0f);
    }
    {
        const engine::EngineScope scope(b->engine());
        EXPECT_EQ(GameManager::instance.Get(), gmB);
        EXPECT_EQ(RemoteValues::InterAd_Status.get(), 20.0);
        EXPECT_FALSE(carsmash::FollowTrack::IsWin);
    }

    // The first goes; the second plays on with its own state, and a third starts afresh.
    a.reset();
    for (int i = 0; i < 30; ++i) b->StepFrame();
    {
        const engine::EngineScope scope(b->engine());
        EXPECT_EQ(GameManager::instance.Get(), gmB);
    }
    b.reset();
    auto c = StartedRuntime();
    const engine::EngineScope scope(c->engine());
    EXPECT_FALSE(GameManager::instance);
    EXPECT_EQ(RemoteValues::InterAd_Status.get(), 20.0);
    engine::log::SetQuiet(false);
}

}  // namespace
