#pragma once
// Types shared by the two ad SDK stand-ins (mediation and network) and the local ad network
// behind them: ad formats, screen positions, errors, and the state of what is on screen (the
// full-screen overlay and the banner strips) that the renderer draws and the input presses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::sdk {

enum class AdFormat : int { Banner, Mrec, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
inline constexpr int kAdFormatCount = 6;

std::string_view AdFormatName(AdFormat format);                 // "banner", "mrec", "interstitial", "rewarded", "rewarded_interstitial", "app_open" (config keys)
std::optional<AdFormat> AdFormatFromName(std::string_view name);  // inverse of AdFormatName
std::string_view AdFormatLabel(AdFormat format);                // the mediation SDK's label: "BANNER", "MREC", "INTER", "REWARDED", "REWARDED_INTER", "APPOPEN"
bool IsFullScreen(AdFormat format);                             // interstitial, rewarded, rewarded interstitial, app-open
bool IsRewardedFormat(AdFormat format);                         // rewarded and rewarded interstitial

// Where a banner or medium rectangle sits on the screen.
enum class AdPosition {
    TopLeft, TopCenter, TopRight,
    CenterLeft, Center, CenterRight,
    BottomLeft, BottomCenter, BottomRight,
};
std::string_view AdPositionName(AdPosition position);           // "bottom_center"...

struct AdColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    friend bool operator==(const AdColor&, const AdColor&) = default;
};

enum class AdErrorCode : int {
    None = 0,
    NoFill,          // the network had no ad for the request
    NoNetwork,       // the device is offline
    NotInitialized,  // the SDK was asked before its initialisation completed
    InvalidUnit,     // the unit id is empty or not one of the configured units of that format
    NotReady,        // show without a loaded ad
    AlreadyShowing,  // another full-screen ad or screen is up
    AdAlreadyUsed,   // a network-SDK ad shown a second time
    InvalidAd,       // an ad handle that names no ad (never loaded or destroyed)
};
std::string_view AdErrorMessage(AdErrorCode code);              // one line for logs and error infos

struct AdError {
    AdErrorCode code = AdErrorCode::None;
    std::string message;
    static AdError Of(AdErrorCode code) { return {code, std::string(AdErrorMessage(code))}; }
    friend bool operator==(const AdError&, const AdError&) = default;
};

enum class AdSdkKind { Mediation, Network };                    // which SDK shows an overlay or owns a banner
std::string_view AdSdkName(AdSdkKind kind);                     // "mediation", "network"

// How the network states revenue: the network SDK passes it with each paid event, the mediation
// SDK as a text label.
enum class AdRevenuePrecision { Unknown, Estimated, PublisherProvided, Precise };
std::string_view AdRevenuePrecisionLabel(AdRevenuePrecision precision);  // "undefined", "estimated", "publisher_defined", "exact"
std::optional<AdRevenuePrecision> AdRevenuePrecisionFromLabel(std::string_view label);

// What covers the whole screen: an ad (interstitial, rewarded, app-open...) or an SDK's own
// debugging screen. The renderer draws it over the game; the input presses its close button.
enum class AdOverlayKind { None, Ad, DebugScreen };

struct AdOverlayState {
    AdOverlayKind kind = AdOverlayKind::None;
    AdSdkKind sdk = AdSdkKind::Mediation;
    AdFormat format = AdFormat::Interstitial;  // kind Ad only
    std::string title;                         // kind DebugScreen: "Mediation debugger", "Ad inspector"
    std::string placement;                     // the placement the game passed to the show call (may be empty)
    std::string network_name;                  // the network that filled the ad
    std::string unit_id;
    double length = 0.0;                       // seconds the ad runs
    double seconds_left = 0.0;                 // countdown to the end; 0 once it has run to its end
    bool close_available = false;              // the close button can be pressed (CloseOverlay)
    bool rewarded = false;                     // watching to the end earns a reward
    bool reward_granted = false;               // the reward has been granted

    bool Visible() const { return kind != AdOverlayKind::None; }
};

using AdBannerId = std::uint64_t;              // a banner strip on screen; 0 names none
inline constexpr int kAdFullWidth = -1;        // a banner width that spans the screen

struct AdBannerState {
    AdBannerId id = 0;
    AdSdkKind sdk = AdSdkKind::Mediation;
    AdFormat format = AdFormat::Banner;        // Banner or Mrec
    std::string unit_id;
    AdPosition position = AdPosition::BottomCenter;
    int width = 320;                           // in points; kAdFullWidth spans the screen
    int height = 50;
    AdColor background;                        // drawn behind the creative
    bool loaded = false;                       // a creative is loaded
    bool visible = false;                      // the game asked for it to be shown; drawn when also loaded
    std::string network_name;                  // network of the loaded creative
};

}  // namespace engine::sdk
