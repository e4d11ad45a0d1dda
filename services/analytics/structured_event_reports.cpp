/*
 * Turns lists of texts and paid impressions into calls on the structured-event service. Custom
 * events are built as nested JSON in one shared builder and handed over at once, while revenue
 * reports are filled into one kept record per thread. Both storages are reused, so each call must
 * clear or overwrite what the last one left. Without an installed service nothing is sent.
 */
#include "services/analytics/structured_event_reports.h"

#include <cctype>

#include "platform/sdk/jsonl_sink.h"
#include "platform/sdk/sdk_registry.h"

namespace carsmash {

using engine::sdk::AdType;

namespace {

engine::sdk::StructuredEventSdk* StructuredEvents() {
    return engine::sdk::SdkRegistry::Current().structuredEvents.get();
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can give.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Revenue reports come one at a time on the main thread: each is written over the last one's
// storage, so a paid impression in a level's frames allocates nothing here.
engine::sdk::AdRevenueReport& KeptRevenueReport() {
    static thread_local engine::sdk::AdRevenueReport report;
    return report;
}

// Assigns into the string already held, so its capacity is reused; a new string is created only
// when the field is empty.
void Put(std::optional<std::string>& field, std::string_view text) {
    if (!field) field.emplace();
    field->assign(text);
}

}  // namespace

std::string_view AnalyticsTypeName(AnalyticsType type) {
    switch (type) {
        case AnalyticsType::Extras: return "Extras";
        case AnalyticsType::GameData: return "GameData";
        case AnalyticsType::AdsData: return "AdsData";
    }
    // Reached only by a number outside the enumeration, which is then sent as Extras.
    return "Extras";
}

// The payload is a view into the shared builder, so it is passed on directly with no other build
// in between.
void StructuredEventReports::ReportCustomEvent(AnalyticsType type, std::span<const std::string_view> data) {
    if (IsNullOrEmpty(data)) return;
    auto* events = StructuredEvents();
    if (!events) return;
    events->ReportEvent(AnalyticsTypeName(type), GetJsonFromParams(data));
}

std::string_view StructuredEventReports::GetJsonFromParams(std::span<const std::string_view> data) {
    std::string& out = stringBuilder.get();
    out.clear();
    // Must come before the subtraction below, since a size of 0 minus 1 would wrap to a huge
    // count.
    if (data.empty()) return out;
    // Every text but the last is a key. For [CareerMode, Level_12, Start] keys is 2: the loop
    // writes {"CareerMode":{"Level_12": and then "Start" and two closing braces follow. A single
    // text has no keys and gives just the quoted text.
    const std::size_t keys = data.size() - 1;
    for (std::size_t i = 0; i < keys; ++i) {
        out += "{\"";
        engine::sdk::AppendJsonEscaped(out, data[i]);
        out += "\":";
    }
    out += '"';
    engine::sdk::AppendJsonEscaped(out, data.back());
    out += '"';
    out.append(keys, '}');
    return out;
}

// Longer payloads still fit: the string grows past 256 and keeps the larger capacity.
void StructuredEventReports::ReserveBuilder() {
    std::string& out = stringBuilder.get();
    if (out.capacity() < 256) out.reserve(256);
}

void StructuredEventReports::ReportMediationRevenue(const engine::sdk::MediationAdInfo* mediationAd, AdFormat format,
                                                 std::string_view PlacementName) {
    if (!mediationAd) return;
    engine::sdk::AdRevenueReport& report = KeptRevenueReport();
    report.amount = mediationAd->revenue;
    // The currency is fixed and nothing is converted, so the revenue passed in has to be in US
    // dollars already.
    report.currency.assign("USD");
    report.ad_type = GetAdType(format);
    Put(report.ad_network, mediationAd->network_name);
    Put(report.ad_unit_id, mediationAd->ad_unit_identifier);
    // Main_Menu is sent as main_menu. An empty name has to reset the field, or the placement of
    // the previous impression would go out with this one.
    if (!PlacementName.empty()) Put(report.ad_placement, Lower(PlacementName));
    else report.ad_placement.reset();
    if (auto* events = StructuredEvents()) events->ReportAdRevenue(report);
}

void StructuredEventReports::ReportNetworkRevenue(double revenue, AdFormat format, std::string_view adUnit,
                                              std::string_view PlacementName) {
    engine::sdk::AdRevenueReport& report = KeptRevenueReport();
    report.amount = revenue;
    report.currency.assign("USD");
    report.ad_type = GetAdType(format);
    // The same network name is sent for every format reported here.
    Put(report.ad_network, "Admob_Native");
    Put(report.ad_unit_id, adUnit);
    if (!PlacementName.empty()) Put(report.ad_placement, Lower(PlacementName));
    else report.ad_placement.reset();
    if (auto* events = StructuredEvents()) events->ReportAdRevenue(report);
}

AdType StructuredEventReports::GetAdType(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return AdType::Banner;
        case AdFormat::MREC: return AdType::Mrec;
        case AdFormat::Interstitial: return AdType::Interstitial;
        case AdFormat::Rewarded: return AdType::Rewarded;
        case AdFormat::NativeAd: return AdType::Native;
        case AdFormat::AppOpen:
        case AdFormat::Collapsible:
        case AdFormat::RewardedInter:
        case AdFormat::Other: break;
    }
    return AdType::Other;  // also any number outside the enumeration
}

// Relies on Other being the last value: 7 (RewardedInter) passes, while 8 (Other) and -1 do not.
bool StructuredEventReports::isValidPlacementName(AdFormat format) {
    const int value = static_cast<int>(format);
    return value >= 0 && value < static_cast<int>(AdFormat::Other);
}

bool StructuredEventReports::IsNullOrEmpty(std::span<const std::string_view> value) { return value.empty(); }

}  // namespace carsmash
