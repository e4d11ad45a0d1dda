#include "app/autoplay.h"

#include <cstdio>

#include "app/input.h"
#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/touch_input.h"

namespace carsmash {

namespace {

bool Active(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

bool TapIfReady(const engine::Ref<engine::ui::Button>& b) {
    return b && engine::ui::IsTappable(*b) && engine::ui::Tap(*b);
}

}  // namespace

Autoplay::Autoplay(Runtime& rt, int maxLevels) : rt_(rt), max_levels_(maxLevels) {}

void Autoplay::Flush() {
    if (pending_.empty()) return;
    std::printf("%s, coins %d\n", pending_.c_str(), GameManager::Coins());
    std::fflush(stdout);
    pending_.clear();
}

void Autoplay::BeforeFrame() {
    GameManager* gm = GameManager::instance.Get();
    auto& e = rt_.engine();
    if (!gm || e.SceneLoadPending()) {
        HoldPedal(e, engine::Pedal::Throttle, false);
        return;
    }
    const double now = e.time().unscaledTime;
    if (gm->InstanceId() != level_id_) {
        Flush();
        level_id_ = gm->InstanceId();
        level_number_ = gm->tempLevel;
        level_start_ = now;
        started_ = false;
        reported_ = false;
    }
    // Give the level a moment to settle, then press start and hold the throttle.
    if (!started_ && now - level_start_ > 1.0) {
        // Tap the start control as a player would (it also hides itself); no control: the operation.
        bool tapped = false;
        for (engine::ui::Button* b : e.FindObjectsOfType<engine::ui::Button>()) {
            for (const auto& binding : b->onClick.bindings)
                if (binding.find("GameManager.MoveAI") != std::string::npos && engine::ui::IsTappable(*b)) {
                    tapped = engine::ui::Tap(*b);
                    break;
                }
            if (tapped) break;
        }
        if (!tapped) gm->CallOperation("MoveAI");
        started_ = true;
    }
    HoldPedal(e, engine::Pedal::Throttle, started_ && !gm->isGameOver);

    auto report = [&](const char* outcome) {
        if (reported_) return;
        reported_ = true;
        const float health = gm->Healthbar ? gm->Healthbar->fillAmount() : 0.0f;
        // Printed when the next level starts, once the coins have landed.
        char line[160];
        std::snprintf(line, sizeof line, "level %d: %s in %.1f s, health %.0f%%", level_number_, outcome,
                      now - level_start_, health * 100.0f);
        pending_ = line;
    };
    if (Active(gm->ProgressionPanel)) {
        TapIfReady(gm->NoClaimbtn);
        return;
    }
    if (Active(gm->CompletePanel)) {
        if (TapIfReady(gm->NoThanks)) {
            report("won");
            ++won_;
        }
        return;
    }
    if (Active(gm->FailPanel)) {
        if (TapIfReady(gm->Tryagain)) {
            report("failed");
            ++failed_;
        }
        return;
    }
    // A level that neither ends nor moves is retried, so an unattended run never hangs.
    if (started_ && !gm->isGameOver && now - level_start_ > 300.0) {
        report("stuck, restarting");
        ++failed_;
        level_start_ = now;
        gm->CallOperation("Restart");
    }
}

}  // namespace carsmash
