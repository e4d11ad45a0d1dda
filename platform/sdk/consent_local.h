#pragma once
// The local consent SDK. What it reports comes from the "consent" block of the ad network's
// configuration (AdNetworkConfig::consent): the status an update finds, whether a form is
// available, the status once the player has answered a form, latencies and configured errors.
// Its work runs on the ad network's timeline, so completions arrive from the network's thread
// (or inside AdvanceTime with the manual clock).
//
// A shown form is an overlay over the game: FormOverlay() tells the renderer, and
// DismissConsentForm() is the player answering and closing it; with auto_close the simulated
// player does so after form_seconds. The answer lasts until Reset, for the life of this object.
// The request's debug settings and under-age tag are kept (LastRequest) but change nothing.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "platform/sdk/ad_network.h"
#include "platform/sdk/consent_sdk.h"

namespace engine::sdk {

struct ConsentFormState {
    bool visible = false;
    double seconds_shown = 0.0;
};

class LocalConsentSdk final : public ConsentSdk {
public:
    explicit LocalConsentSdk(LocalAdNetwork& network);  // the network must outlive the SDK
    ~LocalConsentSdk() override;
    LocalConsentSdk(const LocalConsentSdk&) = delete;
    LocalConsentSdk& operator=(const LocalConsentSdk&) = delete;

    void RequestConsentInfoUpdate(const ConsentRequestParameters& parameters, UpdateDone done) override;
    ConsentStatus GetConsentStatus() const override;
    bool IsConsentFormAvailable() const override;
    void LoadConsentForm(FormLoaded done) override;
    void ShowConsentForm(ConsentFormId form, FormDismissed dismissed) override;
    void Reset() override;

    ConsentFormState FormOverlay() const;      // the form on screen, for the renderer
    bool DismissConsentForm();                 // the player answers and closes the shown form; false with none
    ConsentRequestParameters LastRequest() const;

private:
    struct Showing {
        ConsentFormId form;
        double since = 0.0;
        FormDismissed dismissed;
    };
    void PostError(std::function<void(std::optional<ConsentError>)> done, ConsentErrorCode code, std::string message);

    LocalAdNetwork& network_;
    const LocalAdNetwork::OwnerId owner_;
    const ConsentSettings settings_;
    mutable std::mutex mutex_;
    ConsentStatus status_ = ConsentStatus::Unknown;
    bool updated_ = false;
    bool answered_ = false;
    ConsentRequestParameters last_request_;
    std::uint64_t next_form_ = 1;
    std::set<std::uint64_t> loaded_forms_;
    std::optional<Showing> showing_;
};

}  // namespace engine::sdk
