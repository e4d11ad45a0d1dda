// The whole game against a remote configuration that misbehaves: it plays on its initial values
// while the fetch goes nowhere, and quitting does not wait for the fetch.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/runtime.h"
#include "platform/core/log.h"
#include "platform/sdk/sdk_registry.h"
#include "services/analytics/remote_values.h"
#include "tests/support/hostile_server.h"

namespace {

using test_support::HostileServer;

TEST(HostileRemoteConfig, TheGamePlaysOnItsInitialValuesAndQuitsWithoutWaiting) {
    engine::log::SetQuiet(true);
    HostileServer trickle(HostileServer::Mode::Trickle, std::chrono::milliseconds(500));
    HostileServer silent(HostileServer::Mode::Silent);
    std::string upper = silent.Url("HTTP");
    for (const std::string& source : {trickle.Url(), upper, std::string("/dev/zero")}) {
        SCOPED_TRACE(source);
        carsmash::AppOptions o;
        o.headless = true;
        o.fresh = true;
        o.remoteConfig = source;
        std::optional<carsmash::Runtime> rt;
        rt.emplace(o);
        ASSERT_TRUE(rt->Start());
        // Ten seconds of game on the virtual clock: far more frames than a frozen loop would run.
        for (int i = 0; i < 600; ++i) rt->StepFrame();
        EXPECT_EQ(rt->engine().activeScene().name(), "Game") << "the splash went on to the game";
        const auto fetch = engine::sdk::SdkRegistry::Current().remoteConfig->LastFetch();
        EXPECT_NE(fetch.status, engine::sdk::FetchStatus::Success) << fetch.detail;
        EXPECT_EQ(carsmash::RemoteValues::InterAd_Status, 20.0);
        EXPECT_TRUE(carsmash::RemoteValues::appopen_Status);
        const auto start = std::chrono::steady_clock::now();
        rt.reset();
        // The fetch had seconds left before its deadline; quitting cut it short.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }
    EXPECT_GE(trickle.connections(), 1);
    EXPECT_GE(silent.connections(), 1) << "the upper-case scheme reached the server";
}

}  // namespace
