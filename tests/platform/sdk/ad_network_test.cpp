/*
 * Checks the simulated ad network through its observable results: callbacks, banner lists, the
 * overlay and the clock. Tests on the manual clock move time themselves with AdvanceTime, so each
 * delivery happens inside that call and the expected order is exact. The real-time tests get
 * callbacks from the network's own thread, so they share state through a mutex, an atomic or the
 * main-thread queue. Work is posted or requested under an owner, and the mediation SDK under test
 * sits on top of the same network. Captured state is declared before the network and SDK so that
 * it outlives them.
 */
#include "platform/sdk/ad_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/sdk/ad_main_thread.h"
#include "platform/sdk/ad_mediation_sdk_local.h"

namespace {

using namespace engine::sdk;
using namespace std::chrono_literals;

const std::string kInter = "inter-unit";
const std::string kRewarded = "rewarded-unit";

// Gives every format the same draw ranges, so a test overrides just what it depends on. The
// interstitial and rewarded units are registered here; banner tests add their own unit.
AdNetworkConfig TestConfig() {
    AdNetworkConfig config;
    config.networks = {"Alpha", "Beta", "Gamma", "Delta"};
    for (AdFormatSettings& format : config.formats) {
        format.fill = 0.5;
        format.latency_min = 0.5;
        format.latency_max = 2.0;
        format.revenue_min = 0.001;
        format.revenue_max = 0.05;
    }
    config.settings.mediation_sdk_key = "key";
    config.settings.mediation_units[static_cast<int>(AdFormat::Interstitial)] = kInter;
    config.settings.mediation_units[static_cast<int>(AdFormat::Rewarded)] = kRewarded;
    return config;
}

// The defaulted comparison includes the doubles exactly. That suits these tests, because a
// repeated seed has to reproduce the same values and not merely close ones.
struct Outcome {
    bool filled;
    std::string network;
    double revenue;
    double latency;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Requests `count` interstitial fills, optionally with a rewarded request between each two.
std::vector<Outcome> Draws(std::uint64_t seed, int count, bool interleave_other_unit) {
    AdNetworkConfig config = TestConfig();
    config.seed = seed;
    LocalAdNetwork network(std::move(config), AdNetworkClock::Manual);
    const auto owner = network.NewOwner();
    std::vector<Outcome> outcomes;
    for (int i = 0; i < count; ++i) {
        network.RequestFill(owner, AdSdkKind::Mediation, AdFormat::Interstitial, kInter, [&](const AdFill& fill) {
            outcomes.push_back({fill.filled, fill.network_name, fill.revenue_usd, fill.latency});
        });
        if (interleave_other_unit) network.RequestFill(owner, AdSdkKind::Mediation, AdFormat::Rewarded, kRewarded, [](const AdFill&) {});
        // Two seconds equals latency_max, so the request just made is delivered before the next
        // one goes out. Forty iterations therefore leave forty outcomes, in request order.
        network.AdvanceTime(2.0);
    }
    network.ReleaseOwner(owner);
    return outcomes;
}

TEST(AdNetwork, SameSeedGivesTheSameOutcomesWhateverOtherUnitsDo) {
    const std::vector<Outcome> first = Draws(42, 40, false);
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(Draws(42, 40, false), first);
    EXPECT_EQ(Draws(42, 40, true), first) << "another unit's requests must not shift this unit's stream";
    // Guards against a generator that ignores the seed, which would pass the two equality checks
    // above.
    EXPECT_NE(Draws(43, 40, false), first);

    // The draws themselves stay within what is configured, and both outcomes occur at fill 0.5.
    const std::vector<std::string> networks = TestConfig().networks;
    int filled = 0;
    for (const Outcome& outcome : first) {
        EXPECT_GE(outcome.latency, 0.5);
        EXPECT_LE(outcome.latency, 2.0);
        // Network and revenue are checked on filled outcomes only, while latency is checked for
        // failures too.
        if (!outcome.filled) continue;
        ++filled;
        EXPECT_GE(outcome.revenue, 0.001);
        EXPECT_LE(outcome.revenue, 0.05);
        EXPECT_NE(std::find(networks.begin(), networks.end(), outcome.network), networks.end()) << outcome.network;
    }
    // Seed 42 is fixed, so these bounds see the same forty draws on every run and cannot fail by
    // chance.
    EXPECT_GT(filled, 0);
    EXPECT_LT(filled, 40);
}

TEST(AdNetwork, WorkAtTheSameTimeRunsInTheOrderItWasPosted) {
    LocalAdNetwork network(TestConfig(), AdNetworkClock::Manual);
    const auto owner = network.NewOwner();
    std::vector<int> order;
    // Posted first but due last, so a queue ordered by posting alone would put 3 at the front.
    network.Post(owner, 2.0, [&] { order.push_back(3); });
    network.Post(owner, 1.0, [&] { order.push_back(1); });
    network.Post(owner, 1.0, [&] {
        order.push_back(2);
        network.Post(owner, 0.0, [&] { order.push_back(21); });  // due now: still inside this advance
    });
    // Stops between the two due times: the jobs at 1.0 run, the one at 2.0 stays queued. The clock
    // must end at the requested 1.5, not at the time of the last job.
    network.AdvanceTime(1.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 21}));
    EXPECT_DOUBLE_EQ(network.Now(), 1.5);
    // Moves the clock from 1.5 to exactly 2.0, which shows that a job due at the end of an advance
    // is included in it.
    network.AdvanceTime(0.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 21, 3}));
    network.ReleaseOwner(owner);
}

// Waits for a condition that the network's thread makes true.
class Signal {
public:
    // The change runs under the mutex, so a waiter cannot test its condition halfway through it.
    // The lock is dropped before notifying so that the woken thread can take it at once. The
    // change must not call back into this object, since the mutex is not recursive.
    void Set(std::function<void()> change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    // The condition is evaluated with the mutex held, so it may read the guarded state directly
    // but must not lock it again. The result is false if the condition still fails after five real
    // seconds, which keeps a lost callback from hanging the test.
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, done);
    }
    // Lets a test hold the lock while it reads the guarded state directly, outside WaitFor.
    std::mutex& mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

TEST(AdNetwork, RealTimeClockDeliversFromItsOwnThreadAtTheTimeScale) {
    AdNetworkConfig config = TestConfig();
    config.time_scale = 2000.0;  // a 15 s ad takes 7.5 ms
    config.init_latency = 0.3;
    // A certain fill, together with early_close and click at zero below, makes the run yield the
    // same four events each time.
    for (AdFormatSettings& format : config.formats) format.fill = 1.0;
    config.Format(AdFormat::Rewarded).length = 15.0;
    config.Format(AdFormat::Rewarded).close_after = 5.0;
    config.Format(AdFormat::Rewarded).early_close = 0.0;
    config.Format(AdFormat::Rewarded).click = 0.0;
    // What the handlers touch is declared before the SDK, so it outlives the SDK's last call.
    Signal signal;
    std::vector<std::string> log;
    std::set<std::thread::id> threads;
    LocalAdNetwork network(std::move(config));
    LocalMediationAdSdk sdk(network);
    // Records the calling thread next to the event, which is what later shows where the handlers
    // ran.
    auto note = [&](std::string what) {
        signal.Set([&] {
            log.push_back(std::move(what));
            threads.insert(std::this_thread::get_id());
        });
    };
    MediationAdEvents events;
    events.on_loaded = [&](const std::string&, const MediationAdInfo&) { note("loaded"); };
    events.on_displayed = [&](const std::string&, const MediationAdInfo&) { note("displayed"); };
    events.on_received_reward = [&](const std::string&, const MediationReward&, const MediationAdInfo&) { note("reward"); };
    events.on_hidden = [&](const std::string&, const MediationAdInfo&) { note("hidden"); };
    sdk.AddListener(AdFormat::Rewarded, events);
    sdk.SetSdkKey("key");
    // The load is requested from inside the initialisation callback, so this also covers calling
    // the SDK again from the network's thread.
    sdk.Initialize([&](const MediationSdkConfiguration&) { sdk.LoadRewardedAd(kRewarded); });

    ASSERT_TRUE(signal.WaitFor([&] { return !log.empty(); }));
    // Called from the test's thread, and only after "loaded" has been logged, so there is an ad to
    // show.
    sdk.ShowRewardedAd(kRewarded, "RewardMultiply");
    ASSERT_TRUE(signal.WaitFor([&] { return log.size() == 4; }));
    std::lock_guard lock(signal.mutex());
    EXPECT_EQ(log, (std::vector<std::string>{"loaded", "displayed", "reward", "hidden"}));
    // One distinct thread id across four events, and not the test's own, means that a single
    // separate thread delivered them.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(AdNetwork, OnMainThreadHoldsNotificationsUntilTheQueueIsDrained) {
    AdNetworkConfig config = TestConfig();
    config.time_scale = 2000.0;
    config.init_latency = 0.0;
    // No request can fill, so the load below has to end in on_load_failed.
    config.Format(AdFormat::Interstitial).fill = 0.0;
    engine::MainThreadQueue queue;
    std::vector<std::thread::id> ran_on;
    std::vector<std::string> units;
    std::atomic<bool> initialised = false;
    LocalAdNetwork network(std::move(config));
    LocalMediationAdSdk sdk(network);
    MediationAdEvents events;
    // These vectors need no lock: the handler is wrapped by OnMainThread and runs inside Drain on
    // the test's thread, the same thread that reads them.
    events.on_load_failed = [&](const std::string& unit, const MediationErrorInfo& error) {
        ran_on.push_back(std::this_thread::get_id());
        units.push_back(unit + ":" + std::to_string(static_cast<int>(error.code)));
    };
    sdk.AddListener(AdFormat::Interstitial, OnMainThread(queue, events));
    sdk.SetSdkKey("key");
    sdk.Initialize(OnMainThread(queue, MediationAdSdk::InitializedHandler([&](const MediationSdkConfiguration& c) {
        initialised = c.is_successfully_initialized;
        sdk.LoadInterstitial(kInter);
    })));

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // At least two notifications must pass through the queue. Draining the first runs the
    // initialisation handler, which starts the load, and a later drain then delivers the failure.
    // The deadline ends the loop if either never arrives.
    while (units.empty() && std::chrono::steady_clock::now() < deadline) {
        queue.Drain();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(initialised);
    ASSERT_EQ(units, std::vector<std::string>{kInter + ":" + std::to_string(static_cast<int>(AdErrorCode::NoFill))});
    EXPECT_EQ(ran_on[0], std::this_thread::get_id());
}

TEST(AdNetwork, SdkDestroyedWhileItsWorkIsUnderwayIsNeverCalledAgain) {
    AdNetworkConfig config = TestConfig();
    // At this scale the 2 ms sleep in each round covers about 2000 simulated seconds, so
    // destruction lands amid continuous activity.
    config.time_scale = 1e6;
    config.init_latency = 0.0;
    for (AdFormatSettings& format : config.formats) format.latency_min = format.latency_max = 0.0;
    std::atomic<int> calls = 0;
    LocalAdNetwork network(std::move(config));
    for (int round = 0; round < 20; ++round) {
        auto sdk = std::make_unique<LocalMediationAdSdk>(network);
        MediationAdEvents events;
        // A load that fails asks for the next one at once: the network's thread is always busy.
        events.on_load_failed = [&calls, raw = sdk.get()](const std::string& unit, const MediationErrorInfo&) {
            ++calls;
            raw->LoadInterstitial(unit);
        };
        events.on_loaded = [&calls, raw = sdk.get()](const std::string& unit, const MediationAdInfo&) {
            ++calls;
            raw->ShowInterstitial(unit);
        };
        events.on_hidden = [&calls, raw = sdk.get()](const std::string& unit, const MediationAdInfo&) {
            ++calls;
            raw->LoadInterstitial(unit);
        };
        sdk->AddListener(AdFormat::Interstitial, events);
        sdk->SetSdkKey("key");
        sdk->Initialize([raw = sdk.get()](const MediationSdkConfiguration&) { raw->LoadInterstitial(kInter); });
        std::this_thread::sleep_for(2ms);
        sdk.reset();  // with the address sanitizer, a late call into it would be reported here
    }
    // Without this the test could pass with no callback having run at all.
    EXPECT_GT(calls.load(), 0);
    EXPECT_FALSE(network.Overlay().Visible()) << "a destroyed SDK's ad leaves the screen";
}

}  // namespace

// The renderer reads the banners into one vector frame after frame: a destroyed banner must not
// linger at the end of it, and refreshed fields must replace the old ones.
// A banner's loads and refreshes reuse its stored outcome; what each delivers must still be
// what a fresh request on the same stream draws, failures leaving nothing of the last fill.
TEST(AdNetwork, BannerRefreshesDeliverWhatFreshRequestsDrawAndSurviveTheirHooksDestroyingThem) {
    struct Seen {
        bool filled;
        std::string network, placement, creative;
        double revenue;
        AdErrorCode error;
        bool operator==(const Seen&) const = default;
    };
    // Builds an equal configuration for each of the two networks, so both start from the same seed
    // and their draws can be compared one by one.
    auto config = [] {
        AdNetworkConfig c = TestConfig();
        c.Format(AdFormat::Banner).refresh = 1.0;
        c.settings.mediation_units[static_cast<int>(AdFormat::Banner)] = "banner-unit";
        return c;
    };
    constexpr int kLoads = 12;
    std::vector<Seen> fresh;
    {
        LocalAdNetwork network(config(), AdNetworkClock::Manual);
        const auto owner = network.NewOwner();
        for (int i = 0; i < kLoads; ++i) {
            network.RequestFill(owner, AdSdkKind::Mediation, AdFormat::Banner, "banner-unit", [&](const AdFill& f) {
                fresh.push_back({f.filled, f.network_name, f.network_placement, f.creative_id, f.revenue_usd, f.error.code});
            });
            // Five seconds exceeds the longest latency of 2.0, so each fresh request is finished
            // before the next draw.
            network.AdvanceTime(5.0);
        }
    }
    ASSERT_EQ(fresh.size(), static_cast<std::size_t>(kLoads));
    // The sequence needs fills and failures alike; otherwise the comparison would say nothing
    // about fields left over from an earlier fill.
    ASSERT_TRUE(std::any_of(fresh.begin(), fresh.end(), [](const Seen& s) { return s.filled; }));
    ASSERT_TRUE(std::any_of(fresh.begin(), fresh.end(), [](const Seen& s) { return !s.filled; }));

    LocalAdNetwork network(config(), AdNetworkClock::Manual);
    const auto owner = network.NewOwner();
    std::vector<Seen> refreshed;
    int impressions = 0;
    // Captured by reference and assigned by CreateBanner below. That happens before the load
    // starts and the clock moves, so the hooks see the real id.
    AdBannerId banner = 0;
    BannerHooks hooks;
    auto seen = [&](Seen s) {
        refreshed.push_back(std::move(s));
        if (refreshed.size() == kLoads) network.DestroyBanner(banner);  // from inside its own delivery
    };
    hooks.on_loaded = [&](const AdFill& f) {
        seen({f.filled, f.network_name, f.network_placement, f.creative_id, f.revenue_usd, f.error.code});
    };
    // This hook receives just the error, so the other fields are entered as empty. Equality with
    // the fresh run then requires its failed fills to carry no network, placement, creative or
    // revenue either.
    hooks.on_load_failed = [&](const AdError& e) { seen({false, "", "", "", 0.0, e.code}); };
    hooks.on_impression = [&](const AdFill& f) { impressions += f.filled ? 1 : 0; };
    AdBannerState state;
    state.unit_id = "banner-unit";
    banner = network.CreateBanner(owner, state, std::move(hooks));
    network.SetBannerVisible(banner, true);
    network.LoadBanner(banner);
    // Twelve deliveries need at most about 35 s, from latencies up to 2 s and refreshes 1 s apart.
    // The rest of the 120 s would expose any refresh that outlived the banner.
    network.AdvanceTime(120.0);  // nothing more comes once the banner is destroyed
    EXPECT_EQ(refreshed, fresh);
    EXPECT_EQ(impressions, static_cast<int>(std::count_if(fresh.begin(), fresh.end(), [](const Seen& s) { return s.filled; })));
    EXPECT_TRUE(network.Banners().empty());
}

TEST(AdNetwork, BannersIntoAReusedVectorMatchTheCopy) {
    AdNetworkConfig config = TestConfig();
    config.Format(AdFormat::Banner).fill = 1.0;
    config.settings.mediation_units[static_cast<int>(AdFormat::Banner)] = "banner-unit";
    LocalAdNetwork network(std::move(config), AdNetworkClock::Manual);
    const auto owner = network.NewOwner();
    AdBannerState first;
    first.unit_id = "a-banner-unit-with-a-long-identifier";
    AdBannerState second = first;
    second.unit_id = "banner-unit";
    second.position = AdPosition::TopCenter;
    const AdBannerId a = network.CreateBanner(owner, first, {});
    const AdBannerId b = network.CreateBanner(owner, second, {});
    // The four-iterator form of std::equal also compares lengths, so a stale extra element counts
    // as a difference.
    auto same = [](const std::vector<AdBannerState>& x, const std::vector<AdBannerState>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const AdBannerState& p, const AdBannerState& q) {
            return p.id == q.id && p.unit_id == q.unit_id && p.position == q.position && p.loaded == q.loaded &&
                   p.visible == q.visible && p.network_name == q.network_name;
        });
    };
    std::vector<AdBannerState> out;
    network.Banners(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(same(out, network.Banners()));

    // Removing the first banner moves the second into slot 0 of the reused vector, where the
    // longer identifier and the other position were stored before.
    network.DestroyBanner(a);
    network.LoadBanner(b);
    network.SetBannerVisible(b, true);
    network.AdvanceTime(5.0);
    network.Banners(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, b);
    EXPECT_TRUE(out[0].loaded);
    EXPECT_FALSE(out[0].network_name.empty());
    EXPECT_TRUE(same(out, network.Banners()));

    network.DestroyBanner(b);
    // The vector still holds one entry from the previous call, so the empty case has to clear it.
    network.Banners(out);
    EXPECT_TRUE(out.empty());
    network.ReleaseOwner(owner);
}
