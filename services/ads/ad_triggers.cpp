/*
 * Turns the enabling of a scene object into an interstitial request once a chain of early returns
 * has passed, and publishes a persistent controller.
 */
#include "services/ads/ad_triggers.h"

#include "platform/core/engine.h"
#include "services/ads/mediation_ads.h"
#include "services/analytics/remote_values.h"

namespace carsmash {

void AdsCaller::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("panelname", panelname);
}

void AdsCaller::OnEnable() {
    MediationAds* ads = MediationAds::instance.Get();
    if (!ads || !ads->AdCountStart) return;
    const std::optional<int> level = levelNumber ? levelNumber() : std::nullopt;
    if (!level) return;
    // The threshold itself passes: with inter_FirstAd at 3, level 2 returns here and level 3 goes
    // on.
    if (RemoteValues::inter_FirstAd > static_cast<double>(*level)) return;
    ads->ShowInterstitial(panelname);  // checks the gate again and reports the attempt
}

void RewardedAdsController::Methods(engine::MethodTable& m) { m.Add("Reward", &RewardedAdsController::Reward); }

void RewardedAdsController::Awake() {
    engine::Engine::Current().DontDestroyOnLoad(gameObject());
    // A later controller persists too, but doesn't replace the published one.
    if (!Instance) Instance = this;
}

void RewardedAdsController::Reward() {}

}  // namespace carsmash
