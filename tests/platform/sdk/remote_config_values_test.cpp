/*
 * Checks how one stored config value reads as bool, double, long and text, and how a set of values
 * lays fetched data over registered defaults. In the fetch test data moves in a fixed order:
 * defaults are registered, a JSON object is parsed against them, SetFetched stores the result, and
 * Activate makes it visible to Get. The source reported with a value tells which layer answered.
 */
#include <algorithm>
#include "platform/sdk/remote_config_values.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::sdk;

TEST(RemoteConfigValue, ReadsEveryKindAsEveryKind) {
    struct Case {
        ConfigVariant stored;
        bool as_bool;
        double as_double;
        std::int64_t as_long;
        const char* as_string;
    };
    // The long read truncates toward zero (-2.75 gives -2) and saturates, so 1e300 gives
    // INT64_MAX. The last row is 2^53 + 1, which a double cannot hold: the double read ends in 992
    // while the long read keeps 993, so integer text must not pass through a double. Text reads as
    // a bool by its word, not its number: "1" is true, "45" is false.
    const Case cases[] = {
        {true, true, 1.0, 1, "true"},
        {false, false, 0.0, 0, "false"},
        {std::int64_t{20}, true, 20.0, 20, "20"},
        {std::int64_t{0}, false, 0.0, 0, "0"},
        {2.75, true, 2.75, 2, "2.75"},
        {-2.75, true, -2.75, -2, "-2.75"},
        {1e300, true, 1e300, INT64_MAX, "1e+300"},
        {std::string("45"), false, 45.0, 45, "45"},
        {std::string(" 4.5 "), false, 4.5, 4, " 4.5 "},
        {std::string("TRUE"), true, 0.0, 0, "TRUE"},
        {std::string("off"), false, 0.0, 0, "off"},
        {std::string("1"), true, 1.0, 1, "1"},
        {std::string("soon"), false, 0.0, 0, "soon"},
        {std::string("9007199254740993"), false, 9007199254740992.0, 9007199254740993, "9007199254740993"},
    };
    for (const auto& c : cases) {
        const ConfigValue value(c.stored, ValueSource::RemoteValue);
        SCOPED_TRACE(value.StringValue());
        EXPECT_EQ(value.BooleanValue(), c.as_bool);
        EXPECT_DOUBLE_EQ(value.DoubleValue(), c.as_double);
        EXPECT_EQ(value.LongValue(), c.as_long);
        EXPECT_EQ(value.StringValue(), c.as_string);
    }
    // A value built without a source reads as false, zero and empty text, and reports the same
    // source that Get gives for an unknown name.
    const ConfigValue unset;
    EXPECT_EQ(unset.Source(), ValueSource::StaticValue);
    EXPECT_FALSE(unset.BooleanValue());
    EXPECT_EQ(unset.DoubleValue(), 0.0);
    EXPECT_EQ(unset.StringValue(), "");
}

TEST(RemoteConfigValues, DefaultsKeepOrderAndKindAndLastRegistrationOfANameWins) {
    RemoteConfigValues values;
    values.SetDefaults({{"Appopen_Status", false}, {"InterAd_Time", 20}, {"Name", "text"}, {"InterAd_Time", 30}});
    // Both InterAd_Time entries stay in the list, hence four and not three; the lookup below picks
    // the later one, 30.
    ASSERT_EQ(values.Defaults().size(), 4u);
    EXPECT_EQ(values.Defaults()[0].first, "Appopen_Status");
    EXPECT_TRUE(std::holds_alternative<bool>(values.Defaults()[0].second));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(values.Defaults()[1].second)) << "an int literal is a long";
    EXPECT_TRUE(std::holds_alternative<std::string>(values.Defaults()[2].second)) << "a text literal is a text";
    EXPECT_EQ(values.Get("InterAd_Time").LongValue(), 30);
    EXPECT_EQ(values.Get("InterAd_Time").Source(), ValueSource::DefaultValue);
    EXPECT_EQ(values.Get("Missing").Source(), ValueSource::StaticValue);

    // A second registration replaces the first set whole.
    values.SetDefaults({{"Other", 1.5}});
    EXPECT_EQ(values.Get("InterAd_Time").Source(), ValueSource::StaticValue);
}

TEST(RemoteConfigValues, FetchedValuesApplyOnlyOnActivateAndOnlyOnce) {
    RemoteConfigValues values;
    values.SetDefaults({{"InterAd_Time", 20}, {"inter_FirstAd", 1}});
    std::string error;
    // Parse changes nothing in the set. It returns the accepted values, and they have no effect
    // until SetFetched and Activate have both run.
    auto fetched = values.Parse(nlohmann::json{{"InterAd_Time", 45}, {"Extra", "x"}}, error);
    ASSERT_TRUE(fetched) << error;
    values.SetFetched(*fetched);
    EXPECT_EQ(values.Get("InterAd_Time").DoubleValue(), 20.0);
    EXPECT_TRUE(values.Activate());
    EXPECT_FALSE(values.Activate()) << "nothing new since the last activation";
    EXPECT_EQ(values.Get("InterAd_Time").DoubleValue(), 45.0);
    EXPECT_EQ(values.Get("InterAd_Time").Source(), ValueSource::RemoteValue);
    EXPECT_EQ(values.Get("inter_FirstAd").Source(), ValueSource::DefaultValue) << "an undelivered name keeps its default";
    // Extra has no default, yet a fetched name is readable without one.
    EXPECT_EQ(values.Get("Extra").StringValue(), "x");
}

TEST(RemoteConfigValues, ParseChecksShapeAndLeavesOutValuesOfTheWrongKind) {
    RemoteConfigValues values;
    // These defaults fix the kind each name is checked against: bool, long and text.
    values.SetDefaults({{"Appopen_Status", false}, {"InterAd_Time", 20}, {"Label", "x"}});
    struct Case {
        const char* document;
        const char* error_mentions;  // nullptr: accepted
        std::vector<std::string> kept;   // names the parsed values hold
    };
    // A number or numeric text fits the long default, even 45.5, but true does not. The bool
    // default takes 1 and "TRUE" but not 5 or "maybe". The text default takes the number 3 but
    // neither null nor an object. An array is dropped even for a name without a default.
    const Case cases[] = {
        {R"({})", nullptr, {}},
        {R"({"InterAd_Time": 45.5, "Appopen_Status": true, "Label": 3})", nullptr, {"Appopen_Status", "InterAd_Time", "Label"}},
        {R"({"InterAd_Time": "45", "Appopen_Status": "TRUE"})", nullptr, {"Appopen_Status", "InterAd_Time"}},
        // A value that does not read as its default's kind is left out (the name reads its
        // default); the rest of the document still counts.
        {R"({"Appopen_Status": 1, "Undeclared": [1]})", nullptr, {"Appopen_Status"}},
        {R"({"InterAd_Time": "soon", "Label": "y"})", nullptr, {"Label"}},
        {R"({"InterAd_Time": true})", nullptr, {}},
        {R"({"Appopen_Status": 5})", nullptr, {}},
        {R"({"Appopen_Status": "maybe"})", nullptr, {}},
        {R"({"Label": null})", nullptr, {}},
        {R"({"Label": {"nested": 1}})", nullptr, {}},
        {R"([1, 2])", "object", {}},
        {R"("text")", "object", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        std::string error;
        const auto parsed = values.Parse(nlohmann::json::parse(c.document), error);
        if (!c.error_mentions) {
            ASSERT_TRUE(parsed.has_value()) << error;
            std::vector<std::string> names;
            for (const auto& [name, v] : *parsed) names.push_back(name);
            // The order of the parsed names is not part of the check, so they are sorted here and
            // each kept list must be written in alphabetical order.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, c.kept);
        } else {
            EXPECT_FALSE(parsed.has_value());
            EXPECT_NE(error.find(c.error_mentions), std::string::npos) << error;
        }
    }
}

}  // namespace
