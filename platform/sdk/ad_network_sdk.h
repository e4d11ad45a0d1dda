#pragma once
// The network ad SDK as the game sees it: one ad network addressed directly, with banner views
// (adaptive banner, medium rectangle) and full-screen ads (interstitial, rewarded, rewarded
// interstitial, app-open), the app's foreground/background notifications and the SDK's ad
// inspector.
//
// Ads are handles: a load completes with a NetworkAdId (or an error); the game keeps the id,
// sets the ad's events, asks whether it can be shown, shows it and destroys it. A destroyed or
// never-loaded id is harmless: it cannot be shown and calls on it do nothing.
//
// Notifications and completions may arrive on any thread (the local SDK calls them from the ad
// network's thread), never while the SDK holds a lock. RunOnNextUpdate hands a task to the main
// thread; OnMainThread (ad_main_thread.h) wraps whole event sets that way.
//
// Local implementation: ad_network_sdk_local.h.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/ad_types.h"

namespace engine::sdk {

struct NetworkAdId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const NetworkAdId&, const NetworkAdId&) = default;
};

struct NetworkBannerId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const NetworkBannerId&, const NetworkBannerId&) = default;
};

enum class ChildDirectedTreatment { Unspecified, Yes, No };

struct NetworkRequestConfiguration {
    ChildDirectedTreatment child_directed_treatment = ChildDirectedTreatment::Unspecified;
    std::vector<std::string> test_device_ids;
};

struct NetworkAdRequest {  // a default request has no keywords and no extras
    std::vector<std::string> keywords;
    std::map<std::string, std::string> extras;
};

enum class NetworkAdapterState { NotReady, Ready };

struct NetworkAdapterStatus {
    NetworkAdapterState state = NetworkAdapterState::NotReady;
    std::string description;
    int latency_millis = 0;
};

struct NetworkInitializationStatus {
    std::map<std::string, NetworkAdapterStatus> adapters;  // by adapter name
};

// What one impression paid.
struct AdValue {
    std::int64_t value_micros = 0;  // in millionths of the currency unit
    std::string currency_code;      // "USD"
    AdRevenuePrecision precision = AdRevenuePrecision::Unknown;
};

struct NetworkReward {
    std::string type;
    double amount = 0.0;
};

enum class AppState { Foreground, Background };
enum class AdScreenOrientation { Portrait, Landscape };

struct AdSize {
    enum class Kind { Banner, MediumRectangle, AnchoredAdaptive };
    Kind kind = Kind::Banner;
    int width = 320;   // kAdFullWidth spans the screen
    int height = 50;

    static AdSize Banner() { return {Kind::Banner, 320, 50}; }
    static AdSize MediumRectangle() { return {Kind::MediumRectangle, 300, 250}; }
    // An anchored banner as wide as given (kAdFullWidth: the screen), as high as suits that width.
    static AdSize AnchoredAdaptive(AdScreenOrientation orientation, int width = kAdFullWidth);
};

struct NetworkFullScreenAdEvents {
    std::function<void()> on_opened;
    std::function<void()> on_closed;
    std::function<void(const AdError&)> on_failed_to_show;
    std::function<void()> on_impression_recorded;
    std::function<void()> on_clicked;
    std::function<void(const AdValue&)> on_paid;

    template <class Visit>
    void ForEachSlot(Visit&& visit) {
        visit(on_opened), visit(on_closed), visit(on_failed_to_show), visit(on_impression_recorded), visit(on_clicked), visit(on_paid);
    }
};

struct NetworkBannerEvents {
    std::function<void()> on_loaded;
    std::function<void(const AdError&)> on_load_failed;
    std::function<void()> on_impression_recorded;
    std::function<void()> on_clicked;
    std::function<void()> on_opened;  // its landing page opened
    std::function<void()> on_closed;  // and closed again
    std::function<void(const AdValue&)> on_paid;

    template <class Visit>
    void ForEachSlot(Visit&& visit) {
        visit(on_loaded), visit(on_load_failed), visit(on_impression_recorded), visit(on_clicked), visit(on_opened),
            visit(on_closed), visit(on_paid);
    }
};

using NetworkListenerId = std::uint64_t;

class NetworkAdSdk {
public:
    using InitializedHandler = std::function<void(const NetworkInitializationStatus&)>;
    using LoadDone = std::function<void(NetworkAdId, std::optional<AdError>)>;  // the ad, or the error and no ad

    virtual ~NetworkAdSdk() = default;

    virtual void Initialize(InitializedHandler on_initialized) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void SetAppPauseOnBackground(bool pause) = 0;
    virtual void SetRequestConfiguration(NetworkRequestConfiguration configuration) = 0;
    virtual NetworkRequestConfiguration GetRequestConfiguration() const = 0;
    virtual void RunOnNextUpdate(std::function<void()> task) = 0;  // runs on the main thread in its next update

    virtual NetworkBannerId CreateBannerView(const std::string& unit_id, AdSize size, AdPosition position) = 0;  // hidden, not loading
    virtual void SetBannerEvents(NetworkBannerId banner, NetworkBannerEvents events) = 0;  // replaces earlier events
    virtual void LoadBannerView(NetworkBannerId banner, const NetworkAdRequest& request) = 0;  // then refreshes on its own
    virtual void ShowBannerView(NetworkBannerId banner) = 0;
    virtual void HideBannerView(NetworkBannerId banner) = 0;
    virtual void DestroyBannerView(NetworkBannerId banner) = 0;

    virtual void LoadInterstitialAd(const std::string& unit_id, const NetworkAdRequest& request, LoadDone done) = 0;
    virtual void LoadRewardedAd(const std::string& unit_id, const NetworkAdRequest& request, LoadDone done) = 0;
    virtual void LoadRewardedInterstitialAd(const std::string& unit_id, const NetworkAdRequest& request, LoadDone done) = 0;
    virtual void LoadAppOpenAd(const std::string& unit_id, AdScreenOrientation orientation, const NetworkAdRequest& request,
                               LoadDone done) = 0;
    virtual void SetAdEvents(NetworkAdId ad, NetworkFullScreenAdEvents events) = 0;  // replaces earlier events
    virtual bool CanShowAd(NetworkAdId ad) const = 0;  // loaded, not destroyed, not shown yet
    // Shows a full-screen ad; on_reward (rewarded kinds) is called once the ad has run to its end.
    // An ad that cannot be shown reports failed to show.
    virtual void ShowAd(NetworkAdId ad, std::function<void(const NetworkReward&)> on_reward = {}) = 0;
    virtual void DestroyAd(NetworkAdId ad) = 0;

    virtual NetworkListenerId AddAppStateListener(std::function<void(AppState)> listener) = 0;
    virtual void RemoveAppStateListener(NetworkListenerId listener) = 0;

    virtual void OpenAdInspector(std::function<void(std::optional<AdError>)> closed) = 0;  // closed: none once the player closes it
};

}  // namespace engine::sdk
