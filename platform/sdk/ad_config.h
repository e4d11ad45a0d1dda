#pragma once
// Configuration of the local ad network and of the consent stand-in, read from
// content/config/ads.json and overridable by a second file (--ads FILE) and by a JSON object
// (a scenario's "ads" block). Every layer is applied over the previous one and names only what
// it changes:
//
//   {"seed": 7, "time_scale": 20, "fill": 1.0,                 <- a format key at the top sets every format
//    "formats": {"rewarded": {"early_close": 0.5}},             <- ...and under "formats" one format
//    "consent": {"status": "required"}}
//
// Top-level keys: seed, time_scale (ad seconds per real second), auto_close, offline,
// init_latency, debug_screen_seconds, revenue_precision, country_code, networks, formats,
// settings, consent, and the format keys. Format keys: fill (0..1), latency ([min, max] seconds
// or one number), length, close_after, early_close, click, revenue ([min, max] US dollars per
// impression or one number), networks, refresh, reward ({"label", "amount"}).
// Settings: mediation_sdk_key, mediation_units and network_units (format name -> unit id).
// Consent: status, form_available, status_after_form, update_latency, form_latency,
// form_seconds, update_error, form_error.
//
// A key that is unknown, or a value of the wrong type or out of range, is reported (with the
// source and the key path) and logged; the rest of the layer still applies.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/sdk/ad_types.h"
#include "platform/sdk/consent_sdk.h"

namespace engine::sdk {

struct AdFormatSettings {
    double fill = 0.9;               // chance that a request is filled
    double latency_min = 0.5;        // seconds a request takes, drawn in [min, max]
    double latency_max = 2.0;
    double length = 0.0;             // full-screen: seconds the ad runs
    double close_after = 0.0;        // full-screen: seconds until the close button appears
    double early_close = 0.0;        // full-screen, auto_close: chance the simulated player closes it before the end
    double click = 0.0;              // full-screen, auto_close: chance the simulated player taps the ad
    double revenue_min = 0.0;        // US dollars per impression, drawn in [min, max]
    double revenue_max = 0.0;
    double refresh = 0.0;            // banners: seconds between reloads while shown (0: never)
    std::vector<std::string> networks;  // names to draw the filling network from; empty: the global list
    std::string reward_label;        // rewarded kinds: the reward granted at the end
    int reward_amount = 0;
};

struct AdSettings {
    std::string mediation_sdk_key;
    std::array<std::string, kAdFormatCount> mediation_units;  // by AdFormat; empty: none configured
    std::array<std::string, kAdFormatCount> network_units;

    const std::string& MediationUnit(AdFormat format) const { return mediation_units[static_cast<std::size_t>(format)]; }
    const std::string& NetworkUnit(AdFormat format) const { return network_units[static_cast<std::size_t>(format)]; }
};

struct ConsentSettings {
    ConsentStatus status = ConsentStatus::NotRequired;            // what an update reports
    bool form_available = false;
    ConsentStatus status_after_form = ConsentStatus::Obtained;    // the status once the player dismissed a form
    double update_latency = 0.3;                                  // seconds
    double form_latency = 0.3;
    double form_seconds = 4.0;                                    // auto_close: the simulated player dismisses the form after this
    std::string update_error;                                     // non-empty: every update fails with this message
    std::string form_error;                                       // non-empty: every form load fails with this message
};

struct AdNetworkConfig {
    std::uint64_t seed = 1;
    double time_scale = 1.0;         // ad seconds per real second (real-time clock only)
    bool auto_close = true;          // full-screen ads close themselves at their end (a simulated player)
    bool offline = false;            // every request fails with NoNetwork
    double init_latency = 0.3;       // seconds an SDK takes to initialise
    double debug_screen_seconds = 3.0;  // auto_close: a debugging screen closes itself after this
    AdRevenuePrecision revenue_precision = AdRevenuePrecision::Estimated;
    std::string country_code = "US";
    std::vector<std::string> networks{"Local Exchange"};
    std::array<AdFormatSettings, kAdFormatCount> formats = DefaultFormats();
    AdSettings settings;
    ConsentSettings consent;

    AdFormatSettings& Format(AdFormat format) { return formats[static_cast<std::size_t>(format)]; }
    const AdFormatSettings& Format(AdFormat format) const { return formats[static_cast<std::size_t>(format)]; }
    const std::vector<std::string>& NetworksFor(AdFormat format) const;  // the format's list, else the global one

    // Applies one layer; returns false when something in it was rejected (errors appended).
    bool Apply(const nlohmann::json& layer, std::string_view source, std::vector<std::string>* errors = nullptr);
    bool ApplyFile(const std::filesystem::path& file, std::vector<std::string>* errors = nullptr);

    static std::array<AdFormatSettings, kAdFormatCount> DefaultFormats();  // lengths and close times per format
    // The game's configuration: content_dir/config/ads.json over the defaults above.
    static AdNetworkConfig FromContent(const std::filesystem::path& content_dir, std::vector<std::string>* errors = nullptr);
};

inline constexpr std::string_view kAdsConfigFile = "config/ads.json";  // below the content directory

}  // namespace engine::sdk
