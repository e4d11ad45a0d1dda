#pragma once
// Two small components scene objects carry.
//
// `AdsCaller` asks for an interstitial each time its object is switched on (not only the first
// time), when the pacing gate of the mediation ad manager is open and the level shown to the
// player has reached the remote first-ad level (`RemoteValues::inter_FirstAd`). Its
// `panelname` is the placement of the request. Silent otherwise, and silent without an ad
// manager or a level controller.
//
// `RewardedAdsController` is a persistent object that publishes the first of its kind in
// `Instance` and offers an empty `Reward` operation.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/session.h"

namespace carsmash {

class AdsCaller : public engine::Component {
    ENGINE_COMPONENT_AS(AdsCaller, engine::Component, "Adscaller")
public:
    // The level controller lives in game/, above this module; registering the level-flow
    // components (game/flow/register.h) installs a reader of its live 1-based level number
    // (`GameManager::instance->tempLevel`), which gives nothing while there is no level
    // controller. Empty: no level controller.
    static inline engine::SessionValue<std::function<std::optional<int>()>> levelNumber;

    std::string panelname;  // placement name of the interstitial request

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
};

class RewardedAdsController : public engine::Component {
    ENGINE_COMPONENT(RewardedAdsController, engine::Component)
public:
    static inline engine::SessionInstance<RewardedAdsController> Instance;  // the first one created

    static void Methods(engine::MethodTable& m);
    void Awake() override;  // survives scene loads; publishes itself if it is the first
    void Reward();          // no effect
};

}  // namespace carsmash
