/*
 * Turns analytics calls into single records composed on a JsonlSink that the services may share.
 * The "sdk" field comes first and tells event log, design, progression, structured and revenue
 * records apart. Only the event log has a state of its own: its collecting_ switch decides whether
 * later events and user properties reach the sink, while the other two services write whatever
 * they are given.
 */
#include "platform/sdk/analytics_jsonl.h"

namespace engine::sdk {

// Each record is composed in the sink's kept line: the game reports while it plays, and a
// record allocates nothing (see JsonlLine).

// --- event log ---

JsonlEventLog::JsonlEventLog(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

// The switch is recorded in both directions, even when it turns collection off, so the log itself
// shows where a gap in later events begins.
void JsonlEventLog::SetAnalyticsCollectionEnabled(bool enabled) {
    collecting_ = enabled;
    sink_->Compose([&](JsonlLine& line) { line.Text("sdk", "eventlog").Flag("collection", enabled); });
}

void JsonlEventLog::SetUserProperty(std::string_view name, std::string_view value) {
    if (!collecting_) return;
    sink_->Compose([&](JsonlLine& line) { line.Text("sdk", "eventlog").Text("user_property", name).Text("value", value); });
}

void JsonlEventLog::LogEvent(std::string_view name) {
    if (!collecting_) return;
    sink_->Compose([&](JsonlLine& line) { line.Text("sdk", "eventlog").Text("event", name); });
}

void JsonlEventLog::LogEvent(std::string_view name, std::span<const EventParameter> parameters) {
    if (!collecting_) return;
    sink_->Compose([&](JsonlLine& line) {
        line.Text("sdk", "eventlog").Text("event", name).OpenObject("params");
        // A name given twice keeps its first place and its last value, as in a JSON object.
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // Rescans the span instead of building a map, which keeps the caller's order without
            // extra storage. With a=1, b=2, a=3 the first pass finds the last a and writes 3, the
            // second writes b as 2, and the third sees a at index 0 and skips it.
            const std::string& key = parameters[i].name;
            bool seen = false;
            for (std::size_t k = 0; k < i && !seen; ++k) seen = parameters[k].name == key;
            if (seen) continue;
            const EventParameter* last = &parameters[i];
            for (std::size_t k = i + 1; k < parameters.size(); ++k)
                if (parameters[k].name == key) last = &parameters[k];
            // The variant has just two alternatives, so a null get_if means the value is a number.
            if (const auto* text = std::get_if<std::string>(&last->value)) line.Text(key, *text);
            else line.Number(key, std::get<double>(last->value));
        }
        line.CloseObject();
    });
}

// --- design events ---

JsonlDesignEvents::JsonlDesignEvents(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

void JsonlDesignEvents::Initialize() {
    sink_->Compose([](JsonlLine& line) { line.Text("sdk", "design").Flag("init", true); });
}

void JsonlDesignEvents::DesignEvent(std::string_view name) {
    sink_->Compose([&](JsonlLine& line) { line.Text("sdk", "design").Text("event", name); });
}

void JsonlDesignEvents::DesignEvent(std::string_view name, double value) {
    sink_->Compose([&](JsonlLine& line) { line.Text("sdk", "design").Text("event", name).Number("value", value); });
}

void JsonlDesignEvents::ProgressionEvent(ProgressionStatus status, std::string_view progression1,
                                         std::string_view progression2, std::string_view progression3) {
    sink_->Compose([&](JsonlLine& line) {
        line.Text("sdk", "progression").Integer("status", static_cast<int>(status)).Text("name", progression1);
        // An empty second name is still written when a third follows, so the gap stays visible:
        // "a", "", "c" gives name, an empty name2 and name3, while "a" alone gives only name.
        if (!progression2.empty() || !progression3.empty()) line.Text("name2", progression2);
        if (!progression3.empty()) line.Text("name3", progression3);
    });
}

// --- structured events ---

JsonlStructuredEvents::JsonlStructuredEvents(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

void JsonlStructuredEvents::ReportEvent(std::string_view name, std::string_view json) {
    // The payload goes in as a text field, not as nested JSON, so nothing here parses it.
    sink_->Compose([&](JsonlLine& line) { line.Text("sdk", "structured").Text("type", name).Text("json", json); });
}

void JsonlStructuredEvents::ReportAdRevenue(const AdRevenueReport& report) {
    sink_->Compose([&](JsonlLine& line) {
        line.Text("sdk", "revenue").Number("amount", report.amount).Text("currency", report.currency);
        if (report.ad_type) line.Text("ad_type", AdTypeLabel(*report.ad_type));
        if (report.ad_network) line.Text("ad_network", *report.ad_network);
        if (report.ad_unit_id) line.Text("ad_unit_id", *report.ad_unit_id);
        if (report.ad_placement) line.Text("ad_placement", *report.ad_placement);
    });
}

}  // namespace engine::sdk
