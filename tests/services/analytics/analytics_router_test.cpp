// The analytics router: the names of every report and which services get them, in order, read
// from one shared record of the three services.

#include <functional>

#include "platform/sdk/analytics_jsonl.h"
#include "services_test_support.h"

namespace {

using namespace engine::sdk;
using carsmash::AnalyticsManager;
using carsmash::eventType;
using carsmash::RemoteValues;

using Lines = std::vector<std::string>;

// An ordered_json keeps keys in the order given, so the dump matches the recorded text character
// by character. The plain json type sorts its keys and would put "event" before "sdk".
std::string EventLogLine(const std::string& name) {
    return nlohmann::ordered_json{{"sdk", "eventlog"}, {"event", name}}.dump();
}
std::string DesignLine(const std::string& name) { return nlohmann::ordered_json{{"sdk", "design"}, {"event", name}}.dump(); }
// The number stands before the name, as the sink writes it. It is the numeric value of the event
// id: the unknown ids 0 and 9 further down come out as status 0 and 9.
std::string ProgressionLine(int status, const std::string& name) {
    return nlohmann::ordered_json{{"sdk", "progression"}, {"status", status}, {"name", name}}.dump();
}
// Takes the payload as plain JSON text; dump() adds the backslashes before its inner quotes, so
// the tables below can stay readable.
std::string StructuredLine(const std::string& type, const std::string& json) {
    return nlohmann::ordered_json{{"sdk", "structured"}, {"type", type}, {"json", json}}.dump();
}
// A prefix test is enough because "sdk" is the first key of each line. It matches whatever the
// event-log service writes, not only its events.
bool IsEventLogLine(const std::string& line) { return line.starts_with(R"({"sdk":"eventlog")"); }

// Only the three reporting services are installed. There is no remote config, so no bootstrap ever
// opens the event-log gate; the tests set remoteConfigReady by hand.
class Router : public analytics_test::ServicesTest {
protected:
    // The services must be installed before the router is added, because adding it already writes
    // the design service's init line, which the first test expects.
    void SetUp() override {
        ServicesTest::SetUp();
        SdkRegistry sdks;
        sdks.eventLog = std::make_shared<JsonlEventLog>(sink_);
        sdks.designEvents = std::make_shared<JsonlDesignEvents>(sink_);
        sdks.structuredEvents = std::make_shared<JsonlStructuredEvents>(sink_);
        SdkRegistry::Install(std::move(sdks));
        router_ = &engine_.CreateObject("AnalyticsManager").AddComponent<AnalyticsManager>();
    }
    // What the services recorded since the last call.
    Lines Taken() {
        // Takes a copy of all lines and returns the part from seen_ onwards. With 3 lines already
        // seen and 7 in the sink it returns the last 4 and sets seen_ to 7. This relies on the
        // sink only growing; a shorter list would put the start past the end.
        Lines all = sink_->Lines();
        Lines fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    // Built without a path, so the record is read back through Lines() instead of from a file. The
    // fixture keeps its own reference because the services hold the same sink.
    std::shared_ptr<JsonlSink> sink_ = std::make_shared<JsonlSink>();
    // Points at a component that belongs to an object in the engine; the fixture does not delete
    // it.
    AnalyticsManager* router_ = nullptr;
    std::size_t seen_ = 0;
};

TEST_F(Router, CreationPublishesInitialisesAndPersists) {
    EXPECT_EQ(Taken(), (Lines{R"({"sdk":"design","init":true})"}));
    EXPECT_EQ(AnalyticsManager::instance.Get(), router_);
    EXPECT_TRUE(router_->gameObject().dontDestroyOnLoad());
    auto& later = engine_.CreateObject("later").AddComponent<AnalyticsManager>();
    // The newest router takes over the shared pointer. RemoteValues::Instance follows the opposite
    // rule and stays with the first one created.
    EXPECT_EQ(AnalyticsManager::instance.Get(), &later) << "the router created last";
    // The second router initialises the design service again, so the init line appears once per
    // router and not once per run.
    EXPECT_EQ(Taken(), (Lines{R"({"sdk":"design","init":true})"}));
}

TEST_F(Router, ProgressionEventsNameEveryLevelOutcome) {
    // One row for each of the seven outcomes, plus a second LevelStart row with the event log not
    // ready. Each report has the same shape: event log if ready, design event, progression status,
    // then the structured payload. For level 12 complete, the name is GD_LVL_Complete_12, the
    // status is 2 and the payload holds the bare word "Complete" under Level_12.
    const struct {
        eventType id;
        int level;
        bool ready;  // the event-log service passed its dependency check
        Lines expected;
    } cases[] = {
        {eventType::LevelStart, 1, false,
         {DesignLine("GD_LVL_Start_1"), ProgressionLine(1, "GD_LVL_Start_1"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_1":"Start"}})")}},
        {eventType::LevelStart, 12, true,
         {EventLogLine("GD_LVL_Start_12"), DesignLine("GD_LVL_Start_12"), ProgressionLine(1, "GD_LVL_Start_12"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_12":"Start"}})")}},
        {eventType::LevelComplete, 12, true,
         {EventLogLine("GD_LVL_Complete_12"), DesignLine("GD_LVL_Complete_12"), ProgressionLine(2, "GD_LVL_Complete_12"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_12":"Complete"}})")}},
        {eventType::LevelFail, 78, true,
         {EventLogLine("GD_LVL_Fail_78"), DesignLine("GD_LVL_Fail_78"), ProgressionLine(3, "GD_LVL_Fail_78"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_78":"Fail"}})")}},
        {eventType::LevelRestart, 5, true,
         {EventLogLine("GD_LVL_Restart_5"), DesignLine("GD_LVL_Restart_5"), ProgressionLine(4, "GD_LVL_Restart_5"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_5":"Restart"}})")}},
        {eventType::LevelTie, 5, true,
         {EventLogLine("GD_LVL_Tie_5"), DesignLine("GD_LVL_Tie_5"), ProgressionLine(5, "GD_LVL_Tie_5"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_5":"Tie"}})")}},
        {eventType::LevelCenter, 30, true,
         {EventLogLine("GD_LVL_Center_30"), DesignLine("GD_LVL_Center_30"), ProgressionLine(6, "GD_LVL_Center_30"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_30":"Center"}})")}},
        {eventType::FinishLine, 6, true,
         {EventLogLine("GD_LVL_FinishLine_6"), DesignLine("GD_LVL_FinishLine_6"), ProgressionLine(7, "GD_LVL_FinishLine_6"),
          StructuredLine("GameData", R"({"CareerMode":{"Level_6":"FinishLine"}})")}},
    };
    // Throws away the init line from the router's creation, so the first case sees only its own
    // report.
    Taken();
    for (const auto& c : cases) {
        // The last expected line is the structured one, which is present in each row and names
        // both level and outcome, so it labels a failure well.
        SCOPED_TRACE(c.expected.back());
        // Set for each case because the flag is static: the first row needs it false and the rows
        // after it need it true.
        RemoteValues::remoteConfigReady = c.ready;
        router_->ProgressionEvent(c.id, carsmash::GlobalConstant::CareerMode, c.level);
        EXPECT_EQ(Taken(), c.expected);
    }
}

// An id without a name of its own does not clear _eventType, so the report is built from whatever
// the previous call left there.
TEST_F(Router, EventTypeKeepsItsLastValueForAnUnknownId) {
    RemoteValues::remoteConfigReady = true;
    Taken();
    EXPECT_EQ(router_->_eventType, "");
    router_->ProgressionEvent(static_cast<eventType>(0), "CareerMode", 4);
    // With _eventType still empty the name is just the level number, "4", and the payload maps
    // Level_4 to an empty word. The report is still sent to all the services, with the raw id 0 as
    // its status.
    EXPECT_EQ(Taken(), (Lines{EventLogLine("4"), DesignLine("4"), ProgressionLine(0, "4"),
                              StructuredLine("GameData", R"({"CareerMode":{"Level_4":""}})")}))
        << "a first call with an unknown id has no name part yet";

    router_->ProgressionEvent(eventType::LevelComplete, "CareerMode", 12);
    // During a known event the full prefix "GD_LVL_Complete_" is used for the name, but the bare
    // payload word is left behind. That is why the next unknown id gives "Complete3" and not
    // "GD_LVL_Complete_3".
    EXPECT_EQ(router_->_eventType, "Complete") << "the structured word is what stays";
    // Drops the lines of the LevelComplete call, which the test above already covers.
    Taken();
    router_->ProgressionEvent(static_cast<eventType>(9), "CareerMode", 3);
    EXPECT_EQ(Taken(), (Lines{EventLogLine("Complete3"), DesignLine("Complete3"), ProgressionLine(9, "Complete3"),
                              StructuredLine("GameData", R"({"CareerMode":{"Level_3":"Complete"}})")}));
    EXPECT_EQ(router_->_eventType, "Complete");
}

TEST_F(Router, EveryOtherReportByNameAndService) {
    using Call = std::function<void(AnalyticsManager&)>;
    // Each row is run twice, once with the event log ready and once without. The FB_ calls reach
    // only the event log and the GA_ calls only the design service and, for progression, the
    // status report; the plain names reach both. The two SentDesignEvent rows ignore their
    // argument because that method is static.
    const struct {
        const char* what;
        Call call;
        Lines expected;  // with the event-log service ready
    } cases[] = {
        {"CustomScreenEvent", [](AnalyticsManager& m) { m.CustomScreenEvent("Shop"); },
         {EventLogLine("GD_SCREEN_Shop"), DesignLine("GD_SCREEN_Shop")}},
        {"FB_CustomScreenEvent", [](AnalyticsManager& m) { m.FB_CustomScreenEvent("Shop"); }, {EventLogLine("GD_SCREEN_Shop")}},
        {"GA_CustomScreenEvent", [](AnalyticsManager& m) { m.GA_CustomScreenEvent("Shop"); }, {DesignLine("GD_SCREEN_Shop")}},
        {"CustomBtnEvent", [](AnalyticsManager& m) { m.CustomBtnEvent("Play"); },
         {EventLogLine("GD_BTN_Play"), DesignLine("GD_BTN_Play")}},
        {"FB_CustomBtnEvent", [](AnalyticsManager& m) { m.FB_CustomBtnEvent("Play"); }, {EventLogLine("GD_BTN_Play")}},
        {"GA_CustomBtnEvent", [](AnalyticsManager& m) { m.GA_CustomBtnEvent("Play"); }, {DesignLine("GD_BTN_Play")}},
        {"CustomOtherEvent", [](AnalyticsManager& m) { m.CustomOtherEvent("Gift"); },
         {EventLogLine("GD_Other_Gift"), DesignLine("GD_Other_Gift")}},
        {"FB_CustomOtherEvent", [](AnalyticsManager& m) { m.FB_CustomOtherEvent("Gift"); }, {EventLogLine("GD_Other_Gift")}},
        {"GA_CustomOtherEvent", [](AnalyticsManager& m) { m.GA_CustomOtherEvent("Gift"); }, {DesignLine("GD_Other_Gift")}},
        {"IAPEvent", [](AnalyticsManager& m) { m.IAPEvent("coins_1000"); },
         {EventLogLine("IAP_coins_1000"), DesignLine("IAP_coins_1000")}},
        {"FB_IAPEvent", [](AnalyticsManager& m) { m.FB_IAPEvent("coins_1000"); }, {EventLogLine("IAP_coins_1000")}},
        {"GA_IAPEvent", [](AnalyticsManager& m) { m.GA_IAPEvent("coins_1000"); }, {DesignLine("IAP_coins_1000")}},
        {"FB_InterstitialEvent", [](AnalyticsManager& m) { m.FB_InterstitialEvent("Home"); }, {EventLogLine("ADS_INTER_Home")}},
        {"GA_InterstitialEvent", [](AnalyticsManager& m) { m.GA_InterstitialEvent("Home"); }, {DesignLine("ADS_INTER_Home")}},
        {"FB_ProgressionEvent", [](AnalyticsManager& m) { m.FB_ProgressionEvent("GD_LVL_Start_", 5); },
         {EventLogLine("GD_LVL_Start_5")}},
        {"GA_ProgressionEvent", [](AnalyticsManager& m) { m.GA_ProgressionEvent(3, "GD_LVL_Fail_", 5); },
         {DesignLine("GD_LVL_Fail_5"), ProgressionLine(3, "GD_LVL_Fail_5")}},
        // Placement before the action in the payload, after it in the name.
        {"SendAdEvent", [](AnalyticsManager& m) { m.SendAdEvent("Max", "Rewarded", "Show", "Car_Unlock3"); },
         {StructuredLine("AdsData", R"({"Max":{"Rewarded":{"Car_Unlock3":"Show"}}})"),
          EventLogLine("Max_Rewarded_Show_Car_Unlock3"), DesignLine("Max_Rewarded_Show_Car_Unlock3")}},
        {"SendAdEvent, no placement", [](AnalyticsManager& m) { m.SendAdEvent("Max", "Interstitial", "Show", ""); },
         {StructuredLine("AdsData", R"({"Max":{"Interstitial":{"":"Show"}}})"), EventLogLine("Max_Interstitial_Show_"),
          DesignLine("Max_Interstitial_Show_")}},
        // Design event first here.
        {"SentDesignEvent, text", [](AnalyticsManager&) { AnalyticsManager::SentDesignEvent("Upgrade_", "Engine"); },
         {DesignLine("Upgrade_Engine"), EventLogLine("Upgrade_Engine")}},
        {"SentDesignEvent, number", [](AnalyticsManager&) { AnalyticsManager::SentDesignEvent("Level_", 12); },
         {DesignLine("Level_12"), EventLogLine("Level_12")}},
        {"ShowLogs", [](AnalyticsManager& m) { m.ShowLogs("anything"); }, {}},
    };
    Taken();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set on each pass, since the second half of the previous case left the flag
        // false.
        RemoteValues::remoteConfigReady = true;
        c.call(*router_);
        EXPECT_EQ(Taken(), c.expected);

        // Before the event-log service is ready its part is dropped; the others still go.
        RemoteValues::remoteConfigReady = false;
        // The second expectation is derived from the first by removing the event-log lines, which
        // keeps the order of the rest. SendAdEvent goes from three lines to two, CustomScreenEvent
        // from two to one, and an FB_ row to none.
        Lines without_event_log;
        for (const auto& line : c.expected)
            if (!IsEventLogLine(line)) without_event_log.push_back(line);
        c.call(*router_);
        // An empty expectation counts too: an FB_ call before the event log is ready must leave no
        // line anywhere.
        EXPECT_EQ(Taken(), without_event_log);
    }
}

}  // namespace
