/*
 * Adds the front-end component classes to the registry so that content can name them; a new
 * front-end component needs both its include and its Register line here.
 */
#include "game/frontend/register.h"

#include "game/frontend/check_internet.h"
#include "game/frontend/privacy_policy.h"
#include "game/frontend/settings_panel.h"
#include "game/frontend/splash_handler.h"
#include "game/frontend/ui_switch.h"

namespace carsmash {

void RegisterFrontendComponents(engine::ComponentRegistry& registry) {
    registry.Register<CheckInternet>();
    registry.Register<PrivacyPolicy>();
    registry.Register<SettingsPanel>();
    registry.Register<SplashHandler>();
    registry.Register<UiSwitch>();
}

}  // namespace carsmash
