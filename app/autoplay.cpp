#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/input.h"
#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "platform/physics/physics_components.h"
#include "platform/render/render_components.h"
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

// Taps the first tappable button bound to an operation whose binding holds `operation`.
bool TapBound(engine::Engine& e, const char* operation) {
    for (engine::ui::Button* b : e.FindObjectsOfType<engine::ui::Button>())
        for (const auto& binding : b->onClick.bindings)
            if (binding.find(operation) != std::string::npos && engine::ui::IsTappable(*b)) return engine::ui::Tap(*b);
    return false;
}

}  // namespace

std::optional<DrivePolicy> ParseDrivePolicy(const std::string& name) {
    if (name == "flat-out") return DrivePolicy::FlatOut;
    if (name == "careful") return DrivePolicy::Careful;
    if (name == "human") return DrivePolicy::Human;
    return std::nullopt;
}

const char* DrivePolicyName(DrivePolicy policy) {
    switch (policy) {
        case DrivePolicy::FlatOut: return "flat-out";
        case DrivePolicy::Careful: return "careful";
        case DrivePolicy::Human: break;
    }
    return "human";
}

bool WaitClock::WaitedTooLong(double now, float speed) {
    // Creeping counts as waiting: counting only a standstill, a human's late foot that kept
    // rolling the car forward a little and stopping again waited for ever (300 s on level 50).
    if (speed > kCreepMs) {
        since_ = -1.0;
        return false;
    }
    if (since_ < 0.0) since_ = now;
    return now - since_ > kPatienceSeconds;
}

Autoplay::Autoplay(Runtime& rt, int maxLevels, DrivePolicy policy, BalanceReport* report)
    : rt_(rt), max_levels_(maxLevels), policy_(policy), report_(report) {}

bool Autoplay::Decide(double now) {
    if (!careful_now_) return true;
    const bool hold = !ShouldWait();
    if (policy_ != DrivePolicy::Human) return hold;
    // What the human saw a reaction time ago is what the foot does now.
    seen_.emplace_back(now, hold);
    while (!seen_.empty() && seen_.front().first <= now - kReactionSeconds + 1e-9) {
        acting_ = seen_.front().second;
        seen_.pop_front();
    }
    return acting_;
}

void Autoplay::Record(const char* result, float health, double seconds) {
    if (!report_) return;
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    TryRecord r;
    r.level = level_number_;
    r.attempt = retries_ + 1;
    r.boss = gm->isBoss;
    r.careful = careful_now_;
    r.result = result;
    r.seconds = seconds;
    r.health = health;
    r.car = gm->currentVehicle;
    r.engine = GameManager::Enginelvl();
    r.brake = GameManager::brakeLevel();
    r.suspension = GameManager::Suspensionlvl();
    meter_.Finish(*gm, r);
    // The level's frame times (wall time per frame, from its first frame to the outcome), so a
    // hitch or a slower build shows in the report.
    const engine::FrameTimeSummary f = level_frames_.Summary();
    auto ms = [](double s) { return std::round(s * 1e5) / 100.0; };
    r.extra["frameTimesMs"] = {{"frames", f.frames}, {"p50", ms(f.p50)}, {"p99", ms(f.p99)}, {"max", ms(f.max)},
                               {"first", ms(f.first)}};
    report_->Add(std::move(r));
}

bool Autoplay::ShouldWait() {
    GameManager* gm = GameManager::instance.Get();
    engine::GameObject* car = gm ? gm->vehicleObj.Get() : nullptr;
    auto* controller = car ? car->GetComponent<engine::VehicleController>() : nullptr;
    if (!controller) return false;
    const double now = rt_.engine().time().unscaledTime;
    const engine::Transform& t = car->transform();
    // Heavy things on the road ahead (a field of oil drums): roll into them slowly, where they
    // only cost the hit itself.
    if (controller->speed() > kHeavyKmh) {
        for (const auto& ref : heavy_) {
            const engine::GameObject* thing = ref.Get();
            if (!thing || !thing->activeInHierarchy()) continue;
            const glm::vec3 to = thing->transform().position() - t.position();
            const float along = glm::dot(to, t.forward());
            if (along > -1.0f && along < 70.0f && std::abs(glm::dot(to, t.right())) < 2.5f) return true;
        }
    }
    if (watch_.count() == 0) return false;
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
    const Meeting held = watch_.Foresee(motion, 0.0f, kHorizon, kMargin);
    if (!held.meets) return false;
    // Standing still or creeping for long with no way through in sight (a hammer needs a run-up to
    // time, or machinery came to rest in the car's way): go, as a player would.
    const float v = motion.speed;
    if (waited_.WaitedTooLong(now, v)) return false;
    for (float release = 0.1f; release <= 2.51f; release += 0.1f)
        if (!watch_.Foresee(motion, release, kHorizon, kMargin).meets) return true;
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
    // The frame just finished counts towards the level's frame times.
    if (e.frameStats().frames() != frames_seen_) {
        frames_seen_ = e.frameStats().frames();
        level_frames_.Add(e.frameStats().last());
    }
    if (!gm || e.SceneLoadPending()) {
        HoldPedal(pedals_, engine::Pedal::Throttle, false);
        return;
    }
    const double now = e.time().unscaledTime;
    if (gm->InstanceId() != level_id_) {
        Flush();
        level_id_ = gm->InstanceId();
        level_number_ = gm->tempLevel;
        level_frames_.Reset();
        level_start_ = now;
        started_ = false;
        reported_ = false;
        upgrades_closed_at_ = -1.0;
        retries_ = level_number_ == failed_level_ ? retries_ + 1 : 0;
        careful_now_ = policy_ != DrivePolicy::FlatOut || retries_ > 0;
        scanned_at_ = -1.0;
        waited_.Reset();
        seen_.clear();
        acting_ = true;
        meter_.Begin(rt_.render().viewport());
        pedals_.clear();
        for (engine::PedalControl* p : e.FindObjectsOfType<engine::PedalControl>(true)) pedals_.emplace_back(p);
    }
    // The upgrade screen that opens over a level is closed with its Continue button first, as a
    // player does; then the level is given a moment to settle, start is pressed and the throttle
    // held. A retry starts a little later each time, as a player's would: the same start would
    // play the same again.
    if (!started_ && Active(gm->UpgradePanel)) {
        if (now - level_start_ > 0.5) TapBound(e, "UpgradePanel:UiSwitch.Hide");
        upgrades_closed_at_ = now;
        return;
    }
    const double settled = std::max(level_start_ + 1.0, upgrades_closed_at_ + 0.5);
    if (!started_ && now - settled > 0.15 * retries_) {
        // Tap the start control as a player would (it also hides itself); no control: the operation.
        if (!TapBound(e, "GameManager.MoveAI")) gm->CallOperation("MoveAI");
        started_ = true;
        pressed_at_ = now;
    }
    // The finish (or a fail) hides the controls: the finger comes off the screen with them.
    const bool driving = started_ && !gm->isGameOver && Active(gm->gameplayPanel);
    // Machinery that a car sets going (a crossing's train) is seen within a quarter second.
    if (driving && (scanned_at_ < 0.0 || now - scanned_at_ > 0.25)) {
        watch_.Scan(e);
        heavy_.clear();
        for (engine::Rigidbody* rb : e.FindObjectsOfType<engine::Rigidbody>())
            if (rb->mass >= kHeavyKg && rb->gameObject().CompareTag("Vlc"))
                heavy_.emplace_back(&rb->gameObject());
        scanned_at_ = now;
    }
    const bool hold = driving && Decide(now);
    HoldPedal(pedals_, engine::Pedal::Throttle, hold);
    if (driving && report_) meter_.Sample(e, *gm, watch_);

    auto report = [&](const char* outcome) {
        if (reported_) return;
        reported_ = true;
        const float health = gm->Healthbar ? gm->Healthbar->fillAmount() : 0.0f;
        Record(outcome[0] == 's' ? "stuck" : outcome, health, started_ ? now - pressed_at_ : 0.0);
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
    // A car that lies on its side or roof is restarted after a few seconds, as a player would;
    // a level that neither ends nor moves is retried, so an unattended run never hangs.
    const engine::GameObject* car = gm->vehicleObj.Get();
    if (started_ && car && car->transform().up().y < 0.3f) {
        if (upset_since_ < 0.0) upset_since_ = now;
    } else {
        upset_since_ = -1.0;
    }
    const bool upset = upset_since_ >= 0.0 && now - upset_since_ > 4.0;
    if (started_ && !gm->isGameOver && (upset || now - level_start_ > 300.0)) {
        report("stuck, restarting");
        ++failed_;
        failed_level_ = level_number_;
        level_start_ = now;
        upset_since_ = -1.0;
        gm->CallOperation("Restart");
    }
}

}  // namespace carsmash
