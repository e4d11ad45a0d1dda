#include "platform/sdk/analytics_jsonl.h"

namespace engine::sdk {

using Record = nlohmann::ordered_json;

// --- event log ---

JsonlEventLog::JsonlEventLog(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

void JsonlEventLog::SetAnalyticsCollectionEnabled(bool enabled) {
    collecting_ = enabled;
    sink_->Write(Record{{"sdk", "eventlog"}, {"collection", enabled}});
}

void JsonlEventLog::SetUserProperty(std::string_view name, std::string_view value) {
    if (!collecting_) return;
    sink_->Write(Record{{"sdk", "eventlog"}, {"user_property", std::string(name)}, {"value", std::string(value)}});
}

void JsonlEventLog::LogEvent(std::string_view name) {
    if (!collecting_) return;
    sink_->Write(Record{{"sdk", "eventlog"}, {"event", std::string(name)}});
}

void JsonlEventLog::LogEvent(std::string_view name, std::span<const EventParameter> parameters) {
    if (!collecting_) return;
    Record record{{"sdk", "eventlog"}, {"event", std::string(name)}};
    Record params = Record::object();
    for (const auto& parameter : parameters) {
        std::visit([&](const auto& value) { params[parameter.name] = value; }, parameter.value);
    }
    record["params"] = std::move(params);
    sink_->Write(std::move(record));
}

// --- design events ---

JsonlDesignEvents::JsonlDesignEvents(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

void JsonlDesignEvents::Initialize() { sink_->Write(Record{{"sdk", "design"}, {"init", true}}); }

void JsonlDesignEvents::DesignEvent(std::string_view name) {
    sink_->Write(Record{{"sdk", "design"}, {"event", std::string(name)}});
}

void JsonlDesignEvents::DesignEvent(std::string_view name, double value) {
    sink_->Write(Record{{"sdk", "design"}, {"event", std::string(name)}, {"value", value}});
}

void JsonlDesignEvents::ProgressionEvent(ProgressionStatus status, std::string_view progression1,
                                         std::string_view progression2, std::string_view progression3) {
    Record record{{"sdk", "progression"}, {"status", static_cast<int>(status)}, {"name", std::string(progression1)}};
    if (!progression2.empty() || !progression3.empty()) record["name2"] = std::string(progression2);
    if (!progression3.empty()) record["name3"] = std::string(progression3);
    sink_->Write(std::move(record));
}

// --- structured events ---

JsonlStructuredEvents::JsonlStructuredEvents(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

void JsonlStructuredEvents::ReportEvent(std::string_view name, std::string_view json) {
    sink_->Write(Record{{"sdk", "structured"}, {"type", std::string(name)}, {"json", std::string(json)}});
}

void JsonlStructuredEvents::ReportAdRevenue(const AdRevenueReport& report) {
    Record record{{"sdk", "revenue"}, {"amount", report.amount}, {"currency", report.currency}};
    if (report.ad_type) record["ad_type"] = std::string(AdTypeLabel(*report.ad_type));
    if (report.ad_network) record["ad_network"] = *report.ad_network;
    if (report.ad_unit_id) record["ad_unit_id"] = *report.ad_unit_id;
    if (report.ad_placement) record["ad_placement"] = *report.ad_placement;
    sink_->Write(std::move(record));
}

}  // namespace engine::sdk
