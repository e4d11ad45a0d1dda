#pragma once
// The attribution service, which receives the revenue of every paid ad impression. A record is
// made for a source name, filled, then tracked. Local implementation: attribution_jsonl.h;
// recording fake: attribution_fake.h.

#include <optional>
#include <string>
#include <utility>

namespace engine::sdk {

struct AttributionAdRevenue {
    std::string source;                 // the ad SDK that earned it, e.g. "admob_sdk"
    std::optional<double> revenue;      // with currency; absent until SetRevenue
    std::string currency;
    std::optional<std::string> network;  // the ad network that served the impression
    std::optional<std::string> unit;     // the ad unit
    std::optional<std::string> placement;

    explicit AttributionAdRevenue(std::string source_name) : source(std::move(source_name)) {}
    AttributionAdRevenue& SetRevenue(double amount, std::string currency_code) {
        revenue = amount;
        currency = std::move(currency_code);
        return *this;
    }
    AttributionAdRevenue& SetNetwork(std::string name) { network = std::move(name); return *this; }
    AttributionAdRevenue& SetUnit(std::string name) { unit = std::move(name); return *this; }
    AttributionAdRevenue& SetPlacement(std::string name) { placement = std::move(name); return *this; }
    friend bool operator==(const AttributionAdRevenue&, const AttributionAdRevenue&) = default;
};

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;

    virtual void TrackAdRevenue(const AttributionAdRevenue& record) = 0;
};

}  // namespace engine::sdk
