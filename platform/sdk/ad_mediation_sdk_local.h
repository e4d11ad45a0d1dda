#pragma once
// The local mediation ad SDK: units are filled by the local ad network (ad_network.h), whose
// thread delivers every notification. It accepts only the unit ids configured for it
// (AdNetworkConfig settings.mediation_units); any other unit fails to load with InvalidUnit.
//
// Notification order of a full-screen ad: loaded (or load failed) after the load latency; on
// show, displayed then revenue paid; clicked when tapped; for a rewarded ad run to its end,
// received reward; hidden when it closes. Show without a ready ad: display failed. A shown ad
// is used up: the next show needs a new load. Banners and MRECs: loaded (or load failed) at
// creation and on each refresh; revenue paid when a loaded creative is first on screen.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sdk/ad_mediation_sdk.h"
#include "platform/sdk/ad_network.h"
#include "platform/sdk/ad_sdk_start_up.h"

namespace engine::sdk {

class LocalMediationAdSdk final : public MediationAdSdk {
public:
    explicit LocalMediationAdSdk(LocalAdNetwork& network);  // the network must outlive the SDK
    ~LocalMediationAdSdk() override;  // drops pending work; waits for a notification in progress
    LocalMediationAdSdk(const LocalMediationAdSdk&) = delete;
    LocalMediationAdSdk& operator=(const LocalMediationAdSdk&) = delete;

    void SetSdkKey(std::string sdk_key) override;
    void SetHasUserConsent(bool has_consent) override;
    void Initialize(InitializedHandler on_initialized) override;  // without an SDK key: logged, never completes
    bool IsInitialized() const override;

    MediationListenerId AddListener(AdFormat format, MediationAdEvents events) override;
    void RemoveListener(MediationListenerId listener) override;

    void LoadInterstitial(const std::string& unit_id) override { Load(AdFormat::Interstitial, unit_id); }
    bool IsInterstitialReady(const std::string& unit_id) const override { return IsReady(AdFormat::Interstitial, unit_id); }
    void ShowInterstitial(const std::string& unit_id, const std::string& placement = {}) override { Show(AdFormat::Interstitial, unit_id, placement); }
    void LoadRewardedAd(const std::string& unit_id) override { Load(AdFormat::Rewarded, unit_id); }
    bool IsRewardedAdReady(const std::string& unit_id) const override { return IsReady(AdFormat::Rewarded, unit_id); }
    void ShowRewardedAd(const std::string& unit_id, const std::string& placement = {}) override { Show(AdFormat::Rewarded, unit_id, placement); }

    void CreateBanner(const std::string& unit_id, AdPosition position) override { CreateView(AdFormat::Banner, unit_id, position); }
    void SetBannerExtraParameter(const std::string& unit_id, const std::string& key, const std::string& value) override;
    void SetBannerBackgroundColor(const std::string& unit_id, AdColor color) override;
    void ShowBanner(const std::string& unit_id) override { SetViewVisible(AdFormat::Banner, unit_id, true); }
    void HideBanner(const std::string& unit_id) override { SetViewVisible(AdFormat::Banner, unit_id, false); }
    void DestroyBanner(const std::string& unit_id) override { DestroyView(AdFormat::Banner, unit_id); }

    void CreateMRec(const std::string& unit_id, AdPosition position) override { CreateView(AdFormat::Mrec, unit_id, position); }
    void ShowMRec(const std::string& unit_id) override { SetViewVisible(AdFormat::Mrec, unit_id, true); }
    void HideMRec(const std::string& unit_id) override { SetViewVisible(AdFormat::Mrec, unit_id, false); }
    void DestroyMRec(const std::string& unit_id) override { DestroyView(AdFormat::Mrec, unit_id); }

    void ShowMediationDebugger() override;

    // Inspection (tests, debug overlays).
    bool HasUserConsent() const;
    AdBannerId BannerOf(AdFormat format, const std::string& unit_id) const;  // 0 when none was created
    std::string BannerExtraParameter(const std::string& unit_id, const std::string& key) const;

private:
    using UnitKey = std::pair<AdFormat, std::string>;
    // Orders units by format, then id, and finds one by a borrowed id: looking a banner up each
    // time the game shows or hides it copies no id.
    struct UnitOrder {
        using is_transparent = void;
        using Borrowed = std::pair<AdFormat, std::string_view>;
        static Borrowed Borrow(const UnitKey& key) { return {key.first, key.second}; }
        static Borrowed Borrow(const Borrowed& key) { return key; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const { return Borrow(a) < Borrow(b); }
    };
    struct FullScreenUnit {
        bool loading = false;
        std::optional<MediationAdInfo> ready;
    };
    struct View {
        AdBannerId banner = 0;
        std::map<std::string, std::string> extras;
    };
    struct Listener {
        MediationListenerId id;
        AdFormat format;
        std::shared_ptr<const MediationAdEvents> events;
    };

    void Load(AdFormat format, const std::string& unit_id);
    bool IsReady(AdFormat format, const std::string& unit_id) const;
    void Show(AdFormat format, const std::string& unit_id, const std::string& placement);
    void CreateView(AdFormat format, const std::string& unit_id, AdPosition position);
    void SetViewVisible(AdFormat format, const std::string& unit_id, bool visible);
    void DestroyView(AdFormat format, const std::string& unit_id);
    void Filled(AdFormat format, const std::string& unit_id, const AdFill& fill);
    MediationAdInfo InfoOf(AdFormat format, const std::string& unit_id, const AdFill& fill) const;
    void InfoInto(MediationAdInfo& info, AdFormat format, const std::string& unit_id, const AdFill& fill) const;
    void PostLoadFailed(AdFormat format, const std::string& unit_id, AdErrorCode code);

    // Calls one slot of every listener of the format (no lock held during the calls).
    template <class Slot, class... Args>
    void Notify(AdFormat format, Slot MediationAdEvents::*slot, const Args&... args) const;

    LocalAdNetwork& network_;
    const LocalAdNetwork::OwnerId owner_;
    mutable std::mutex mutex_;
    std::string sdk_key_;
    bool has_user_consent_ = false;
    AdSdkStartUp<MediationSdkConfiguration> start_up_;
    std::map<UnitKey, FullScreenUnit, UnitOrder> full_screen_;
    std::map<UnitKey, View, UnitOrder> views_;
    std::vector<Listener> listeners_;
    MediationListenerId next_listener_ = 1;
};

}  // namespace engine::sdk
