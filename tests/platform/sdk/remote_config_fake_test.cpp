#include "platform/sdk/remote_config_fake.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::sdk;
using namespace std::chrono_literals;

TEST(FakeRemoteConfig, HeldFetchStaysPendingUntilReleasedAndCompletesOnTheNextDrain) {
    engine::MainThreadQueue queue;
    FakeRemoteConfig sdk(queue);
    sdk.hold_fetches = true;
    sdk.remote = nlohmann::json{{"InterAd_Time", 45}};
    sdk.SetDefaults({{"InterAd_Time", 20}});
    std::optional<TaskStatus> result;
    sdk.Fetch(0ms, [&](TaskStatus status) { result = status; });
    queue.Drain();
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(sdk.LastFetch().status, FetchStatus::Pending);

    // Releasing finishes the held fetch but merely queues its callback, so the result stays empty
    // until the drain that follows.
    sdk.ReleaseFetches();
    EXPECT_FALSE(result.has_value()) << "completions wait for the drain";
    queue.Drain();
    EXPECT_EQ(result, TaskStatus::Completed);
    bool activated = false;
    sdk.Activate([&](bool value) { activated = value; });
    queue.Drain();
    EXPECT_TRUE(activated);
    EXPECT_EQ(sdk.GetValue("InterAd_Time").DoubleValue(), 45.0);
    EXPECT_EQ(sdk.fetch_cache_ages, (std::vector<std::chrono::milliseconds>{0ms}));
}

TEST(FakeRemoteConfig, ScriptedFailuresReachTheGameAsTheRealServiceReportsThem) {
    engine::MainThreadQueue queue;
    FakeRemoteConfig sdk(queue);
    sdk.dependency = DependencyStatus::UnavailableOther;
    // An empty `remote` leaves the fake without a document to serve, which it reports as a faulted
    // fetch with NoNetwork as the cause.
    sdk.remote.reset();
    std::optional<DependencyStatus> dependency;
    std::optional<TaskStatus> fetched;
    sdk.CheckAndFixDependencies([&](DependencyStatus status) { dependency = status; });
    sdk.Fetch(0ms, [&](TaskStatus status) { fetched = status; });
    queue.Drain();
    EXPECT_EQ(dependency, DependencyStatus::UnavailableOther);
    EXPECT_EQ(fetched, TaskStatus::Faulted);
    EXPECT_EQ(sdk.LastFetch().failure, FetchFailure::NoNetwork);
}

}  // namespace
