#include "services/ads/register.h"

#include "services/ads/ad_triggers.h"
#include "services/ads/app_open_ads.h"
#include "services/ads/google_admob_controller.h"
#include "services/ads/max_ads_manager.h"
#include "services/ads/ump_manager.h"

namespace carsmash {

void RegisterAdsComponents(engine::ComponentRegistry& registry) {
    registry.Register<MaxAdsManager>();
    registry.Register<Adscaller>();
    registry.Register<RewardedAdsController>();
    registry.Register<UmpManager>();
    registry.Register<GoogleAdMobController>();
    registry.Register<AppOpenAdLauncher>();
}

}  // namespace carsmash
