#pragma once
// Local attribution service: every tracked record becomes one line of the shared JSONL log,
//   {"sdk":"attribution","source":"applovin_max_sdk","revenue":0.01,"currency":"USD",
//    "network":"x","unit":"BANNER_y"}
// with the record's absent fields left out.

#include "platform/sdk/attribution_sdk.h"
#include "platform/sdk/jsonl_sink.h"

#include <memory>

namespace engine::sdk {

class JsonlAttribution final : public AttributionSdk {
public:
    explicit JsonlAttribution(std::shared_ptr<JsonlSink> sink);

    void TrackAdRevenue(const AttributionAdRevenue& record) override;

private:
    std::shared_ptr<JsonlSink> sink_;
};

}  // namespace engine::sdk
