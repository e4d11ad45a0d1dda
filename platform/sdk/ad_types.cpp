/*
 * Translates the ad enums to fixed names, labels and messages, and turns format names and
 * precision labels back into enum values. Most lookups index a constant table with the enum's
 * number, so the tables must follow the enums' declaration order. The returned views point at
 * string literals and stay valid for the whole run.
 */
#include "platform/sdk/ad_types.h"

#include <array>

namespace engine::sdk {
namespace {

struct FormatRow {
    AdFormat format;
    std::string_view name;
    std::string_view label;
    bool full_screen;
    bool rewarded;
};

// Row order must match AdFormat, since Row() indexes by value and never compares the `format`
// field. A row left out would still compile and leave an empty entry at the end.
constexpr std::array<FormatRow, kAdFormatCount> kFormats{{
    {AdFormat::Banner, "banner", "BANNER", false, false},
    {AdFormat::Mrec, "mrec", "MREC", false, false},
    {AdFormat::Interstitial, "interstitial", "INTER", true, false},
    {AdFormat::Rewarded, "rewarded", "REWARDED", true, true},
    {AdFormat::RewardedInterstitial, "rewarded_interstitial", "REWARDED_INTER", true, true},
    {AdFormat::AppOpen, "app_open", "APPOPEN", true, false},
}};

// The index is unchecked, so the value must be a real format, not a count or a cast from outside
// input.
const FormatRow& Row(AdFormat format) { return kFormats[static_cast<std::size_t>(format)]; }

// Position is meaning in both directions: value 3 reads "exact", and "exact" parses back to 3.
constexpr std::array<std::string_view, 4> kPrecisionLabels{"undefined", "estimated", "publisher_defined", "exact"};

}  // namespace

std::string_view AdFormatName(AdFormat format) { return Row(format).name; }
std::string_view AdFormatLabel(AdFormat format) { return Row(format).label; }
bool IsFullScreen(AdFormat format) { return Row(format).full_screen; }
bool IsRewardedFormat(AdFormat format) { return Row(format).rewarded; }

std::optional<AdFormat> AdFormatFromName(std::string_view name) {
    // Matching is exact and looks at names only: "mrec" is found, while the label "MREC" gives an
    // empty result.
    for (const FormatRow& row : kFormats) {
        if (row.name == name) return row.format;
    }
    return std::nullopt;
}

std::string_view AdPositionName(AdPosition position) {
    static constexpr std::array<std::string_view, 9> kNames{
        "top_left", "top_center", "top_right", "center_left", "center",
        "center_right", "bottom_left", "bottom_center", "bottom_right"};
    return kNames[static_cast<std::size_t>(position)];
}

std::string_view AdErrorMessage(AdErrorCode code) {
    switch (code) {
        case AdErrorCode::None: return "no error";
        case AdErrorCode::NoFill: return "no ad to show for this request";
        case AdErrorCode::NoNetwork: return "no network connection";
        case AdErrorCode::NotInitialized: return "the SDK is not initialised yet";
        case AdErrorCode::InvalidUnit: return "unknown ad unit";
        case AdErrorCode::NotReady: return "no ad is loaded";
        case AdErrorCode::AlreadyShowing: return "another full-screen ad is on screen";
        case AdErrorCode::AdAlreadyUsed: return "the ad has already been shown";
        case AdErrorCode::InvalidAd: return "no such ad";
    }
    // Reached only by a value outside the listed codes, such as one cast from an integer.
    return "unknown error";
}

std::string_view AdSdkName(AdSdkKind kind) { return kind == AdSdkKind::Mediation ? "mediation" : "network"; }

std::string_view AdRevenuePrecisionLabel(AdRevenuePrecision precision) {
    return kPrecisionLabels[static_cast<std::size_t>(precision)];
}

std::optional<AdRevenuePrecision> AdRevenuePrecisionFromLabel(std::string_view label) {
    for (std::size_t i = 0; i < kPrecisionLabels.size(); ++i) {
        // The cast is sound only while the labels keep the enum's order, with values counting up
        // from 0.
        if (kPrecisionLabels[i] == label) return static_cast<AdRevenuePrecision>(i);
    }
    return std::nullopt;
}

}  // namespace engine::sdk
