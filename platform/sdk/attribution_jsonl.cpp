/*
 * Writes an attribution record as one composed log line, adding optional fields only when they are
 * set.
 */
#include "platform/sdk/attribution_jsonl.h"

namespace engine::sdk {

JsonlAttribution::JsonlAttribution(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

void JsonlAttribution::TrackAdRevenue(const AttributionAdRevenue& record) {
    sink_->Compose([&](JsonlLine& line) {
        line.Text("sdk", "attribution").Text("source", record.source);
        // The currency goes out only with an amount; without revenue it is dropped even if its
        // text is filled.
        if (record.revenue) line.Number("revenue", *record.revenue).Text("currency", record.currency);
        if (record.network) line.Text("network", *record.network);
        if (record.unit) line.Text("unit", *record.unit);
        if (record.placement) line.Text("placement", *record.placement);
    });
}

}  // namespace engine::sdk
