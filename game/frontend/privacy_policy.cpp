/*
 * Activation and the bound button both store the acceptance and end in HandOver, which swaps the
 * prompt for the loading object.
 */
#include "game/frontend/privacy_policy.h"

#include "platform/core/engine.h"
#include "platform/core/profile_store.h"
#include "platform/device/device.h"

namespace carsmash {

namespace {
engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }
}  // namespace

void PrivacyPolicy::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("Loading", Loading);
}

// Content must bind the button as "Acceptbnt"; the method's own name is not registered.
void PrivacyPolicy::Methods(engine::MethodTable& t) { t.Add("Acceptbnt", &PrivacyPolicy::acceptButton); }

void PrivacyPolicy::Awake() { Prefs().SetInt("Appopen", 0); }

void PrivacyPolicy::OnEnable() {
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
    Prefs().SetInt("PrivacyPolicy", 1);
    if (Prefs().GetInt("PrivacyPolicy", 0) == 1) HandOver();
}

void PrivacyPolicy::acceptButton() {
    Prefs().SetInt("PrivacyPolicy", 1);
    HandOver();
}

void PrivacyPolicy::HandOver() {
    if (Loading) Loading->SetActive(true);
    // Hidden last, since this deactivates the object the component itself sits on.
    gameObject().SetActive(false);
}

}  // namespace carsmash
