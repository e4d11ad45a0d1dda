#pragma once
// Recording stand-ins of the analytics services for game tests: each keeps every call it got,
// typed, in call order, and does nothing else. For the order of calls across services, use the
// JSONL services over one memory sink instead (analytics_jsonl.h).

#include "platform/sdk/analytics_sdk.h"

#include <vector>

namespace engine::sdk {

class RecordingEventLog final : public EventLogSdk {
public:
    struct Event {
        std::string name;
        std::vector<EventParameter> parameters;
        friend bool operator==(const Event&, const Event&) = default;
    };
    struct UserProperty {
        std::string name, value;
        friend bool operator==(const UserProperty&, const UserProperty&) = default;
    };

    std::vector<bool> collection_calls;  // every SetAnalyticsCollectionEnabled argument
    std::vector<UserProperty> user_properties;
    std::vector<Event> events;           // logged whether or not collection is on: what the game asked for

    void SetAnalyticsCollectionEnabled(bool enabled) override { collection_calls.push_back(enabled); }
    void SetUserProperty(std::string_view name, std::string_view value) override {
        user_properties.push_back({std::string(name), std::string(value)});
    }
    void LogEvent(std::string_view name) override { events.push_back({std::string(name), {}}); }
    void LogEvent(std::string_view name, std::span<const EventParameter> parameters) override {
        events.push_back({std::string(name), {parameters.begin(), parameters.end()}});
    }

    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const auto& event : events) names.push_back(event.name);
        return names;
    }
};

class RecordingDesignEvents final : public DesignEventSdk {
public:
    struct Design {
        std::string name;
        std::optional<double> value;
        friend bool operator==(const Design&, const Design&) = default;
    };
    struct Progression {
        int status;  // as a number: the game passes ids beyond the named statuses
        std::string name1, name2, name3;
        friend bool operator==(const Progression&, const Progression&) = default;
    };

    int initialize_calls = 0;
    std::vector<Design> designs;
    std::vector<Progression> progressions;

    void Initialize() override { ++initialize_calls; }
    void DesignEvent(std::string_view name) override { designs.push_back({std::string(name), std::nullopt}); }
    void DesignEvent(std::string_view name, double value) override { designs.push_back({std::string(name), value}); }
    void ProgressionEvent(ProgressionStatus status, std::string_view progression1, std::string_view progression2 = {},
                          std::string_view progression3 = {}) override {
        progressions.push_back({static_cast<int>(status), std::string(progression1), std::string(progression2),
                                std::string(progression3)});
    }

    std::vector<std::string> DesignNames() const {
        std::vector<std::string> names;
        for (const auto& design : designs) names.push_back(design.name);
        return names;
    }
};

class RecordingStructuredEvents final : public StructuredEventSdk {
public:
    struct Event {
        std::string name, json;
        friend bool operator==(const Event&, const Event&) = default;
    };

    std::vector<Event> events;
    std::vector<AdRevenueReport> revenues;

    void ReportEvent(std::string_view name, std::string_view json) override {
        events.push_back({std::string(name), std::string(json)});
    }
    void ReportAdRevenue(const AdRevenueReport& report) override { revenues.push_back(report); }
};

}  // namespace engine::sdk
