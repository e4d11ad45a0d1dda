// Progress toward the gift cars, shown on every win screen.
//
// Gift p is earned over the levels from progressionRequiredLevels[p] to [p + 1]. Gifts the player
// already owns are skipped first (after the first gift has been received); from then on the
// levels are counted with the substitute counter "Leveltemp", rebased to the start of the gift
// being earned. The bar then moves from the progress before this level to the progress after it,
// half a percentage point per frame; passing 98 % reaches the gift, which the claim screen offers.

#include <cstdio>
#include <string>

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/profile_store.h"
#include "platform/ui/widgets.h"

namespace carsmash {

namespace {

engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }

void ShowPercent(const engine::Ref<engine::ui::Text>& label, std::string text) {
    if (label) label->SetText(std::move(text) + "%");
}

void SetFill(const engine::Ref<engine::ui::Image>& image, float percent) {
    if (image) image->SetFillAmount(percent / 100.0f);
}

}  // namespace

std::string GameManager::FormatPercent(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    return buffer;
}

bool GameManager::HasGiftToProgress() const {
    const int p = Progression();
    if (p < 0 || p >= static_cast<int>(giftindex.size()) ||
        p + 1 >= static_cast<int>(progressionRequiredLevels.size()))
        return false;
    // A segment of no levels is a content error; it would never fill.
    return progressionRequiredLevels[static_cast<std::size_t>(p) + 1] > progressionRequiredLevels[static_cast<std::size_t>(p)];
}

void GameManager::ShowProgression() {
    if (Prefs().GetInt("CarSelection", 0) != 0) {
        for (int car : giftindex) {
            if (!GetCarUnlock(car)) {
                IsAllProgression = true;
                break;
            }
        }
        if (!IsAllProgression) {
            if (SmallProgressionPanel) SmallProgressionPanel->SetActive(false);
            return;
        }
        // Skip the run of owned gifts starting at the current one.
        const int gifts = static_cast<int>(giftindex.size());
        const int start = Progression();
        for (int i = 0; i < gifts - start; ++i) {
            giftunlock = giftindex[static_cast<std::size_t>(Progression())];
            if (GetCarUnlock(giftunlock)) {
                Progression(SaturatingAdd(Progression(), 1));
                IsAlreadyUnlock = true;
                AlreadyCarUnlock(1);
            }
        }
    }
    // Past the last gift (every later gift owned, an earlier one declined) there is nothing left
    // to progress toward.
    if (!HasGiftToProgress()) {
        if (SmallProgressionPanel) SmallProgressionPanel->SetActive(false);
        return;
    }
    StartCoroutine(showProgression());
}

engine::Routine GameManager::showProgression() {
    co_await engine::WaitForSeconds(0.1f);
    if (!HasGiftToProgress()) co_return;
    const int p = Progression();
    const int lo = progressionRequiredLevels[static_cast<std::size_t>(p)];
    const int hi = progressionRequiredLevels[static_cast<std::size_t>(p) + 1];

    if (!progressionsprite.empty()) {
        const engine::AssetRef& picture = progressionsprite[static_cast<std::size_t>(p) % progressionsprite.size()];
        for (auto* image : {backsprite.Get(), frontsprite.Get(), frontspritenew.Get()})
            if (image) image->SetSprite(picture);
    }

    int counter = currentLevel;
    if (AlreadyCarUnlock() >= 1) {
        if (IsAlreadyUnlock) {
            SetCurrentLevel(lo);
            counter = SetCurrentLevel();
        } else {
            counter = Prefs().GetInt("Leveltemp", 0);
        }
        IsAlreadyUnlock = true;
        tempcurrentlevel = counter;
    }
    currentLevelIndex = static_cast<float>(counter) + 1.0f;

    const float span = static_cast<float>(hi - lo);
    const float target = (currentLevelIndex - static_cast<float>(lo)) / span * 100.0f;
    float shown = (static_cast<float>(currentLevel) - static_cast<float>(lo)) / span * 100.0f;
    if (IsAlreadyUnlock) {
        shown = (static_cast<float>(tempcurrentlevel) - static_cast<float>(lo)) / span * 100.0f;
        if (!(shown > 0.0f)) shown = 0.0f;
    }
    ShowPercent(progressionPercentage, FormatPercent(shown));
    SetFill(frontsprite, shown);

    while (shown < target) {
        shown += 0.5f;
        if (shown < 101.0f) ShowPercent(progressionPercentage, std::to_string(static_cast<int>(shown)));
        SetFill(frontsprite, shown);
        co_await progSec;
    }

    if (shown > 98.0f) {
        Progression(SaturatingAdd(Progression(), 1));
        isProgressionComplete = true;
        giftunlock = giftindex[static_cast<std::size_t>(Progression() - 1)];
        co_await engine::WaitForSeconds(0.1f);
        co_await engine::WaitForSeconds(3.0f);
        co_await engine::NextFrame();
    } else {
        co_await engine::WaitForSeconds(2.0f);
        co_await engine::NextFrame();
    }
}

}  // namespace carsmash
