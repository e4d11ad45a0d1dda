/*
 * Start shows the bar, empties the fill and starts a routine that waits one second, advances the
 * bar by frame time and then loads the game scene.
 */
#include "game/frontend/splash_handler.h"

#include "platform/core/engine.h"
#include "platform/ui/widgets.h"

namespace carsmash {

void SplashHandler::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("loadingBar", loadingBar);
    v.Field("loadingBarFiller", loadingBarFiller);
    v.Field("slider", slider);
    v.Field("loadingPannelDuration", loadingPannelDuration);
}

void SplashHandler::Methods(engine::MethodTable& m) { m.Add("loadBar", &SplashHandler::loadBar); }

void SplashHandler::Start() {
    loadBar();
    if (loadingBarFiller) loadingBarFiller->SetFillAmount(0.0f);
}

void SplashHandler::loadBar() {
    if (loadingBar) loadingBar->SetActive(true);
    StartCoroutine(Loading());
}

engine::Routine SplashHandler::Loading() {
    co_await engine::WaitForSeconds{1.0f};
    t = 0.0f;
    const float duration = static_cast<float>(loadingPannelDuration);
    // With a duration of 4, t at 1 shows 0.25. A duration of 0 or less skips the loop, so the
    // division is never reached and the scene loads right after the first wait.
    while (t < duration) {
        const float shown = t / duration;
        if (loadingBarFiller) loadingBarFiller->SetFillAmount(shown);
        if (slider) slider->SetValue(shown);
        t += engine::Time().deltaTime;
        co_await engine::NextFrame{};
    }
    engine::Engine::Current().LoadScene(kGameScene);
}

}  // namespace carsmash
