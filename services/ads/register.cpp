/*
 * Adds each advertising component class to the registry handed in, so that content can name it; a
 * new class of this kind needs its own Register call here.
 */
#include "services/ads/register.h"

#include "services/ads/ad_triggers.h"
#include "services/ads/app_open_ads.h"
#include "services/ads/network_ads.h"
#include "services/ads/mediation_ads.h"
#include "services/ads/consent_manager.h"

namespace carsmash {

void RegisterAdsComponents(engine::ComponentRegistry& registry) {
    registry.Register<MediationAds>();
    registry.Register<AdsCaller>();
    registry.Register<RewardedAdsController>();
    registry.Register<ConsentManager>();
    registry.Register<NetworkAds>();
    registry.Register<AppOpenAdLauncher>();
}

}  // namespace carsmash
