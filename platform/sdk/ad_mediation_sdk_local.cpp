/*
 * Turns the game's calls on ad units into requests to the shared LocalAdNetwork, and the network's
 * callbacks into listener notifications. A full-screen unit goes through Load, a fill request,
 * Filled and Show, its filled ad waiting in full_screen_ until a show takes it. A banner or MREC
 * goes through CreateView, which wires the network's hooks to Notify and keeps the banner id in
 * views_ for later calls. mutex_ guards both maps, the listeners, the key and the consent flag,
 * and is released before listeners run. Loads requested before Initialize has completed end in a
 * NotInitialized failure.
 */
#include "platform/sdk/ad_mediation_sdk_local.h"

#include <array>
#include <cmath>

#include "platform/core/log.h"

namespace engine::sdk {
namespace {

constexpr int kBannerWidth = 320, kBannerHeight = 50;
constexpr int kMrecWidth = 300, kMrecHeight = 250;

MediationErrorInfo ErrorInfoOf(const AdError& error) { return {error.code, error.message}; }

}  // namespace

LocalMediationAdSdk::LocalMediationAdSdk(LocalAdNetwork& network) : network_(network), owner_(network.NewOwner()) {}

// Callbacks given to the network capture a bare this, so the owner is released here, in the
// destructor body, while the mutex, maps and listeners they use still exist.
LocalMediationAdSdk::~LocalMediationAdSdk() { network_.ReleaseOwner(owner_); }

template <class Slot, class... Args>
void LocalMediationAdSdk::Notify(AdFormat format, Slot MediationAdEvents::*slot, const Args&... args) const {
    // The listeners of the format, taken under the lock and called outside it: a few in place,
    // any more in a list.
    constexpr std::size_t kInPlace = 8;
    // Shared pointers keep each event set alive during the calls even if a handler removes its own
    // listener. A listener removed meanwhile by another handler can still get this one
    // notification.
    std::array<std::shared_ptr<const MediationAdEvents>, kInPlace> few;
    std::size_t count = 0;
    std::vector<std::shared_ptr<const MediationAdEvents>> more;
    {
        std::lock_guard lock(mutex_);
        for (const Listener& listener : listeners_) {
            if (listener.format != format) continue;
            // With ten listeners of the format, the first eight land in few and the last two in
            // more; up to eight, the vector stays empty and allocates nothing. Both loops together
            // call them in the order they were added.
            if (count < kInPlace) few[count++] = listener.events;
            else more.push_back(listener.events);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto& handler = (*few[i]).*slot) handler(args...);
    }
    for (const auto& events : more) {
        if (const auto& handler = (*events).*slot) handler(args...);
    }
}

// --- Start-up --------------------------------------------------------------------------------

void LocalMediationAdSdk::SetSdkKey(std::string sdk_key) {
    std::lock_guard lock(mutex_);
    sdk_key_ = std::move(sdk_key);
}

void LocalMediationAdSdk::SetHasUserConsent(bool has_consent) {
    std::lock_guard lock(mutex_);
    has_user_consent_ = has_consent;
}

bool LocalMediationAdSdk::HasUserConsent() const {
    std::lock_guard lock(mutex_);
    return has_user_consent_;
}

bool LocalMediationAdSdk::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return start_up_.done();
}

void LocalMediationAdSdk::Initialize(InitializedHandler on_initialized) {
    {
        // The lock ends before Begin, which is handed the same mutex_: a std::mutex must not be
        // locked twice by one thread.
        std::lock_guard lock(mutex_);
        if (sdk_key_.empty()) {
            log::Error("mediation SDK: cannot initialise without an SDK key");
            return;
        }
    }
    // The configuration is built when this lambda runs, so it reports the consent set by then, not
    // the one at the Initialize call. It locks mutex_ itself and must be called without it held.
    start_up_.Begin(network_, owner_, mutex_, std::move(on_initialized), [this] {
        std::lock_guard lock(mutex_);
        return MediationSdkConfiguration{start_up_.done(), network_.Config().country_code, has_user_consent_, false};
    }, "mediation SDK");
}

MediationListenerId LocalMediationAdSdk::AddListener(AdFormat format, MediationAdEvents events) {
    std::lock_guard lock(mutex_);
    // Ids count up from 1 and are not reused after a removal, so a stale id cannot remove a newer
    // listener.
    const MediationListenerId id = next_listener_++;
    listeners_.push_back({id, format, std::make_shared<const MediationAdEvents>(std::move(events))});
    return id;
}

void LocalMediationAdSdk::RemoveListener(MediationListenerId listener) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [listener](const Listener& entry) { return entry.id == listener; });
}

// --- Full-screen formats ---------------------------------------------------------------------

MediationAdInfo LocalMediationAdSdk::InfoOf(AdFormat format, const std::string& unit_id, const AdFill& fill) const {
    MediationAdInfo info;
    InfoInto(info, format, unit_id, fill);
    return info;
}

// Writes every field, clearing placement too, so an object used for an earlier fill keeps nothing
// from it. Assigning into the existing strings lets them reuse their storage.
void LocalMediationAdSdk::InfoInto(MediationAdInfo& info, AdFormat format, const std::string& unit_id,
                                   const AdFill& fill) const {
    info.ad_unit_identifier.assign(unit_id);
    info.ad_format.assign(AdFormatLabel(format));
    info.network_name.assign(fill.network_name);
    info.network_placement.assign(fill.network_placement);
    info.placement.clear();
    info.creative_identifier.assign(fill.creative_id);
    info.revenue = fill.revenue_usd;
    info.revenue_precision.assign(AdRevenuePrecisionLabel(network_.Config().revenue_precision));
    // Seconds to whole milliseconds, rounded to nearest: 0.3476 becomes 348.
    info.latency_millis = std::llround(fill.latency * 1000.0);
}

void LocalMediationAdSdk::PostLoadFailed(AdFormat format, const std::string& unit_id, AdErrorCode code) {
    // Posted with no delay instead of notified directly, so the listeners do not run inside the
    // caller's own load or create call. The unit id is captured by value because the caller's
    // string may be gone by then.
    network_.Post(owner_, 0.0, [this, format, unit_id, code] {
        Notify(format, &MediationAdEvents::on_load_failed, unit_id, ErrorInfoOf(AdError::Of(code)));
    });
}

void LocalMediationAdSdk::Load(AdFormat format, const std::string& unit_id) {
    bool initialized = false;
    {
        std::lock_guard lock(mutex_);
        initialized = start_up_.done();
        if (initialized) {
            // The first load of a unit creates its entry here. A repeated load while one is
            // pending or an ad is waiting returns without any notification of its own.
            FullScreenUnit& unit = full_screen_[{format, unit_id}];
            if (unit.loading || unit.ready) {
                log::Debug("mediation SDK: {} \"{}\" is already {}", AdFormatLabel(format), unit_id,
                           unit.loading ? "loading" : "loaded");
                return;
            }
            // Set under the same lock as the check above, so two threads loading one unit cannot
            // both request a fill.
            unit.loading = true;
        }
    }
    if (!initialized) return PostLoadFailed(format, unit_id, AdErrorCode::NotInitialized);
    network_.RequestFill(owner_, AdSdkKind::Mediation, format, unit_id,
                         [this, format, unit_id](const AdFill& fill) { Filled(format, unit_id, fill); });
}

void LocalMediationAdSdk::Filled(AdFormat format, const std::string& unit_id, const AdFill& fill) {
    const MediationAdInfo info = InfoOf(format, unit_id, fill);
    {
        std::lock_guard lock(mutex_);
        FullScreenUnit& unit = full_screen_[{format, unit_id}];
        // Cleared on failure as well, or the unit would refuse every later load. The state is
        // settled before Notify, so an on_loaded handler can show the ad at once and an
        // on_load_failed handler can load again.
        unit.loading = false;
        if (fill.filled) unit.ready = info;
    }
    if (fill.filled) Notify(format, &MediationAdEvents::on_loaded, unit_id, info);
    else Notify(format, &MediationAdEvents::on_load_failed, unit_id, ErrorInfoOf(fill.error));
}

bool LocalMediationAdSdk::IsReady(AdFormat format, const std::string& unit_id) const {
    std::lock_guard lock(mutex_);
    // Looks up with find, since asking about an unknown unit should not create an entry for it.
    const auto found = full_screen_.find({format, unit_id});
    return found != full_screen_.end() && found->second.ready.has_value();
}

void LocalMediationAdSdk::Show(AdFormat format, const std::string& unit_id, const std::string& placement) {
    std::optional<MediationAdInfo> taken;
    {
        std::lock_guard lock(mutex_);
        if (auto found = full_screen_.find({format, unit_id}); found != full_screen_.end() && found->second.ready) {
            taken = std::move(found->second.ready);
            // Moving out of an optional leaves it engaged, so without the reset IsReady would
            // still answer true and a second show would take an emptied ad. Taking and resetting
            // under one lock gives the ad to a single show.
            found->second.ready.reset();
        }
    }
    if (!taken) {
        // No ad was taken, so only the unit, format and placement are filled in; the network name
        // stays empty and the revenue 0.
        MediationAdInfo info;
        info.ad_unit_identifier = unit_id;
        info.ad_format = std::string(AdFormatLabel(format));
        info.placement = placement;
        network_.Post(owner_, 0.0, [this, format, unit_id, info] {
            Notify(format, &MediationAdEvents::on_display_failed, unit_id,
                   ErrorInfoOf(AdError::Of(AdErrorCode::NotReady)), info);
        });
        return;
    }
    taken->placement = placement;
    // Each hook below captures its own copy of this information, so all notifications of one
    // showing carry the same placement and revenue, even if the unit is loaded again meanwhile.
    const MediationAdInfo info = *taken;
    const AdFormatSettings& settings = network_.Config().Format(format);
    const MediationReward reward{settings.reward_label, settings.reward_amount};

    FullScreenHooks hooks;
    // One network event yields two notifications; every on_displayed listener is called before the
    // first on_revenue_paid one.
    hooks.on_displayed = [this, format, unit_id, info] {
        Notify(format, &MediationAdEvents::on_displayed, unit_id, info);
        Notify(format, &MediationAdEvents::on_revenue_paid, unit_id, info);
    };
    hooks.on_display_failed = [this, format, unit_id, info](const AdError& error) {
        Notify(format, &MediationAdEvents::on_display_failed, unit_id, ErrorInfoOf(error), info);
    };
    hooks.on_clicked = [this, format, unit_id, info] { Notify(format, &MediationAdEvents::on_clicked, unit_id, info); };
    hooks.on_reward = [this, format, unit_id, info, reward] {
        Notify(format, &MediationAdEvents::on_received_reward, unit_id, reward, info);
    };
    hooks.on_closed = [this, format, unit_id, info](bool) { Notify(format, &MediationAdEvents::on_hidden, unit_id, info); };
    network_.ShowFullScreen(owner_, {AdSdkKind::Mediation, format, unit_id, placement, info.network_name}, std::move(hooks));
}

// --- Banners and MRECs -----------------------------------------------------------------------

void LocalMediationAdSdk::CreateView(AdFormat format, const std::string& unit_id, AdPosition position) {
    // Must come before the new entry is stored: overwriting it in views_ would lose the old
    // banner's id, and with it the means to destroy that banner.
    DestroyView(format, unit_id);  // creating a unit again replaces it

    AdBannerState state;
    state.sdk = AdSdkKind::Mediation;
    state.format = format;
    state.unit_id = unit_id;
    state.position = position;
    state.width = format == AdFormat::Mrec ? kMrecWidth : kBannerWidth;
    state.height = format == AdFormat::Mrec ? kMrecHeight : kBannerHeight;

    // The view's notifications come one at a time from the network's thread; each writes the
    // ad's information over the last one's, so a refresh or a paid impression allocates nothing.
    auto info = std::make_shared<MediationAdInfo>();
    // All copies of this lambda share one info object, and listeners receive a reference to it. A
    // handler that needs the values after it returns must copy them, as the next notification
    // overwrites them.
    auto notify = [this, format, unit_id, info](auto slot, const AdFill& fill) {
        InfoInto(*info, format, unit_id, fill);
        Notify(format, slot, unit_id, *info);
    };
    BannerHooks hooks;
    hooks.on_loaded = [notify](const AdFill& fill) { notify(&MediationAdEvents::on_loaded, fill); };
    hooks.on_load_failed = [this, format, unit_id](const AdError& error) {
        Notify(format, &MediationAdEvents::on_load_failed, unit_id, ErrorInfoOf(error));
    };
    hooks.on_impression = [notify](const AdFill& fill) { notify(&MediationAdEvents::on_revenue_paid, fill); };
    hooks.on_clicked = [notify](const AdFill& fill) { notify(&MediationAdEvents::on_clicked, fill); };
    hooks.on_expanded = [notify](const AdFill& fill) { notify(&MediationAdEvents::on_expanded, fill); };
    hooks.on_collapsed = [notify](const AdFill& fill) { notify(&MediationAdEvents::on_collapsed, fill); };
    const AdBannerId banner = network_.CreateBanner(owner_, std::move(state), std::move(hooks));
    bool initialized = false;
    {
        std::lock_guard lock(mutex_);
        // Stored before the load is requested, so an on_loaded handler that shows the unit finds
        // its view. The extras start empty: parameters set on a replaced banner do not carry over.
        views_[{format, unit_id}] = View{banner, {}};
        initialized = start_up_.done();
    }
    // Before start-up completes, the view is still registered but no load is requested for it;
    // creating the unit again afterwards requests one.
    if (initialized) network_.LoadBanner(banner);
    else PostLoadFailed(format, unit_id, AdErrorCode::NotInitialized);
}

void LocalMediationAdSdk::SetViewVisible(AdFormat format, const std::string& unit_id, bool visible) {
    if (const AdBannerId banner = BannerOf(format, unit_id)) network_.SetBannerVisible(banner, visible);
    else log::Debug("mediation SDK: no {} was created for \"{}\"", AdFormatLabel(format), unit_id);
}

void LocalMediationAdSdk::DestroyView(AdFormat format, const std::string& unit_id) {
    AdBannerId banner = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto found = views_.find({format, unit_id}); found != views_.end()) {
            // The id leaves the map under the lock and the banner is destroyed after it, so of two
            // concurrent calls only one gets the id and destroys it.
            banner = found->second.banner;
            views_.erase(found);
        }
    }
    if (banner) network_.DestroyBanner(banner);
}

void LocalMediationAdSdk::SetBannerExtraParameter(const std::string& unit_id, const std::string& key, const std::string& value) {
    AdBannerId banner = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = views_.find({AdFormat::Banner, unit_id});
        // A parameter for a banner not yet created is dropped, not remembered, so it has to be set
        // after CreateBanner.
        if (found == views_.end()) return;
        // Every key is stored and can be read back, but only "adaptive_banner" has an effect here:
        // "true" gives the full width, any other value returns to 320, and the height stays 50.
        found->second.extras[key] = value;
        banner = found->second.banner;
    }
    // An adaptive banner spans the width of the screen.
    if (key == "adaptive_banner") network_.SetBannerSize(banner, value == "true" ? kAdFullWidth : kBannerWidth, kBannerHeight);
}

void LocalMediationAdSdk::SetBannerBackgroundColor(const std::string& unit_id, AdColor color) {
    if (const AdBannerId banner = BannerOf(AdFormat::Banner, unit_id)) network_.SetBannerBackground(banner, color);
}

AdBannerId LocalMediationAdSdk::BannerOf(AdFormat format, const std::string& unit_id) const {
    std::lock_guard lock(mutex_);
    // Naming the Borrowed type matters: a plain braced key, as in the other lookups, would build a
    // UnitKey and copy the id.
    const auto found = views_.find(UnitOrder::Borrowed{format, unit_id});
    return found == views_.end() ? 0 : found->second.banner;
}

// Returns an empty string both for a missing banner and for a key never set. The value is returned
// as a copy, since the map may change once the lock is released.
std::string LocalMediationAdSdk::BannerExtraParameter(const std::string& unit_id, const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = views_.find({AdFormat::Banner, unit_id});
    if (found == views_.end()) return {};
    const auto extra = found->second.extras.find(key);
    return extra == found->second.extras.end() ? std::string() : extra->second;
}

void LocalMediationAdSdk::ShowMediationDebugger() {
    network_.ShowDebugScreen(owner_, AdSdkKind::Mediation, "Mediation debugger", [](std::optional<AdError> error) {
        if (error) log::Warn("mediation SDK: debugger not shown: {}", error->message);
    });
}

}  // namespace engine::sdk
