#pragma once
// The analytics router: the one entry point for level progress and ad events. Each report fans
// out to up to three services: the event-log service (a bare event name; sent only once the
// remote-config bootstrap has initialised it), the design-event service (design events and
// level progression events) and the structured-event service (a typed JSON payload). Names are
// fixed prefixes joined with a placement or a decimal level number, without separators other
// than those shown.
//
// One router lives in the splash scene and survives scene loads; callers reach it through
// `instance`. The revenue reports of paid ad impressions are here too (ad_revenue_reports.cpp).

#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/sdk/ad_mediation_sdk.h"
#include "services/analytics/structured_event_reports.h"
#include "platform/core/session.h"

namespace carsmash {

// Progression event ids; the number is also the progression status sent.
enum class eventType : int {
    LevelStart = 1,
    LevelComplete = 2,
    LevelFail = 3,
    LevelRestart = 4,
    LevelTie = 5,
    LevelCenter = 6,
    FinishLine = 7,
};

class AnalyticsManager : public engine::Component {
    ENGINE_COMPONENT(AnalyticsManager, engine::Component)
public:
    static inline engine::SessionInstance<AnalyticsManager> instance;  // the router created last

    // The name part of the current progression event: the event-log prefix, then the
    // structured-event word; an id outside 1 to 7 leaves it as the last call set it.
    std::string _eventType;

    void Awake() override;  // publishes itself, initialises the design-event service, persists

    // Level progress: "GD_LVL_Start_12" to the event log and as design and progression events,
    // and {"CareerMode":{"Level_12":"Start"}} as GameData.
    void ProgressionEvent(eventType eventId, std::string_view modeName, int _levelNumber);
    void FB_ProgressionEvent(std::string_view msg, int LevelNumber);           // event log: msg + number
    void GA_ProgressionEvent(int Id, std::string_view msg, int LevelNumber);   // design + progression (status Id)

    // Screen, button, other and purchase events: event log first, then the design event.
    // Bound to buttons in content, e.g. "AnalyticsManager.CustomBtnEvent(Shop)".
    static void Methods(engine::MethodTable& t) {
        t.Add("CustomScreenEvent", &AnalyticsManager::CustomScreenEvent);
        t.Add("CustomBtnEvent", &AnalyticsManager::CustomBtnEvent);
        t.Add("CustomOtherEvent", &AnalyticsManager::CustomOtherEvent);
    }
    void CustomScreenEvent(std::string_view placement);  // "GD_SCREEN_" + placement
    void FB_CustomScreenEvent(std::string_view placement);
    void GA_CustomScreenEvent(std::string_view placement);
    void CustomBtnEvent(std::string_view placement);     // "GD_BTN_" + placement
    void FB_CustomBtnEvent(std::string_view placement);
    void GA_CustomBtnEvent(std::string_view placement);
    void CustomOtherEvent(std::string_view placement);   // "GD_Other_" + placement
    void FB_CustomOtherEvent(std::string_view placement);
    void GA_CustomOtherEvent(std::string_view placement);
    void IAPEvent(std::string_view sku);                 // "IAP_" + sku
    void FB_IAPEvent(std::string_view sku);
    void GA_IAPEvent(std::string_view sku);
    void FB_InterstitialEvent(std::string_view placement);  // event log "ADS_INTER_" + placement
    void GA_InterstitialEvent(std::string_view placement);  // design event, same name

    // An ad step: AdsData {sdk:{type:{placement:action}}}, then sdk_type_action_placement to the
    // event log and as a design event (the placement last in the name, before the action in the
    // payload).
    void SendAdEvent(std::string_view sdkName, std::string_view AdType, std::string_view Adaction,
                     std::string_view placement);

    // Design event first, then the event log: eventname + placement, or name + level number.
    static void SentDesignEvent(std::string_view eventname, std::string_view placement);
    static void SentDesignEvent(std::string_view name, int levelNum);

    void ShowLogs(std::string_view str);  // does nothing

    // Paid impressions. Mediation: attribution (source "applovin_max_sdk", network, unit
    // "FORMAT_unitid"), the structured revenue record and, once initialised, "ad_impression"
    // (plus "paid_int_"/"paid_Rwd_" + placement) with six parameters, except for impressions
    // served by the network SDK's own networks. `adUnitId` is not read: the unit comes from `mediationAd`.
    static void AttributeMediationRevenue(std::string_view adUnitId, const engine::sdk::MediationAdInfo* mediationAd);
    // Network SDK and app-open impressions: attribution (source "admob_sdk") and the structured
    // revenue record; no event-log event.
    static void AttributeNetworkRevenue(double _rev, StructuredEventReports::AdFormat ad_format,
                                      std::string_view ad_unitId);
};

}  // namespace carsmash
