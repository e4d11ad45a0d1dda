#include "platform/sdk/ad_network_sdk.h"

#include <algorithm>
#include <cmath>

namespace engine::sdk {

AdSize AdSize::AnchoredAdaptive(AdScreenOrientation orientation, int width) {
    // A phone screen is about 360 points wide in portrait and 640 in landscape; the strip is a
    // little over a seventh of the width high in portrait, flatter in landscape.
    const bool portrait = orientation == AdScreenOrientation::Portrait;
    const int across = width == kAdFullWidth ? (portrait ? 360 : 640) : width;
    const double ratio = portrait ? 0.15 : 0.08;
    const int height = std::clamp(static_cast<int>(std::lround(across * ratio)), 50, 90);
    return {Kind::AnchoredAdaptive, width, height};
}

}  // namespace engine::sdk
