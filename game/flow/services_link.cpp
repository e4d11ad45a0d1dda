/*
 * Passes the level flow's requests on to the remote values, analytics and ads, so callers deal
 * only in plain numbers.
 */
#include "game/flow/services_link.h"

#include "services/ads/mediation_ads.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"
#include "services/analytics/global_constant.h"

namespace carsmash {

// ChooseLevelEntries depends on this slot order: it treats index 0 as snow and uses indices 1 to 4
// to compute level entries.
void ReadEnvironmentOrder(double (&order)[5]) {
    order[0] = RemoteValues::snow_status;
    order[1] = RemoteValues::grass_status;
    order[2] = RemoteValues::beach_status;
    order[3] = RemoteValues::sand_status;
    order[4] = RemoteValues::city_status;
}

void ClearPlayOnceFlag() { GlobalConstant::playoncetime = false; }

void ReportLevelStart(int levelNumber) {
    // Without a live manager the event is dropped, not queued.
    if (AnalyticsManager* a = AnalyticsManager::instance.Get())
        a->ProgressionEvent(eventType::LevelStart, GlobalConstant::CareerMode, levelNumber);
}

void RequestBanner() {
    if (MediationAds* ads = MediationAds::instance.Get()) ads->ShowBanner();
}

}  // namespace carsmash
