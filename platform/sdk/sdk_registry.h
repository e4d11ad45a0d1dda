#pragma once
// The SDK instances the game's services talk to, installed in each session (engine::Session):
// by the app at start-up (the local stand-ins) and by tests (the recording fakes), once the
// engine exists. Every slot may be empty; a service that
// finds its SDK missing skips the call, so a test installs only what it looks at.
//
//   SdkRegistry sdks;
//   sdks.eventLog = std::make_shared<RecordingEventLog>();
//   SdkRegistry::Install(std::move(sdks));
//   ...
//   SdkRegistry::Clear();
//
// Main thread only. Services read the slots at each call and keep no copy of them, so Clear
// really releases the instances: the app clears the registry before it destroys the engine,
// because the remote-config stand-in's worker posts to the engine's main-thread queue.

#include <memory>

#include "platform/sdk/ad_mediation_sdk.h"
#include "platform/sdk/ad_network_sdk.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/attribution_sdk.h"
#include "platform/sdk/consent_sdk.h"
#include "platform/sdk/remote_config_sdk.h"

namespace engine::sdk {

struct SdkRegistry {
    std::shared_ptr<EventLogSdk> eventLog;
    std::shared_ptr<DesignEventSdk> designEvents;
    std::shared_ptr<StructuredEventSdk> structuredEvents;
    std::shared_ptr<AttributionSdk> attribution;
    std::shared_ptr<RemoteConfigSdk> remoteConfig;
    std::shared_ptr<MediationAdSdk> mediationAds;
    std::shared_ptr<NetworkAdSdk> networkAds;
    std::shared_ptr<ConsentSdk> consent;

    static SdkRegistry& Current();          // the installed set (all empty until Install)
    static void Install(SdkRegistry sdks);  // replaces the whole set
    static void Clear();                    // empties every slot, releasing the instances
};

}  // namespace engine::sdk
