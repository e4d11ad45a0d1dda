#include "game/flow/services_link.h"

#include "services/ads/max_ads_manager.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/firebasecall.h"
#include "services/analytics/global_constant.h"

namespace carsmash {

void ReadEnvironmentOrder(double (&order)[5]) {
    order[0] = firebasecall::snow_status;
    order[1] = firebasecall::grass_status;
    order[2] = firebasecall::beach_status;
    order[3] = firebasecall::sand_status;
    order[4] = firebasecall::city_status;
}

void ClearPlayOnceFlag() { GlobalConstant::playoncetime = false; }

void ReportLevelStart(int levelNumber) {
    if (AnalyticsManager* a = AnalyticsManager::instance.Get())
        a->ProgressionEvent(eventType::LevelStart, GlobalConstant::CareerMode, levelNumber);
}

void RequestBanner() {
    if (MaxAdsManager* ads = MaxAdsManager::Insatance.Get()) ads->ShowBanner();
}

}  // namespace carsmash
