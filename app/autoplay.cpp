#include "app/autoplay.h"

#include <algorithm>
#include <cstdio>

#include "app/input.h"
#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "platform/physics/physics_components.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"

namespace carsmash {

namespace {

bool Active(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

bool TapIfReady(const engine::Ref<engine::ui::Button>& b) {
    return b && engine::ui::IsTappable(*b) && engine::ui::Tap(*b);
}

}  // namespace

Autoplay::Autoplay(Runtime& rt, int maxLevels, bool careful) : rt_(rt), max_levels_(maxLevels), careful_(careful) {}

bool Autoplay::ShouldWait() {
    GameManager* gm = GameManager::instance.Get();
    engine::GameObject* car = gm ? gm->vehicleObj.Get() : nullptr;
    auto* controller = car ? car->GetComponent<engine::VehicleController>() : nullptr;
    if (!controller) return false;
    const double now = rt_.engine().time().unscaledTime;
    if (scanned_at_ < 0.0 || now - scanned_at_ > 2.0) {
        watch_.Scan(rt_.engine());
        scanned_at_ = now;
    }
    if (watch_.count() == 0) return false;
    const engine::Transform& t = car->transform();
    CarMotion motion;
    if (const auto* box = car->GetComponent<engine::BoxCollider>()) {
        motion.centre = t.TransformPoint(box->center);
        motion.half = 0.5f * box->size * t.lossyScale();
    } else {
        motion.centre = t.position();
    }
    motion.rotation = t.rotation();
    motion.speed = std::max(0.0f, controller->speed()) / 3.6f;
    motion.topSpeed = controller->maxSpeed / 3.6f;
    // Holding on is clear: hold. Otherwise the shortest let-go after which holding is clear;
    // with none, stop if there is room, else go on (braking would leave the car in the way).
    const Meeting held = watch_.Foresee(motion);
    if (!held.meets) return false;
    for (float release = 0.1f; release <= 2.51f; release += 0.1f)
        if (!watch_.Foresee(motion, release).meets) return true;
    const float v = motion.speed;
    // Standing still for long with no way through in sight (a hammer needs a run-up to time):
    // go, as a player would.
    if (v > 0.5f) stood_since_ = -1.0;
    else if (stood_since_ < 0.0) stood_since_ = now;
    else if (now - stood_since_ > 6.0) return false;
    return held.metres > v * v / (2.0f * HazardWatch::kBraking) + v * 0.1f + 0.5f;
}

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
        HoldPedal(pedals_, engine::Pedal::Throttle, false);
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
        retries_ = level_number_ == failed_level_ ? retries_ + 1 : 0;
        careful_now_ = careful_ || retries_ > 0;
        scanned_at_ = -1.0;
        stood_since_ = -1.0;
        pedals_.clear();
        for (engine::PedalControl* p : e.FindObjectsOfType<engine::PedalControl>(true)) pedals_.emplace_back(p);
    }
    // Give the level a moment to settle, then press start and hold the throttle. A retry starts a
    // little later each time, as a player's would: the same start would play the same again.
    if (!started_ && now - level_start_ > 1.0 + 0.15 * retries_) {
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
    // The finish (or a fail) hides the controls: the finger comes off the screen with them.
    bool hold = started_ && !gm->isGameOver && Active(gm->gameplayPanel);
    if (hold && careful_now_ && ShouldWait()) hold = false;
    HoldPedal(pedals_, engine::Pedal::Throttle, hold);

    auto report = [&](const char* outcome) {
        if (reported_) return;
        reported_ = true;
        const float health = gm->Healthbar ? gm->Healthbar->fillAmount() : 0.0f;
        // Printed when the next level starts, once the coins have landed.
        char line[160];
        std::snprintf(line, sizeof line, "level %d: %s in %.1f s%s, health %.0f%%", level_number_, outcome,
                      now - level_start_, careful_now_ ? " driving carefully" : "", health * 100.0f);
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
            failed_level_ = 0;
        }
        return;
    }
    if (Active(gm->FailPanel)) {
        if (TapIfReady(gm->Tryagain)) {
            report("failed");
            ++failed_;
            failed_level_ = level_number_;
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
