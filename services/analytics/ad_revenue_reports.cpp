// The revenue reports of paid ad impressions (AnalyticsManager's static operations).

#include "services/analytics/analytics_manager.h"

#include <array>

#include "platform/core/log.h"
#include "platform/sdk/sdk_registry.h"
#include "services/analytics/remote_values.h"
#include "services/analytics/mediation_link.h"

namespace carsmash {

namespace {

using engine::sdk::EventParameter;
using engine::sdk::SdkRegistry;
using AdFormat = StructuredEventReports::AdFormat;

// The mediation SDK's format labels that the revenue report knows; any other is Other.
constexpr std::pair<std::string_view, AdFormat> kFormatLabels[] = {
    {"BANNER", AdFormat::Banner},
    {"INTER", AdFormat::Interstitial},
    {"REWARDED", AdFormat::Rewarded},
    {"APPOPEN", AdFormat::AppOpen},
};

// Impressions served through these networks are the network SDK's own and log no event-log
// events here.
constexpr std::string_view kExcludedNetworks[] = {"AdMob", "Google Ad Manager Native", "Google AdMob"};

AdFormat FormatOfLabel(std::string_view label) {
    for (const auto& [known, format] : kFormatLabels)
        if (label == known) return format;
    return AdFormat::Other;
}

void TrackAttribution(const engine::sdk::AttributionAdRevenue& record) {
    if (auto* attribution = SdkRegistry::Current().attribution.get()) attribution->TrackAdRevenue(record);
}

}  // namespace

void AnalyticsManager::AttributeMediationRevenue(std::string_view, const engine::sdk::MediationAdInfo* mediationAd) {
    if (!mediationAd) {
        engine::log::Warn("AdjustRevReport_Max: a paid impression without ad information; nothing reported");
        return;
    }
    const engine::sdk::MediationAdInfo& ad = *mediationAd;
    // The same record each time, its texts written over the last ones' storage: a paid banner
    // impression in a level's frames allocates nothing here.
    static thread_local engine::sdk::AttributionAdRevenue record{std::string()};
    record.source.assign("applovin_max_sdk");
    record.revenue = ad.revenue;
    record.currency.assign("USD");
    if (!record.network) record.network.emplace();
    record.network->assign(ad.network_name);
    if (!record.unit) record.unit.emplace();
    record.unit->assign(ad.ad_format).append("_").append(ad.ad_unit_identifier);
    record.placement.reset();
    TrackAttribution(record);

    StructuredEventReports::ReportMediationRevenue(mediationAd, FormatOfLabel(ad.ad_format), {});

    if (!RemoteValues::remoteConfigReady) return;
    const std::array<EventParameter, 6> parameters = {
        EventParameter("ad_platform", "AppLovin"),
        EventParameter("ad_source", ad.network_name),
        EventParameter("ad_unit_name", ad.ad_unit_identifier),
        EventParameter("ad_format", ad.ad_format),
        EventParameter("value", ad.revenue),
        EventParameter("currency", "USD"),
    };
    for (const std::string_view excluded : kExcludedNetworks)
        if (ad.network_name == excluded) return;
    auto* events = SdkRegistry::Current().eventLog.get();
    if (!events) return;
    events->LogEvent("ad_impression", parameters);
    if (ad.ad_format == "INTER") events->LogEvent("paid_int_" + MediationLink::PlacementInter(), parameters);
    if (ad.ad_format == "REWARDED") events->LogEvent("paid_Rwd_" + MediationLink::PlacementRwd(), parameters);
}

void AnalyticsManager::AttributeNetworkRevenue(double _rev, StructuredEventReports::AdFormat ad_format,
                                             std::string_view ad_unitId) {
    TrackAttribution(engine::sdk::AttributionAdRevenue("admob_sdk").SetRevenue(_rev, "USD"));
    StructuredEventReports::ReportNetworkRevenue(_rev, ad_format, ad_unitId, {});
}

}  // namespace carsmash
