// Structured events (the nested JSON payloads and their types) and the revenue reports of paid
// ad impressions, against the recording fakes.

#include "services_test_support.h"

namespace {

using namespace engine::sdk;
using carsmash::AnalyticsManager;
using carsmash::AnalyticsType;
using carsmash::StructuredEventReports;
using carsmash::RemoteValues;
using carsmash::MediationLink;
using AdFormat = StructuredEventReports::AdFormat;
using Texts = std::vector<std::string_view>;

// Each test gets its own fixture object and so its own recorders, which start empty. No remote
// config is passed to InstallFakes, so tests that expect event-log events set remoteConfigReady
// themselves.
class StructuredEvents : public analytics_test::ServicesTest {
protected:
    void SetUp() override {
        // The base class registers the components and quiets the log first. InstallFakes then
        // shares the fixture's recorders with the registry, so what the code under test reports
        // can be read back through members such as structured_.
        ServicesTest::SetUp();
        InstallFakes();
    }
};

// Each text but the last becomes the single key of an object, and the last becomes the innermost
// string value: a, b, c gives {"a":{"b":"c"}}. A lone text has no key to sit under, so it comes
// out as a bare JSON string. Empty texts are kept as keys or values rather than dropped.
TEST_F(StructuredEvents, PayloadsNestEveryTextButTheLast) {
    const struct {
        Texts data;
        std::string json;
    } cases[] = {
        {{"x"}, R"("x")"},
        {{"a", "b"}, R"({"a":"b"})"},
        {{"a", "b", "c"}, R"({"a":{"b":"c"}})"},
        {{"a", "b", "c", "d"}, R"({"a":{"b":{"c":"d"}}})"},
        {{"CareerMode", "Level_12", "Complete"}, R"({"CareerMode":{"Level_12":"Complete"}})"},
        {{"Max", "Interstitial", "", "Show"}, R"({"Max":{"Interstitial":{"":"Show"}}})"},
        {{"", ""}, R"({"":""})"},
        // Texts from an SDK may carry characters that must be escaped to stay valid JSON.
        {{"Max_interstitial", "Network", R"(Net "Q" \ 2)", "Display"},
         R"({"Max_interstitial":{"Network":{"Net \"Q\" \\ 2":"Display"}}})"},
        {{"line\nbreak\t\x01"}, R"("line\nbreak\t\u0001")"},
        {{"Caf\xC3\xA9"}, "\"Caf\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string json(StructuredEventReports::GetJsonFromParams(c.data));
        // The exact comparison pins the escaping and the absence of spaces; the parse below checks
        // separately that the text is valid JSON.
        EXPECT_EQ(json, c.json);
        // Reading it back gives the texts again, one level per key.
        const auto parsed = nlohmann::json::parse(json, nullptr, false);
        // With exceptions turned off, a failed parse returns a discarded value instead of
        // throwing, so it has to be checked before the walk.
        ASSERT_FALSE(parsed.is_discarded());
        const nlohmann::json* node = &parsed;
        // Writing the bound as i + 1 stops before the last text, which is a value and not a key.
        // With four texts the loop descends three levels; with one text it does not run and node
        // stays at the root.
        for (std::size_t i = 0; i + 1 < c.data.size(); ++i) {
            const std::string key(c.data[i]);
            // The key must be known to exist before the next line, because operator[] on a const
            // JSON object has undefined behaviour for a missing key. A size of one rules out stray
            // sibling keys.
            ASSERT_TRUE(node->is_object() && node->size() == 1u && node->contains(key));
            node = &(*node)[key];
        }
        EXPECT_EQ(*node, std::string(c.data.back()));
    }
    // Kept out of the table because an empty string is not valid JSON and the loop reads
    // data.back(), which needs at least one text.
    EXPECT_EQ(StructuredEventReports::GetJsonFromParams({}), "") << "nothing to build from an empty list";
}

TEST_F(StructuredEvents, ReportCustomEventNamesItsTypeAndSkipsEmptyLists) {
    StructuredEventReports::ReportCustomEvent(AnalyticsType::Extras, {"Max_interstitial", "Network", "Local Exchange", "Display"});
    StructuredEventReports::ReportCustomEvent(AnalyticsType::GameData, {"CareerMode", "Level_1", "Start"});
    StructuredEventReports::ReportCustomEvent(AnalyticsType::AdsData, {"Admob"});
    StructuredEventReports::ReportCustomEvent(AnalyticsType::Extras, {});
    using Event = RecordingStructuredEvents::Event;
    // Comparing the whole list checks the order too, and shows that the fourth call, with no
    // texts, added no event.
    EXPECT_EQ(structured_->events,
              (std::vector<Event>{{"Extras", R"({"Max_interstitial":{"Network":{"Local Exchange":"Display"}}})"},
                                  {"GameData", R"({"CareerMode":{"Level_1":"Start"}})"},
                                  {"AdsData", R"("Admob")"}}));
}

// The two answers are independent: formats 4, 6 and 7 map to Other yet have valid placements,
// while 8, 9 and -1 fall outside the valid range and still map to Other.
TEST_F(StructuredEvents, AdTypesPlacementsAndLists) {
    const struct {
        int format;
        AdType type;
        bool valid_placement;
    } cases[] = {
        {0, AdType::Banner, true},        {1, AdType::Mrec, true},   {2, AdType::Interstitial, true},
        {3, AdType::Rewarded, true},      {4, AdType::Other, true},  {5, AdType::Native, true},
        {6, AdType::Other, true},         {7, AdType::Other, true},  {8, AdType::Other, false},
        {9, AdType::Other, false},        {-1, AdType::Other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const auto format = static_cast<AdFormat>(c.format);
        EXPECT_EQ(StructuredEventReports::GetAdType(format), c.type);
        EXPECT_EQ(StructuredEventReports::isValidPlacementName(format), c.valid_placement);
    }
    EXPECT_TRUE(StructuredEventReports::IsNullOrEmpty({}));
    // Emptiness is about the number of texts, not their content, so a list holding one empty text
    // is not empty.
    EXPECT_FALSE(StructuredEventReports::IsNullOrEmpty({""}));
    EXPECT_FALSE(StructuredEventReports::IsNullOrEmpty({"a", "b"}));
}

// Four calls leave three records, since a null ad is skipped. Placements are lower-cased
// (Car_Unlock3 becomes car_unlock3) and an empty one is recorded as no placement at all. Network
// reports carry the fixed network name Admob_Native, and AppOpen is recorded as Other.
TEST_F(StructuredEvents, RevenueRecordsOfBothSdks) {
    MediationAdInfo ad;
    ad.ad_unit_identifier = "0123456789abcdef";
    ad.ad_format = "REWARDED";
    ad.network_name = "Video Partner";
    ad.revenue = 0.0125;
    StructuredEventReports::ReportMediationRevenue(&ad, AdFormat::Rewarded, "Car_Unlock3");
    StructuredEventReports::ReportMediationRevenue(&ad, AdFormat::Rewarded, "");
    StructuredEventReports::ReportMediationRevenue(nullptr, AdFormat::Rewarded, "Car_Unlock3");
    StructuredEventReports::ReportNetworkRevenue(0.002, AdFormat::AppOpen, "app-open-unit", "OnBreakUpgrade");
    const std::vector<AdRevenueReport> expected = {
        {0.0125, "USD", AdType::Rewarded, "Video Partner", "0123456789abcdef", "car_unlock3"},
        {0.0125, "USD", AdType::Rewarded, "Video Partner", "0123456789abcdef", std::nullopt},
        {0.002, "USD", AdType::Other, "Admob_Native", "app-open-unit", "onbreakupgrade"},
    };
    EXPECT_EQ(structured_->revenues, expected);
}

// One impression and what should come of it. An empty events list means that nothing reaches the
// event log, though attribution and structured events still get their reports.
struct MediationCase {
    const char* label;
    const char* network;
    bool ready;
    AdType type;
    std::vector<std::string> events;  // event-log event names, each with the six parameters
};

TEST_F(StructuredEvents, MediationImpressionsReachAttributionStructuredEventsAndTheEventLog) {
    const MediationCase cases[] = {
        {"BANNER", "Local Exchange", true, AdType::Banner, {"ad_impression"}},
        {"INTER", "Local Exchange", true, AdType::Interstitial, {"ad_impression", "paid_int_Home"}},
        {"REWARDED", "Video Partner", true, AdType::Rewarded, {"ad_impression", "paid_Rwd_Car_Unlock3"}},
        {"MREC", "Display Partner", true, AdType::Other, {"ad_impression"}},
        {"APPOPEN", "Local Exchange", true, AdType::Other, {"ad_impression"}},
        {"inter", "Local Exchange", true, AdType::Other, {"ad_impression"}},  // labels compare exactly
        {"", "Local Exchange", true, AdType::Other, {"ad_impression"}},
        // The network SDK's own networks are tracked but log no event-log events here.
        {"INTER", "AdMob", true, AdType::Interstitial, {}},
        {"REWARDED", "Google AdMob", true, AdType::Rewarded, {}},
        {"BANNER", "Google Ad Manager Native", true, AdType::Banner, {}},
        {"BANNER", "Admob", true, AdType::Banner, {"ad_impression"}},
        {"INTER", "Local Exchange", false, AdType::Interstitial, {}},
    };
    // These callbacks supply the suffix of the paid event names, so an INTER impression logs
    // paid_int_Home beside ad_impression.
    MediationLink::Current().placementInter = [] { return std::string("Home"); };
    MediationLink::Current().placementRwd = [] { return std::string("Car_Unlock3"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " from " + c.network + (c.ready ? "" : ", event log not ready"));
        // The recorders accumulate over the whole test, so each case has to start by emptying
        // them.
        attribution_->tracked.clear();
        structured_->revenues.clear();
        event_log_->events.clear();
        // The flag gates the event log only: the last case clears it and still expects the
        // attribution and revenue records.
        RemoteValues::remoteConfigReady = c.ready;

        MediationAdInfo ad;
        ad.ad_unit_identifier = "0123456789abcdef";
        ad.ad_format = c.label;
        ad.network_name = c.network;
        ad.revenue = 0.0042;
        // The first argument shows up in none of the expected records; the unit is taken from the
        // ad information.
        AnalyticsManager::AttributeMediationRevenue("ignored-unit", &ad);

        AttributionAdRevenue attributed("applovin_max_sdk");
        // Attribution gets the label joined to the unit, as in INTER_0123456789abcdef, and an
        // empty label leaves a leading underscore. The revenue record below keeps the bare unit.
        attributed.SetRevenue(0.0042, "USD").SetNetwork(c.network).SetUnit(std::string(c.label) + "_0123456789abcdef");
        EXPECT_EQ(attribution_->tracked, std::vector<AttributionAdRevenue>{attributed});
        // The placement stays unset here even though both placement callbacks are installed; they
        // affect the event names only.
        EXPECT_EQ(structured_->revenues,
                  (std::vector<AdRevenueReport>{{0.0042, "USD", c.type, c.network, "0123456789abcdef", std::nullopt}}));

        const std::vector<EventParameter> parameters = {
            {"ad_platform", "AppLovin"}, {"ad_source", c.network},  {"ad_unit_name", "0123456789abcdef"},
            {"ad_format", c.label},      {"value", 0.0042},         {"currency", "USD"},
        };
        std::vector<RecordingEventLog::Event> expected;
        for (const auto& name : c.events) expected.push_back({name, parameters});
        EXPECT_EQ(event_log_->events, expected);
    }
}

// Neither placement callback is set here. The paid event is still logged, with its name ending at
// the underscore.
TEST_F(StructuredEvents, PaidEventsWithoutAnAdManagerHaveAnEmptyPlacement) {
    RemoteValues::remoteConfigReady = true;
    MediationAdInfo ad;
    ad.ad_format = "INTER";
    ad.network_name = "Local Exchange";
    AnalyticsManager::AttributeMediationRevenue({}, &ad);
    ad.ad_format = "REWARDED";
    AnalyticsManager::AttributeMediationRevenue({}, &ad);
    EXPECT_EQ(event_log_->EventNames(), (std::vector<std::string>{"ad_impression", "paid_int_", "ad_impression", "paid_Rwd_"}));
}

TEST_F(StructuredEvents, AMediationImpressionWithoutAdInformationReportsNothing) {
    // Set so that the empty event log below results from the null ad and not from the readiness
    // gate.
    RemoteValues::remoteConfigReady = true;
    AnalyticsManager::AttributeMediationRevenue("unit", nullptr);
    EXPECT_TRUE(attribution_->tracked.empty());
    EXPECT_TRUE(structured_->revenues.empty());
    EXPECT_TRUE(event_log_->events.empty());
}

// Unlike mediation impressions, these log no event even when the flag is set. Attribution receives
// just the amount and currency, while the unit goes to the structured record alone.
TEST_F(StructuredEvents, NetworkSdkImpressionsReachAttributionAndStructuredEventsOnly) {
    RemoteValues::remoteConfigReady = true;
    const struct {
        int code;  // the format codes the network controller and the app-open ads pass
        AdType type;
    } cases[] = {{0, AdType::Banner}, {1, AdType::Mrec}, {2, AdType::Interstitial},
                 {3, AdType::Rewarded}, {4, AdType::Other}, {7, AdType::Other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        attribution_->tracked.clear();
        structured_->revenues.clear();
        AnalyticsManager::AttributeNetworkRevenue(0.00125, static_cast<AdFormat>(c.code), "unit-" + std::to_string(c.code));
        AttributionAdRevenue attributed("admob_sdk");
        attributed.SetRevenue(0.00125, "USD");
        EXPECT_EQ(attribution_->tracked, std::vector<AttributionAdRevenue>{attributed}) << "no network or unit";
        EXPECT_EQ(structured_->revenues, (std::vector<AdRevenueReport>{
                                             {0.00125, "USD", c.type, "Admob_Native", "unit-" + std::to_string(c.code),
                                              std::nullopt}}));
    }
    // The loop never clears the event log, so this one check covers all the cases.
    EXPECT_TRUE(event_log_->events.empty());
}

}  // namespace
