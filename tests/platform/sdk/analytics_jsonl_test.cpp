/*
 * Pins the exact JSON text that the local analytics and attribution services write. Each service
 * call goes to a shared in-memory sink, and the tests read back its lines, either as raw strings
 * or parsed into records. Comparing whole strings fixes field names, field order and number
 * formatting, so a change to any of them shows up here. Further tests cover ordering across
 * services, the collection switch and the ad type labels.
 */
#include "platform/sdk/analytics_fakes.h"
#include "platform/sdk/analytics_jsonl.h"
#include "platform/sdk/attribution_fake.h"
#include "platform/sdk/attribution_jsonl.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

using namespace engine::sdk;

// The recording fakes stand in for every service interface.
static_assert(!std::is_abstract_v<RecordingEventLog> && std::is_base_of_v<EventLogSdk, RecordingEventLog>);
static_assert(!std::is_abstract_v<RecordingDesignEvents> && std::is_base_of_v<DesignEventSdk, RecordingDesignEvents>);
static_assert(!std::is_abstract_v<RecordingStructuredEvents> &&
              std::is_base_of_v<StructuredEventSdk, RecordingStructuredEvents>);
static_assert(!std::is_abstract_v<RecordingAttribution> && std::is_base_of_v<AttributionSdk, RecordingAttribution>);

// All four local services over one memory sink, as the game wires them.
struct Services {
    // Must stay the first member: members are initialised in declaration order, and the services
    // below are constructed from this pointer.
    std::shared_ptr<JsonlSink> sink = std::make_shared<JsonlSink>();
    JsonlEventLog event_log{sink};
    JsonlDesignEvents design{sink};
    JsonlStructuredEvents structured{sink};
    JsonlAttribution attribution{sink};
};

// One row of the table: a call made on newly built services and the single line it must leave in
// their sink.
struct LineCase {
    const char* what;
    std::function<void(Services&)> call;
    const char* line;
};

TEST(AnalyticsJsonl, EachCallWritesItsOneLine) {
    // The parameter case captures this array by reference, so it has to live until the loop below
    // has run. The mixed text and number values check that strings are quoted and 0.0125 is not.
    const EventParameter impression[] = {
        {"ad_platform", "AppLovin"}, {"ad_source", "NetA"},  {"ad_unit_name", "unit-1"},
        {"ad_format", "INTER"},      {"value", 0.0125},      {"currency", "USD"},
    };
    // Adjacent raw literals join into one expected line. Whole doubles keep their fraction, so
    // 250.0 is not written as 250. Progression statuses are written as numbers, and the unnamed
    // value 7 passes through unchanged. Optional fields that are not given are left out rather
    // than written as null. A structured payload is stored as an escaped string, never as nested
    // JSON, so even text that does not parse keeps the line valid.
    const LineCase cases[] = {
        {"bare event", [](Services& s) { s.event_log.LogEvent("GD_LVL_Start_1"); },
         R"({"sdk":"eventlog","event":"GD_LVL_Start_1"})"},
        {"event with parameters in order", [&](Services& s) { s.event_log.LogEvent("ad_impression", impression); },
         R"({"sdk":"eventlog","event":"ad_impression","params":{"ad_platform":"AppLovin","ad_source":"NetA",)"
         R"("ad_unit_name":"unit-1","ad_format":"INTER","value":0.0125,"currency":"USD"}})"},
        {"user property", [](Services& s) { s.event_log.SetUserProperty("sign_up_method", "Google"); },
         R"({"sdk":"eventlog","user_property":"sign_up_method","value":"Google"})"},
        {"design init", [](Services& s) { s.design.Initialize(); }, R"({"sdk":"design","init":true})"},
        {"design event", [](Services& s) { s.design.DesignEvent("GD_BTN_Play"); },
         R"({"sdk":"design","event":"GD_BTN_Play"})"},
        {"design event with value", [](Services& s) { s.design.DesignEvent("coins", 250.0); },
         R"({"sdk":"design","event":"coins","value":250.0})"},
        {"progression", [](Services& s) { s.design.ProgressionEvent(ProgressionStatus::Start, "GD_LVL_Start_1"); },
         R"({"sdk":"progression","status":1,"name":"GD_LVL_Start_1"})"},
        {"progression status beyond the named ones",
         [](Services& s) { s.design.ProgressionEvent(static_cast<ProgressionStatus>(7), "GD_LVL_FinishLine_6"); },
         R"({"sdk":"progression","status":7,"name":"GD_LVL_FinishLine_6"})"},
        {"progression with three names",
         [](Services& s) { s.design.ProgressionEvent(ProgressionStatus::Fail, "a", "b", "c"); },
         R"({"sdk":"progression","status":3,"name":"a","name2":"b","name3":"c"})"},
        {"structured event keeps its payload as text",
         [](Services& s) { s.structured.ReportEvent("GameData", R"({"CareerMode":{"Level_1":"Start"}})"); },
         R"({"sdk":"structured","type":"GameData","json":"{\"CareerMode\":{\"Level_1\":\"Start\"}}"})"},
        {"structured payload that is not JSON",
         [](Services& s) { s.structured.ReportEvent("Extras", "\"x"); },
         R"({"sdk":"structured","type":"Extras","json":"\"x"})"},
        {"full revenue report",
         [](Services& s) {
             // The fields are positional: amount, currency, type, network, unit, placement. The
             // next case passes nullopt for the last four, and their keys disappear from the line.
             s.structured.ReportAdRevenue({0.5, "USD", AdType::Mrec, "NetA", "unit-1", "car_unlock3"});
         },
         R"({"sdk":"revenue","amount":0.5,"currency":"USD","ad_type":"mrec","ad_network":"NetA",)"
         R"("ad_unit_id":"unit-1","ad_placement":"car_unlock3"})"},
        {"revenue report without optional fields",
         [](Services& s) { s.structured.ReportAdRevenue({0.25, "USD", std::nullopt, std::nullopt, std::nullopt, std::nullopt}); },
         R"({"sdk":"revenue","amount":0.25,"currency":"USD"})"},
        {"attribution with network and unit",
         [](Services& s) {
             // The setters chain on a temporary, and each contributes its own keys. The following
             // case leaves out network and unit, and its line ends after the currency.
             s.attribution.TrackAdRevenue(
                 AttributionAdRevenue("applovin_max_sdk").SetRevenue(0.01, "USD").SetNetwork("NetA").SetUnit("INTER_u1"));
         },
         R"({"sdk":"attribution","source":"applovin_max_sdk","revenue":0.01,"currency":"USD","network":"NetA","unit":"INTER_u1"})"},
        {"attribution with revenue only",
         [](Services& s) { s.attribution.TrackAdRevenue(AttributionAdRevenue("admob_sdk").SetRevenue(0.002, "USD")); },
         R"({"sdk":"attribution","source":"admob_sdk","revenue":0.002,"currency":"USD"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New services for each row give an empty sink, so the line count below belongs to this
        // call alone.
        Services services;
        c.call(services);
        const auto lines = services.sink->Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
        // With exceptions turned off, parse returns a discarded value for bad input, so a
        // malformed line fails this check instead of throwing out of the loop.
        EXPECT_FALSE(nlohmann::json::parse(lines[0], nullptr, false).is_discarded());
    }
}

TEST(AnalyticsJsonl, ServicesSharingASinkKeepTheOrderOfCalls) {
    // One sink serves all four services, so the record positions below reflect the order of calls
    // across them, not within one service.
    Services s;
    s.design.DesignEvent("GD_LVL_Start_2");
    s.event_log.LogEvent("GD_LVL_Start_2");
    s.structured.ReportEvent("GameData", "{}");
    s.attribution.TrackAdRevenue(AttributionAdRevenue("admob_sdk"));
    const auto records = ParseJsonl(s.sink->Lines());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["sdk"], "design");
    EXPECT_EQ(records[1]["sdk"], "eventlog");
    EXPECT_EQ(records[2]["sdk"], "structured");
    EXPECT_EQ(records[3]["sdk"], "attribution");
    EXPECT_FALSE(records[3].contains("revenue")) << "a record without SetRevenue has no revenue";
}

TEST(AnalyticsJsonl, EventLogDropsEventsAndPropertiesWhileCollectionIsOff) {
    Services s;
    // The switch itself is recorded, even when it turns collection off; only what follows is
    // dropped.
    s.event_log.SetAnalyticsCollectionEnabled(false);
    s.event_log.LogEvent("dropped");
    // Covers the overload with parameters, which has to respect the switch as well.
    s.event_log.LogEvent("dropped_too", std::vector<EventParameter>{{"value", 1.0}});
    s.event_log.SetUserProperty("p", "dropped");
    s.event_log.SetAnalyticsCollectionEnabled(true);
    s.event_log.LogEvent("kept");
    // Three lines remain from six calls: off, on and the later event. Nothing dropped in between
    // is replayed once collection is back on.
    EXPECT_EQ(s.sink->Lines(), (std::vector<std::string>{R"({"sdk":"eventlog","collection":false})",
                                                         R"({"sdk":"eventlog","collection":true})",
                                                         R"({"sdk":"eventlog","event":"kept"})"}));
}

TEST(AnalyticsJsonl, AdTypeLabelsFollowTheServiceNumbering) {
    // The numbers are cast to the enum, so the test fixes its numeric values as well as the label
    // text. The last row, 42, shows that a value outside the named range falls back to "other"
    // like 8 does.
    const std::pair<int, const char*> labels[] = {
        {0, "native"}, {1, "banner"}, {2, "rewarded"}, {3, "interstitial"}, {4, "mrec"},
        {5, "app_open"}, {6, "collapsible"}, {7, "rewarded_interstitial"}, {8, "other"}, {42, "other"},
    };
    for (const auto& [number, label] : labels) EXPECT_EQ(AdTypeLabel(static_cast<AdType>(number)), label) << number;
}

}  // namespace
