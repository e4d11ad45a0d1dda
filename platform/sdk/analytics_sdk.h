#pragma once
// The three analytics services the game reports to, as interfaces:
// - the event-log service: named events, optionally with named text or number parameters;
// - the design-event service: design events and level progression events;
// - the structured-event service: an event type with a JSON text payload, and ad-revenue reports.
// Calls are made on the main thread. Local implementations: analytics_jsonl.h; recording fakes
// for game tests: analytics_fakes.h.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace engine::sdk {

// One named parameter of an event-log event: a text or a number.
struct EventParameter {
    std::string name;
    std::variant<std::string, double> value;

    EventParameter(std::string parameter_name, std::string text) : name(std::move(parameter_name)), value(std::move(text)) {}
    EventParameter(std::string parameter_name, const char* text) : name(std::move(parameter_name)), value(std::string(text)) {}
    EventParameter(std::string parameter_name, double number) : name(std::move(parameter_name)), value(number) {}
    friend bool operator==(const EventParameter&, const EventParameter&) = default;
};

class EventLogSdk {
public:
    virtual ~EventLogSdk() = default;

    virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;  // while off, events and properties are dropped
    virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
    virtual void LogEvent(std::string_view name) = 0;              // an event without parameters
    virtual void LogEvent(std::string_view name, std::span<const EventParameter> parameters) = 0;  // parameters in order
};

// Status of a progression event. The service names 1 to 3; other numbers are passed through
// as they are (the game sends its own level-centre and finish-line ids this way).
enum class ProgressionStatus : int { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };

class DesignEventSdk {
public:
    virtual ~DesignEventSdk() = default;

    virtual void Initialize() = 0;
    virtual void DesignEvent(std::string_view name) = 0;
    virtual void DesignEvent(std::string_view name, double value) = 0;
    // Up to three progression names, from the outermost; empty trailing names are left out.
    virtual void ProgressionEvent(ProgressionStatus status, std::string_view progression1,
                                  std::string_view progression2 = {}, std::string_view progression3 = {}) = 0;
};

// Ad types of the structured-event service, in its own numbering.
enum class AdType : int {
    Native = 0, Banner = 1, Rewarded = 2, Interstitial = 3, Mrec = 4, AppOpen = 5,
    Collapsible = 6, RewardedInterstitial = 7, Other = 8,
};
std::string_view AdTypeLabel(AdType type);  // "banner", "mrec", "other"...: the text written to the record

// An ad-revenue report to the structured-event service; fields left empty are absent.
struct AdRevenueReport {
    double amount = 0.0;
    std::string currency;
    std::optional<AdType> ad_type;
    std::optional<std::string> ad_network;
    std::optional<std::string> ad_unit_id;
    std::optional<std::string> ad_placement;
    friend bool operator==(const AdRevenueReport&, const AdRevenueReport&) = default;
};

class StructuredEventSdk {
public:
    virtual ~StructuredEventSdk() = default;

    virtual void ReportEvent(std::string_view name, std::string_view json) = 0;  // json is passed on as text
    virtual void ReportAdRevenue(const AdRevenueReport& report) = 0;
};

}  // namespace engine::sdk
