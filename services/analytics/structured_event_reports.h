#pragma once
// Structured events and the structured-event side of ad-revenue reports.
//
// A structured event is an event type (AnalyticsType) with a nested JSON payload built from a
// short list of texts: [a] gives "a", [a, b] gives {"a":"b"}, [a, b, c, d] gives
// {"a":{"b":{"c":"d"}}}. Texts are escaped, so a network name or placement that came from an
// SDK with a quote or a backslash in it still gives valid JSON; the game's own texts have none
// and come out unchanged. Main thread only (one shared builder).

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/sdk/ad_mediation_sdk.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/core/session.h"

namespace carsmash {

// Structured event type; the event name sent is the value's name.
enum class AnalyticsType : int {
    Extras = 0,    // ad diagnostics of the ad managers
    GameData = 1,  // level progress
    AdsData = 2,   // ad flow (AnalyticsManager::SendAdEvent)
};
std::string_view AnalyticsTypeName(AnalyticsType type);  // "Extras", "GameData", "AdsData"

class StructuredEventReports {
public:
    // The game's ad formats, as the revenue reports name them.
    enum class AdFormat : int {
        Banner = 0, MREC = 1, Interstitial = 2, Rewarded = 3, AppOpen = 4,
        NativeAd = 5, Collapsible = 6, RewardedInter = 7, Other = 8,
    };

    // Reports an event named after `type` with the payload GetJsonFromParams(data); nothing for
    // an empty list. The texts are only read: callers pass views, nothing is copied.
    static void ReportCustomEvent(AnalyticsType type, std::span<const std::string_view> data);
    static void ReportCustomEvent(AnalyticsType type, std::initializer_list<std::string_view> data) {
        ReportCustomEvent(type, std::span<const std::string_view>(data.begin(), data.size()));
    }
    // The nested JSON text of the list (empty text for an empty list), in the shared builder:
    // valid until the next build.
    static std::string_view GetJsonFromParams(std::span<const std::string_view> data);
    static std::string_view GetJsonFromParams(std::initializer_list<std::string_view> data) {
        return GetJsonFromParams(std::span<const std::string_view>(data.begin(), data.size()));
    }

    // Revenue of a mediation impression; nothing without ad information. The placement is sent
    // in lower case when it is not empty.
    static void ReportMediationRevenue(const engine::sdk::MediationAdInfo* mediationAd, AdFormat format,
                                       std::string_view PlacementName);
    // Revenue of a network-SDK impression.
    static void ReportNetworkRevenue(double revenue, AdFormat format, std::string_view adUnit,
                                    std::string_view PlacementName);

    // The structured-event SDK's ad type of a format: banner, medium rectangle, interstitial,
    // rewarded and native map to their own; app-open, collapsible, rewarded interstitial and
    // anything else are reported as other.
    static engine::sdk::AdType GetAdType(AdFormat format);
    static bool isValidPlacementName(AdFormat format);  // any format from Banner to RewardedInter
    static bool IsNullOrEmpty(std::span<const std::string_view> value);
    static bool IsNullOrEmpty(std::initializer_list<std::string_view> value) { return value.size() == 0; }

    // The shared JSON builder, cleared by every build; its capacity is kept, so a payload is
    // built without allocating once the builder has grown (ReserveBuilder, when the router wakes).
    static inline engine::SessionValue<std::string> stringBuilder;
    static void ReserveBuilder();
};

}  // namespace carsmash
