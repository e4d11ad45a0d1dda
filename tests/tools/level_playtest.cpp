#include "tests/tools/level_playtest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/input.h"
#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/spline/spline_components.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"

namespace playtest {

namespace {

bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

}  // namespace

std::string Outcome::Describe() const {
    std::ostringstream s;
    s << (won ? "won" : failed ? "failed" : "stuck") << " in " << seconds << " s, health " << health << " (lowest "
      << lowest << ")";
    if (rivalFirst) s << ", the rival finished first";
    if (fellOff) s << ", fell off the road";
    s << ", " << drains.size() << " hits:";
    for (const Drain& d : drains) {
        char line[64];
        std::snprintf(line, sizeof line, " %.3f@%.0fm", d.amount, d.metres);
        s << line;
    }
    s << " (finish at " << finishAt << " m)";
    return s.str();
}

Outcome PlayLevel(int levelIndex, int car, double limitSeconds) {
    engine::log::SetQuiet(true);
    Outcome out;
    carsmash::AppOptions options;
    options.headless = true;
    options.fresh = true;
    if (const char* dir = std::getenv("CARSMASH_PLAYTEST_CONTENT")) options.contentDir = dir;
    std::filesystem::path dataDir;
    {
        carsmash::Runtime rt(options);
        dataDir = rt.dataDir();
        engine::Engine& e = rt.engine();
        e.prefs().SetInt("LevelNo", levelIndex);
        if (car > 0) {
            e.prefs().SetInt("Car" + std::to_string(car), 1);
            e.prefs().SetInt("CurrentVehicle", car);
        }
        rt.Start();
        double arrived = -1.0, started = -1.0;
        float last = 1.0f;
        for (;;) {
            carsmash::GameManager* gm = carsmash::GameManager::instance.Get();
            const double now = e.time().unscaledTime;
            if (gm && !e.SceneLoadPending()) {
                if (arrived < 0.0) arrived = now;
                // As the bot does: a moment to settle, then start and hold the throttle.
                if (started < 0.0 && now - arrived > 1.0) {
                    gm->CallOperation("MoveAI");
                    started = now;
                    const engine::GameObject* finish = e.activeScene().FindWithTag("Finish");
                    if (finish && gm->splineComputer) {
                        const auto at = gm->splineComputer->Project(finish->transform().position());
                        out.finishAt = static_cast<float>(gm->splineComputer->CalculateLength(0.0, at.percent));
                    }
                }
                carsmash::HoldPedal(e, engine::Pedal::Throttle, started >= 0.0 && !gm->isGameOver);
                if (carsmash::FollowTrack* follower = carsmash::FollowTrack::instance.Get()) {
                    if (follower->Health < last - 1e-6f) {
                        Drain d;
                        d.at = now - started;
                        d.amount = last - follower->Health;
                        if (gm->splineComputer) {
                            const auto at = gm->splineComputer->Project(follower->transform().position());
                            d.metres = static_cast<float>(gm->splineComputer->CalculateLength(0.0, at.percent));
                        }
                        out.drains.push_back(d);
                    }
                    // The fail zone sets the health to 0.015 outright.
                    if (follower->Health == 0.015f && !out.drains.empty() && out.drains.back().amount > 0.05f) out.fellOff = true;
                    else out.lowest = std::min(out.lowest, follower->Health);
                    last = follower->Health;
                    if (started >= 0.0 && gm->splineComputer && now - started >= 0.5 * static_cast<double>(out.trace.size())) {
                        const glm::vec3 p = follower->transform().position();
                        const auto at = gm->splineComputer->Project(p);
                        Sample t;
                        t.at = now - started;
                        t.metres = static_cast<float>(gm->splineComputer->CalculateLength(0.0, at.percent));
                        t.off = glm::dot(p - at.position, at.right);
                        t.height = p.y - at.position.y;
                        t.speed = follower->carController ? follower->carController->speed() : 0.0f;
                        t.health = follower->Health;
                        const glm::vec3 fwd = follower->transform().forward();
                        const glm::vec3 up = follower->transform().up();
                        t.heading = glm::degrees(std::atan2(glm::dot(fwd, at.right), glm::dot(fwd, at.forward)));
                        t.roll = glm::degrees(std::acos(std::clamp(up.y, -1.0f, 1.0f)));
                        out.trace.push_back(t);
                    }
                    out.health = follower->Health;
                }
                if (started >= 0.0) out.seconds = now - started;
                if (Shown(gm->CompletePanel)) {
                    out.won = true;
                    break;
                }
                if (Shown(gm->FailPanel)) {
                    out.failed = true;
                    if (gm->AICar)
                        if (auto* rival = gm->AICar->GetComponent<carsmash::FollowTrack>()) out.rivalFirst = rival->IsFail;
                    break;
                }
                if (started >= 0.0 && now - started > limitSeconds) break;
            }
            rt.StepFrame();
        }
        carsmash::HoldPedal(e, engine::Pedal::Throttle, false);
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return out;
}

}  // namespace playtest
