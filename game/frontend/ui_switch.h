#pragma once
// Shows or hides its own object from a button binding ("Canvas/ShopPanel:UiSwitch.Hide"): the
// start control hides itself when tapped, the panels' close buttons close them.

#include "platform/core/component.h"

namespace carsmash {

class UiSwitch : public engine::Component {
    ENGINE_COMPONENT(UiSwitch, engine::Component)
public:
    static void Methods(engine::MethodTable& t);
    void Show();
    void Hide();
    void Toggle();
};

}  // namespace carsmash
