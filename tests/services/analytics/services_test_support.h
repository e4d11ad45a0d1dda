#pragma once
// Shared by the analytics service tests: a fixture with an engine (whose session holds the
// module's state, fresh for each test) and the recording SDK fakes installed.

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/analytics_fakes.h"
#include "platform/sdk/attribution_fake.h"
#include "platform/sdk/remote_config_fake.h"
#include "platform/sdk/sdk_registry.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"
#include "services/analytics/global_constant.h"
#include "services/analytics/mediation_link.h"
#include "services/analytics/register.h"

namespace analytics_test {

// For a table of cases run on one engine: the session's values back at their launch values and
// no SDK installed, as in a fresh run.
inline void ResetServiceState() {
    engine::Session::Current().Clear();
    engine::sdk::SdkRegistry::Clear();
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        carsmash::RegisterAnalyticsComponents(engine_.registry());
    }
    void TearDown() override {
        engine::sdk::SdkRegistry::Clear();
        engine::log::SetDebugEnabled(false);
        engine::log::SetQuiet(false);
    }

    // Installs the recording fakes (and the given remote config, if any).
    void InstallFakes(std::shared_ptr<engine::sdk::RemoteConfigSdk> remote = nullptr) {
        engine::sdk::SdkRegistry sdks;
        sdks.eventLog = event_log_;
        sdks.designEvents = design_;
        sdks.structuredEvents = structured_;
        sdks.attribution = attribution_;
        sdks.remoteConfig = std::move(remote);
        engine::sdk::SdkRegistry::Install(std::move(sdks));
    }

    engine::Engine engine_{{}};
    std::shared_ptr<engine::sdk::RecordingEventLog> event_log_ = std::make_shared<engine::sdk::RecordingEventLog>();
    std::shared_ptr<engine::sdk::RecordingDesignEvents> design_ = std::make_shared<engine::sdk::RecordingDesignEvents>();
    std::shared_ptr<engine::sdk::RecordingStructuredEvents> structured_ =
        std::make_shared<engine::sdk::RecordingStructuredEvents>();
    std::shared_ptr<engine::sdk::RecordingAttribution> attribution_ = std::make_shared<engine::sdk::RecordingAttribution>();
};

}  // namespace analytics_test
