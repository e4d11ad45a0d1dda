// The remote-configuration bootstrap against the scripted remote config: the order of its
// start-up steps, what each outcome leaves in the static fields, and the event gate.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "services_test_support.h"

namespace {

using namespace engine::sdk;
using carsmash::RemoteValues;
using carsmash::GlobalConstant;
using carsmash::MediationLink;
using namespace std::chrono_literals;

// Journals every call made to the remote config and the event log, and every completion as it
// reaches the game, in one sequence.
class JournalRemoteConfig final : public RemoteConfigSdk {
public:
    // Keeps references to both, so the fake and the journal must outlive this object and any
    // completion still waiting, because those completions capture this.
    JournalRemoteConfig(FakeRemoteConfig& inner, std::vector<std::string>& journal) : inner_(inner), journal_(journal) {}

    // The request is noted before it is passed on and the completion before the game's callback
    // runs. Whatever the game does in answer therefore stands after "check done" in the journal.
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override {
        Note("check");
        inner_.CheckAndFixDependencies([this, done](DependencyStatus status) {
            Note("check done " + std::to_string(static_cast<int>(status)));
            done(status);
        });
    }
    // Only noted, not passed on to the fake. The journal shows the numeric value of the level,
    // such as 0 while logs are on and 4 otherwise.
    void SetLogLevel(LogLevel level) override { Note("log level " + std::to_string(static_cast<int>(level))); }
    void SetDefaults(ConfigDefaults defaults, std::function<void(TaskStatus)> done) override {
        Note("defaults");
        inner_.SetDefaults(std::move(defaults), Wrap("defaults done", std::move(done)));
    }
    // The cache age goes into the journal text, so a change from "fetch 0ms" would show up as a
    // different step.
    void Fetch(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done) override {
        Note("fetch " + std::to_string(cache_age.count()) + "ms");
        inner_.Fetch(cache_age, Wrap("fetch done", std::move(done)));
    }
    // Noting from a const method works because journal_ is a reference: const protects the
    // reference itself, not the vector behind it. GetValue relies on the same thing.
    FetchInfo LastFetch() const override {
        Note("last fetch");
        return inner_.LastFetch();
    }
    void Activate(std::function<void(bool)> done) override {
        Note("activate");
        inner_.Activate([this, done](bool activated) {
            Note("activate done");
            done(activated);
        });
    }
    ConfigValue GetValue(std::string_view name) const override {
        Note("get " + std::string(name));
        return inner_.GetValue(name);
    }

private:
    void Note(std::string line) const { journal_.push_back(std::move(line)); }
    // Builds a completion that journals its line and then forwards the status. The line is noted
    // even when the caller passed no callback, so an empty done still leaves a trace and is not
    // called.
    std::function<void(TaskStatus)> Wrap(std::string line, std::function<void(TaskStatus)> done) {
        return [this, line = std::move(line), done = std::move(done)](TaskStatus status) {
            Note(line);
            if (done) done(status);
        };
    }
    FakeRemoteConfig& inner_;
    std::vector<std::string>& journal_;
};

class JournalEventLog final : public EventLogSdk {
public:
    explicit JournalEventLog(std::vector<std::string>& journal) : journal_(journal) {}
    void SetAnalyticsCollectionEnabled(bool enabled) override { journal_.push_back(enabled ? "collection on" : "collection off"); }
    void SetUserProperty(std::string_view name, std::string_view value) override {
        journal_.push_back("user property " + std::string(name) + "=" + std::string(value));
    }
    void LogEvent(std::string_view name) override { journal_.push_back("event " + std::string(name)); }
    // The parameters are left out, but the different wording makes an event sent with parameters
    // fail a comparison that expects a plain one.
    void LogEvent(std::string_view name, std::span<const EventParameter>) override {
        journal_.push_back("event with parameters " + std::string(name));
    }

private:
    std::vector<std::string>& journal_;
};

// The fake posts its completions to the fixture's own queue_, not to the engine's. Stepping frames
// therefore does not deliver them; a test has to call Settle().
class Bootstrap : public analytics_test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        remote_ = std::make_shared<FakeRemoteConfig>(queue_);
        Install();
    }

    // The journalling wrapper refers to *remote_ without owning it. After replacing remote_, call
    // this again before anything uses the services, or the installed wrapper would still point at
    // the old fake.
    void Install() {
        SdkRegistry sdks;
        sdks.remoteConfig = std::make_shared<JournalRemoteConfig>(*remote_, journal_);
        sdks.eventLog = std::make_shared<JournalEventLog>(journal_);
        SdkRegistry::Install(std::move(sdks));
    }
    // Stands in for a live ad manager by filling the pacing hook. Without it the bootstrap has
    // nothing to call and the "pacing reset" step is missing from the journal.
    void WithManager() {
        MediationLink::Current().restartInterPacing = [this] { journal_.push_back("pacing reset"); };
    }
    // Adding the component already starts the dependency check, so the fake's settings and the
    // static switches must be in place before this call. The engine owns the component.
    RemoteValues& Create(const char* name = "firebasecall") {
        return engine_.CreateObject(name).AddComponent<RemoteValues>();
    }
    // Runs the completions as frames would, until none is left.
    void Settle() {
        // A completion usually starts the next step, which posts another completion, so a single
        // drain is not enough. The limit of 20 rounds turns an endless chain into a failed check
        // instead of a hang.
        for (int i = 0; i < 20 && queue_.Pending() > 0; ++i) queue_.Drain();
        ASSERT_EQ(queue_.Pending(), 0u);
    }

    // Declared before remote_, which is built on it, so the fake is released before its queue is
    // destroyed.
    engine::MainThreadQueue queue_;
    std::shared_ptr<FakeRemoteConfig> remote_;
    std::vector<std::string> journal_;
};

using Journal = std::vector<std::string>;

// The reads follow the order in which the defaults are registered. They come after activation and
// before the pacing reset, so the ad manager restarts with the new interval already in place.
const Journal kReads = {"get Appopen_Status", "get InterAd_Time", "get inter_FirstAd", "get Snow_Mode",
                        "get Grass_Mode",     "get Beach_Mode",   "get Sand_Mode",     "get City_Mode"};

// Joins the parts in the order given. The full run with a manager is 2 + 9 + 2 + 8 + 1 = 22
// entries.
Journal Concat(std::initializer_list<Journal> parts) {
    Journal out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One start-up scenario. The manager flag says whether the pacing hook is filled, and expected is
// the complete journal, so a step too many fails as surely as one too few.
struct SequenceCase {
    const char* name;
    DependencyStatus dependency;
    std::optional<nlohmann::json> remote;  // nullopt: no network
    bool use_logs;
    bool manager;
    Journal expected;
};

TEST_F(Bootstrap, StartUpStepsRunInTheirOrder) {
    // The part shared by each run whose check passes. The defaults are confirmed before the fetch
    // begins, and "log level 4" appears here even with logs on, so the verbose level lasts only
    // until this point.
    const Journal kInitialise = {"check done 0", "collection on", "log level 4", "user property sign_up_method=Google",
                                 "defaults", "defaults done", "fetch 0ms", "fetch done", "last fetch"};
    // The rows differ in where the chain stops. Without a network it ends after "last fetch", with
    // no activation, reads or pacing reset. With dependencies missing it ends at status 3, before
    // the event log is touched.
    const SequenceCase cases[] = {
        {"fetched, with a manager", DependencyStatus::Available, nlohmann::json{{"InterAd_Time", 45}}, false, true,
         Concat({{"check", "log level 4"}, kInitialise, {"activate", "activate done"}, kReads, {"pacing reset"}})},
        {"fetched, no manager", DependencyStatus::Available, nlohmann::json::object(), false, false,
         Concat({{"check", "log level 4"}, kInitialise, {"activate", "activate done"}, kReads})},
        {"logs on: verbose until initialised", DependencyStatus::Available, nlohmann::json::object(), true, false,
         Concat({{"check", "log level 0"}, kInitialise, {"activate", "activate done"}, kReads})},
        {"no network", DependencyStatus::Available, std::nullopt, false, true,
         Concat({{"check", "log level 4"}, kInitialise})},
        {"dependencies missing", DependencyStatus::UnavailableMissing, nlohmann::json::object(), false, true,
         {"check", "log level 4", "check done 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The values and hooks are static and would carry over between cases. The second row
        // expects no pacing reset right after a row that filled the hook, so the hook must be
        // cleared here.
        analytics_test::ResetServiceState();
        journal_.clear();
        remote_ = std::make_shared<FakeRemoteConfig>(queue_);
        remote_->dependency = c.dependency;
        remote_->remote = c.remote;
        Install();
        if (c.manager) WithManager();
        // Must come before Create(), because the bootstrap picks its log level while it is being
        // created.
        GlobalConstant::UseLogs = c.use_logs;

        RemoteValues& bootstrap = Create();
        EXPECT_EQ(engine::log::DebugEnabled(), c.use_logs) << "the debug log follows UseLogs at once";
        EXPECT_EQ(journal_, (Journal{"check", c.use_logs ? "log level 0" : "log level 4"}))
            << "nothing waits for the dependency check";
        Settle();
        EXPECT_EQ(journal_, c.expected);
        EXPECT_EQ(bootstrap.dependencyStatus, c.dependency);
        // The ready flag follows the dependency check alone: it is true without a network as well,
        // since a failed fetch does not close the event gate.
        EXPECT_EQ(RemoteValues::remoteConfigReady, c.dependency == DependencyStatus::Available);
        // The object has to be gone before the next case, as an existing bootstrap keeps its place
        // as Instance. The step that follows carries the destruction out.
        engine_.Destroy(&bootstrap.gameObject());
        engine_.StepFrame();
    }
}

TEST_F(Bootstrap, RegistersEveryDefaultInOrderWithItsType) {
    Create();
    Settle();
    ASSERT_EQ(remote_->defaults_calls.size(), 1u);
    // The comparison covers order, value and type. The explicit int64 matters because a whole
    // number and a bool are different kinds of default: Snow_Mode is the number 0, not false.
    const ConfigDefaults expected = {
        {"Appopen_Status", false},         {"InterAd_Time", std::int64_t{20}}, {"inter_FirstAd", std::int64_t{1}},
        {"Snow_Mode", std::int64_t{0}},    {"Grass_Mode", std::int64_t{1}},    {"Beach_Mode", std::int64_t{2}},
        {"Sand_Mode", std::int64_t{3}},    {"City_Mode", std::int64_t{4}},
    };
    EXPECT_EQ(remote_->defaults_calls[0], expected);
    // Exactly one fetch at start-up, with a cache age of zero.
    EXPECT_EQ(remote_->fetch_cache_ages, (std::vector<std::chrono::milliseconds>{0ms}));
}

// A snapshot of the fetched settings that can be compared in one step. The defaulted equality
// compares doubles exactly, which holds for the values used here, such as 12.5 and 1.5. The output
// operator lets a failed check print readable fields instead of raw bytes.
struct Applied {
    bool appopen;
    double inter_time, first_ad, snow, grass, beach, sand, city;
    friend bool operator==(const Applied&, const Applied&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Applied& a) {
        return out << "appopen " << a.appopen << ", pacing " << a.inter_time << ", first ad " << a.first_ad
                   << ", order " << a.snow << " " << a.grass << " " << a.beach << " " << a.sand << " " << a.city;
    }
};

// Filled by position, so this order must match the members of Applied. Nearly all are doubles, and
// a swapped pair would compile without complaint.
Applied Statics() {
    return {RemoteValues::appopen_Status, RemoteValues::InterAd_Status, RemoteValues::inter_FirstAd,
            RemoteValues::snow_status,    RemoteValues::grass_status,   RemoteValues::beach_status,
            RemoteValues::sand_status,    RemoteValues::city_status};
}

TEST_F(Bootstrap, OutcomesOfTheFetchInTheStaticFields) {
    // The launch values. They equal the registered defaults except for the first field, which is
    // true here and false there; that one field tells "nothing applied" from "defaults applied".
    const Applied initial{true, 20, 1, 0, 1, 2, 3, 4};
    // The pacing is reset once for a fetch that succeeds, even an empty one, and not at all for
    // one that fails. Values are converted when read: the text "true" becomes true, "12.5" becomes
    // 12.5, and 1.5 keeps its fraction. Keys left out fall back to their defaults, so
    // {"InterAd_Time": 45} also turns app-open ads off.
    const struct {
        const char* name;
        std::optional<nlohmann::json> remote;
        Applied expected;
        int pacing_resets;
    } cases[] = {
        // No fetch succeeds: the initial values stay, app-open ads allowed (not the default false).
        {"no network", std::nullopt, initial, 0},
        {"not an object", nlohmann::json::array({1, 2}), initial, 0},
        // A successful fetch of nothing: every key reads its default, so app-open ads go off.
        {"empty configuration", nlohmann::json::object(), {false, 20, 1, 0, 1, 2, 3, 4}, 1},
        {"pacing only", nlohmann::json{{"InterAd_Time", 45}}, {false, 45, 1, 0, 1, 2, 3, 4}, 1},
        {"every key",
         nlohmann::json{{"Appopen_Status", true}, {"InterAd_Time", 30}, {"inter_FirstAd", 3}, {"Snow_Mode", 4},
                        {"Grass_Mode", 3}, {"Beach_Mode", 2}, {"Sand_Mode", 1}, {"City_Mode", 0}},
         {true, 30, 3, 4, 3, 2, 1, 0}, 1},
        {"texts and fractions", nlohmann::json{{"Appopen_Status", "true"}, {"InterAd_Time", "12.5"}, {"Snow_Mode", 1.5}},
         {true, 12.5, 1, 1.5, 1, 2, 3, 4}, 1},
        {"unknown keys are ignored", nlohmann::json{{"Other_Key", "x"}, {"City_Mode", 2}}, {false, 20, 1, 0, 1, 2, 3, 2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analytics_test::ResetServiceState();
        remote_ = std::make_shared<FakeRemoteConfig>(queue_);
        remote_->remote = c.remote;
        Install();
        int resets = 0;
        // Set after the reset above, which would clear it, and before Create(). It counts calls in
        // a local of this pass, so each case starts from zero.
        MediationLink::Current().restartInterPacing = [&] { ++resets; };
        RemoteValues& bootstrap = Create();
        Settle();
        EXPECT_EQ(Statics(), c.expected);
        EXPECT_EQ(resets, c.pacing_resets);
        EXPECT_FALSE(RemoteValues::networkAdsOn) << "no key fills it";
        engine_.Destroy(&bootstrap.gameObject());
        engine_.StepFrame();
    }
}

TEST_F(Bootstrap, ValuesArriveOnlyWhenTheFetchEnds) {
    remote_->remote = nlohmann::json{{"InterAd_Time", 45}};
    // A held fetch is not in the queue, so the first Settle() can finish with nothing pending
    // while the fetch is still open.
    remote_->hold_fetches = true;
    Create();
    Settle();
    EXPECT_EQ(RemoteValues::InterAd_Status, 20.0) << "a pending fetch changes nothing";
    EXPECT_EQ(remote_->activate_calls, 0);
    // Releasing only lets the completion go to the queue; the second Settle() delivers it and runs
    // the activation and the reads.
    remote_->ReleaseFetches();
    Settle();
    EXPECT_EQ(RemoteValues::InterAd_Status, 45.0);
}

TEST_F(Bootstrap, EventIsSentOnlyOnceTheDependencyCheckPassed) {
    RemoteValues& bootstrap = Create();
    ASSERT_EQ(RemoteValues::Instance.Get(), &bootstrap);
    bootstrap.Event("Max_Inter_Show");  // before the check completes
    // Counts this one entry instead of comparing the journal, which already holds the check and
    // the log level from creation.
    EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "event Max_Inter_Show"), 0);
    Settle();
    // Removes the start-up steps so the comparison below sees only what the two calls leave.
    // AdImpressionEvent must add nothing.
    journal_.clear();
    bootstrap.Event("Max_Inter_Show");
    bootstrap.AdImpressionEvent("ignored");
    EXPECT_EQ(journal_, (Journal{"event Max_Inter_Show"})) << "one event by name, no parameters";
}

TEST_F(Bootstrap, ASecondBootstrapRunsAgainButTheFirstStaysInstance) {
    RemoteValues& first = Create("first");
    Settle();
    // Changed between the two runs. The default for Snow_Mode is 0, so a 2 in the static field can
    // only have come from the second bootstrap.
    remote_->remote = nlohmann::json{{"Snow_Mode", 2}};
    RemoteValues& second = Create("second");
    Settle();
    // The second bootstrap does not take over the shared pointer, yet it runs the whole start-up
    // and writes to the same static fields, so its fetched values replace those of the first.
    EXPECT_EQ(RemoteValues::Instance.Get(), &first);
    EXPECT_EQ(remote_->dependency_checks, 2);
    EXPECT_EQ(remote_->fetch_cache_ages.size(), 2u);
    EXPECT_EQ(second.dependencyStatus, DependencyStatus::Available);
    EXPECT_EQ(RemoteValues::snow_status, 2.0);
    EXPECT_TRUE(first.gameObject().dontDestroyOnLoad());
    EXPECT_TRUE(second.gameObject().dontDestroyOnLoad());
}

TEST_F(Bootstrap, FetchRemoteConfigFetchesAgain) {
    Create();
    Settle();
    // The default for Grass_Mode is 1, so reading 0 proves that the new configuration was fetched
    // and applied.
    remote_->remote = nlohmann::json{{"Grass_Mode", 0}};
    RemoteValues::FetchRemoteConfig();
    Settle();
    EXPECT_EQ(RemoteValues::grass_status, 0.0);
    remote_->remote = std::nullopt;
    // The returned task is shared with the running fetch: done is false until the queue delivers
    // the completion, and the status is read after that.
    auto task = RemoteValues::FetchDataAsync();
    EXPECT_FALSE(task->done);
    Settle();
    EXPECT_TRUE(task->done);
    EXPECT_EQ(task->status, TaskStatus::Faulted);
    EXPECT_EQ(RemoteValues::grass_status, 0.0) << "a failed fetch keeps what the last one applied";
}

TEST_F(Bootstrap, ABootstrapGoneBeforeItsCheckCompletesStopsQuietly) {
    RemoteValues& bootstrap = Create();
    engine_.Destroy(&bootstrap.gameObject());
    engine_.StepFrame();  // destroyed; its check's completion is still waiting in the SDK's queue
    // Delivers the late completion to a bootstrap that no longer exists. It must neither open the
    // event gate nor go on to register the defaults, which the two checks below confirm.
    Settle();
    EXPECT_FALSE(RemoteValues::remoteConfigReady);
    EXPECT_TRUE(remote_->defaults_calls.empty());
}

TEST_F(Bootstrap, WithoutAnyServiceInstalledTheGameGoesOn) {
    // Removes the services SetUp installed, so each call below finds none registered.
    SdkRegistry::Clear();
    RemoteValues& bootstrap = Create();
    bootstrap.Event("x");
    RemoteValues::Config_value();
    // With nothing to fetch from, the caller still gets a task, already finished, so code that
    // waits on it does not hang.
    EXPECT_TRUE(RemoteValues::FetchDataAsync()->done);
    EXPECT_FALSE(RemoteValues::remoteConfigReady);
    // Config_value had no source to read, so it left the fields alone. Had it applied defaults,
    // app-open ads would be off.
    EXPECT_EQ(Statics(), (Applied{true, 20, 1, 0, 1, 2, 3, 4}));
}

// Each engine's session starts from the launch values, whatever an engine before it changed.
TEST(LaunchValues, EachEngineStartsFromTheInitialValues) {
    // Renders the static state as one string, so a single comparison covers it and a failure shows
    // which entry differs. The two instance pointers are reduced to whether they are set.
    const auto values = [] {
        return fmt::format(
            "appopen={} pacing={} first={} order={},{},{},{},{} network={} ready={} | "
            "counter={} retry={} appopen_ad={} remove_ads={} once={} mode={} logs={} | instances={},{}",
            RemoteValues::appopen_Status, RemoteValues::InterAd_Status, RemoteValues::inter_FirstAd,
            RemoteValues::snow_status, RemoteValues::grass_status, RemoteValues::beach_status,
            RemoteValues::sand_status, RemoteValues::city_status, RemoteValues::networkAdsOn,
            RemoteValues::remoteConfigReady, GlobalConstant::adCounter, GlobalConstant::noOfRetry,
            GlobalConstant::IsAppOpen, GlobalConstant::RemoveAdsPanel, GlobalConstant::playoncetime,
            GlobalConstant::CareerMode, GlobalConstant::UseLogs, bool(RemoteValues::Instance),
            bool(carsmash::AnalyticsManager::instance));
    };
    const std::string launch =
        "appopen=true pacing=20 first=1 order=0,1,2,3,4 network=false ready=false | "
        "counter=0 retry=0 appopen_ad=false remove_ads=false once=false mode=CareerMode logs=false | "
        "instances=false,false";
    {
        // The inner block ends the first engine before the second is built, so the two sessions
        // follow one another and do not overlap.
        engine::Engine first{{}};
        carsmash::RegisterAnalyticsComponents(first.registry());
        EXPECT_EQ(values(), launch);
        // Sets the static router pointer, so the final comparison also checks that no pointer to a
        // component of the first engine is left.
        first.CreateObject("Services").AddComponent<carsmash::AnalyticsManager>();
        // Changes a sample of the fields, each to something other than its launch value; 5
        // replaces a pacing of 20, for example.
        RemoteValues::appopen_Status = false;
        RemoteValues::InterAd_Status = 5;
        RemoteValues::city_status = 0;
        RemoteValues::remoteConfigReady = true;
        GlobalConstant::adCounter = 3;
        GlobalConstant::IsAppOpen = true;
        GlobalConstant::UseLogs = true;
        // Makes sure the changes show in the string; otherwise the last comparison would pass
        // without proving anything.
        EXPECT_NE(values(), launch);
    }
    engine::Engine second{{}};
    // The second engine registers no components, so returning to the launch values does not depend
    // on that step.
    EXPECT_EQ(values(), launch);
}

}  // namespace
