#pragma once
// Shared by the analytics service tests: the module's static state back at its launch values,
// and a fixture with an engine and the recording SDK fakes installed.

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

// The statics start from these values at every launch; tests share one process, so each test
// starts from them again.
inline void ResetServiceState() {
    using carsmash::RemoteValues;
    RemoteValues::Instance = nullptr;
    RemoteValues::appopen_Status = true;
    RemoteValues::InterAd_Status = 20;
    RemoteValues::inter_FirstAd = 1;
    RemoteValues::snow_status = 0;
    RemoteValues::grass_status = 1;
    RemoteValues::beach_status = 2;
    RemoteValues::sand_status = 3;
    RemoteValues::city_status = 4;
    RemoteValues::networkAdsOn = false;
    RemoteValues::remoteConfigReady = false;
    carsmash::AnalyticsManager::instance = nullptr;
    carsmash::GlobalConstant::UseLogs = false;
    carsmash::MediationLink::Current() = {};
    engine::sdk::SdkRegistry::Clear();
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        ResetServiceState();
        carsmash::RegisterAnalyticsComponents(engine_.registry());
    }
    void TearDown() override {
        ResetServiceState();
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
