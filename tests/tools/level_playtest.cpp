#include "tests/tools/level_playtest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/autoplay.h"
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

float Metres(const engine::TrackSpline& track, const engine::SplineSample& at) {
    return static_cast<float>(track.CalculateLength(0.0, at.percent));
}

// The fail zone sets the health to this outright.
constexpr float kFallHealth = 0.015f;

// What one frame of the drive did to the player's car.
void Record(const engine::TrackSpline* track, const carsmash::FollowTrack& car, double at, Outcome& out) {
    const float before = out.health;
    const float now = car.Health;
    const glm::vec3 p = car.transform().position();
    const engine::SplineSample where = track ? track->Project(p) : engine::SplineSample{};
    if (now < before - 1e-6f) out.drains.push_back({at, before - now, track ? Metres(*track, where) : 0.0f});
    if (now == kFallHealth && before - now > 0.05f) out.fellOff = true;
    if (!out.fellOff) out.lowest = std::min(out.lowest, now);
    out.health = now;
    if (!track || at < 0.5 * static_cast<double>(out.trace.size())) return;
    Sample s;
    s.at = at;
    s.metres = Metres(*track, where);
    s.off = glm::dot(p - where.position, where.right);
    s.height = p.y - where.position.y;
    s.speed = car.carController ? car.carController->speed() : 0.0f;
    const glm::vec3 fwd = car.transform().forward();
    s.heading = glm::degrees(std::atan2(glm::dot(fwd, where.right), glm::dot(fwd, where.forward)));
    s.tilt = glm::degrees(std::acos(std::clamp(car.transform().up().y, -1.0f, 1.0f)));
    s.health = now;
    out.trace.push_back(s);
}

}  // namespace

std::string Outcome::Describe() const {
    std::ostringstream s;
    s << (won ? "won" : failed ? "failed" : "stuck") << " in " << seconds << " s, health " << health << " (lowest "
      << lowest << ")";
    if (rivalFirst) s << ", the rival finished first";
    if (fellOff) s << ", fell off the road";
    s << ", " << drains.size() << " hits:";
    for (const Drain& d : drains) {
        char hit[48];
        std::snprintf(hit, sizeof hit, " %.3f@%.0fm", d.amount, d.metres);
        s << hit;
    }
    s << " (finish at " << finishAt << " m)";
    return s.str();
}

Outcome PlayLevel(const PlayOptions& options) {
    engine::log::SetQuiet(true);
    Outcome out;
    carsmash::AppOptions app;
    app.headless = true;
    app.fresh = true;
    app.contentDir = options.contentDir;
    std::filesystem::path dataDir;
    {
        carsmash::Runtime rt(app);
        dataDir = rt.dataDir();
        engine::Engine& e = rt.engine();
        e.prefs().SetInt("LevelNo", options.level);
        if (options.car > 0) {
            e.prefs().SetInt("Car" + std::to_string(options.car), 1);
            e.prefs().SetInt("CurrentVehicle", options.car);
        }
        rt.Start();
        // The autoplay bot drives; this watches until the first outcome screen shows.
        carsmash::Autoplay bot(rt, 1, options.careful);
        double started = -1.0;
        for (;;) {
            carsmash::GameManager* gm = carsmash::GameManager::instance.Get();
            if (gm && !e.SceneLoadPending()) {
                const double now = e.time().unscaledTime;
                if (started < 0.0 && gm->Once) {
                    started = now;
                    const engine::GameObject* finish = e.activeScene().FindWithTag("Finish");
                    if (finish && gm->splineComputer)
                        out.finishAt = Metres(*gm->splineComputer, gm->splineComputer->Project(finish->transform().position()));
                }
                if (started >= 0.0) {
                    out.seconds = now - started;
                    if (const carsmash::FollowTrack* car = carsmash::FollowTrack::instance.Get())
                        Record(gm->splineComputer.Get(), *car, out.seconds, out);
                }
                if (Shown(gm->CompletePanel)) {
                    out.won = true;
                    break;
                }
                if (Shown(gm->FailPanel)) {
                    out.failed = true;
                    if (gm->AICar)
                        if (const auto* rival = gm->AICar->GetComponent<carsmash::FollowTrack>()) out.rivalFirst = rival->IsFail;
                    break;
                }
                if (started >= 0.0 && out.seconds > options.limitSeconds) break;
            }
            bot.BeforeFrame();
            rt.StepFrame();
        }
        carsmash::HoldPedal(e, engine::Pedal::Throttle, false);
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return out;
}

}  // namespace playtest
