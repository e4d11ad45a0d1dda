/*
 * Runs the consent flow as a chain of SDK requests: an information update at start, then a form
 * load, then the form itself if consent is still required. Each completion is queued to the main
 * thread and starts the next step. A reported error is logged and ends the chain, while an absent
 * SDK ends it silently.
 */
#include "services/ads/ump_manager.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/ad_main_thread.h"
#include "platform/sdk/sdk_registry.h"

namespace carsmash {

namespace {

using engine::sdk::ConsentError;
using engine::sdk::ConsentSdk;

ConsentSdk* Sdk() { return engine::sdk::SdkRegistry::Current().consent.get(); }

void LogError(const char* step, const ConsentError& error) {
    engine::log::Error("consent: {} failed ({}): {}", step, static_cast<int>(error.code), error.message);
}

}  // namespace

void UmpManager::Start() {
    ConsentSdk* sdk = Sdk();
    if (!sdk) return;
    engine::sdk::ConsentRequestParameters request;
    request.tag_for_under_age_of_consent = false;
    request.debug_settings.debug_geography = engine::sdk::ConsentDebugGeography::Eea;
    request.debug_settings.test_device_hashed_ids = {""};
    // The completion can arrive after this component is gone, so it holds a Ref and does nothing
    // when Get() returns null.
    engine::Ref<UmpManager> self(this);
    sdk->RequestConsentInfoUpdate(
        request, engine::sdk::OnMainThread(engine::Engine::Current().mainThread(),
                                           ConsentSdk::UpdateDone([self](std::optional<ConsentError> error) {
                                               if (UmpManager* m = self.Get()) m->OnConsentInfoUpdated(std::move(error));
                                           })));
}

void UmpManager::OnConsentInfoUpdated(std::optional<ConsentError> error) {
    if (error) {
        LogError("consent information update", *error);
        return;
    }
    ConsentSdk* sdk = Sdk();
    // Availability is asked only after a successful update; with no form available the flow ends
    // here.
    if (sdk && sdk->IsConsentFormAvailable()) LoadForm();
}

void UmpManager::LoadForm() {
    ConsentSdk* sdk = Sdk();
    if (!sdk) return;
    engine::Ref<UmpManager> self(this);
    sdk->LoadConsentForm(engine::sdk::OnMainThread(
        engine::Engine::Current().mainThread(),
        ConsentSdk::FormLoaded([self](engine::sdk::ConsentFormId form, std::optional<ConsentError> error) {
            if (UmpManager* m = self.Get()) m->OnLoadConsentForm(form, std::move(error));
        })));
}

void UmpManager::OnLoadConsentForm(engine::sdk::ConsentFormId consentForm, std::optional<ConsentError> error) {
    if (error) {
        LogError("consent form load", *error);
        return;
    }
    // The form is kept even when the status check below decides not to show it.
    _consentForm = consentForm;
    ConsentSdk* sdk = Sdk();
    if (!sdk || sdk->GetConsentStatus() != engine::sdk::ConsentStatus::Required) return;
    engine::Ref<UmpManager> self(this);
    sdk->ShowConsentForm(consentForm, engine::sdk::OnMainThread(
                                          engine::Engine::Current().mainThread(),
                                          ConsentSdk::FormDismissed([self](std::optional<ConsentError> e) {
                                              if (UmpManager* m = self.Get()) m->OnShowForm(std::move(e));
                                          })));
}

void UmpManager::OnShowForm(std::optional<ConsentError> error) {
    if (error) {
        LogError("consent form", *error);
        return;
    }
    // Dismissal loads a form again, and OnLoadConsentForm shows it only while the status is still
    // Required. If the user's choice changed the status to Obtained, the new form is just stored
    // and the cycle stops.
    LoadForm();
}

}  // namespace carsmash
