/*
 * Simulates an ad network: it draws the outcome of ad requests from seeded random streams, holds
 * the overlay and banners on screen, and delivers notifications as tasks on one timeline sorted by
 * due time. A request or show decides its outcome under mutex_ and queues a task; the worker
 * thread, or AdvanceTime with the manual clock, takes tasks from the front and runs them with no
 * lock held, so a handler may call back into the network. Overlay tasks carry a session number and
 * banner tasks a load generation, and a task whose number no longer matches does nothing. Locks
 * are taken in one order, mutex_ before tasks_mutex_: methods holding mutex_ queue work, so code
 * holding tasks_mutex_ must not take mutex_.
 */
#include "platform/sdk/ad_network.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/core/log.h"

namespace engine::sdk {
namespace {

constexpr double kLandingPageSeconds = 1.0;  // a tapped banner's landing page stays open this long

// FNV-1a: a hash of the stream name that stays the same across runs and builds.
std::uint64_t HashName(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Spreads a 64-bit value so that inputs differing in one bit give unrelated results. Each step can
// be inverted, so two different inputs never give the same output.
std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Writes the low `digits` hex digits of value, zero-padded. digits must lie in 0..16: the buffer
// holds 16 digits and the terminator, and the copy starts at 16 - digits. Value 0x2a with 4 digits
// gives "002a".
void AssignHex(std::string& out, std::uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    out.assign(text + 16 - digits, static_cast<std::size_t>(digits));
}

// Maps character by character and merges nothing, so "Net - One" becomes "net___one". The loop
// variable is unsigned because isalnum and tolower are undefined for negative char values.
void AppendSlug(std::string& out, std::string_view name) {
    for (unsigned char c : name) out += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
}

// Assigns into the existing message instead of building a new AdError, so a fill that is drawn
// into again and again can keep its string storage.
void SetError(AdError& error, AdErrorCode code) {
    error.code = code;
    error.message.assign(AdErrorMessage(code));
}

// Stops a throwing handler at the edge of the timeline. An exception passing through would end the
// process on the worker thread, and in RunOneDue it would skip the reset of running_owner_,
// leaving ReleaseOwner waiting for that owner.
template <class Task>
void RunGuarded(const Task& task) {
    try {
        task();
    } catch (const std::exception& error) {
        log::Error("ad network: a notification handler threw: {}", error.what());
    } catch (...) {
        log::Error("ad network: a notification handler threw");
    }
}

}  // namespace

// One showing of an ad or debug screen. The hooks are set before the session is published in
// overlay_ and not changed afterwards, so a task holding the shared pointer calls them without the
// lock. The seconds left and the close button's availability are not kept up to date here: Overlay
// works them out on a copy.
struct LocalAdNetwork::OverlaySession {
    std::uint64_t session = 0;
    OwnerId owner = 0;
    AdOverlayState state;
    double close_at = 0.0;  // ad time from which the close button is shown
    double end = 0.0;       // ad time at which the ad has run its length
    // Set by OverlayEnded for an ad and from the start for a debug screen. It can lag behind the
    // clock, so readers also compare Now() with `end`.
    bool ended = false;
    FullScreenHooks hooks;
    std::function<void(std::optional<AdError>)> debug_closed;
};

// One banner strip, guarded by mutex_ except for `delivered`. The hooks sit behind their own
// shared pointer so that posted notifications can outlive the banner.
struct LocalAdNetwork::BannerEntry {
    OwnerId owner = 0;
    AdBannerState state;
    std::shared_ptr<const BannerHooks> hooks;  // shared with the notifications in flight
    // The last filled outcome. Empty until the first successful load; later failures leave it
    // alone.
    std::optional<AdFill> creative;
    AdFill loading;    // the outcome of the load in flight, delivered when it is due
    AdFill delivered;  // the outcome being delivered (read by the hooks, outside the lock)
    // Belongs to the current creative, not to the banner: a filled refresh sets it anew, while
    // hiding and showing the same creative does not.
    bool impression_counted = false;
    std::uint64_t generation = 0;  // bumped by each load; stale loads and refreshes are ignored
};

// offline_ is read from config_, which is declared first and so already built, not from the
// moved-from parameter. The worker starts in the body, once the members it uses exist.
LocalAdNetwork::LocalAdNetwork(AdNetworkConfig config, AdNetworkClock clock)
    : config_(std::move(config)), clock_(clock), start_(std::chrono::steady_clock::now()), offline_(config_.offline) {
    tasks_.reserve(256);
    if (clock_ == AdNetworkClock::RealTime) worker_ = std::thread([this] { WorkerLoop(); });
}

// The worker sees stopping_ only between tasks, so the join waits for a handler that is still
// running. Whatever that handler posts is dropped by Queue.
LocalAdNetwork::~LocalAdNetwork() {
    {
        std::lock_guard lock(tasks_mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    tasks_changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Takes no lock, so it can be called with either mutex held. With the real clock and a time_scale
// of 10, two real seconds after the start read as 20 ad seconds.
double LocalAdNetwork::Now() const {
    if (clock_ == AdNetworkClock::Manual) return manual_now_.load();
    const std::chrono::duration<double> real = std::chrono::steady_clock::now() - start_;
    return real.count() * config_.time_scale;
}

// Affects draws made from now on, including later banner refreshes. A request already under way
// keeps the outcome it was given when it was made.
void LocalAdNetwork::SetOffline(bool offline) {
    std::lock_guard lock(mutex_);
    offline_ = offline;
}

bool LocalAdNetwork::Offline() const {
    std::lock_guard lock(mutex_);
    return offline_;
}

// --- Timeline --------------------------------------------------------------------------------

LocalAdNetwork::OwnerId LocalAdNetwork::NewOwner() {
    // Ids start at 1 because 0 in running_owner_ means that no task is running.
    std::lock_guard lock(tasks_mutex_);
    return next_owner_++;
}

// The owner is marked released before the wait, so a task still running cannot queue more work
// behind it. The wait holds neither mutex_ nor, while asleep, tasks_mutex_, since the running task
// may need both. A caller on another thread must likewise not hold a lock that the owner's
// handlers take, or the two wait for each other. No closing notification is sent for the overlay
// removed here.
void LocalAdNetwork::ReleaseOwner(OwnerId owner) {
    {
        std::unique_lock lock(tasks_mutex_);
        released_.insert(owner);
        std::erase_if(tasks_, [owner](const Task& task) { return task.owner == owner; });
        const auto self = std::this_thread::get_id();
        // When a handler releases its own owner, waiting for that handler to finish would never
        // end, so the running thread passes straight through.
        tasks_changed_.wait(lock, [&] { return running_owner_ != owner || running_thread_ == self; });
    }
    std::lock_guard lock(mutex_);
    std::erase_if(banners_, [owner](const auto& entry) { return entry.second->owner == owner; });
    if (overlay_ && overlay_->owner == owner) overlay_.reset();
}

void LocalAdNetwork::Post(OwnerId owner, double delay, std::function<void()> task) {
    Task t;
    t.due = delay;
    t.owner = owner;
    t.run = std::move(task);
    Queue(std::move(t));
}

// Takes the task's delay in `due` and files it at its due time, after every task due then.
void LocalAdNetwork::Queue(Task task) {
    {
        std::lock_guard lock(tasks_mutex_);
        if (stopping_ || released_.contains(task.owner)) return;
        // A negative delay counts as zero. The due time is fixed under the lock, against the clock
        // at the moment of queuing.
        task.due = Now() + std::max(0.0, task.due);
        task.sequence = next_sequence_++;
        // upper_bound places the task behind those with an equal due time, so zero-delay posts run
        // in the order they were made. With dues 1, 2, 2, 3, a new task due at 2 goes just before
        // the 3.
        const auto at = std::upper_bound(tasks_.begin(), tasks_.end(), task.due,
                                         [](double due, const Task& t) { return due < t.due; });
        tasks_.insert(at, std::move(task));
    }
    // Wakes the worker even when it sleeps towards a later task, as the new one may be due sooner.
    // ReleaseOwner waits on the same condition, hence notify_all.
    tasks_changed_.notify_all();
}

// Runs at most one task, the front one, if it is due by `until`. The lock is released while the
// task runs and held again on return, so callers must look at tasks_ afresh afterwards.
// running_owner_ and running_thread_ are set before the unlock, leaving no gap in which
// ReleaseOwner could miss the task.
bool LocalAdNetwork::RunOneDue(std::unique_lock<std::mutex>& lock, double until) {
    if (tasks_.empty() || tasks_.front().due > until) return false;
    Task task = std::move(tasks_.front());
    tasks_.erase(tasks_.begin());
    running_owner_ = task.owner;
    running_thread_ = std::this_thread::get_id();
    lock.unlock();
    switch (task.kind) {
    case TaskKind::Run: RunGuarded(task.run); break;
    case TaskKind::BannerFilled: RunGuarded([&] { BannerFilled(task.banner, task.generation); }); break;
    case TaskKind::BannerRefresh: RunGuarded([&] { BannerRefresh(task.banner, task.generation); }); break;
    }
    task.run = nullptr;  // the task's captures go before the owner counts as idle
    lock.lock();
    running_owner_ = 0;
    running_thread_ = {};
    tasks_changed_.notify_all();
    return true;
}

void LocalAdNetwork::WorkerLoop() {
    std::unique_lock lock(tasks_mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            tasks_changed_.wait(lock);
            continue;
        }
        const double due = tasks_.front().due;
        if (due > Now()) {
            // Turns ad time back into real time: due 30 at a time_scale of 10 means three real
            // seconds after start_. Waking early, by a notification or by rounding, is harmless
            // because the loop compares the due time with Now() again.
            const auto wake = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(due / config_.time_scale));
            tasks_changed_.wait_until(lock, wake);
            continue;
        }
        RunOneDue(lock, due);
    }
}

void LocalAdNetwork::AdvanceTime(double seconds) {
    if (clock_ != AdNetworkClock::Manual) {
        log::Warn("ad network: AdvanceTime needs the manual clock");
        return;
    }
    // A negative step counts as zero, and a step of zero still runs work that is already due.
    const double target = manual_now_.load() + std::max(0.0, seconds);
    std::unique_lock lock(tasks_mutex_);
    while (!tasks_.empty() && tasks_.front().due <= target) {
        // The clock stops at each task's due time, so work the task posts is timed from there.
        // Advancing from 10 by 5, a task due at 12 that posts with delay 2 gets 14 and runs in
        // this same call; with delay 4 it gets 16 and stays queued. The max keeps time from moving
        // backwards.
        manual_now_.store(std::max(manual_now_.load(), tasks_.front().due));
        RunOneDue(lock, target);
    }
    manual_now_.store(target);
}

// --- Requests --------------------------------------------------------------------------------

std::mt19937_64& LocalAdNetwork::Stream(AdSdkKind sdk, AdFormat format, std::string_view unit_id) {
    std::string& name = stream_name_;
    name.clear();
    name.append(AdSdkName(sdk)).append("/").append(AdFormatName(format)).append("/").append(unit_id);
    auto found = streams_.find(name);
    if (found == streams_.end()) {
        // Mixing the hash before the XOR and the result after it keeps neighbouring config seeds
        // from giving related streams.
        const std::uint64_t seed = SplitMix(config_.seed ^ SplitMix(HashName(name)));
        found = streams_.emplace(name, std::mt19937_64(seed)).first;
    }
    return found->second;
}

double LocalAdNetwork::Uniform(std::mt19937_64& stream) {
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. As 1.0
    // is never reached, a chance of 1 always succeeds and a chance of 0 never does.
    return static_cast<double>(stream() >> 11) * 0x1.0p-53;  // [0, 1)
}

bool LocalAdNetwork::IsConfiguredUnit(AdSdkKind sdk, AdFormat format, std::string_view unit_id) const {
    // Without this an empty id would match a setting that is itself empty.
    if (unit_id.empty()) return false;
    const AdSettings& settings = config_.settings;
    return (sdk == AdSdkKind::Mediation ? settings.MediationUnit(format) : settings.NetworkUnit(format)) == unit_id;
}

AdFill LocalAdNetwork::Draw(AdSdkKind sdk, AdFormat format, std::string_view unit_id) {
    AdFill fill;
    DrawInto(fill, sdk, format, unit_id);
    return fill;
}

// Takes five numbers from the stream, then tests for an unknown unit, for being offline and for no
// fill, in that order, so an unknown unit reports InvalidUnit even while offline.
void LocalAdNetwork::DrawInto(AdFill& fill, AdSdkKind sdk, AdFormat format, std::string_view unit_id) {
    std::mt19937_64& stream = Stream(sdk, format, unit_id);
    const AdFormatSettings& settings = config_.Format(format);
    // Every draw takes the same numbers whatever the outcome, so one unit's stream stays in step.
    const double u_fill = Uniform(stream);
    const double u_latency = Uniform(stream);
    const double u_network = Uniform(stream);
    const double u_revenue = Uniform(stream);
    const std::uint64_t creative = stream();

    // The fill may hold an earlier outcome, so its fields are reset before the tests; clear()
    // keeps the strings' buffers.
    fill.filled = false;
    SetError(fill.error, AdErrorCode::None);
    fill.network_name.clear();
    fill.network_placement.clear();
    fill.creative_id.clear();
    fill.revenue_usd = 0.0;
    // Failures take time too, so the latency is set before the outcome is known. With a range of
    // 0.5 to 2.5, a draw of 0.25 gives 1.0 second.
    fill.latency = settings.latency_min + u_latency * (settings.latency_max - settings.latency_min);
    if (!IsConfiguredUnit(sdk, format, unit_id)) {
        log::Warn("ad network: {} {} unit \"{}\" is not a configured unit", AdSdkName(sdk), AdFormatName(format), unit_id);
        SetError(fill.error, AdErrorCode::InvalidUnit);
    } else if (offline_) {
        SetError(fill.error, AdErrorCode::NoNetwork);
    } else if (u_fill >= settings.fill) {
        SetError(fill.error, AdErrorCode::NoFill);
    } else {
        const auto& networks = config_.NetworksFor(format);
        // The networks are equally likely: with three of them a draw of 0.7 gives 2.1, so index 2.
        // The min keeps the index inside the list, and an empty list falls back to one made-up
        // name.
        const std::size_t count = networks.size();
        fill.filled = true;
        if (count == 0) fill.network_name.assign("Local");
        else fill.network_name.assign(networks[std::min(count - 1, static_cast<std::size_t>(u_network * count))]);
        AppendSlug(fill.network_placement, fill.network_name);
        fill.network_placement.append("_").append(AdFormatName(format));
        AssignHex(fill.creative_id, creative, 16);
        fill.revenue_usd = settings.revenue_min + u_revenue * (settings.revenue_max - settings.revenue_min);
    }
}

// The outcome is settled here and only its delivery waits for the latency. `done` is called
// without a check for emptiness, so it must hold a function.
void LocalAdNetwork::RequestFill(OwnerId owner, AdSdkKind sdk, AdFormat format, std::string_view unit_id,
                                 std::function<void(const AdFill&)> done) {
    std::lock_guard lock(mutex_);
    AdFill fill = Draw(sdk, format, unit_id);
    const double latency = fill.latency;
    Post(owner, latency, [done = std::move(done), fill = std::move(fill)] { done(fill); });
}

// --- Full-screen overlay ---------------------------------------------------------------------

void LocalAdNetwork::ShowFullScreen(OwnerId owner, FullScreenRequest request, FullScreenHooks hooks) {
    std::lock_guard lock(mutex_);
    if (overlay_) {
        // Posted, not called: mutex_ is held here, and a handler that called back into the network
        // would lock it a second time. A refused show takes nothing from the unit's stream.
        Post(owner, 0.0, [failed = std::move(hooks.on_display_failed)] {
            if (failed) failed(AdError::Of(AdErrorCode::AlreadyShowing));
        });
        return;
    }
    const AdFormatSettings& settings = config_.Format(request.format);
    std::mt19937_64& stream = Stream(request.sdk, request.format, request.unit_id);
    // All four numbers are taken even when auto_close is off or the chances fail, so the player
    // settings do not shift the unit's later draws.
    const double u_close = Uniform(stream);
    const double u_close_at = Uniform(stream);
    const double u_click = Uniform(stream);
    const double u_click_at = Uniform(stream);

    auto overlay = std::make_shared<OverlaySession>();
    overlay->session = next_session_++;
    overlay->owner = owner;
    AdOverlayState& state = overlay->state;
    state.kind = AdOverlayKind::Ad;
    state.sdk = request.sdk;
    state.format = request.format;
    state.placement = std::move(request.placement);
    state.network_name = std::move(request.network_name);
    state.unit_id = std::move(request.unit_id);
    state.length = settings.length;
    state.rewarded = IsRewardedFormat(request.format);
    const double now = Now();
    overlay->close_at = now + settings.close_after;
    overlay->end = now + settings.length;
    overlay->hooks = std::move(hooks);
    overlay_ = overlay;

    const std::uint64_t session = overlay->session;
    // Queued before the other tasks of this show, so on_displayed comes first even if the overlay
    // is completed at once. It holds its own copy of the hook and needs no live session.
    Post(owner, 0.0, [displayed = overlay->hooks.on_displayed] {
        if (displayed) displayed();
    });
    // Queued without auto_close too, because reaching the end is what grants the reward.
    Post(owner, settings.length, [this, session] { OverlayEnded(session); });
    if (!config_.auto_close) return;
    // An early close needs a gap between the button's appearance and the end. With close_after 5,
    // length 30 and a draw of 0.4 the ad closes at 5 + 0.4 * 25 = 15 seconds.
    if (u_close < settings.early_close && settings.length > settings.close_after) {
        const double at = settings.close_after + u_close_at * (settings.length - settings.close_after);
        Post(owner, at, [this, session] { OverlayAutoClose(session); });
    }
    // The tap may fall after an early close; OverlayAutoClick then finds the session gone and
    // drops it.
    if (u_click < settings.click) {
        Post(owner, u_click_at * settings.length, [this, session] { OverlayAutoClick(session); });
    }
}

void LocalAdNetwork::ShowDebugScreen(OwnerId owner, AdSdkKind sdk, std::string title,
                                     std::function<void(std::optional<AdError>)> closed) {
    std::lock_guard lock(mutex_);
    if (overlay_) {
        Post(owner, 0.0, [closed = std::move(closed)] {
            if (closed) closed(AdError::Of(AdErrorCode::AlreadyShowing));
        });
        return;
    }
    auto overlay = std::make_shared<OverlaySession>();
    overlay->session = next_session_++;
    overlay->owner = owner;
    overlay->state.kind = AdOverlayKind::DebugScreen;
    overlay->state.sdk = sdk;
    overlay->state.title = std::move(title);
    overlay->close_at = Now();
    overlay->end = overlay->close_at;
    overlay->ended = true;  // nothing to count down: closable at once
    overlay->debug_closed = std::move(closed);
    overlay_ = overlay;
    if (config_.auto_close) {
        const std::uint64_t session = overlay->session;
        Post(owner, config_.debug_screen_seconds, [this, session] { OverlayAutoClose(session); });
    }
}

// Call it without mutex_, since the handlers may call the network. A debug screen reports "no
// error" and ignores watched_to_end.
void LocalAdNetwork::DeliverClosed(const OverlaySession& overlay, bool watched_to_end) {
    if (overlay.state.kind == AdOverlayKind::DebugScreen) {
        if (overlay.debug_closed) overlay.debug_closed(std::nullopt);
    } else if (overlay.hooks.on_closed) {
        overlay.hooks.on_closed(watched_to_end);
    }
}

// Changes the state under the lock and notifies after it, the reward before the close. Without
// auto_close the overlay stays up, marked as ended, until CloseOverlay or CompleteOverlay takes it
// down.
void LocalAdNetwork::OverlayEnded(std::uint64_t session) {
    std::shared_ptr<OverlaySession> overlay;
    bool reward = false;
    bool close = false;
    {
        std::lock_guard lock(mutex_);
        if (!overlay_ || overlay_->session != session) return;
        overlay = overlay_;
        overlay->ended = true;
        // reward_granted is tested and set under mutex_ here, in CloseOverlay and in
        // CompleteOverlay, which is what limits the reward to one per showing.
        if (overlay->state.rewarded && !overlay->state.reward_granted) {
            overlay->state.reward_granted = true;
            reward = true;
        }
        close = config_.auto_close;
        if (close) overlay_.reset();
    }
    if (reward && overlay->hooks.on_reward) overlay->hooks.on_reward();
    if (close) DeliverClosed(*overlay, true);
}

void LocalAdNetwork::OverlayAutoClose(std::uint64_t session) {
    std::shared_ptr<OverlaySession> overlay;
    {
        std::lock_guard lock(mutex_);
        if (!overlay_ || overlay_->session != session) return;
        // Limited to ads because a debug screen is marked as ended from the start and would
        // otherwise never close by itself.
        if (overlay_->state.kind == AdOverlayKind::Ad && overlay_->ended) return;  // already at its end
        // Moving from the shared pointer empties overlay_: the screen is free for the next
        // overlay, and tasks still queued for this session find nothing to act on.
        overlay = std::move(overlay_);
    }
    DeliverClosed(*overlay, false);
}

void LocalAdNetwork::OverlayAutoClick(std::uint64_t session) {
    std::function<void()> clicked;
    {
        std::lock_guard lock(mutex_);
        if (!overlay_ || overlay_->session != session) return;
        clicked = overlay_->hooks.on_clicked;
    }
    if (clicked) clicked();
}

// The times are worked out on a copy at each call. For an ad shown at 100 with close_after 5 and
// length 30, time 103 gives 27 seconds left and no close button, 110 gives 20 and a button, and
// 130 gives 0.
AdOverlayState LocalAdNetwork::Overlay() const {
    std::lock_guard lock(mutex_);
    if (!overlay_) return {};
    AdOverlayState state = overlay_->state;
    const double now = Now();
    const bool at_end = overlay_->ended || now >= overlay_->end;
    state.seconds_left = at_end ? 0.0 : overlay_->end - now;
    state.close_available = at_end || now >= overlay_->close_at;
    return state;
}

// Frees the screen at once and posts the notifications. Closing before the end gives
// watched_to_end false and no reward.
bool LocalAdNetwork::CloseOverlay() {
    std::lock_guard lock(mutex_);
    if (!overlay_) return false;
    const double now = Now();
    const bool at_end = overlay_->ended || now >= overlay_->end;
    if (!at_end && now < overlay_->close_at) return false;
    std::shared_ptr<OverlaySession> overlay = std::move(overlay_);
    // The end may have come on the clock before its task ran: the reward still belongs to it.
    const bool reward = at_end && overlay->state.rewarded && !overlay->state.reward_granted;
    overlay->state.reward_granted = overlay->state.reward_granted || reward;
    Post(overlay->owner, 0.0, [overlay, reward, at_end] {
        if (reward && overlay->hooks.on_reward) overlay->hooks.on_reward();
        DeliverClosed(*overlay, at_end);
    });
    return true;
}

// Ignores close_at and the time left. The pending OverlayEnded task then finds the session gone,
// so the reward and the close are not reported twice.
bool LocalAdNetwork::CompleteOverlay() {
    std::lock_guard lock(mutex_);
    if (!overlay_) return false;
    std::shared_ptr<OverlaySession> overlay = std::move(overlay_);
    const bool reward = overlay->state.rewarded && !overlay->state.reward_granted;
    overlay->state.reward_granted = true;
    Post(overlay->owner, 0.0, [overlay, reward] {
        if (reward && overlay->hooks.on_reward) overlay->hooks.on_reward();
        DeliverClosed(*overlay, true);
    });
    return true;
}

// Leaves the overlay up and sets no limit: each accepted tap posts its own on_clicked.
bool LocalAdNetwork::ClickOverlay() {
    std::lock_guard lock(mutex_);
    if (!overlay_ || overlay_->state.kind != AdOverlayKind::Ad) return false;
    Post(overlay_->owner, 0.0, [clicked = overlay_->hooks.on_clicked] {
        if (clicked) clicked();
    });
    return true;
}

// --- Banners ---------------------------------------------------------------------------------

AdBannerId LocalAdNetwork::CreateBanner(OwnerId owner, AdBannerState state, BannerHooks hooks) {
    std::lock_guard lock(mutex_);
    auto banner = std::make_shared<BannerEntry>();
    banner->owner = owner;
    banner->state = std::move(state);
    // Overwrites whatever id and loaded flag the caller passed; the rest of its state, visibility
    // included, is kept.
    banner->state.id = next_banner_++;
    banner->state.loaded = false;
    banner->hooks = std::make_shared<const BannerHooks>(std::move(hooks));
    const AdBannerId id = banner->state.id;
    banners_.emplace(id, std::move(banner));
    return id;
}

// Raising the generation cancels the banner's queued fill and refresh. After two quick LoadBanner
// calls the first task carries 1, finds 2 and returns, so overwriting `loading` here cannot
// deliver the wrong outcome.
void LocalAdNetwork::StartBannerLoad(BannerEntry& banner) {
    const std::uint64_t generation = ++banner.generation;
    DrawInto(banner.loading, banner.state.sdk, banner.state.format, banner.state.unit_id);
    Task task;
    task.due = banner.loading.latency;
    task.owner = banner.owner;
    task.kind = TaskKind::BannerFilled;
    task.banner = banner.state.id;
    task.generation = generation;
    Queue(std::move(task));
}

void LocalAdNetwork::LoadBanner(AdBannerId id) {
    std::lock_guard lock(mutex_);
    if (auto found = banners_.find(id); found != banners_.end()) StartBannerLoad(*found->second);
}

// Delivers the outcome drawn by StartBannerLoad and schedules the next refresh, all under the
// lock, then calls the hooks without it.
void LocalAdNetwork::BannerFilled(AdBannerId id, std::uint64_t generation) {
    std::shared_ptr<BannerEntry> entry;  // kept while its hooks run, even if one destroys the banner
    std::shared_ptr<const BannerHooks> hooks;
    const AdFill* fill = nullptr;
    bool impression = false;
    {
        std::lock_guard lock(mutex_);
        auto found = banners_.find(id);
        if (found == banners_.end() || found->second->generation != generation) return;
        entry = found->second;
        BannerEntry& banner = *entry;
        // Only the thread running the timeline writes the delivered outcome, so the hooks read
        // it outside the lock.
        banner.delivered = banner.loading;
        fill = &banner.delivered;
        if (fill->filled) {
            // A failed refresh keeps the creative on screen; a filled one replaces it.
            banner.creative = *fill;
            banner.state.loaded = true;
            banner.state.network_name = fill->network_name;
            // A creative that arrives while the banner is hidden is left uncounted;
            // SetBannerVisible reports its impression when the banner is shown.
            impression = banner.state.visible;
            banner.impression_counted = impression;
        }
        hooks = banner.hooks;
        // Scheduled after a failure as well, which makes it the retry. The interval runs from
        // delivery: with refresh 30 and latency 1, loads start at 0, 31 and 62. A refresh of zero
        // or less means a single load.
        if (const double refresh = config_.Format(banner.state.format).refresh; refresh > 0.0) {
            Task task;
            task.due = refresh;
            task.owner = banner.owner;
            task.kind = TaskKind::BannerRefresh;
            task.banner = id;
            task.generation = generation;
            Queue(std::move(task));
        }
    }
    if (fill->filled) {
        if (hooks->on_loaded) hooks->on_loaded(*fill);
        if (impression && hooks->on_impression) hooks->on_impression(*fill);
    } else if (hooks->on_load_failed) {
        hooks->on_load_failed(fill->error);
    }
}

// Starts the next load, or puts it off for a full interval while a loaded banner is hidden.
// Putting it off keeps the generation, so a LoadBanner in between still cancels it. A hidden
// banner that has never been filled goes on trying.
void LocalAdNetwork::BannerRefresh(AdBannerId id, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    auto found = banners_.find(id);
    if (found == banners_.end() || found->second->generation != generation) return;
    BannerEntry& banner = *found->second;
    if (banner.state.loaded && !banner.state.visible) {
        // A hidden banner keeps its creative; it is refreshed once it has been shown again.
        Task task;
        task.due = config_.Format(banner.state.format).refresh;
        task.owner = banner.owner;
        task.kind = TaskKind::BannerRefresh;
        task.banner = id;
        task.generation = generation;
        Queue(std::move(task));
        return;
    }
    StartBannerLoad(banner);
}

void LocalAdNetwork::SetBannerVisible(AdBannerId id, bool visible) {
    std::lock_guard lock(mutex_);
    auto found = banners_.find(id);
    if (found == banners_.end()) return;
    BannerEntry& banner = *found->second;
    banner.state.visible = visible;
    if (visible && banner.creative && !banner.impression_counted) {
        banner.impression_counted = true;
        // Posts a copy of the creative, so a refresh arriving before delivery does not change what
        // is reported.
        Post(banner.owner, 0.0, [hooks = banner.hooks, fill = *banner.creative] {
            if (hooks->on_impression) hooks->on_impression(fill);
        });
    }
}

void LocalAdNetwork::SetBannerBackground(AdBannerId id, AdColor color) {
    std::lock_guard lock(mutex_);
    if (auto found = banners_.find(id); found != banners_.end()) found->second->state.background = color;
}

void LocalAdNetwork::SetBannerSize(AdBannerId id, int width, int height) {
    std::lock_guard lock(mutex_);
    if (auto found = banners_.find(id); found != banners_.end()) {
        found->second->state.width = width;
        found->second->state.height = height;
    }
}

// Queued fills and refreshes look the id up, find nothing and return. Notifications already posted
// carry their own hooks and fill, so they still arrive.
void LocalAdNetwork::DestroyBanner(AdBannerId id) {
    std::lock_guard lock(mutex_);
    banners_.erase(id);
}

std::vector<AdBannerState> LocalAdNetwork::Banners() const {
    std::vector<AdBannerState> states;
    Banners(states);
    return states;
}

void LocalAdNetwork::Banners(std::vector<AdBannerState>& out) const {
    std::lock_guard lock(mutex_);
    // Assigned over the old elements: their strings keep their buffers.
    out.resize(banners_.size());
    std::size_t i = 0;
    // The map is ordered by id and ids only rise, which gives oldest first.
    for (const auto& [id, banner] : banners_) out[i++] = banner->state;
}

// Refused unless the banner is visible and has a creative. Several taps within the landing page's
// second each post their own set of notifications.
bool LocalAdNetwork::ClickBanner(AdBannerId id) {
    std::lock_guard lock(mutex_);
    auto found = banners_.find(id);
    if (found == banners_.end() || !found->second->state.visible || !found->second->creative) return false;
    const BannerEntry& banner = *found->second;
    Post(banner.owner, 0.0, [hooks = banner.hooks, fill = *banner.creative] {
        if (hooks->on_clicked) hooks->on_clicked(fill);
        if (hooks->on_expanded) hooks->on_expanded(fill);
    });
    // A separate task with its own copies, so the collapse is reported even if the banner is
    // refreshed or destroyed meanwhile. The delay is in ad seconds: at a time_scale of 10 it lasts
    // a tenth of a real second.
    Post(banner.owner, kLandingPageSeconds, [hooks = banner.hooks, fill = *banner.creative] {
        if (hooks->on_collapsed) hooks->on_collapsed(fill);
    });
    return true;
}

}  // namespace engine::sdk
