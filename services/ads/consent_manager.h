#pragma once
// `ConsentManager` asks the consent SDK once, when its object starts, whether the player must give
// consent for personalised ads, and shows the SDK's consent form while the SDK says consent is
// required: after each dismissal it loads a new form, shown again only if consent is still
// required. Every SDK error is logged and ends the flow for this run. It reads and sets nothing
// of the ad managers, which start their SDKs on their own whatever the outcome.
//
// The SDK (SdkRegistry::consent) reports from its own thread; the component takes its answers
// on the main thread, and ignores them once it is gone. No SDK installed: nothing happens.

#include <optional>

#include "platform/core/component.h"
#include "platform/sdk/consent_sdk.h"

namespace carsmash {

class ConsentManager : public engine::Component {
    ENGINE_COMPONENT_AS(ConsentManager, engine::Component, "UmpManager")
public:
    engine::sdk::ConsentFormId _consentForm;  // the form the SDK loaded last; none until one has

    void Start() override;

    void OnConsentInfoUpdated(std::optional<engine::sdk::ConsentError> error);
    void LoadForm();
    void OnLoadConsentForm(engine::sdk::ConsentFormId consentForm, std::optional<engine::sdk::ConsentError> error);
    void OnShowForm(std::optional<engine::sdk::ConsentError> error);
};

}  // namespace carsmash
