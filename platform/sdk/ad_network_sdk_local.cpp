/*
 * Carries out the network ad SDK calls on a shared local ad network, under one owner id per SDK
 * object. Loads, shows and banner calls become network requests, and the hooks passed along turn
 * the network's callbacks into the caller's events. Held ads, banner views and app-state listeners
 * sit in maps keyed by id, guarded by one mutex. That mutex is released before the network or a
 * caller's handler is called, so handlers may call back into the SDK. Ads and banners load only
 * once start-up has completed; earlier attempts are answered with NotInitialized.
 */
#include "platform/sdk/ad_network_sdk_local.h"

#include <cmath>

#include "platform/core/log.h"

namespace engine::sdk {

LocalNetworkAdSdk::LocalNetworkAdSdk(LocalAdNetwork& network, MainThreadQueue* main_thread)
    : network_(network), main_thread_(main_thread), owner_(network.NewOwner()) {}

// The destructor body runs before any member is destroyed, so the owner is released while the
// mutex and maps that posted lambdas reach through `this` still exist.
LocalNetworkAdSdk::~LocalNetworkAdSdk() { network_.ReleaseOwner(owner_); }

// --- Start-up --------------------------------------------------------------------------------

void LocalNetworkAdSdk::Initialize(InitializedHandler on_initialized) {
    // The mutex is passed along unlocked because Begin takes it itself; holding it here would
    // deadlock.
    start_up_.Begin(network_, owner_, mutex_, std::move(on_initialized), [this] {
        NetworkInitializationStatus result;
        // Each configured network is reported as a ready adapter with zero latency; an empty list
        // gives an empty map.
        for (const std::string& name : network_.Config().networks) {
            result.adapters[name] = {NetworkAdapterState::Ready, "ready", 0};
        }
        return result;
    }, "network ad SDK");
}

bool LocalNetworkAdSdk::IsInitialized() const {
    // done() reads plain fields that start-up changes on the network's thread, hence the lock.
    std::lock_guard lock(mutex_);
    return start_up_.done();
}

void LocalNetworkAdSdk::SetAppPauseOnBackground(bool pause) {
    std::lock_guard lock(mutex_);
    pause_on_background_ = pause;
}

bool LocalNetworkAdSdk::AppPauseOnBackground() const {
    std::lock_guard lock(mutex_);
    return pause_on_background_;
}

void LocalNetworkAdSdk::SetRequestConfiguration(NetworkRequestConfiguration configuration) {
    std::lock_guard lock(mutex_);
    request_configuration_ = std::move(configuration);
}

NetworkRequestConfiguration LocalNetworkAdSdk::GetRequestConfiguration() const {
    std::lock_guard lock(mutex_);
    return request_configuration_;
}

void LocalNetworkAdSdk::RunOnNextUpdate(std::function<void()> task) {
    // An empty task is dropped here, since calling an empty std::function would throw. Without a
    // queue the task runs inside this call, so the caller must not hold a lock that the task
    // takes.
    if (!task) return;
    if (main_thread_) main_thread_->Post(std::move(task));
    else task();
}

AdValue LocalNetworkAdSdk::ValueOf(const AdFill& fill) const {
    // Dollars become millionths: 0.0125 USD gives 12500. Rounding matters because a floating-point
    // product can land just below the whole number, and truncation would then lose one micro.
    return {std::llround(fill.revenue_usd * 1e6), "USD", network_.Config().revenue_precision};
}

// --- Full-screen ads -------------------------------------------------------------------------

void LocalNetworkAdSdk::Load(AdFormat format, const std::string& unit_id, AdScreenOrientation orientation, LoadDone done) {
    if (!IsInitialized()) {
        // The refusal is posted instead of called directly, so `done` gets its answer from the
        // network's thread like a normal completion.
        network_.Post(owner_, 0.0, [done = std::move(done)] {
            if (done) done({}, AdError::Of(AdErrorCode::NotInitialized));
        });
        return;
    }
    // The unit id is captured by copy because the caller's string may be gone when the answer
    // comes. An unfilled request stores nothing and uses up no id.
    network_.RequestFill(owner_, AdSdkKind::Network, format, unit_id,
                         [this, format, unit_id, orientation, done = std::move(done)](const AdFill& fill) {
                             if (!fill.filled) {
                                 if (done) done({}, fill.error);
                                 return;
                             }
                             NetworkAdId id;
                             {
                                 // The ad is stored before `done` runs, so the handler can set
                                 // events on it or show it at once. The lock ends with this block
                                 // because those calls take it again.
                                 std::lock_guard lock(mutex_);
                                 // Ads and banner views draw from the same counter, which starts
                                 // at 1; 0 therefore stays free to mean no ad.
                                 id.value = next_id_++;
                                 HeldAd& ad = ads_[id.value];
                                 ad.format = format;
                                 ad.unit_id = unit_id;
                                 ad.fill = fill;
                                 ad.orientation = orientation;
                             }
                             if (done) done(id, std::nullopt);
                         });
}

void LocalNetworkAdSdk::LoadInterstitialAd(const std::string& unit_id, const NetworkAdRequest&, LoadDone done) {
    Load(AdFormat::Interstitial, unit_id, AdScreenOrientation::Portrait, std::move(done));
}

void LocalNetworkAdSdk::LoadRewardedAd(const std::string& unit_id, const NetworkAdRequest&, LoadDone done) {
    Load(AdFormat::Rewarded, unit_id, AdScreenOrientation::Portrait, std::move(done));
}

void LocalNetworkAdSdk::LoadRewardedInterstitialAd(const std::string& unit_id, const NetworkAdRequest&, LoadDone done) {
    Load(AdFormat::RewardedInterstitial, unit_id, AdScreenOrientation::Portrait, std::move(done));
}

void LocalNetworkAdSdk::LoadAppOpenAd(const std::string& unit_id, AdScreenOrientation orientation, const NetworkAdRequest&,
                                      LoadDone done) {
    Load(AdFormat::AppOpen, unit_id, orientation, std::move(done));
}

void LocalNetworkAdSdk::SetAdEvents(NetworkAdId ad, NetworkFullScreenAdEvents events) {
    std::lock_guard lock(mutex_);
    if (auto found = ads_.find(ad.value); found != ads_.end()) {
        // A new immutable set replaces the old one. A notification already holding the old pointer
        // finishes with the old handlers, undisturbed by the swap.
        found->second.events = std::make_shared<const NetworkFullScreenAdEvents>(std::move(events));
    }
}

std::shared_ptr<const NetworkFullScreenAdEvents> LocalNetworkAdSdk::EventsOf(NetworkAdId ad) const {
    // The shared pointer is copied under the lock, so the handlers stay alive for the caller even
    // if the ad is destroyed right after.
    std::lock_guard lock(mutex_);
    const auto found = ads_.find(ad.value);
    return found == ads_.end() ? nullptr : found->second.events;
}

bool LocalNetworkAdSdk::CanShowAd(NetworkAdId ad) const {
    std::lock_guard lock(mutex_);
    const auto found = ads_.find(ad.value);
    // The flag is set as soon as ShowAd accepts the ad, so an ad whose display then fails still
    // counts as used.
    return found != ads_.end() && !found->second.shown;
}

std::optional<AdFormat> LocalNetworkAdSdk::FormatOf(NetworkAdId ad) const {
    std::lock_guard lock(mutex_);
    const auto found = ads_.find(ad.value);
    return found == ads_.end() ? std::nullopt : std::optional(found->second.format);
}

void LocalNetworkAdSdk::ShowAd(NetworkAdId ad, std::function<void(const NetworkReward&)> on_reward) {
    HeldAd held;
    bool first_show = false;
    {
        std::lock_guard lock(mutex_);
        auto found = ads_.find(ad.value);
        if (found == ads_.end()) {
            // With no entry there is no event set to report to, so the call ends with a log line
            // only.
            log::Warn("network ad SDK: show of an ad that does not exist (id {})", ad.value);
            return;
        }
        // Testing and setting the flag under one lock means that of two simultaneous shows only
        // one can be the first.
        first_show = !found->second.shown;
        found->second.shown = true;
        // The copy keeps the fill, unit id and events usable after the lock is released, even if
        // the ad is destroyed meanwhile.
        held = found->second;
    }
    if (!first_show) {
        // The pointer needs no null check: a held ad starts with an empty event set, and
        // SetAdEvents only puts in another set.
        network_.Post(owner_, 0.0, [events = held.events] {
            if (events->on_failed_to_show) events->on_failed_to_show(AdError::Of(AdErrorCode::AdAlreadyUsed));
        });
        return;
    }
    // Events set after the show still count; an ad destroyed while on screen reports to the
    // events it had when shown.
    auto events = [this, ad, fallback = held.events] {
        auto current = EventsOf(ad);
        return current ? current : fallback;
    };
    const AdFormatSettings& settings = network_.Config().Format(held.format);
    // The reward comes from the settings of the ad's format, not from the fill. Reward and value
    // are captured by copy, as the hooks run after this function has returned.
    const NetworkReward reward{settings.reward_label, static_cast<double>(settings.reward_amount)};
    const AdValue value = ValueOf(held.fill);

    FullScreenHooks hooks;
    hooks.on_displayed = [events, value] {
        // One snapshot serves all three events, so a set replaced from within on_opened takes
        // effect only from the next notification.
        const auto e = events();
        if (e->on_opened) e->on_opened();
        if (e->on_impression_recorded) e->on_impression_recorded();
        if (e->on_paid) e->on_paid(value);
    };
    hooks.on_display_failed = [events](const AdError& error) {
        if (const auto e = events(); e->on_failed_to_show) e->on_failed_to_show(error);
    };
    hooks.on_clicked = [events] {
        if (const auto e = events(); e->on_clicked) e->on_clicked();
    };
    hooks.on_reward = [on_reward = std::move(on_reward), reward] {
        if (on_reward) on_reward(reward);
    };
    hooks.on_closed = [events](bool) {
        if (const auto e = events(); e->on_closed) e->on_closed();
    };
    // Called without the mutex, since the hooks take it whenever they look up the current events.
    network_.ShowFullScreen(owner_, {AdSdkKind::Network, held.format, held.unit_id, {}, held.fill.network_name}, std::move(hooks));
}

void LocalNetworkAdSdk::DestroyAd(NetworkAdId ad) {
    std::lock_guard lock(mutex_);
    // Only the entry goes; the network is not told, so an ad on screen carries on with its hooks.
    ads_.erase(ad.value);
}

// --- Banner views ----------------------------------------------------------------------------

NetworkBannerId LocalNetworkAdSdk::CreateBannerView(const std::string& unit_id, AdSize size, AdPosition position) {
    // Anchored adaptive sizes share the Banner format with plain banners and differ from them only
    // in width and height.
    const AdFormat format = size.kind == AdSize::Kind::MediumRectangle ? AdFormat::Mrec : AdFormat::Banner;
    NetworkBannerId id;
    {
        // The id is needed before the strip exists, because the hooks below capture it to find
        // their events.
        std::lock_guard lock(mutex_);
        id.value = next_id_++;
    }
    AdBannerState state;
    state.sdk = AdSdkKind::Network;
    state.format = format;
    state.unit_id = unit_id;
    state.position = position;
    state.width = size.width;
    state.height = size.height;

    auto events = [this, id] {
        // The empty set covers both ends of the view's life: a hook that fires before the view is
        // stored below, or after it is destroyed, finds no handlers instead of a null pointer.
        auto current = EventsOf(id);
        return current ? current : std::make_shared<const NetworkBannerEvents>();
    };
    BannerHooks hooks;
    hooks.on_loaded = [events](const AdFill&) {
        if (const auto e = events(); e->on_loaded) e->on_loaded();
    };
    hooks.on_load_failed = [events](const AdError& error) {
        if (const auto e = events(); e->on_load_failed) e->on_load_failed(error);
    };
    hooks.on_impression = [this, events](const AdFill& fill) {
        const auto e = events();
        if (e->on_impression_recorded) e->on_impression_recorded();
        // The value is worked out from the fill of this very impression, as a refresh may bring a
        // creative with a different revenue.
        if (e->on_paid) e->on_paid(ValueOf(fill));
    };
    hooks.on_clicked = [events](const AdFill&) {
        if (const auto e = events(); e->on_clicked) e->on_clicked();
    };
    hooks.on_expanded = [events](const AdFill&) {
        if (const auto e = events(); e->on_opened) e->on_opened();
    };
    hooks.on_collapsed = [events](const AdFill&) {
        if (const auto e = events(); e->on_closed) e->on_closed();
    };
    const AdBannerId strip = network_.CreateBanner(owner_, std::move(state), std::move(hooks));
    // The strip's id is known only now, so the view is entered under a second lock, leaving the
    // network call outside both.
    std::lock_guard lock(mutex_);
    BannerView& view = banners_[id.value];
    view.banner = strip;
    view.format = format;
    view.unit_id = unit_id;
    return id;
}

std::shared_ptr<const NetworkBannerEvents> LocalNetworkAdSdk::EventsOf(NetworkBannerId banner) const {
    std::lock_guard lock(mutex_);
    const auto found = banners_.find(banner.value);
    return found == banners_.end() ? nullptr : found->second.events;
}

AdBannerId LocalNetworkAdSdk::ScreenBannerOf(NetworkBannerId banner) const {
    std::lock_guard lock(mutex_);
    const auto found = banners_.find(banner.value);
    // Returning the id by value lets callers talk to the network with the mutex already released.
    return found == banners_.end() ? 0 : found->second.banner;
}

void LocalNetworkAdSdk::SetBannerEvents(NetworkBannerId banner, NetworkBannerEvents events) {
    std::lock_guard lock(mutex_);
    if (auto found = banners_.find(banner.value); found != banners_.end()) {
        found->second.events = std::make_shared<const NetworkBannerEvents>(std::move(events));
    }
}

void LocalNetworkAdSdk::LoadBannerView(NetworkBannerId banner, const NetworkAdRequest&) {
    const AdBannerId strip = ScreenBannerOf(banner);
    if (!strip) return;
    if (IsInitialized()) {
        network_.LoadBanner(strip);
        return;
    }
    network_.Post(owner_, 0.0, [this, banner] {
        // Events are looked up when the task runs: handlers set just after the load call still
        // hear of the failure, and a view destroyed in between reports nothing.
        if (const auto e = EventsOf(banner); e && e->on_load_failed) e->on_load_failed(AdError::Of(AdErrorCode::NotInitialized));
    });
}

void LocalNetworkAdSdk::ShowBannerView(NetworkBannerId banner) {
    if (const AdBannerId strip = ScreenBannerOf(banner)) network_.SetBannerVisible(strip, true);
}

void LocalNetworkAdSdk::HideBannerView(NetworkBannerId banner) {
    if (const AdBannerId strip = ScreenBannerOf(banner)) network_.SetBannerVisible(strip, false);
}

void LocalNetworkAdSdk::DestroyBannerView(NetworkBannerId banner) {
    AdBannerId strip = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = banners_.find(banner.value);
        if (found == banners_.end()) return;
        strip = found->second.banner;
        // The entry is erased before the strip is destroyed, so a late hook finds no events, and a
        // second destroy returns above without reaching the network.
        banners_.erase(found);
    }
    network_.DestroyBanner(strip);
}

// --- App state and the inspector -------------------------------------------------------------

NetworkListenerId LocalNetworkAdSdk::AddAppStateListener(std::function<void(AppState)> listener) {
    std::lock_guard lock(mutex_);
    const NetworkListenerId id = next_listener_++;
    app_state_listeners_.emplace(id, std::move(listener));
    return id;
}

void LocalNetworkAdSdk::RemoveAppStateListener(NetworkListenerId listener) {
    std::lock_guard lock(mutex_);
    app_state_listeners_.erase(listener);
}

void LocalNetworkAdSdk::NotifyAppStateChanged(AppState state) {
    network_.Post(owner_, 0.0, [this, state] {
        std::vector<std::function<void(AppState)>> listeners;
        {
            std::lock_guard lock(mutex_);
            // Listeners are gathered when the task runs, in the order they were added. Calling
            // copies outside the lock lets a listener add or remove listeners; one removed during
            // the round may still be called once more.
            for (const auto& [id, listener] : app_state_listeners_) listeners.push_back(listener);
        }
        for (const auto& listener : listeners) {
            if (listener) listener(state);
        }
    });
}

void LocalNetworkAdSdk::OpenAdInspector(std::function<void(std::optional<AdError>)> closed) {
    network_.ShowDebugScreen(owner_, AdSdkKind::Network, "Ad inspector", std::move(closed));
}

}  // namespace engine::sdk
