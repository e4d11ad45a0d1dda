#pragma once
// The mediation ad SDK as the game sees it: one SDK that fills interstitial, rewarded, banner and
// medium-rectangle (MREC) units from several networks, addressed by unit id.
//
// Notifications. The game subscribes one MediationAdEvents per format with AddListener; each
// slot it leaves empty is simply not called. Every notification carries the unit id and the
// ad's information (network, revenue, format label...). They may arrive on any thread (the
// local SDK calls them from the ad network's thread) and never while the SDK holds a lock, so a
// handler may call the SDK again. To run them on the main thread, wrap the slots with
// OnMainThread (ad_main_thread.h).
//
// Local implementation: ad_mediation_sdk_local.h.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sdk/ad_types.h"

namespace engine::sdk {

// What the SDK tells about one ad.
struct MediationAdInfo {
    std::string ad_unit_identifier;
    std::string ad_format;           // "BANNER", "MREC", "INTER", "REWARDED" (AdFormatLabel)
    std::string network_name;        // the network that filled it
    std::string network_placement;   // that network's own placement id
    std::string placement;           // the placement given to the show call; empty before it
    std::string creative_identifier;
    double revenue = 0.0;            // US dollars paid for its impression
    std::string revenue_precision;   // "exact", "estimated", "publisher_defined", "undefined"
    std::int64_t latency_millis = 0; // how long its load took
};

struct MediationErrorInfo {
    AdErrorCode code = AdErrorCode::None;
    std::string message;
};

struct MediationReward {
    std::string label;
    int amount = 0;
};

// Handed to the initialisation completion.
struct MediationSdkConfiguration {
    bool is_successfully_initialized = false;
    std::string country_code;
    bool has_user_consent = false;
    bool is_test_mode_enabled = false;
};

struct MediationAdEvents {
    using Unit = const std::string&;
    std::function<void(Unit, const MediationAdInfo&)> on_loaded;
    std::function<void(Unit, const MediationErrorInfo&)> on_load_failed;
    std::function<void(Unit, const MediationAdInfo&)> on_displayed;
    std::function<void(Unit, const MediationErrorInfo&, const MediationAdInfo&)> on_display_failed;
    std::function<void(Unit, const MediationAdInfo&)> on_clicked;
    std::function<void(Unit, const MediationAdInfo&)> on_hidden;          // a full-screen ad was closed
    std::function<void(Unit, const MediationAdInfo&)> on_revenue_paid;    // one impression paid
    std::function<void(Unit, const MediationReward&, const MediationAdInfo&)> on_received_reward;  // rewarded, before on_hidden
    std::function<void(Unit, const MediationAdInfo&)> on_expanded;        // banner/MREC: its landing page opened
    std::function<void(Unit, const MediationAdInfo&)> on_collapsed;       // banner/MREC: and closed again

    template <class Visit>
    void ForEachSlot(Visit&& visit) {
        visit(on_loaded), visit(on_load_failed), visit(on_displayed), visit(on_display_failed), visit(on_clicked);
        visit(on_hidden), visit(on_revenue_paid), visit(on_received_reward), visit(on_expanded), visit(on_collapsed);
    }
};

using MediationListenerId = std::uint64_t;

class MediationAdSdk {
public:
    using InitializedHandler = std::function<void(const MediationSdkConfiguration&)>;

    virtual ~MediationAdSdk() = default;

    virtual void SetSdkKey(std::string sdk_key) = 0;
    virtual void SetHasUserConsent(bool has_consent) = 0;
    virtual void Initialize(InitializedHandler on_initialized) = 0;  // no unit is loaded before it completes
    virtual bool IsInitialized() const = 0;

    // Subscribes to the notifications of one format (Interstitial, Rewarded, Banner or Mrec).
    virtual MediationListenerId AddListener(AdFormat format, MediationAdEvents events) = 0;
    virtual void RemoveListener(MediationListenerId listener) = 0;

    virtual void LoadInterstitial(const std::string& unit_id) = 0;                 // loaded or load failed follows
    virtual bool IsInterstitialReady(const std::string& unit_id) const = 0;
    virtual void ShowInterstitial(const std::string& unit_id, const std::string& placement = {}) = 0;  // not ready: display failed
    virtual void LoadRewardedAd(const std::string& unit_id) = 0;
    virtual bool IsRewardedAdReady(const std::string& unit_id) const = 0;
    virtual void ShowRewardedAd(const std::string& unit_id, const std::string& placement = {}) = 0;

    // Banners load as soon as they are created and then refresh on their own; they are hidden
    // until ShowBanner.
    virtual void CreateBanner(const std::string& unit_id, AdPosition position) = 0;
    virtual void SetBannerExtraParameter(const std::string& unit_id, const std::string& key, const std::string& value) = 0;  // "adaptive_banner": "true" spans the screen
    virtual void SetBannerBackgroundColor(const std::string& unit_id, AdColor color) = 0;
    virtual void ShowBanner(const std::string& unit_id) = 0;
    virtual void HideBanner(const std::string& unit_id) = 0;
    virtual void DestroyBanner(const std::string& unit_id) = 0;

    virtual void CreateMRec(const std::string& unit_id, AdPosition position) = 0;  // as banners: loads at once, hidden until shown
    virtual void ShowMRec(const std::string& unit_id) = 0;
    virtual void HideMRec(const std::string& unit_id) = 0;
    virtual void DestroyMRec(const std::string& unit_id) = 0;

    virtual void ShowMediationDebugger() = 0;  // the SDK's debugging screen, over the game
};

}  // namespace engine::sdk
