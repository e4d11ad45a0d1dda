/*
 * Runs the consent flow as a chain of SDK requests in which each answer starts the next step.
 * Start asks for an information update, an available form is loaded, a required one is shown, and
 * its dismissal leads back to loading. Each step fetches the SDK from the registry again, so the
 * chain stops quietly if none is installed by then.
 */
#include "services/ads/consent_manager.h"

#include <functional>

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

// An SDK completion that runs `op` on the manager in the next frame, if the manager is still there.
template <class... Args>
std::function<void(Args...)> Answer(ConsentManager& manager, void (ConsentManager::*op)(Args...)) {
    // The argument types are deduced from the handler's signature, so a handler must match the
    // SDK's completion exactly.
    return engine::sdk::OnMainThread(engine::Engine::Current().mainThread(),
                                     std::function<void(Args...)>([self = engine::Ref<ConsentManager>(&manager), op](Args... args) {
                                         if (ConsentManager* m = self.Get()) (m->*op)(std::move(args)...);
                                     }));
}

}  // namespace

void ConsentManager::Start() {
    ConsentSdk* sdk = Sdk();
    if (!sdk) return;
    engine::sdk::ConsentRequestParameters request;
    request.tag_for_under_age_of_consent = false;
    request.debug_settings.debug_geography = engine::sdk::ConsentDebugGeography::Eea;
    request.debug_settings.test_device_hashed_ids = {""};
    sdk->RequestConsentInfoUpdate(request, Answer(*this, &ConsentManager::OnConsentInfoUpdated));
}

void ConsentManager::OnConsentInfoUpdated(std::optional<ConsentError> error) {
    if (error) {
        LogError("consent information update", *error);
        return;
    }
    ConsentSdk* sdk = Sdk();
    // Without an available form the flow ends here, with nothing logged.
    if (sdk && sdk->IsConsentFormAvailable()) LoadForm();
}

void ConsentManager::LoadForm() {
    ConsentSdk* sdk = Sdk();
    if (!sdk) return;
    sdk->LoadConsentForm(Answer(*this, &ConsentManager::OnLoadConsentForm));
}

void ConsentManager::OnLoadConsentForm(engine::sdk::ConsentFormId consentForm, std::optional<ConsentError> error) {
    if (error) {
        LogError("consent form load", *error);
        return;
    }
    // Stored before the status check, so the field names the latest form even when it isn't shown.
    _consentForm = consentForm;
    ConsentSdk* sdk = Sdk();
    // This check ends the cycle: any status but Required leaves the new form unshown, and no
    // further request follows.
    if (!sdk || sdk->GetConsentStatus() != engine::sdk::ConsentStatus::Required) return;
    sdk->ShowConsentForm(consentForm, Answer(*this, &ConsentManager::OnShowForm));
}

void ConsentManager::OnShowForm(std::optional<ConsentError> error) {
    if (error) {
        LogError("consent form", *error);
        return;
    }
    // Goes straight to loading, without asking again whether a form is available.
    LoadForm();
}

}  // namespace carsmash
