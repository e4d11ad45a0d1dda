/*
 * Simulates a consent flow on the ad network's timeline. A successful info update makes forms
 * loadable if the settings offer one, loading hands out a numbered form, showing uses that form
 * up, and dismissing it sets the answered status. Completions go through tasks posted to the
 * network, and mutex_ guards the state those tasks share with callers. The update and load tasks
 * release it before calling done, so done can call back into the SDK.
 */
#include "platform/sdk/consent_local.h"

#include "platform/core/log.h"

namespace engine::sdk {

LocalConsentSdk::LocalConsentSdk(LocalAdNetwork& network)
    : network_(network), owner_(network.NewOwner()), settings_(network.Config().consent) {}

// Posted tasks capture this, so their owner is released before the members they use are destroyed.
LocalConsentSdk::~LocalConsentSdk() { network_.ReleaseOwner(owner_); }

void LocalConsentSdk::PostError(std::function<void(std::optional<ConsentError>)> done, ConsentErrorCode code,
                                std::string message) {
    network_.Post(owner_, 0.0, [done = std::move(done), error = ConsentError{code, std::move(message)}] {
        if (done) done(error);
    });
}

void LocalConsentSdk::RequestConsentInfoUpdate(const ConsentRequestParameters& parameters, UpdateDone done) {
    {
        std::lock_guard lock(mutex_);
        last_request_ = parameters;
    }
    network_.Post(owner_, settings_.update_latency, [this, done = std::move(done)] {
        std::optional<ConsentError> error;
        // Tested when the latency has passed, not at the request, so a connection lost in between
        // fails the update. A failure leaves status_ and updated_ as an earlier update set them.
        if (network_.Offline()) {
            error = ConsentError{ConsentErrorCode::Network, "no network connection"};
        } else if (!settings_.update_error.empty()) {
            error = ConsentError{ConsentErrorCode::Internal, settings_.update_error};
        } else {
            std::lock_guard lock(mutex_);
            updated_ = true;
            // Once a form has been answered, a repeated update keeps reporting the answered status
            // instead of falling back to the configured one.
            status_ = answered_ ? settings_.status_after_form : settings_.status;
        }
        if (done) done(error);
    });
}

ConsentStatus LocalConsentSdk::GetConsentStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool LocalConsentSdk::IsConsentFormAvailable() const {
    std::lock_guard lock(mutex_);
    return updated_ && settings_.form_available;
}

void LocalConsentSdk::LoadConsentForm(FormLoaded done) {
    network_.Post(owner_, settings_.form_latency, [this, done = std::move(done)] {
        ConsentFormId form;
        std::optional<ConsentError> error;
        {
            std::lock_guard lock(mutex_);
            if (!updated_ || !settings_.form_available) {
                error = ConsentError{ConsentErrorCode::FormUnavailable, "no consent form is available"};
            } else if (!settings_.form_error.empty()) {
                error = ConsentError{ConsentErrorCode::Internal, settings_.form_error};
            } else {
                // Ids start at 1, which leaves 0 to mean no form, and Reset does not rewind the
                // counter, so an id from before a Reset cannot match a newer form.
                form.value = next_form_++;
                loaded_forms_.insert(form.value);
            }
        }
        if (done) done(form, error);
    });
}

void LocalConsentSdk::ShowConsentForm(ConsentFormId form, FormDismissed dismissed) {
    {
        std::lock_guard lock(mutex_);
        // Tested before the erase below, so a form refused because another is up stays loaded and
        // can be shown later.
        if (showing_) return PostError(std::move(dismissed), ConsentErrorCode::InvalidOperation, "a consent form is already shown");
        // The erase is both the check and the use: a second show of the same id finds nothing to
        // remove and fails.
        if (!loaded_forms_.erase(form.value)) {
            return PostError(std::move(dismissed), ConsentErrorCode::InvalidOperation, "the form is not loaded or was shown before");
        }
        showing_ = Showing{form, network_.Now(), std::move(dismissed)};
    }
    log::Debug("consent SDK: consent form shown");
    if (network_.Config().auto_close) {
        network_.Post(owner_, settings_.form_seconds, [this, form] {
            bool still_shown = false;
            {
                std::lock_guard lock(mutex_);
                // The player may have closed this form early and opened another; comparing ids
                // keeps the timer of form 1 from closing form 2.
                still_shown = showing_ && showing_->form == form;
            }
            if (still_shown) DismissConsentForm();
        });
    }
}

bool LocalConsentSdk::DismissConsentForm() {
    FormDismissed dismissed;
    {
        std::lock_guard lock(mutex_);
        if (!showing_) return false;
        dismissed = std::move(showing_->dismissed);
        showing_.reset();
        answered_ = true;
        status_ = settings_.status_after_form;
    }
    network_.Post(owner_, 0.0, [dismissed = std::move(dismissed)] {
        if (dismissed) dismissed(std::nullopt);
    });
    return true;
}

void LocalConsentSdk::Reset() {
    std::lock_guard lock(mutex_);
    status_ = ConsentStatus::Unknown;
    updated_ = false;
    answered_ = false;
    loaded_forms_.clear();
}

ConsentFormState LocalConsentSdk::FormOverlay() const {
    std::lock_guard lock(mutex_);
    if (!showing_) return {};
    return {true, network_.Now() - showing_->since};
}

ConsentRequestParameters LocalConsentSdk::LastRequest() const {
    std::lock_guard lock(mutex_);
    return last_request_;
}

}  // namespace engine::sdk
