/*
 * Runs a configuration service against documents given in code, files, a local HTTP server and a
 * server that misbehaves on purpose. Defaults are set first, Fetch brings a document in, Activate
 * makes its values readable, and GetValue then answers with the remote value or the default.
 * Completions are posted to a MainThreadQueue, so a test sees none until it drains that queue on
 * its own thread. One fixture holds the queue, a temporary directory and the captured log; a
 * second one builds on it and adds the HTTP server. Failed fetches must leave the defaults
 * readable.
 */
#include "platform/sdk/remote_config_local.h"

#include "platform/core/log.h"
#include "analytics_test_support.h"
#include "tests/support/hostile_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

namespace {

using namespace engine::sdk;
using namespace std::chrono_literals;

// The remote documents below use other values for these keys (45 against 20, for instance), so the
// value read tells which layer answered. City_Mode is left out on purpose by no entry here, which
// makes a remote document its sole source.
const ConfigDefaults kDefaults = {
    {"Appopen_Status", false}, {"InterAd_Time", 20}, {"inter_FirstAd", 1}, {"Snow_Mode", 0},
};

// Tests create their service as a local variable, so it is destroyed before the queue it refers
// to, which belongs to the fixture.
class RemoteConfigLocal : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        engine::log::SetCapture(&log_lines_);
    }
    void TearDown() override {
        // The logger holds a pointer to `log_lines_`, so it must let go of it before the fixture
        // and its members are destroyed.
        engine::log::SetCapture(nullptr);
        engine::log::SetQuiet(false);
    }

    // Drains the queue as a frame loop would until `done` holds; the bound only keeps a broken
    // build from hanging the suite.
    void DrainUntil(const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < give_up) {
            // Callbacks run here, on the test's own thread, which is why they can write to
            // captured locals without a lock.
            queue_.Drain();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(done()) << "the completion never arrived";
    }

    // Fetches, waits for the completion and returns how the task ended.
    TaskStatus FetchAndWait(RemoteConfigSdk& sdk, std::chrono::milliseconds cache_age = 0ms) {
        std::optional<TaskStatus> result;
        sdk.Fetch(cache_age, [&](TaskStatus status) { result = status; });
        DrainUntil([&] { return result.has_value(); });
        // A failed ASSERT in DrainUntil leaves that helper but not this one, so the result can
        // still be empty here and needs a fallback.
        return result.value_or(TaskStatus::Canceled);
    }
    bool ActivateAndWait(RemoteConfigSdk& sdk) {
        std::optional<bool> result;
        sdk.Activate([&](bool activated) { result = activated; });
        DrainUntil([&] { return result.has_value(); });
        // The fallback is the same false that an activation with nothing new gives; a timeout is
        // told apart by the failure DrainUntil has already recorded.
        return result.value_or(false);
    }
    // Matches a fragment within a single captured line, in everything logged since the test began
    // or last cleared `log_lines_`.
    bool Logged(std::string_view text) const {
        for (const auto& line : log_lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    engine::MainThreadQueue queue_;
    std::vector<std::string> log_lines_;
    sdk_test::TempDir dir_;
};

TEST_F(RemoteConfigLocal, FileFetchCompletesOnTheMainThreadAndValuesWaitForActivate) {
    const auto file = dir_ / "remote.json";
    sdk_test::WriteFile(file, R"({"InterAd_Time": 45, "Appopen_Status": true})");
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromFile(file.string())});
    sdk.SetDefaults(kDefaults);
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::NoFetchYet);

    std::optional<TaskStatus> result;
    std::thread::id ran_on;
    sdk.Fetch(0ms, [&](TaskStatus status) {
        result = status;
        ran_on = std::this_thread::get_id();
    });
    std::this_thread::sleep_for(20ms);  // give the worker time to finish: the completion still waits
    EXPECT_FALSE(result.has_value()) << "completions run only when the main thread drains the queue";
    DrainUntil([&] { return result.has_value(); });
    EXPECT_EQ(*result, TaskStatus::Completed);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Success);

    EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 20.0) << "fetched values wait for Activate";
    EXPECT_EQ(sdk.GetValue("InterAd_Time").Source(), ValueSource::DefaultValue);
    EXPECT_TRUE(ActivateAndWait(sdk));
    EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 45.0);
    EXPECT_EQ(sdk.GetValue("InterAd_Time").Source(), ValueSource::RemoteValue);
    EXPECT_TRUE(sdk.GetValue("Appopen_Status").BooleanValue());
    // The file has no such key, so activating a document must not remove the defaults it does not
    // mention.
    EXPECT_EQ(sdk.GetValue("inter_FirstAd").DoubleValue(), 1.0);
    EXPECT_EQ(sdk.GetValue("inter_FirstAd").Source(), ValueSource::DefaultValue);
    EXPECT_FALSE(ActivateAndWait(sdk)) << "a second activation has nothing new";
}

TEST_F(RemoteConfigLocal, CompletionsArriveInTheOrderOfTheCalls) {
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromJson({{"Snow_Mode", 4}})});
    std::vector<std::string> order;
    bool activated = false;
    // All four calls are made before the first drain, so the order of the callbacks comes from the
    // service and not from the pace of the test.
    sdk.CheckAndFixDependencies([&](DependencyStatus) { order.push_back("dependencies"); });
    sdk.SetDefaults(kDefaults, [&](TaskStatus) { order.push_back("defaults"); });
    sdk.Fetch(0ms, [&](TaskStatus) { order.push_back("fetch"); });
    // Asked for without waiting for the fetch: it activates what that fetch brought.
    sdk.Activate([&](bool result) {
        order.push_back("activate");
        activated = result;
    });
    DrainUntil([&] { return order.size() == 4; });
    EXPECT_EQ(order, (std::vector<std::string>{"dependencies", "defaults", "fetch", "activate"}));
    EXPECT_TRUE(activated);
    // The default is 0, so reading 4 shows that the activation really waited for the fetch queued
    // ahead of it.
    EXPECT_EQ(sdk.GetValue("Snow_Mode").LongValue(), 4);
}

TEST_F(RemoteConfigLocal, DependencyCheckReportsTheConfiguredStatus) {
    for (const auto configured : {DependencyStatus::Available, DependencyStatus::UnavailableOther}) {
        LocalRemoteConfig sdk(queue_, {.dependency = configured});
        std::optional<DependencyStatus> reported;
        sdk.CheckAndFixDependencies([&](DependencyStatus status) { reported = status; });
        DrainUntil([&] { return reported.has_value(); });
        EXPECT_EQ(*reported, configured);
    }
    // The log gathers the lines of both rounds, and the failing status belongs to the second, so
    // one look after the loop is enough.
    EXPECT_TRUE(Logged("dependency check failed with status 7"));
}

TEST_F(RemoteConfigLocal, AValueOfTheWrongKindReadsItsDefaultWhileTheRestApplies) {
    sdk_test::WriteFile(dir_ / "wrong_type.json", R"({"InterAd_Time": "soon", "Snow_Mode": 3})");
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromFile((dir_ / "wrong_type.json").string())});
    sdk.SetDefaults(kDefaults);
    // A value's kind is judged against its default: "soon" cannot stand in for the number 20. That
    // costs the one key its remote value, while the fetch still completes and Snow_Mode is
    // applied.
    EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Completed);
    EXPECT_TRUE(ActivateAndWait(sdk));
    EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 20.0);
    EXPECT_EQ(sdk.GetValue("InterAd_Time").Source(), ValueSource::DefaultValue);
    EXPECT_EQ(sdk.GetValue("Snow_Mode").DoubleValue(), 3.0);
    EXPECT_TRUE(Logged("InterAd_Time"));
}

TEST_F(RemoteConfigLocal, BadSourcesFailTheFetchWithAReasonAndLeaveValuesAlone) {
    // This text stops after a comma and so fails to parse, while the next one is valid JSON whose
    // top level is an array instead of an object.
    sdk_test::WriteFile(dir_ / "broken.json", R"({"InterAd_Time": 45,)");
    sdk_test::WriteFile(dir_ / "array.json", R"([{"InterAd_Time": 45}])");
    // `reason_mentions` is a fragment looked for twice, in the detail returned by LastFetch and in
    // the log, so both must carry the cause.
    struct Case {
        const char* what;
        RemoteConfigSettings settings;
        FetchFailure failure;
        const char* reason_mentions;
    };
    // The offline row has a perfectly good source, which leaves the `online` callback as the sole
    // cause of its failure. The row without a source uses default settings throughout.
    const Case cases[] = {
        {"missing file", {.source = RemoteConfigSource::FromFile((dir_ / "absent.json").string())},
         FetchFailure::SourceUnavailable, "absent.json"},
        {"invalid JSON", {.source = RemoteConfigSource::FromFile((dir_ / "broken.json").string())},
         FetchFailure::InvalidContent, "not valid JSON"},
        {"not an object", {.source = RemoteConfigSource::FromFile((dir_ / "array.json").string())},
         FetchFailure::InvalidContent, "object"},
        {"no source", {}, FetchFailure::SourceUnavailable, "no remote source"},
        {"offline", {.source = RemoteConfigSource::FromJson({{"InterAd_Time", 45}}), .online = [] { return false; }},
         FetchFailure::NoNetwork, "offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a line logged by an earlier case could satisfy the checks of the current
        // one.
        log_lines_.clear();
        LocalRemoteConfig sdk(queue_, c.settings);
        sdk.SetLogLevel(LogLevel::Error);  // the level the game runs with: failures still show
        sdk.SetDefaults(kDefaults);
        EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Faulted);
        const FetchInfo info = sdk.LastFetch();
        EXPECT_EQ(info.status, FetchStatus::Failure);
        EXPECT_EQ(info.failure, c.failure);
        EXPECT_NE(info.detail.find(c.reason_mentions), std::string::npos) << info.detail;
        EXPECT_TRUE(Logged(" failed (")) << "the reason reaches the log";
        EXPECT_TRUE(Logged(c.reason_mentions));
        // `location` is compared for file sources alone; the other rows have no path that the log
        // could name.
        if (c.settings.source.kind == RemoteConfigSource::Kind::File) {
            EXPECT_TRUE(Logged(c.settings.source.location)) << "the log names the file";
        }
        EXPECT_FALSE(ActivateAndWait(sdk));
        EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 20.0);
        EXPECT_EQ(sdk.GetValue("Snow_Mode").Source(), ValueSource::DefaultValue) << "a bad document changes no value";
    }
}

TEST_F(RemoteConfigLocal, LogLevelErrorKeepsSuccessQuiet) {
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromJson({{"Snow_Mode", 2}})});
    sdk.SetLogLevel(LogLevel::Error);
    // At level Error a successful fetch leaves no trace, although the log is being captured all
    // the while.
    EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Completed);
    EXPECT_FALSE(Logged("remote config"));
    sdk.SetLogLevel(LogLevel::Info);
    EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Completed);
    // The document has a single key, hence the 1. This fetch asks for cache age zero, so it does
    // the work again instead of answering from the fetch before it.
    EXPECT_TRUE(Logged("fetched 1 values"));
}

TEST_F(RemoteConfigLocal, CacheAgeAnswersFromTheLastSuccessfulFetch) {
    const auto file = dir_ / "remote.json";
    sdk_test::WriteFile(file, R"({"Snow_Mode": 1})");
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromFile(file.string())});
    ASSERT_EQ(FetchAndWait(sdk, 1h), TaskStatus::Completed);  // nothing cached yet: reads the file
    // Changing the file behind the cache makes the two sources distinguishable: 1 can come only
    // from the first fetch, 2 only from reading the file again.
    sdk_test::WriteFile(file, R"({"Snow_Mode": 2})");
    ASSERT_EQ(FetchAndWait(sdk, 1h), TaskStatus::Completed);
    ASSERT_TRUE(ActivateAndWait(sdk));
    EXPECT_EQ(sdk.GetValue("Snow_Mode").LongValue(), 1) << "young enough: the cached values";
    ASSERT_EQ(FetchAndWait(sdk, 0ms), TaskStatus::Completed);
    ASSERT_TRUE(ActivateAndWait(sdk));
    EXPECT_EQ(sdk.GetValue("Snow_Mode").LongValue(), 2) << "cache age zero always asks the source";
}

TEST_F(RemoteConfigLocal, InlineWorkStillDefersCompletionsToTheDrain) {
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromJson({{"City_Mode", 0}}), .work_inline = true});
    std::vector<std::string> order;
    sdk.Fetch(0ms, [&](TaskStatus) { order.push_back("fetch"); });
    sdk.Activate([&](bool) { order.push_back("activate"); });
    EXPECT_TRUE(order.empty());
    // Nothing has waited or drained yet, so a count of two means the work was finished inside the
    // calls and just the callbacks are left.
    EXPECT_EQ(queue_.Pending(), 2u);
    EXPECT_EQ(queue_.Drain(), 2u);  // one drain, whatever the machine's speed: repeatable runs
    EXPECT_EQ(order, (std::vector<std::string>{"fetch", "activate"}));
    // This key has no default here and its remote value is 0, so the source says more than the
    // number would.
    EXPECT_EQ(sdk.GetValue("City_Mode").Source(), ValueSource::RemoteValue);
}

TEST_F(RemoteConfigLocal, DestroyingWithWorkQueuedIsSafe) {
    const auto file = dir_ / "remote.json";
    sdk_test::WriteFile(file, R"({"Snow_Mode": 1})");
    // Declared outside the service's scope because callbacks already posted can still run, and
    // count, after the service is gone.
    int completions = 0;
    {
        LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromFile(file.string())});
        // How many of the 20 finish before destruction depends on timing, so the test expects no
        // particular number, just that the count stops growing.
        for (int i = 0; i < 20; ++i) sdk.Fetch(0ms, [&](TaskStatus) { ++completions; });
    }
    // The worker is gone with the service: whatever it posted before is all there will be.
    queue_.Drain();
    const int after_first_drain = completions;
    std::this_thread::sleep_for(20ms);
    // A worker that outlived the service would have had these 20 ms to post something more.
    EXPECT_EQ(queue_.Pending(), 0u);
    queue_.Drain();
    EXPECT_EQ(completions, after_first_drain);
}

TEST_F(RemoteConfigLocal, OversizedEndlessOrDeepDocumentsFailTheFetchWithAShortLog) {
    const std::size_t deep = 70000;
    // 70,000 opening and closing brackets make valid JSON of about 140 kB, so the depth is what
    // gets it refused, not the size.
    sdk_test::WriteFile(dir_ / "deep.json", "{\"InterAd_Time\": " + std::string(deep, '[') + std::string(deep, ']') + "}");
    // 3u << 20 is 3 × 1,048,576 = 3,145,728 characters in one flat, valid string, so here the size
    // alone is at fault.
    sdk_test::WriteFile(dir_ / "huge.json", "{\"City_Mode\": \"" + std::string(3u << 20, 'x') + "\"}");
    // Values given in code are built, not parsed: deep enough to refuse, not so deep that copying
    // the document (done by whoever hands it over) runs out of stack.
    nlohmann::json nested = 1;
    // Each pass wraps the previous value in a one-element array: 1, [1], [[1]], up to 500 levels.
    // Moving it avoids copying the whole nest on each pass.
    for (int i = 0; i < 500; ++i) nested = nlohmann::json::array({std::move(nested)});
    struct Case {
        const char* what;
        RemoteConfigSource source;
        const char* reason_mentions;
    };
    // Reading /dev/zero has no end, so that row passes only if the size limit is applied while
    // reading and not after the whole source is in memory.
    const Case cases[] = {
        {"deep file", RemoteConfigSource::FromFile((dir_ / "deep.json").string()), "deeper"},
        {"large file", RemoteConfigSource::FromFile((dir_ / "huge.json").string()), "larger"},
        {"endless device", RemoteConfigSource::FromFile("/dev/zero"), "larger"},
        {"deep values", RemoteConfigSource::FromJson({{"InterAd_Time", nested}}), "deeper"},
    };
    // The limits have to hold on both paths, with the work done on the worker thread and with it
    // done inside the call.
    for (const bool inline_work : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inline_work ? " (inline)" : ""));
            log_lines_.clear();
            LocalRemoteConfig sdk(queue_, {.source = c.source, .work_inline = inline_work});
            sdk.SetDefaults(kDefaults);
            EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Faulted);
            EXPECT_EQ(sdk.LastFetch().failure, FetchFailure::InvalidContent);
            EXPECT_NE(sdk.LastFetch().detail.find(c.reason_mentions), std::string::npos) << sdk.LastFetch().detail;
            EXPECT_FALSE(ActivateAndWait(sdk));
            EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 20.0);
            for (const auto& line : log_lines_) EXPECT_LT(line.size(), 400u) << "a log line quotes the whole value";
        }
    }
}

TEST_F(RemoteConfigLocal, AWrongValueIsLoggedAsAShortExcerpt) {
    // The trailing x keeps the long run of digits from being a number as a whole, and Snow_Mode
    // gets an object where its default is a number.
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromJson(
                                       {{"InterAd_Time", std::string(100000, '7') + "x"}, {"Snow_Mode", {{"a", 1}}}})});
    sdk.SetDefaults(kDefaults);
    EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Completed);
    // Both keys are reported although Activate is never called, so the kinds are checked as part
    // of the fetch.
    EXPECT_TRUE(Logged("InterAd_Time"));
    EXPECT_TRUE(Logged("Snow_Mode"));
    for (const auto& line : log_lines_) EXPECT_LT(line.size(), 400u) << line.substr(0, 200);
}

TEST(RemoteConfigSource, ArgumentIsAUrlOnlyWithAnHttpScheme) {
    EXPECT_EQ(RemoteConfigSource::FromArgument("http://127.0.0.1:8080/c.json").kind, RemoteConfigSource::Kind::Url);
    EXPECT_EQ(RemoteConfigSource::FromArgument("HTTPS://example.test/c").kind, RemoteConfigSource::Kind::Url);
    EXPECT_EQ(RemoteConfigSource::FromArgument("content/config/remote.json").kind, RemoteConfigSource::Kind::File);
    // Beginning with the letters "http" is not enough, the "://" has to follow; the HTTPS line
    // above shows that letter case does not matter.
    EXPECT_EQ(RemoteConfigSource::FromArgument("http.json").kind, RemoteConfigSource::Kind::File);
}

// A real endpoint on the loopback interface, on a port the system picks.
class RemoteConfigHttp : public RemoteConfigLocal {
protected:
    void SetUp() override {
        // The base goes first so that the log is already captured when the server starts.
        RemoteConfigLocal::SetUp();
        server_.Get("/config", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"InterAd_Time": 45, "City_Mode": 0})", "application/json");
        });
        server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("internal error", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Blocks the server's handler thread until the test calls Release, which keeps the
            // fetch pending for as long as the test wants.
            release_.wait();
            res.set_content(R"({"Snow_Mode": 3})", "application/json");
        });
        server_.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>", "text/html");
        });
        // Binding apart from listening makes the port known before the thread starts, so Url can
        // be used as soon as SetUp returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        listener_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the listener runs would be lost, so wait until it does.
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        while (!server_.is_running() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(server_.is_running());
    }
    void TearDown() override {
        // A handler may still be blocked on `release_`, and the server could not finish stopping
        // while it waits. The flag is needed because setting a promise twice throws.
        if (!released_) open_.set_value();
        server_.stop();
        // UnreachableEndpointFails has already joined the thread by itself, and joining it again
        // would throw.
        if (listener_.joinable()) listener_.join();
        RemoteConfigLocal::TearDown();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // May be called once per test at most, since a second set_value on the same promise throws.
    // The flag tells TearDown that it has been done.
    void Release() {
        released_ = true;
        open_.set_value();
    }

    httplib::Server server_;
    std::promise<void> open_;
    // Initialised from `open_`, so it must stay declared after it: members are initialised in
    // order of declaration. A shared future lets more than one handler call wait on it.
    std::shared_future<void> release_ = open_.get_future().share();
    bool released_ = false;
    int port_ = 0;
    std::thread listener_;
};

TEST_F(RemoteConfigHttp, FetchFromAnEndpointActivatesItsValues) {
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromArgument(Url("/config"))});
    sdk.SetDefaults(kDefaults);
    EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Completed);
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Success);
    EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 20.0) << "defaults hold until Activate";
    EXPECT_TRUE(ActivateAndWait(sdk));
    EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 45.0);
    // kDefaults has no City_Mode, so the endpoint is the one place this value can come from.
    EXPECT_EQ(sdk.GetValue("City_Mode").Source(), ValueSource::RemoteValue);
}

TEST_F(RemoteConfigHttp, FetchIsPendingUntilTheAnswerArrives) {
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromUrl(Url("/slow"))});
    std::optional<TaskStatus> result;
    sdk.Fetch(0ms, [&](TaskStatus status) { result = status; });
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Pending);
    // The handler is still blocked, so this drain has no completion to run, and it must not move
    // the fetch out of Pending.
    queue_.Drain();
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Pending) << "the server has not answered yet";
    // Has to come before the wait below, which would otherwise run into its five-second limit.
    Release();
    DrainUntil([&] { return result.has_value(); });
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Success);
}

TEST_F(RemoteConfigHttp, ErrorAnswersFailTheFetchAndKeepDefaults) {
    // The middle path answers with status 200 and fails in the parser, while the last one has no
    // handler and gets the library's own 404.
    const std::pair<const char*, const char*> cases[] = {
        {"/broken", "HTTP 500"},
        {"/garbage", "not valid JSON"},
        {"/absent", "HTTP 404"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromUrl(Url(path))});
        sdk.SetDefaults(kDefaults);
        EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Faulted);
        EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Failure);
        EXPECT_NE(sdk.LastFetch().detail.find(reason), std::string::npos) << sdk.LastFetch().detail;
        EXPECT_FALSE(ActivateAndWait(sdk));
        EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 20.0);
    }
}

TEST_F(RemoteConfigHttp, AnUpperCaseSchemeReachesTheSameEndpoint) {
    std::string url = Url("/config");
    // Replaces the first four characters, the scheme, and nothing else. The argument must be
    // recognised as a URL and the request must then work with it too.
    url.replace(0, 4, "HTTP");
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromArgument(url)});
    sdk.SetDefaults(kDefaults);
    EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Completed) << sdk.LastFetch().detail;
    EXPECT_TRUE(ActivateAndWait(sdk));
    EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 45.0);
}

TEST_F(RemoteConfigHttp, UnreachableEndpointFails) {
    // The server is stopped first, so nothing listens on the port any more.
    const std::string url = Url("/config");
    server_.stop();
    // Joining as well as stopping makes sure that the listening loop has ended before the fetch
    // tries the port.
    listener_.join();
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromUrl(url), .http_timeout = 500ms});
    EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Faulted);
    EXPECT_EQ(sdk.LastFetch().failure, FetchFailure::SourceUnavailable);
    EXPECT_NE(sdk.LastFetch().detail.find("failed"), std::string::npos) << sdk.LastFetch().detail;
}

// Servers that misbehave: every fetch ends by its deadline with the values left alone, and the
// service can be destroyed at once in the middle of one.
using test_support::HostileServer;

TEST_F(RemoteConfigLocal, AHostileServerFailsTheFetchByItsDeadline) {
    struct Case {
        HostileServer::Mode mode;
        const char* what;
        FetchFailure failure;
    };
    // Content that arrives but is refused for its size or depth counts as InvalidContent; the
    // other rows, where no usable answer came through, count as SourceUnavailable.
    const Case cases[] = {
        {HostileServer::Mode::Silent, "never answers", FetchFailure::SourceUnavailable},
        {HostileServer::Mode::Trickle, "trickles", FetchFailure::SourceUnavailable},
        {HostileServer::Mode::Huge, "sends 50 MB", FetchFailure::InvalidContent},
        {HostileServer::Mode::Garbage, "sends garbage", FetchFailure::SourceUnavailable},
        {HostileServer::Mode::CloseMidBody, "closes mid-body", FetchFailure::SourceUnavailable},
        {HostileServer::Mode::Deep, "nests 70,000 deep", FetchFailure::InvalidContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_lines_.clear();
        // Declared before the service, so the service is destroyed first and the server is still
        // there while its connection is cut.
        HostileServer server(c.mode);
        // Read timeouts far longer than the deadline: only the deadline can end a trickle.
        LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromUrl(server.Url()),
                                       .http_timeout = 30s,
                                       .fetch_deadline = 1s});
        sdk.SetDefaults(kDefaults);
        // The one-second deadline lies well inside the five seconds DrainUntil allows, so a fetch
        // that overruns it by much fails the test.
        EXPECT_EQ(FetchAndWait(sdk), TaskStatus::Faulted);
        EXPECT_EQ(sdk.LastFetch().failure, c.failure) << sdk.LastFetch().detail;
        EXPECT_FALSE(ActivateAndWait(sdk));
        EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 20.0);
        for (const auto& line : log_lines_) EXPECT_LT(line.size(), 400u);
    }
}

TEST_F(RemoteConfigLocal, InlineWorkStillFetchesFromTheNetworkOffTheCallingThread) {
    HostileServer server(HostileServer::Mode::Trickle);
    // Inline work would hold the caller until the deadline if it covered the network as well; a
    // server that trickles its answer makes such a wait visible.
    LocalRemoteConfig sdk(queue_, {.source = RemoteConfigSource::FromUrl(server.Url()), .fetch_deadline = 1s,
                                   .work_inline = true});
    std::vector<std::string> order;
    sdk.Fetch(0ms, [&](TaskStatus) { order.push_back("fetch"); });
    sdk.Activate([&](bool) { order.push_back("activate"); });
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Pending) << "Fetch returned before the server finished";
    // The fetch ends at its deadline and the activation follows, so both callbacks arrive even
    // though the server does not cooperate.
    DrainUntil([&] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<std::string>{"fetch", "activate"})) << "work after the fetch waits for it";
}

TEST_F(RemoteConfigLocal, DestroyingTheServiceCutsAFetchInProgressShort) {
    for (const auto mode : {HostileServer::Mode::Silent, HostileServer::Mode::Trickle}) {
        HostileServer server(mode);
        bool completed = false;
        // The optional lets the test destroy the service at a chosen moment and time just that
        // step.
        std::optional<LocalRemoteConfig> sdk;
        // The settings type is spelled out because emplace forwards its arguments and cannot
        // deduce a type from a bare braced list.
        sdk.emplace(queue_, RemoteConfigSettings{.source = RemoteConfigSource::FromUrl(server.Url()),
                                                 .http_timeout = 60s,
                                                 .fetch_deadline = 60s});
        sdk->Fetch(0ms, [&](TaskStatus) { completed = true; });
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        while (server.connections() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
        // Without an open connection the test might destroy a service whose fetch had not started,
        // which would prove nothing about cutting one short.
        ASSERT_EQ(server.connections(), 1);
        const auto start = std::chrono::steady_clock::now();
        sdk.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        // Far under the minute the fetch was allowed: quitting does not wait for it.
        EXPECT_LT(took, 10s);
        // Runs whatever was posted up to the destruction, so a completion that slipped through
        // would set `completed` here.
        queue_.Drain();
        EXPECT_FALSE(completed) << "a cancelled fetch reports to no one";
    }
}

}  // namespace
