/*
 * Carries remote configuration from the dependency check to the static fields, each step starting
 * in the callback of the one before. Awake starts the check, a passed check leads to Initialise,
 * and from there the chain runs through defaults, fetch and activation to Config_value. A failed
 * check ends it with the event gate closed; a failed fetch ends it with the fields untouched. From
 * the fetch on all steps are static, so they need no live bootstrap.
 */
#include "services/analytics/remote_values.h"

#include <chrono>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/sdk_registry.h"
#include "services/analytics/global_constant.h"
#include "services/analytics/mediation_link.h"

namespace carsmash {

using engine::sdk::DependencyStatus;
using engine::sdk::LogLevel;
using engine::sdk::SdkRegistry;
using engine::sdk::TaskStatus;

namespace {

engine::sdk::RemoteConfigSdk* RemoteConfig() { return SdkRegistry::Current().remoteConfig.get(); }
engine::sdk::EventLogSdk* EventLog() { return SdkRegistry::Current().eventLog.get(); }

}  // namespace

// Appopen_Status is registered as false although its field starts as true; the other defaults
// equal the initial values of their fields. Keys must be spelled exactly as in Config_value.
engine::sdk::ConfigDefaults RemoteValues::DefaultValues() {
    return {
        {"Appopen_Status", false},
        {"InterAd_Time", std::int64_t{20}},
        {"inter_FirstAd", std::int64_t{1}},
        {"Snow_Mode", std::int64_t{0}},
        {"Grass_Mode", std::int64_t{1}},
        {"Beach_Mode", std::int64_t{2}},
        {"Sand_Mode", std::int64_t{3}},
        {"City_Mode", std::int64_t{4}},
    };
}

void RemoteValues::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("dependencyStatus", dependencyStatus);
}

void RemoteValues::Awake() {
    engine::Engine::Current().DontDestroyOnLoad(gameObject());
    // The first bootstrap keeps the slot; a later one leaves it alone but still runs its own
    // check.
    if (!Instance) Instance = this;

    engine::sdk::RemoteConfigSdk* remote = RemoteConfig();
    if (!remote) {
        engine::log::Warn("firebasecall: no remote-config service installed; the built-in values stay");
    } else {
        // The check completes later on the main thread; this bootstrap may be gone by then.
        remote->CheckAndFixDependencies([self = engine::Ref<RemoteValues>(this)](DependencyStatus status) {
            if (RemoteValues* bootstrap = self.Get()) bootstrap->DependenciesChecked(status);
        });
        // Lasts until Initialise sets the level to Error, so verbose output covers the dependency
        // check and not the fetch.
        remote->SetLogLevel(GlobalConstant::UseLogs ? LogLevel::Verbose : LogLevel::Error);
    }
    engine::log::SetDebugEnabled(GlobalConstant::UseLogs);
}

void RemoteValues::DependenciesChecked(DependencyStatus status) {
    dependencyStatus = status;
    // With any other status the gate stays shut and this bootstrap starts no fetch.
    if (status == DependencyStatus::Available) Initialise();
}

void RemoteValues::Initialise() {
    // Opens the gate before looking for an event log, which is why Event tests for both.
    remoteConfigReady = true;
    engine::sdk::EventLogSdk* events = EventLog();
    engine::sdk::RemoteConfigSdk* remote = RemoteConfig();
    if (events) events->SetAnalyticsCollectionEnabled(true);
    // The local services need no app instance to be obtained: the installed SDKs are it.
    if (remote) remote->SetLogLevel(LogLevel::Error);
    if (events) events->SetUserProperty("sign_up_method", "Google");
    if (!remote) return;
    // Whatever the registration's outcome, the fetch follows.
    remote->SetDefaults(DefaultValues(), [](TaskStatus) { FetchDataAsync(); });
}

// Events that arrive before the gate opens are dropped, not queued for later.
void RemoteValues::Event(std::string_view name) {
    if (!remoteConfigReady) return;
    if (auto* events = EventLog()) events->LogEvent(name);
}

void RemoteValues::AdImpressionEvent(std::string_view) {}

void RemoteValues::FetchRemoteConfig() { FetchDataAsync(); }

// The callback shares ownership of the task, so a caller may discard the returned pointer while
// the fetch is running.
std::shared_ptr<const RemoteValues::FetchTask> RemoteValues::FetchDataAsync() {
    auto task = std::make_shared<FetchTask>();
    engine::sdk::RemoteConfigSdk* remote = RemoteConfig();
    if (!remote) {
        task->done = true;
        return task;
    }
    // Cache age zero: always ask the server.
    remote->Fetch(std::chrono::milliseconds::zero(), [task](TaskStatus status) {
        task->status = status;
        // Set before activation begins, so a caller that sees done may still read the old values
        // in the static fields.
        task->done = true;
        FetchComplete();  // completed, faulted or cancelled alike: the fetch status decides
    });
    return task;
}

void RemoteValues::FetchComplete() {
    engine::sdk::RemoteConfigSdk* remote = RemoteConfig();
    if (!remote) return;
    const engine::sdk::FetchInfo info = remote->LastFetch();
    if (info.status != engine::sdk::FetchStatus::Success) {
        engine::log::Debug("firebasecall: fetch ended with status {} ({}); the current values stay",
                           engine::sdk::ToString(info.status), info.detail);
        return;
    }
    // Whatever activation reports, the values are then read.
    remote->Activate([](bool) { Config_value(); });
}

// Stores all the fields first and restarts the pacing last: the restart callback runs inside this
// call and already finds the new InterAd_Status.
void RemoteValues::Config_value() {
    engine::sdk::RemoteConfigSdk* remote = RemoteConfig();
    if (!remote) return;
    appopen_Status = remote->GetValue("Appopen_Status").BooleanValue();
    InterAd_Status = remote->GetValue("InterAd_Time").DoubleValue();
    inter_FirstAd = remote->GetValue("inter_FirstAd").DoubleValue();
    snow_status = remote->GetValue("Snow_Mode").DoubleValue();
    grass_status = remote->GetValue("Grass_Mode").DoubleValue();
    beach_status = remote->GetValue("Beach_Mode").DoubleValue();
    sand_status = remote->GetValue("Sand_Mode").DoubleValue();
    city_status = remote->GetValue("City_Mode").DoubleValue();
    // The next interstitial waits a full pacing period from now.
    MediationLink::RestartInterPacing();
}

}  // namespace carsmash
