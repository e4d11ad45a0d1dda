#pragma once
// The local ad network behind both ad SDK stand-ins (ad_mediation_sdk_local.h, ad_network_sdk_local.h)
// and the consent stand-in. It decides each request (filled or not, after what latency, by which
// network, for what revenue) from AdNetworkConfig, owns what ads put on the screen (one
// full-screen overlay at a time, any number of banner strips) and runs the SDKs' work on a
// timeline of "ad seconds".
//
// Clocks. RealTime: a thread of its own runs the work, ad time is real time multiplied by
// config.time_scale, and every SDK notification is delivered from that thread, as a real SDK
// delivers from its own threads. Manual: no thread; ad time stands still until AdvanceTime, which
// runs the due work (and so delivers the notifications) on the calling thread. Tests and
// deterministic tools use Manual.
//
// Repeatability. Every decision is drawn from a random stream named by the SDK, the format and
// the unit id and seeded from config.seed, at the moment of the request, on the requesting
// thread. The same seed and the same sequence of requests per unit give the same outcomes,
// whatever the other units do and whatever the thread timing.
//
// What the simulated player does (config.auto_close): a full-screen ad closes itself when it
// has run its length; with the configured chances the player taps it at some moment, or closes
// it at some moment between the close button's appearance and the end (a rewarded ad closed so
// earns nothing). Without auto_close the ad stays up after its end until CloseOverlay. Either
// way CloseOverlay, CompleteOverlay and ClickOverlay (the renderer's close button, tests,
// scenarios) change the overlay at once; their notifications follow from the network's thread
// (with the manual clock, in the next AdvanceTime, which may be AdvanceTime(0)).
//
// Times in the overlay state are ad seconds.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sdk/ad_config.h"
#include "platform/sdk/ad_types.h"

namespace engine::sdk {

enum class AdNetworkClock { RealTime, Manual };

// The outcome of one ad request.
struct AdFill {
    bool filled = false;
    AdError error;                    // why not, when not filled
    std::string network_name;
    std::string network_placement;    // the network's own placement id
    std::string creative_id;
    double revenue_usd = 0.0;         // what its impression pays
    double latency = 0.0;             // seconds the request took
};

// What an SDK asks the network to put on the whole screen.
struct FullScreenRequest {
    AdSdkKind sdk = AdSdkKind::Mediation;
    AdFormat format = AdFormat::Interstitial;
    std::string unit_id;
    std::string placement;
    std::string network_name;
};

// Called on the network's thread (or in AdvanceTime). A normal run: displayed, (clicked),
// (reward), closed. A refused show: display_failed only.
struct FullScreenHooks {
    std::function<void()> on_displayed;
    std::function<void(const AdError&)> on_display_failed;
    std::function<void()> on_clicked;
    std::function<void()> on_reward;                      // rewarded kinds, once, when the ad ran to its end
    std::function<void(bool watched_to_end)> on_closed;
};

struct BannerHooks {
    std::function<void(const AdFill&)> on_loaded;         // also after each refresh
    std::function<void(const AdError&)> on_load_failed;
    std::function<void(const AdFill&)> on_impression;     // a loaded creative was shown for the first time
    std::function<void(const AdFill&)> on_clicked;        // followed by on_expanded and, a moment later, on_collapsed
    std::function<void(const AdFill&)> on_expanded;
    std::function<void(const AdFill&)> on_collapsed;
};

class LocalAdNetwork {
public:
    using OwnerId = std::uint64_t;

    explicit LocalAdNetwork(AdNetworkConfig config, AdNetworkClock clock = AdNetworkClock::RealTime);
    ~LocalAdNetwork();  // stops the thread; work not yet run is dropped. SDKs using it must be gone first.
    LocalAdNetwork(const LocalAdNetwork&) = delete;
    LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

    const AdNetworkConfig& Config() const { return config_; }
    AdNetworkClock Clock() const { return clock_; }
    double Now() const;                        // ad seconds since the network started
    void SetOffline(bool offline);             // while offline every request fails with NoNetwork
    bool Offline() const;

    // What is on screen, for the renderer; and what the player can do to it.
    AdOverlayState Overlay() const;
    bool CloseOverlay();                       // presses the close button; false when there is none or it is not shown yet
    bool CompleteOverlay();                    // the ad runs to its end at once (reward granted), then closes; false with no overlay
    bool ClickOverlay();                       // taps the ad on screen; false with no ad overlay
    std::vector<AdBannerState> Banners() const;  // every banner created and not destroyed, oldest first
    // The same into out, reusing its elements' storage: a renderer reading it every frame
    // allocates nothing once out has grown.
    void Banners(std::vector<AdBannerState>& out) const;
    bool ClickBanner(AdBannerId banner);       // taps a shown, loaded banner

    // Manual clock: moves ad time on by seconds, running the work that falls due, in order.
    void AdvanceTime(double seconds);

    // --- The SDK stand-ins' side -------------------------------------------------------------
    OwnerId NewOwner();
    // Drops the owner's pending work, banners and overlay, and waits for its running work to end
    // (unless called from that work). Every SDK calls it from its destructor.
    void ReleaseOwner(OwnerId owner);
    void Post(OwnerId owner, double delay, std::function<void()> task);  // runs after delay ad seconds
    bool IsConfiguredUnit(AdSdkKind sdk, AdFormat format, std::string_view unit_id) const;
    // Decides a request now and calls done with the outcome after its latency.
    void RequestFill(OwnerId owner, AdSdkKind sdk, AdFormat format, std::string_view unit_id,
                     std::function<void(const AdFill&)> done);
    void ShowFullScreen(OwnerId owner, FullScreenRequest request, FullScreenHooks hooks);
    // A debugging screen: closed by CloseOverlay (or after debug_screen_seconds with
    // auto_close), then closed(none); refused with AlreadyShowing while another overlay is up.
    void ShowDebugScreen(OwnerId owner, AdSdkKind sdk, std::string title,
                         std::function<void(std::optional<AdError>)> closed);
    AdBannerId CreateBanner(OwnerId owner, AdBannerState banner, BannerHooks hooks);  // not loading yet
    void LoadBanner(AdBannerId banner);        // loads now and then every refresh seconds
    void SetBannerVisible(AdBannerId banner, bool visible);
    void SetBannerBackground(AdBannerId banner, AdColor color);
    void SetBannerSize(AdBannerId banner, int width, int height);
    void DestroyBanner(AdBannerId banner);

private:
    // What a task on the timeline does: run its closure, or the banner work named by its banner
    // and load generation (kept without a closure, so a banner's loads and refreshes allocate
    // nothing).
    enum class TaskKind : std::uint8_t { Run, BannerFilled, BannerRefresh };
    struct Task {
        double due = 0.0;
        std::uint64_t sequence = 0;
        OwnerId owner = 0;
        TaskKind kind = TaskKind::Run;
        AdBannerId banner = 0;
        std::uint64_t generation = 0;
        std::function<void()> run;
    };
    struct OverlaySession;
    struct BannerEntry;

    AdFill Draw(AdSdkKind sdk, AdFormat format, std::string_view unit_id);  // mutex_ held
    // The same into fill, reusing its strings' storage.
    void DrawInto(AdFill& fill, AdSdkKind sdk, AdFormat format, std::string_view unit_id);  // mutex_ held
    void Queue(Task task);  // tasks_mutex_ not held
    std::mt19937_64& Stream(AdSdkKind sdk, AdFormat format, std::string_view unit_id);  // mutex_ held
    double Uniform(std::mt19937_64& stream);
    void WorkerLoop();
    bool RunOneDue(std::unique_lock<std::mutex>& lock, double until);  // tasks_mutex_ held
    static void DeliverClosed(const OverlaySession& overlay, bool watched_to_end);
    void OverlayEnded(std::uint64_t session);
    void OverlayAutoClose(std::uint64_t session);
    void OverlayAutoClick(std::uint64_t session);
    void StartBannerLoad(BannerEntry& banner);     // mutex_ held
    void BannerFilled(AdBannerId id, std::uint64_t generation);
    void BannerRefresh(AdBannerId id, std::uint64_t generation);

    const AdNetworkConfig config_;
    const AdNetworkClock clock_;
    const std::chrono::steady_clock::time_point start_;

    // Network state: streams, overlay, banners.
    mutable std::mutex mutex_;
    bool offline_;
    std::unordered_map<std::string, std::mt19937_64> streams_;
    std::string stream_name_;  // reused to look streams up
    std::shared_ptr<OverlaySession> overlay_;
    std::uint64_t next_session_ = 1;
    std::map<AdBannerId, std::shared_ptr<BannerEntry>> banners_;  // shared with a delivery in progress
    AdBannerId next_banner_ = 1;

    // The timeline: tasks sorted by (due ad time, sequence), in storage reserved for a busy
    // session's pending work.
    mutable std::mutex tasks_mutex_;
    std::condition_variable tasks_changed_;
    std::vector<Task> tasks_;
    std::uint64_t next_sequence_ = 0;
    std::atomic<double> manual_now_{0.0};
    OwnerId running_owner_ = 0;
    std::thread::id running_thread_;
    OwnerId next_owner_ = 1;
    std::set<OwnerId> released_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace engine::sdk
