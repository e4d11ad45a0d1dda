#include "platform/sdk/attribution_jsonl.h"

namespace engine::sdk {

JsonlAttribution::JsonlAttribution(std::shared_ptr<JsonlSink> sink) : sink_(std::move(sink)) {}

void JsonlAttribution::TrackAdRevenue(const AttributionAdRevenue& record) {
    nlohmann::ordered_json line{{"sdk", "attribution"}, {"source", record.source}};
    if (record.revenue) {
        line["revenue"] = *record.revenue;
        line["currency"] = record.currency;
    }
    if (record.network) line["network"] = *record.network;
    if (record.unit) line["unit"] = *record.unit;
    if (record.placement) line["placement"] = *record.placement;
    sink_->Write(std::move(line));
}

}  // namespace engine::sdk
