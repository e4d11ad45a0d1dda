/*
 * Lays JSON over a configuration that already holds default values. ApplyFile reads and parses a
 * file and hands the result to Apply, which walks the top-level object twice: first the keys that
 * set a value for all formats, then the rest with its nested blocks. One LayerReader is passed
 * down through the helpers; it checks types and ranges, and its failure count decides what Apply
 * returns. Problems are recorded and reading goes on, so one pass over a layer can report several.
 * Layers have to be applied from the lowest priority to the highest, as a later one overwrites
 * what an earlier one set.
 */
#include "platform/sdk/ad_config.h"

#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"

namespace engine::sdk {
namespace {

using nlohmann::json;

// Every duration is at most an hour: a larger one only stalls an ad, a screen or a load for good.
constexpr double kMaxSeconds = 3600.0;
// Ad seconds per real second. Headless, each frame advances the network by its frame time
// times this, so a huge scale would run millions of refreshes and retries inside one frame.
constexpr double kMinTimeScale = 0.01;
constexpr double kMaxTimeScale = 1000.0;

// Reads values out of one layer, reporting every rejected value with its key path.
class LayerReader {
public:
    // The reader keeps only a view of the source name and a pointer to the error list, so both
    // must outlive it. The list may be null; problems are then just logged and counted.
    LayerReader(std::string_view source, std::vector<std::string>* errors) : source_(source), errors_(errors) {}

    bool ok() const { return failures_ == 0; }
    int failures() const { return failures_; }

    // Returns nothing, which lets the checks below leave with "return Fail(...)" in one statement.
    // The source goes in front of the key path, to tell apart the same key in different layers.
    void Fail(const std::string& path, std::string_view what) {
        ++failures_;
        std::string line = std::string(source_) + ": " + path + ": " + std::string(what);
        log::Warn("ads config: {}", line);
        if (errors_) errors_->push_back(std::move(line));
    }

    // Writes to out only after all checks have passed, so a refused number leaves the earlier
    // value standing. Both bounds are inclusive, and without explicit ones the number is taken as
    // a duration of 0 to 3600 seconds.
    void Number(const json& value, const std::string& path, double& out, double min = 0.0, double max = kMaxSeconds) {
        if (!value.is_number()) return Fail(path, "expected a number");
        const double number = value.get<double>();
        // NaN compares false with both bounds and would slip through them, so finiteness is tested
        // separately.
        if (!std::isfinite(number) || number < min || number > max) return Fail(path, "out of range");
        out = number;
    }

    void Bool(const json& value, const std::string& path, bool& out) {
        if (!value.is_boolean()) return Fail(path, "expected true or false");
        out = value.get<bool>();
    }

    void String(const json& value, const std::string& path, std::string& out) {
        if (!value.is_string()) return Fail(path, "expected a text");
        out = value.get<std::string>();
    }

    void StringList(const json& value, const std::string& path, std::vector<std::string>& out) {
        if (!value.is_array()) return Fail(path, "expected a list of texts");
        // Collected aside first, so a wrong item halfway through leaves the old list whole. A good
        // list replaces the old one rather than adding to it.
        std::vector<std::string> list;
        for (const json& item : value) {
            if (!item.is_string()) return Fail(path, "expected a list of texts");
            list.push_back(item.get<std::string>());
        }
        out = std::move(list);
    }

    // [min, max] or one number for both.
    void Range(const json& value, const std::string& path, double& low, double& high) {
        double a = 0.0, b = 0.0;
        if (value.is_number()) {
            Number(value, path, a);
            b = a;
        } else if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number()) {
            // A pair such as [0.5, 2] sets low to 0.5 and high to 2, while [2, 0.5] is refused
            // below because the second number is smaller. Revenue goes through here as well, so
            // its dollars share the ceiling of 3600.
            a = value[0].get<double>();
            b = value[1].get<double>();
        } else {
            return Fail(path, "expected a number or [min, max]");
        }
        if (!std::isfinite(a) || !std::isfinite(b) || a < 0.0 || b < a || b > kMaxSeconds)
            return Fail(path, "expected 0 <= min <= max <= " + std::to_string(static_cast<int>(kMaxSeconds)));
        low = a;
        high = b;
    }

    void Status(const json& value, const std::string& path, ConsentStatus& out) {
        std::string name;
        String(value, path, name);
        // String has already reported a value of the wrong type; returning here avoids a second
        // report about the name.
        if (!value.is_string()) return;
        if (auto status = ConsentStatusFromName(name)) out = *status;
        else Fail(path, "expected unknown, not_required, required or obtained");
    }

private:
    std::string_view source_;
    std::vector<std::string>* errors_;
    // Only ever grows, so comparing the count before and after a call shows whether that call
    // failed.
    int failures_ = 0;
};

// The keys of one format's settings, valid under "formats" and (for every format) at the top.
using FormatKey = void (*)(LayerReader&, const json&, const std::string&, AdFormatSettings&);

// The function is a plain pointer, so the lambdas in the table capture nothing and get the reader,
// value, path and target as arguments.
struct FormatKeyRow {
    std::string_view key;
    FormatKey apply;
};

// Both the top level and the "formats" blocks look keys up here, so a new row works in both
// places. The array size is written out and has to be raised along with it. A name in this table
// is taken as a format key at the top level too, so it can't serve there for something else.
const std::array<FormatKeyRow, 10> kFormatKeys{{
    {"fill", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.Number(v, p, s.fill, 0.0, 1.0); }},
    {"latency", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.Range(v, p, s.latency_min, s.latency_max); }},
    {"length", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.Number(v, p, s.length); }},
    {"close_after", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.Number(v, p, s.close_after); }},
    {"early_close", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.Number(v, p, s.early_close, 0.0, 1.0); }},
    {"click", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.Number(v, p, s.click, 0.0, 1.0); }},
    {"revenue", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.Range(v, p, s.revenue_min, s.revenue_max); }},
    {"refresh", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) {
         // 0 (never) or at least a second between reloads.
         double refresh = s.refresh;
         // Read into a copy, because the gap between 0 and 1 has to be checked before the value is
         // stored: 0 and 1 pass, 0.5 is refused and the old refresh stays.
         r.Number(v, p, refresh);
         if (refresh > 0.0 && refresh < 1.0) return r.Fail(p, "out of range: 0 (never) or 1 to 3600 seconds");
         s.refresh = refresh;
     }},
    {"networks", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) { r.StringList(v, p, s.networks); }},
    {"reward", [](LayerReader& r, const json& v, const std::string& p, AdFormatSettings& s) {
         // Label and amount are applied one by one, so a block that names only one of them keeps
         // the other from the earlier layer.
         if (!v.is_object()) return r.Fail(p, "expected {\"label\": text, \"amount\": number}");
         for (const auto& [key, item] : v.items()) {
             if (key == "label") r.String(item, p + ".label", s.reward_label);
             else if (key == "amount") {
                 double amount = s.reward_amount;
                 r.Number(item, p + ".amount", amount, 0.0, 1e9);
                 // The cast drops the fraction, so 2.7 becomes 2. The limit of 1e9 passed above
                 // keeps the number within a 32-bit int.
                 s.reward_amount = static_cast<int>(amount);
             } else r.Fail(p + "." + key, "unknown key");
         }
     }},
}};

// Returns a pointer into the constant table, or null for a name that isn't in it. Apply also uses
// the result to decide which of its two passes a key belongs to.
const FormatKeyRow* FindFormatKey(std::string_view key) {
    for (const FormatKeyRow& row : kFormatKeys) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

// Changes only the units that the object names; the others keep what earlier layers gave them. An
// unknown format name is reported and the loop moves on to the next.
void ApplyUnits(LayerReader& reader, const json& value, const std::string& path,
                std::array<std::string, kAdFormatCount>& units) {
    if (!value.is_object()) return reader.Fail(path, "expected an object of format name to unit id");
    for (const auto& [key, item] : value.items()) {
        const auto format = AdFormatFromName(key);
        if (!format) {
            reader.Fail(path + "." + key, "unknown ad format");
            continue;
        }
        reader.String(item, path + "." + key, units[static_cast<std::size_t>(*format)]);
    }
}

// A value that isn't an object ends this block alone; the caller goes on with the other top-level
// keys.
void ApplySettings(LayerReader& reader, const json& value, AdSettings& settings) {
    if (!value.is_object()) return reader.Fail("settings", "expected an object");
    for (const auto& [key, item] : value.items()) {
        const std::string path = "settings." + key;
        if (key == "mediation_sdk_key") reader.String(item, path, settings.mediation_sdk_key);
        else if (key == "mediation_units") ApplyUnits(reader, item, path, settings.mediation_units);
        else if (key == "network_units") ApplyUnits(reader, item, path, settings.network_units);
        else reader.Fail(path, "unknown key");
    }
}

// The numbers here use the reader's default range, so latencies and form time run from 0 to 3600
// seconds. Keys that aren't named keep their present values.
void ApplyConsent(LayerReader& reader, const json& value, ConsentSettings& consent) {
    if (!value.is_object()) return reader.Fail("consent", "expected an object");
    for (const auto& [key, item] : value.items()) {
        const std::string path = "consent." + key;
        if (key == "status") reader.Status(item, path, consent.status);
        else if (key == "status_after_form") reader.Status(item, path, consent.status_after_form);
        else if (key == "form_available") reader.Bool(item, path, consent.form_available);
        else if (key == "update_latency") reader.Number(item, path, consent.update_latency);
        else if (key == "form_latency") reader.Number(item, path, consent.form_latency);
        else if (key == "form_seconds") reader.Number(item, path, consent.form_seconds);
        else if (key == "update_error") reader.String(item, path, consent.update_error);
        else if (key == "form_error") reader.String(item, path, consent.form_error);
        else reader.Fail(path, "unknown key");
    }
}

// Writes straight into the config's own entries, over whatever the top-level format keys have just
// set. A bad format name or block is skipped with a report, and the remaining formats are still
// read.
void ApplyFormats(LayerReader& reader, const json& value, AdNetworkConfig& config) {
    if (!value.is_object()) return reader.Fail("formats", "expected an object of format name to settings");
    for (const auto& [name, block] : value.items()) {
        const std::string path = "formats." + name;
        const auto format = AdFormatFromName(name);
        if (!format) {
            reader.Fail(path, "unknown ad format");
            continue;
        }
        if (!block.is_object()) {
            reader.Fail(path, "expected an object");
            continue;
        }
        for (const auto& [key, item] : block.items()) {
            // Here the row acts on the real settings without a trial copy, since a single target
            // can't report the same mistake several times.
            if (const FormatKeyRow* row = FindFormatKey(key)) row->apply(reader, item, path + "." + key, config.Format(*format));
            else reader.Fail(path + "." + key, "unknown key");
        }
    }
}

}  // namespace

// Each entry starts from the initial values in AdFormatSettings, and only the differences are set
// here. It's the initialiser of the formats member, so these values are in place before a layer is
// applied.
std::array<AdFormatSettings, kAdFormatCount> AdNetworkConfig::DefaultFormats() {
    std::array<AdFormatSettings, kAdFormatCount> formats{};
    auto& banner = formats[static_cast<std::size_t>(AdFormat::Banner)];
    banner.refresh = 30.0;
    auto& mrec = formats[static_cast<std::size_t>(AdFormat::Mrec)];
    mrec.refresh = 30.0;
    auto& interstitial = formats[static_cast<std::size_t>(AdFormat::Interstitial)];
    interstitial.length = 5.0;
    interstitial.close_after = 5.0;
    auto& rewarded = formats[static_cast<std::size_t>(AdFormat::Rewarded)];
    rewarded.length = 15.0;
    rewarded.close_after = 5.0;
    rewarded.early_close = 0.1;
    rewarded.reward_label = "reward";
    rewarded.reward_amount = 1;
    auto& rewarded_interstitial = formats[static_cast<std::size_t>(AdFormat::RewardedInterstitial)];
    // Copies the finished rewarded entry, including its length of 15, its early-close chance and
    // its reward. It therefore has to come after those assignments, and a later change to the
    // rewarded defaults carries over.
    rewarded_interstitial = rewarded;
    auto& app_open = formats[static_cast<std::size_t>(AdFormat::AppOpen)];
    app_open.length = 5.0;
    app_open.close_after = 2.0;
    return formats;
}

// Returns a reference into this config, so it must not be kept beyond the config's life. An empty
// list for a format means "use the global one", so it can't be used to say that a format has no
// networks.
const std::vector<std::string>& AdNetworkConfig::NetworksFor(AdFormat format) const {
    const auto& own = Format(format).networks;
    return own.empty() ? networks : own;
}

// False doesn't mean that nothing changed: values accepted before or after a bad one stay applied.
// Only a layer that isn't an object is turned away as a whole.
bool AdNetworkConfig::Apply(const json& layer, std::string_view source, std::vector<std::string>* errors) {
    LayerReader reader(source, errors);
    if (!layer.is_object()) {
        reader.Fail("(top)", "expected a JSON object");
        return false;
    }
    // Format keys at the top go first so that "formats" can refine what they set for all.
    for (const auto& [key, item] : layer.items()) {
        if (const FormatKeyRow* row = FindFormatKey(key)) {
            // Checked once on a copy, so a bad value is reported once, not once per format.
            const int before = reader.failures();
            // Any entry would do for the trial, as it is thrown away and only the failure count
            // matters.
            AdFormatSettings probe = formats[0];
            row->apply(reader, item, key, probe);
            // A key with any fault is dropped for all formats. A top-level reward with a good
            // label and a bad amount therefore sets neither, whereas under "formats" the good
            // label would be kept.
            if (reader.failures() != before) continue;
            for (AdFormatSettings& format : formats) row->apply(reader, item, key, format);
        }
    }
    // Needs its own loop because nlohmann's default objects iterate in key order: "formats" comes
    // before "latency", so a single loop would let the general latency overwrite the specific one.
    // With fill 0.5 at the top and 1 under rewarded, rewarded ends at 1 and the others at 0.5.
    for (const auto& [key, item] : layer.items()) {
        if (FindFormatKey(key)) continue;
        if (key == "seed") {
            // The signed test admits non-negative integers that the JSON value holds as signed,
            // which can happen when the object is built in code. Both -1 and 7.0 are refused, the
            // latter because it is stored as a floating-point number.
            if (item.is_number_unsigned() || (item.is_number_integer() && item.get<std::int64_t>() >= 0)) seed = item.get<std::uint64_t>();
            else reader.Fail(key, "expected a whole number >= 0");
        } else if (key == "time_scale") {
            double scale = time_scale;
            reader.Number(item, key, scale, kMinTimeScale, kMaxTimeScale);
            time_scale = scale;
        } else if (key == "auto_close") reader.Bool(item, key, auto_close);
        else if (key == "offline") reader.Bool(item, key, offline);
        else if (key == "init_latency") reader.Number(item, key, init_latency);
        else if (key == "debug_screen_seconds") reader.Number(item, key, debug_screen_seconds);
        else if (key == "revenue_precision") {
            std::string label;
            reader.String(item, key, label);
            // The message about valid names is for texts only, since String has already reported
            // any other type.
            if (auto precision = AdRevenuePrecisionFromLabel(label)) revenue_precision = *precision;
            else if (item.is_string()) reader.Fail(key, "expected undefined, estimated, publisher_defined or exact");
        } else if (key == "country_code") reader.String(item, key, country_code);
        else if (key == "networks") reader.StringList(item, key, networks);
        else if (key == "formats") ApplyFormats(reader, item, *this);
        else if (key == "settings") ApplySettings(reader, item, settings);
        else if (key == "consent") ApplyConsent(reader, item, consent);
        else reader.Fail(key, "unknown key");
    }
    // Counts failures from the nested blocks too, as they all share this reader.
    return reader.ok();
}

// Fails without touching the configuration if the file can't be opened or parsed; a missing file
// counts as an error, not as an empty layer. After parsing, the result is that of Apply, with the
// file's path as the source in the messages.
bool AdNetworkConfig::ApplyFile(const std::filesystem::path& file, std::vector<std::string>* errors) {
    std::ifstream in(file);
    const std::string source = file.string();
    if (!in) {
        LayerReader(source, errors).Fail("(file)", "cannot be read");
        return false;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which must be tested
    // before use. Comments in the file are accepted.
    json layer = json::parse(in, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (layer.is_discarded()) {
        LayerReader(source, errors).Fail("(file)", "is not valid JSON");
        return false;
    }
    return Apply(layer, source, errors);
}

// Always returns a usable configuration. The result of ApplyFile is dropped, so with an unreadable
// file the caller gets the plain defaults and learns of it only through errors or the log.
AdNetworkConfig AdNetworkConfig::FromContent(const std::filesystem::path& content_dir, std::vector<std::string>* errors) {
    AdNetworkConfig config;
    config.ApplyFile(content_dir / kAdsConfigFile, errors);
    return config;
}

}  // namespace engine::sdk
