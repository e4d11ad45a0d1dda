#pragma once
// The privacy-policy prompt of the start-up screen. When it becomes active it records acceptance
// at once and hands over to the loading object, so the prompt never waits on screen; its accept
// button does the same. It also keeps the screen awake for the rest of the run, and clears at
// each launch the flag that lets the first app-open ad show as soon as it has loaded.

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace carsmash {

class PrivacyPolicy : public engine::Component {
    ENGINE_COMPONENT(PrivacyPolicy, engine::Component)
public:
    engine::Ref<engine::GameObject> Loading;  // shown when the prompt goes away

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    void Awake() override;     // "Appopen" back to 0 for this launch
    void OnEnable() override;  // screen kept awake, acceptance recorded, hand-over
    void acceptButton();          // the accept button

private:
    void HandOver();           // Loading shown, the prompt hidden
};

}  // namespace carsmash
