#include "services/analytics/analytics_manager.h"

#include <charconv>
#include <iterator>

#include "platform/core/engine.h"
#include "platform/sdk/sdk_registry.h"
#include "services/analytics/remote_values.h"

namespace carsmash {

namespace {

using engine::sdk::SdkRegistry;

// The two name parts of each progression id, in id order from 1.
struct ProgressionNames {
    std::string_view prefix;  // event-log and design-event prefix
    std::string_view word;    // structured-event word
};
constexpr ProgressionNames kProgressionNames[] = {
    {"GD_LVL_Start_", "Start"},
    {"GD_LVL_Complete_", "Complete"},
    {"GD_LVL_Fail_", "Fail"},
    {"GD_LVL_Restart_", "Restart"},
    {"GD_LVL_Tie_", "Tie"},
    {"GD_LVL_Center_", "Center"},
    {"GD_LVL_FinishLine_", "FinishLine"},
};

const ProgressionNames* NamesOf(eventType id) {
    const int index = static_cast<int>(id) - 1;
    if (index < 0 || index >= static_cast<int>(std::size(kProgressionNames))) return nullptr;
    return &kProgressionNames[index];
}

// The name of the event being sent. One buffer, kept and reused by every event (they are all
// sent from the main thread, one at a time), so a name costs no allocation; reserved when the
// router wakes.
std::string& NameBuffer() {
    thread_local std::string buffer;
    return buffer;
}

// A number in plain decimal, in `digits`.
std::string_view Decimal(int number, char (&digits)[12]) {
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return {digits, static_cast<std::size_t>(end - digits)};
}

// a + b in the name buffer; the view lasts until the next name is built.
std::string_view Join(std::string_view a, std::string_view b) {
    std::string& out = NameBuffer();
    out.assign(a).append(b);
    return out;
}

std::string_view Join(std::string_view text, int number) {
    char digits[12];
    return Join(text, Decimal(number, digits));
}

// The event log only once the bootstrap has passed its dependency check.
void LogEvent(std::string_view name) {
    if (!RemoteValues::remoteConfigReady) return;
    if (auto* events = SdkRegistry::Current().eventLog.get()) events->LogEvent(name);
}

void DesignEvent(std::string_view name) {
    if (auto* design = SdkRegistry::Current().designEvents.get()) design->DesignEvent(name);
}

}  // namespace

void AnalyticsManager::Awake() {
    instance = this;
    // Everything an event is built in, grown now rather than in the frame that sends the first.
    NameBuffer().reserve(128);
    _eventType.reserve(32);
    StructuredEventReports::ReserveBuilder();
    if (auto* design = SdkRegistry::Current().designEvents.get()) design->Initialize();
    engine::Engine::Current().DontDestroyOnLoad(gameObject());
}

// ---------------------------------------------------------------- progression

void AnalyticsManager::ProgressionEvent(eventType eventId, std::string_view modeName, int _levelNumber) {
    const ProgressionNames* names = NamesOf(eventId);
    if (names) _eventType = names->prefix;
    FB_ProgressionEvent(_eventType, _levelNumber);
    GA_ProgressionEvent(static_cast<int>(eventId), _eventType, _levelNumber);
    if (names) _eventType = names->word;
    char level[24] = "Level_";
    char digits[12];
    const std::string_view number = Decimal(_levelNumber, digits);
    number.copy(level + 6, number.size());
    StructuredEventReports::ReportCustomEvent(AnalyticsType::GameData,
                                              {modeName, std::string_view(level, 6 + number.size()), _eventType});
}

void AnalyticsManager::FB_ProgressionEvent(std::string_view msg, int LevelNumber) { LogEvent(Join(msg, LevelNumber)); }

void AnalyticsManager::GA_ProgressionEvent(int Id, std::string_view msg, int LevelNumber) {
    const std::string_view name = Join(msg, LevelNumber);
    auto* design = SdkRegistry::Current().designEvents.get();
    if (!design) return;
    design->DesignEvent(name);
    // Ids beyond the service's three statuses go through as their numbers.
    design->ProgressionEvent(static_cast<engine::sdk::ProgressionStatus>(Id), name);
}

// ---------------------------------------------------------------- screens, buttons, purchases

void AnalyticsManager::CustomScreenEvent(std::string_view placement) {
    FB_CustomScreenEvent(placement);
    GA_CustomScreenEvent(placement);
}
void AnalyticsManager::FB_CustomScreenEvent(std::string_view placement) { LogEvent(Join("GD_SCREEN_", placement)); }
void AnalyticsManager::GA_CustomScreenEvent(std::string_view placement) { DesignEvent(Join("GD_SCREEN_", placement)); }

void AnalyticsManager::CustomBtnEvent(std::string_view placement) {
    FB_CustomBtnEvent(placement);
    GA_CustomBtnEvent(placement);
}
void AnalyticsManager::FB_CustomBtnEvent(std::string_view placement) { LogEvent(Join("GD_BTN_", placement)); }
void AnalyticsManager::GA_CustomBtnEvent(std::string_view placement) { DesignEvent(Join("GD_BTN_", placement)); }

void AnalyticsManager::CustomOtherEvent(std::string_view placement) {
    FB_CustomOtherEvent(placement);
    GA_CustomOtherEvent(placement);
}
void AnalyticsManager::FB_CustomOtherEvent(std::string_view placement) { LogEvent(Join("GD_Other_", placement)); }
void AnalyticsManager::GA_CustomOtherEvent(std::string_view placement) { DesignEvent(Join("GD_Other_", placement)); }

void AnalyticsManager::IAPEvent(std::string_view sku) {
    FB_IAPEvent(sku);
    GA_IAPEvent(sku);
}
void AnalyticsManager::FB_IAPEvent(std::string_view sku) { LogEvent(Join("IAP_", sku)); }
void AnalyticsManager::GA_IAPEvent(std::string_view sku) { DesignEvent(Join("IAP_", sku)); }

void AnalyticsManager::FB_InterstitialEvent(std::string_view placement) { LogEvent(Join("ADS_INTER_", placement)); }
void AnalyticsManager::GA_InterstitialEvent(std::string_view placement) { DesignEvent(Join("ADS_INTER_", placement)); }

// ---------------------------------------------------------------- ads and design events

void AnalyticsManager::SendAdEvent(std::string_view sdkName, std::string_view AdType, std::string_view Adaction,
                                   std::string_view placement) {
    StructuredEventReports::ReportCustomEvent(AnalyticsType::AdsData, {sdkName, AdType, placement, Adaction});
    std::string& name = NameBuffer();
    name.assign(sdkName).append("_").append(AdType).append("_").append(Adaction).append("_").append(placement);
    LogEvent(name);
    DesignEvent(name);
}

void AnalyticsManager::SentDesignEvent(std::string_view eventname, std::string_view placement) {
    const std::string_view name = Join(eventname, placement);
    DesignEvent(name);
    LogEvent(name);
}

void AnalyticsManager::SentDesignEvent(std::string_view name, int levelNum) {
    const std::string_view event = Join(name, levelNum);
    DesignEvent(event);
    LogEvent(event);
}

void AnalyticsManager::ShowLogs(std::string_view) {}

}  // namespace carsmash
