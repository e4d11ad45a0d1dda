/*
 * Maps ad types to the fixed text that revenue records carry.
 */
#include "platform/sdk/analytics_sdk.h"

namespace engine::sdk {

std::string_view AdTypeLabel(AdType type) {
    switch (type) {
        case AdType::Native: return "native";
        case AdType::Banner: return "banner";
        case AdType::Rewarded: return "rewarded";
        case AdType::Interstitial: return "interstitial";
        case AdType::Mrec: return "mrec";
        case AdType::AppOpen: return "app_open";
        case AdType::Collapsible: return "collapsible";
        case AdType::RewardedInterstitial: return "rewarded_interstitial";
        case AdType::Other: break;
    }
    // AdType::Other breaks out of the switch to land here, as does a number cast to AdType that
    // matches no enumerator.
    return "other";
}

}  // namespace engine::sdk
