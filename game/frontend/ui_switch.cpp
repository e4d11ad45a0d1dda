/*
 * Turns button bindings into activation changes on the component's own object; Toggle reads the
 * object's activeSelf and sets the opposite.
 */
#include "game/frontend/ui_switch.h"

#include "platform/core/game_object.h"

namespace carsmash {

void UiSwitch::Methods(engine::MethodTable& t) {
    t.Add("Show", &UiSwitch::Show);
    t.Add("Hide", &UiSwitch::Hide);
    t.Add("Toggle", &UiSwitch::Toggle);
}

void UiSwitch::Show() { gameObject().SetActive(true); }
void UiSwitch::Hide() { gameObject().SetActive(false); }
void UiSwitch::Toggle() { gameObject().SetActive(!gameObject().activeSelf()); }

}  // namespace carsmash
