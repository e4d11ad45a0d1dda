/*
 * Checks how ad settings are read from JSON, both from the game's content folder and from small
 * layers written in the tests. Layers are applied one after another to the same config, and a
 * later one overwrites just the values it names. A bad value makes the call return false and adds
 * a message with the layer's name and the key's path, while valid neighbours are still stored. The
 * content test looks at the form of keys and unit names, not at their exact text.
 */
#include "platform/sdk/ad_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"

namespace {

using engine::sdk::AdFormat;
using engine::sdk::AdNetworkConfig;
using engine::sdk::ConsentStatus;
using nlohmann::json;

// True when text is `length` characters long and every one passes `allowed`.
bool MadeOf(const std::string& text, std::size_t length, int (*allowed)(int)) {
    // The character arrives as unsigned char because the ctype functions have undefined behaviour
    // for negative values other than EOF, which a plain char can hold.
    return text.size() == length && std::all_of(text.begin(), text.end(), [&](unsigned char c) { return allowed(c) != 0; });
}
int IsKeyChar(int c) { return std::isalnum(c) || c == '_'; }
// Capitals A to F are refused, unlike with isxdigit.
int IsLowerHex(int c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }

// "pub-" + 16 digits + "/" + 10 digits: a publisher number and a unit number.
bool IsNetworkUnit(const std::string& unit) {
    // The lengths add up to 4 + 16 + 1 + 10 = 31, which puts the slash at index 20 and the unit
    // number at 21. The size test comes first so that the index and both substr calls stay in
    // range.
    return unit.size() == 31 && unit.starts_with("pub-") && unit[20] == '/' && MadeOf(unit.substr(4, 16), 16, ::isdigit) &&
           MadeOf(unit.substr(21), 10, ::isdigit);
}

TEST(AdConfig, ContentFileLoadsCleanlyWithSettingsInTheirForms) {
    std::vector<std::string> errors;
    const AdNetworkConfig config = AdNetworkConfig::FromContent(CARSMASH_CONTENT_DIR, &errors);
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(errors.empty()) << errors.front();

    const auto& settings = config.settings;
    EXPECT_TRUE(MadeOf(settings.mediation_sdk_key, 86, IsKeyChar));
    for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::Banner}) {
        EXPECT_TRUE(MadeOf(settings.MediationUnit(format), 16, IsLowerHex)) << AdFormatName(format);
    }
    // Casting the counter relies on the format values running from 0 to kAdFormatCount - 1 without
    // gaps.
    for (int i = 0; i < engine::sdk::kAdFormatCount; ++i) {
        const auto format = static_cast<AdFormat>(i);
        EXPECT_TRUE(IsNetworkUnit(settings.NetworkUnit(format))) << settings.NetworkUnit(format);
    }
    // Full-screen formats need a length to count down, rewarded ones a reward to grant.
    for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::RewardedInterstitial, AdFormat::AppOpen}) {
        EXPECT_GT(config.Format(format).length, 0.0) << AdFormatName(format);
    }
    EXPECT_GT(config.Format(AdFormat::Rewarded).reward_amount, 0);
    EXPECT_FALSE(config.networks.empty());
}

TEST(AdConfig, TopLevelFormatKeysSetEveryFormatAndFormatsRefineOne) {
    AdNetworkConfig config;
    // "revenue" sorts after "formats": the per-format value must still win.
    ASSERT_TRUE(config.Apply(json::parse(R"({"fill": 1.0, "revenue": 0.01, "latency": [0, 0.25],
                                             "formats": {"rewarded": {"revenue": [0.02, 0.03], "fill": 0.5}}})"),
                             "test"));
    for (int i = 0; i < engine::sdk::kAdFormatCount; ++i) {
        const auto format = static_cast<AdFormat>(i);
        const auto& settings = config.Format(format);
        // Checked before the skip below, since the rewarded entry does not name latency and must
        // keep the common value.
        EXPECT_DOUBLE_EQ(settings.latency_max, 0.25) << AdFormatName(format);
        if (format == AdFormat::Rewarded) continue;
        EXPECT_DOUBLE_EQ(settings.fill, 1.0) << AdFormatName(format);
        // A single number sets both ends of the range: 0.01 becomes 0.01 to 0.01, while the pair
        // [0.02, 0.03] fills them separately.
        EXPECT_DOUBLE_EQ(settings.revenue_min, 0.01) << AdFormatName(format);
        EXPECT_DOUBLE_EQ(settings.revenue_max, 0.01) << AdFormatName(format);
    }
    EXPECT_DOUBLE_EQ(config.Format(AdFormat::Rewarded).fill, 0.5);
    EXPECT_DOUBLE_EQ(config.Format(AdFormat::Rewarded).revenue_min, 0.02);
    EXPECT_DOUBLE_EQ(config.Format(AdFormat::Rewarded).revenue_max, 0.03);
}

TEST(AdConfig, LaterLayersChangeOnlyWhatTheyName) {
    AdNetworkConfig config;
    ASSERT_TRUE(config.Apply(json::parse(R"({"seed": 5, "time_scale": 20, "consent": {"status": "required"},
                                             "settings": {"mediation_units": {"rewarded": "aaaa"}}})"), "file"));
    // Both nested objects appear again with different keys inside, so replacing an object whole
    // would lose the consent status and the rewarded unit from the first layer.
    ASSERT_TRUE(config.Apply(json::parse(R"({"consent": {"form_available": true}, "settings": {"mediation_units": {"banner": "bbbb"}}})"), "scenario"));
    EXPECT_EQ(config.seed, 5u);
    EXPECT_DOUBLE_EQ(config.time_scale, 20.0);
    EXPECT_EQ(config.consent.status, ConsentStatus::Required);
    EXPECT_TRUE(config.consent.form_available);
    EXPECT_EQ(config.settings.MediationUnit(AdFormat::Rewarded), "aaaa");
    EXPECT_EQ(config.settings.MediationUnit(AdFormat::Banner), "bbbb");
}

TEST(AdConfig, RejectedValuesAreReportedWithTheirPathAndTheRestStillApplies) {
    engine::log::SetQuiet(true);
    struct Case {
        const char* layer;
        const char* path;
    };
    // Each layer holds one fault, since the loop expects exactly one error. Among them are an
    // unknown key, a range with its ends swapped, numbers outside their limits on either side, a
    // wrong type, and unknown names for a format, a status and a precision.
    const Case cases[] = {
        {R"({"fil": 1.0})", "fil"},
        {R"({"fill": 1.5})", "fill"},
        {R"({"latency": [2, 1]})", "latency"},
        {R"({"time_scale": 0})", "time_scale"},
        {R"({"time_scale": 1e9})", "time_scale"},
        {R"({"formats": {"banner": {"refresh": 0.001}}})", "formats.banner.refresh"},
        {R"({"length": 1e12})", "length"},
        {R"({"latency": [0, 1e12]})", "latency"},
        {R"({"formats": {"video": {"fill": 1}}})", "formats.video"},
        {R"({"formats": {"rewarded": {"reward": {"amount": "one"}}}})", "formats.rewarded.reward.amount"},
        {R"({"settings": {"network_units": {"native": "x"}}})", "settings.network_units.native"},
        {R"({"consent": {"status": "maybe"}})", "consent.status"},
        {R"({"revenue_precision": "roughly"})", "revenue_precision"},
        {R"({"seed": -3})", "seed"},
    };
    for (const Case& c : cases) {
        // A fresh config for each case, so that the country code cannot be left over from the one
        // before.
        AdNetworkConfig config;
        std::vector<std::string> errors;
        json layer = json::parse(c.layer);
        layer["country_code"] = "FR";  // a valid key beside the bad one
        EXPECT_FALSE(config.Apply(layer, "layer", &errors)) << c.layer;
        ASSERT_EQ(errors.size(), 1u) << c.layer;
        // The closing colon makes the path match to its end: without it, a report about "fill"
        // would also satisfy the case for "fil".
        EXPECT_NE(errors[0].find(std::string("layer: ") + c.path + ":"), std::string::npos) << errors[0];
        // The false result does not undo the layer: the valid key has been stored all the same.
        EXPECT_EQ(config.country_code, "FR") << c.layer;
    }
    engine::log::SetQuiet(false);
}

TEST(AdConfig, UnreadableOrBrokenFileIsReported) {
    engine::log::SetQuiet(true);
    AdNetworkConfig config;
    std::vector<std::string> errors;
    EXPECT_FALSE(config.ApplyFile("/nonexistent/ads.json", &errors));
    const auto broken = std::filesystem::temp_directory_path() / "carsmash_ads_broken.json";
    { std::ofstream(broken) << "{\"fill\": "; }
    // This file can be opened but its text stops after a key, so it fails in parsing, where the
    // first one fails because it does not exist.
    EXPECT_FALSE(config.ApplyFile(broken, &errors));
    std::filesystem::remove(broken);
    // Both calls share the list, so two entries show that a call appends its error and keeps the
    // earlier one.
    EXPECT_EQ(errors.size(), 2u);
    engine::log::SetQuiet(false);
}

}  // namespace
