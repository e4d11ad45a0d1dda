/*
 * Gives callers one process-wide link whose restart and placement slots are called through static
 * helpers; an empty slot makes the restart do nothing and the placement text empty.
 */
#include "services/analytics/max_ads_link.h"

namespace carsmash {

MaxAdsLink& MaxAdsLink::Current() {
    static MaxAdsLink link;
    return link;
}

void MaxAdsLink::RestartInterPacing() {
    if (const auto& restart = Current().restartInterPacing) restart();
}

std::string MaxAdsLink::PlacementInter() {
    const auto& read = Current().placementInter;
    return read ? read() : std::string();
}

std::string MaxAdsLink::PlacementRwd() {
    const auto& read = Current().placementRwd;
    return read ? read() : std::string();
}

}  // namespace carsmash
