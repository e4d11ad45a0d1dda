#pragma once
// Local analytics services: every call becomes one line of the shared JSONL log, e.g.
//   {"sdk":"eventlog","event":"GD_LVL_Start_1"}
//   {"sdk":"eventlog","event":"ad_impression","params":{"ad_platform":"AppLovin","value":0.01}}
//   {"sdk":"design","event":"GD_LVL_Start_1"}
//   {"sdk":"progression","status":1,"name":"GD_LVL_Start_1"}
//   {"sdk":"structured","type":"GameData","json":"{\"CareerMode\":{\"Level_1\":\"Start\"}}"}
//   {"sdk":"revenue","amount":0.01,"currency":"USD","ad_type":"banner","ad_network":"x"}
// Over a memory sink they double as an ordered record of calls across all services in tests.

#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/jsonl_sink.h"

#include <atomic>
#include <memory>

namespace engine::sdk {

class JsonlEventLog final : public EventLogSdk {
public:
    explicit JsonlEventLog(std::shared_ptr<JsonlSink> sink);

    void SetAnalyticsCollectionEnabled(bool enabled) override;  // {"sdk":"eventlog","collection":true}
    void SetUserProperty(std::string_view name, std::string_view value) override;  // "user_property", "value"
    void LogEvent(std::string_view name) override;
    void LogEvent(std::string_view name, std::span<const EventParameter> parameters) override;

private:
    std::shared_ptr<JsonlSink> sink_;
    std::atomic<bool> collecting_{true};  // the service collects until told otherwise
};

class JsonlDesignEvents final : public DesignEventSdk {
public:
    explicit JsonlDesignEvents(std::shared_ptr<JsonlSink> sink);

    void Initialize() override;  // {"sdk":"design","init":true}
    void DesignEvent(std::string_view name) override;
    void DesignEvent(std::string_view name, double value) override;  // adds "value"
    void ProgressionEvent(ProgressionStatus status, std::string_view progression1,
                          std::string_view progression2 = {}, std::string_view progression3 = {}) override;  // "name", "name2", "name3"

private:
    std::shared_ptr<JsonlSink> sink_;
};

class JsonlStructuredEvents final : public StructuredEventSdk {
public:
    explicit JsonlStructuredEvents(std::shared_ptr<JsonlSink> sink);

    void ReportEvent(std::string_view name, std::string_view json) override;
    void ReportAdRevenue(const AdRevenueReport& report) override;  // {"sdk":"revenue",...}, absent fields left out

private:
    std::shared_ptr<JsonlSink> sink_;
};

}  // namespace engine::sdk
