#pragma once
// Recording stand-in of the attribution service for game tests: keeps every tracked record.

#include "platform/sdk/attribution_sdk.h"

#include <vector>

namespace engine::sdk {

class RecordingAttribution final : public AttributionSdk {
public:
    std::vector<AttributionAdRevenue> tracked;

    void TrackAdRevenue(const AttributionAdRevenue& record) override { tracked.push_back(record); }
};

}  // namespace engine::sdk
