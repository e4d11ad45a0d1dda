#pragma once
// The remote-configuration bootstrap. One lives in the splash scene and survives scene loads.
// When it is created it checks the remote-config SDK's dependencies, switches event-log
// collection on, registers the default of every remote key, fetches with no cache age,
// activates, and copies the values into the static fields below, which the level flow and the
// ad managers read. Until a fetch succeeds those fields keep their initial values, which keep
// the game fully playable. Every step after the first continues on the main thread.
//
// `remoteConfigReady` is the gate of every event-log call in the game.

#include <memory>
#include <string_view>

#include "platform/core/component.h"
#include "platform/sdk/remote_config_sdk.h"
#include "platform/core/session.h"

namespace carsmash {

class RemoteValues : public engine::Component {
    ENGINE_COMPONENT_AS(RemoteValues, engine::Component, "firebasecall")
public:
    // How a fetch started by FetchDataAsync ended; `done` once its continuation ran.
    struct FetchTask {
        bool done = false;
        engine::sdk::TaskStatus status = engine::sdk::TaskStatus::Canceled;
    };

    // Result of this bootstrap's dependency check (0: available).
    engine::sdk::DependencyStatus dependencyStatus = engine::sdk::DependencyStatus::UnavailableOther;

    static inline engine::SessionInstance<RemoteValues> Instance;  // the first bootstrap created

    // Remote values, with their initial values (in force while no fetch has succeeded).
    static inline engine::SessionValue<bool> appopen_Status{true};    // "Appopen_Status": app-open ads may be shown
    static inline engine::SessionValue<double> InterAd_Status{20};    // "InterAd_Time": seconds of pacing between interstitials
    static inline engine::SessionValue<double> inter_FirstAd{1};      // "inter_FirstAd": first level number with interstitials
    static inline engine::SessionValue<double> snow_status{0};        // "Snow_Mode": position of the snow block in the play order
    static inline engine::SessionValue<double> grass_status{1};       // "Grass_Mode"
    static inline engine::SessionValue<double> beach_status{2};       // "Beach_Mode"
    static inline engine::SessionValue<double> sand_status{3};        // "Sand_Mode"
    static inline engine::SessionValue<double> city_status{4};        // "City_Mode"
    static inline engine::SessionValue<bool> networkAdsOn{false};    // no key fills it: the network controller's rectangle stays off
    static inline engine::SessionValue<bool> remoteConfigReady{false};  // the dependency check passed; event-log calls may go out

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;  // runs the start-up sequence

    void Event(std::string_view name);                   // one event-log event, no parameters, once initialised
    void AdImpressionEvent(std::string_view event_name);  // does nothing

    static void FetchRemoteConfig();  // a new fetch, as FetchDataAsync
    // Asks for fresh values with no cache age; when the fetch ends, activates and applies them if
    // it succeeded. The task is already done (Canceled) when no remote-config SDK is installed.
    static std::shared_ptr<const FetchTask> FetchDataAsync();
    // Copies the active remote values into the static fields and restarts the interstitial pacing.
    static void Config_value();

    // The defaults registered with the SDK, in registration order.
    static engine::sdk::ConfigDefaults DefaultValues();

private:
    void DependenciesChecked(engine::sdk::DependencyStatus status);
    void Initialise();
    static void FetchComplete();
};

}  // namespace carsmash
