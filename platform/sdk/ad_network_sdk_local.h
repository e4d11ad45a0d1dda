#pragma once
// The local network ad SDK: ads are filled by the local ad network (ad_network.h), whose thread
// delivers every notification and completion. It accepts only the unit ids configured for it
// (AdNetworkConfig settings.network_units); any other unit fails to load with InvalidUnit.
//
// Full-screen ads: on show, opened, impression recorded and paid; clicked when tapped; the
// reward callback when a rewarded kind has run to its end; closed when it closes. An ad shows
// once. Banner views: loaded (or load failed) after LoadBannerView and on each refresh;
// impression recorded and paid when a loaded creative is first on screen.
//
// The app reports its foreground/background changes with NotifyAppStateChanged; the SDK passes
// them on to its app-state listeners from the network's thread.

#include <map>
#include <memory>
#include <mutex>

#include "platform/core/main_thread_queue.h"
#include "platform/sdk/ad_network.h"
#include "platform/sdk/ad_network_sdk.h"
#include "platform/sdk/ad_sdk_start_up.h"

namespace engine::sdk {

class LocalNetworkAdSdk final : public NetworkAdSdk {
public:
    // main_thread serves RunOnNextUpdate; without one those tasks run at once where they are handed over.
    explicit LocalNetworkAdSdk(LocalAdNetwork& network, MainThreadQueue* main_thread = nullptr);
    ~LocalNetworkAdSdk() override;  // drops pending work; waits for a notification in progress
    LocalNetworkAdSdk(const LocalNetworkAdSdk&) = delete;
    LocalNetworkAdSdk& operator=(const LocalNetworkAdSdk&) = delete;

    void Initialize(InitializedHandler on_initialized) override;
    bool IsInitialized() const override;
    void SetAppPauseOnBackground(bool pause) override;
    void SetRequestConfiguration(NetworkRequestConfiguration configuration) override;
    NetworkRequestConfiguration GetRequestConfiguration() const override;
    void RunOnNextUpdate(std::function<void()> task) override;

    NetworkBannerId CreateBannerView(const std::string& unit_id, AdSize size, AdPosition position) override;
    void SetBannerEvents(NetworkBannerId banner, NetworkBannerEvents events) override;
    void LoadBannerView(NetworkBannerId banner, const NetworkAdRequest& request) override;
    void ShowBannerView(NetworkBannerId banner) override;
    void HideBannerView(NetworkBannerId banner) override;
    void DestroyBannerView(NetworkBannerId banner) override;

    void LoadInterstitialAd(const std::string& unit_id, const NetworkAdRequest& request, LoadDone done) override;
    void LoadRewardedAd(const std::string& unit_id, const NetworkAdRequest& request, LoadDone done) override;
    void LoadRewardedInterstitialAd(const std::string& unit_id, const NetworkAdRequest& request, LoadDone done) override;
    void LoadAppOpenAd(const std::string& unit_id, AdScreenOrientation orientation, const NetworkAdRequest& request,
                       LoadDone done) override;
    void SetAdEvents(NetworkAdId ad, NetworkFullScreenAdEvents events) override;
    bool CanShowAd(NetworkAdId ad) const override;
    void ShowAd(NetworkAdId ad, std::function<void(const NetworkReward&)> on_reward = {}) override;
    void DestroyAd(NetworkAdId ad) override;

    NetworkListenerId AddAppStateListener(std::function<void(AppState)> listener) override;
    void RemoveAppStateListener(NetworkListenerId listener) override;

    void OpenAdInspector(std::function<void(std::optional<AdError>)> closed) override;

    // The app's side and inspection.
    void NotifyAppStateChanged(AppState state);          // the app went to the background or came back
    bool AppPauseOnBackground() const;
    AdBannerId ScreenBannerOf(NetworkBannerId banner) const;  // the banner strip in LocalAdNetwork::Banners(); 0 if none
    std::optional<AdFormat> FormatOf(NetworkAdId ad) const;   // empty once destroyed

private:
    struct HeldAd {
        AdFormat format = AdFormat::Interstitial;
        std::string unit_id;
        AdFill fill;
        AdScreenOrientation orientation = AdScreenOrientation::Portrait;
        bool shown = false;
        std::shared_ptr<const NetworkFullScreenAdEvents> events = std::make_shared<const NetworkFullScreenAdEvents>();
    };
    struct BannerView {
        AdBannerId banner = 0;
        AdFormat format = AdFormat::Banner;
        std::string unit_id;
        std::shared_ptr<const NetworkBannerEvents> events = std::make_shared<const NetworkBannerEvents>();
    };

    void Load(AdFormat format, const std::string& unit_id, AdScreenOrientation orientation, LoadDone done);
    std::shared_ptr<const NetworkFullScreenAdEvents> EventsOf(NetworkAdId ad) const;  // null once destroyed
    std::shared_ptr<const NetworkBannerEvents> EventsOf(NetworkBannerId banner) const;
    AdValue ValueOf(const AdFill& fill) const;

    LocalAdNetwork& network_;
    MainThreadQueue* main_thread_;
    const LocalAdNetwork::OwnerId owner_;
    mutable std::mutex mutex_;
    AdSdkStartUp<NetworkInitializationStatus> start_up_;
    bool pause_on_background_ = false;
    NetworkRequestConfiguration request_configuration_;
    std::map<std::uint64_t, HeldAd> ads_;
    std::map<std::uint64_t, BannerView> banners_;
    std::uint64_t next_id_ = 1;
    std::map<NetworkListenerId, std::function<void(AppState)>> app_state_listeners_;
    NetworkListenerId next_listener_ = 1;
};

}  // namespace engine::sdk
