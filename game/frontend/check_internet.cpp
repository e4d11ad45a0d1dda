/*
 * Polls for a network connection and freezes the game behind a panel while there is none. Each
 * successful check schedules the next one; a failed check ends the chain, and Retry starts it
 * again.
 */
#include "game/frontend/check_internet.h"

#include "game/frontend/coroutine_util.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/profile_store.h"
#include "platform/device/device.h"

namespace carsmash {

void CheckInternet::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("PanelToShow", PanelToShow);
    v.Field("waitTime", waitTime);
    v.Field("Running", Running);
}

void CheckInternet::Methods(engine::MethodTable& t) { t.Add("Retry", &CheckInternet::Retry); }

// Keeps the polling alive across the scene reload that ends each level.
void CheckInternet::Awake() { engine::Engine::Current().DontDestroyOnLoad(gameObject()); }

void CheckInternet::Start() {
    if (engine::Engine::Current().prefs().GetInt("RemoveAds", 0) == 0) StartCoroutine(Check());
}

void CheckInternet::Retry() {
    // A pending check holds this flag, so repeated taps cannot start a second chain.
    if (Running) return;
    waitTime = 0.1f;
    StartCoroutine(Check());
}

engine::Routine CheckInternet::Check() {
    Running = true;
    // Waits in real time because a failed check sets the time scale to zero, where a scaled wait
    // would not finish.
    co_await CoroutineUtil::WaitForRealSeconds(waitTime);
    if (engine::Application::internetReachability() != engine::NetworkReachability::NotReachable) {
        Running = true;
        engine::Time().timeScale = 1.0f;
        engine::AudioListener::SetPause(false);
        if (PanelToShow) PanelToShow->SetActive(false);
        // Returns to the slower pace after Retry shortened the wait to 0.1.
        waitTime = 10.0f;
        StartCoroutine(Check());
    } else {
        if (PanelToShow) PanelToShow->SetActive(true);
        // Must be cleared here, or Retry would return early and the game would stay frozen.
        Running = false;
        engine::Time().timeScale = 0.0f;
        engine::AudioListener::SetPause(true);
    }
}

}  // namespace carsmash
