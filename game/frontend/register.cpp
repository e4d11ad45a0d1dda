#include "game/frontend/register.h"

#include "game/frontend/check_internet.h"
#include "game/frontend/privacy_policy.h"
#include "game/frontend/settings_manger.h"
#include "game/frontend/splash_handler.h"
#include "game/frontend/ui_switch.h"

namespace carsmash {

void RegisterFrontendComponents(engine::ComponentRegistry& registry) {
    registry.Register<CheckInternet>();
    registry.Register<PrivacyPolicy>();
    registry.Register<SettingsManger>();
    registry.Register<SplashHandler>();
    registry.Register<UiSwitch>();
}

}  // namespace carsmash
