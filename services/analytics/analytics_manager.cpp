#include "services/analytics/analytics_manager.h"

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

std::string Join(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

std::string Join(std::string_view text, int number) { return Join(text, std::to_string(number)); }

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
    StructuredEventReports::ReportCustomEvent(AnalyticsType::GameData,
                                           {std::string(modeName), Join("Level_", _levelNumber), _eventType});
}

void AnalyticsManager::FB_ProgressionEvent(std::string_view msg, int LevelNumber) { LogEvent(Join(msg, LevelNumber)); }

void AnalyticsManager::GA_ProgressionEvent(int Id, std::string_view msg, int LevelNumber) {
    const std::string name = Join(msg, LevelNumber);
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
    StructuredEventReports::ReportCustomEvent(
        AnalyticsType::AdsData,
        {std::string(sdkName), std::string(AdType), std::string(placement), std::string(Adaction)});
    std::string name;
    name.append(sdkName).append("_").append(AdType).append("_").append(Adaction).append("_").append(placement);
    LogEvent(name);
    DesignEvent(name);
}

void AnalyticsManager::SentDesignEvent(std::string_view eventname, std::string_view placement) {
    const std::string name = Join(eventname, placement);
    DesignEvent(name);
    LogEvent(name);
}

void AnalyticsManager::SentDesignEvent(std::string_view name, int levelNum) {
    const std::string event = Join(name, levelNum);
    DesignEvent(event);
    LogEvent(event);
}

void AnalyticsManager::ShowLogs(std::string_view) {}

}  // namespace carsmash
