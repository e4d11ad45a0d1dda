#pragma once
// What the analytics services need from the mediation ad manager (`MediationAds`, services/ads).
// That module builds on this one, so it cannot be included here; instead the manager fills this
// link in when it becomes `MediationAds::instance`. While a slot is empty (no manager, as in
// tests of this module) the pacing reset is skipped and the placements read as empty.

#include <functional>
#include <string>

namespace carsmash {

struct MediationLink {
    // Restarts the interstitial pacing: `InterAdCount` = 0 and `AdCountStart` = false on the live
    // manager. Called when remote values have been applied.
    std::function<void()> restartInterPacing;
    // `MediationAds::ad_placement_name_inter` and `ad_placement_name_rwd`: the placements of the
    // latest interstitial and rewarded requests, read by the paid-impression events.
    std::function<std::string()> placementInter;
    std::function<std::string()> placementRwd;

    static MediationLink& Current();

    // Conveniences that treat an empty slot as "no manager".
    static void RestartInterPacing();
    static std::string PlacementInter();
    static std::string PlacementRwd();
};

}  // namespace carsmash
