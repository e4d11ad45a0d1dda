/*
 * Drives one level in a headless runtime and gathers what happened into an Outcome. Each frame the
 * loop in PlayLevel reads the game's state, records it, checks for an outcome screen or the time
 * limit, lets the bot act, overrides the throttle where the options ask for it, and then steps the
 * game. Record must run before RecordRace, which adds the rival's figures to the trace sample that
 * Record has just stored. ClosestGap works on the finished trace once the loop is over.
 */
#include "tests/tools/level_playtest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/autoplay.h"
#include "app/input.h"
#include "app/race_gap.h"
#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/physics/physics_components.h"
#include "platform/spline/spline_components.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"

namespace playtest {

namespace {

// A panel that is not set counts as not shown, so callers need no check of their own.
bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

float Metres(const engine::TrackSpline& track, const engine::SplineSample& at) {
    return static_cast<float>(track.CalculateLength(0.0, at.percent));
}

// The fail zone sets the health to this outright.
constexpr float kFallHealth = 0.015f;

// What one frame of the drive did to the player's car.
void Record(const engine::TrackSpline* track, const carsmash::FollowTrack& car, double at, double every, Outcome& out) {
    // out.health still holds the value of the frame before, so the difference is what this frame
    // cost. Several hits within one frame become one entry.
    const float before = out.health;
    const float now = car.Health;
    const glm::vec3 p = car.transform().position();
    const engine::SplineSample where = track ? track->Project(p) : engine::SplineSample{};
    if (now < before - 1e-6f) out.drains.push_back({at, before - now, track ? Metres(*track, where) : 0.0f});
    // Exact equality works because the fail zone assigns this very value. The drop must also
    // exceed 0.05: going from 0.6 to 0.015 is a fall, while slipping there from 0.05 is not.
    if (now == kFallHealth && before - now > 0.05f) out.fellOff = true;
    // Runs after the fall check, so the frame of the fall is already left out of the lowest
    // health.
    if (!out.fellOff) out.lowest = std::min(out.lowest, now);
    out.health = now;
    // Sample number n is due at n times the interval, so with 0.5 s the third waits for 1.0 s.
    // Counting from the start keeps a late frame from shifting the samples after it.
    if (!track || at < every * static_cast<double>(out.trace.size())) return;
    Sample s;
    s.at = at;
    s.metres = Metres(*track, where);
    s.off = glm::dot(p - where.position, where.right);
    s.height = p.y - where.position.y;
    s.speed = car.carController ? car.carController->speed() : 0.0f;
    const glm::vec3 fwd = car.transform().forward();
    // Measured against the track's own direction: 0 is straight along it, and positive values
    // point to its right.
    s.heading = glm::degrees(std::atan2(glm::dot(fwd, where.right), glm::dot(fwd, where.forward)));
    // Rounding can push the value slightly past 1, where acos would give no number.
    s.tilt = glm::degrees(std::acos(std::clamp(car.transform().up().y, -1.0f, 1.0f)));
    s.health = now;
    if (car.carController) s.wheelsDown = car.carController->wheelsOnGround();
    if (const auto* body = car.GetComponent<engine::Rigidbody>()) {
        // The inverse rotation turns the world's angular velocity into the car's own axes, so roll
        // and yaw keep their meaning whichever way the road runs.
        const glm::vec3 w = glm::inverse(car.transform().rotation()) * body->angularVelocity();
        s.rollRate = glm::degrees(w.z);
        s.yawRate = glm::degrees(w.y);
    }
    out.trace.push_back(s);
}

// Where both cars of a boss race stand against the finish line.
void RecordRace(const carsmash::GameManager& gm, const carsmash::FollowTrack& car, double at, Outcome& out) {
    const engine::TrackSpline* track = gm.splineComputer.Get();
    // The caller has already checked that AICar is set.
    const auto* rival = gm.AICar->GetComponent<carsmash::FollowTrack>();
    if (!track || !rival || out.finishAt <= 0.0f) return;
    const float speed = rival->carController ? rival->carController->speed() : 0.0f;
    const glm::vec3 p = rival->transform().position();
    const engine::SplineSample where = track->Project(p);
    const float metres = Metres(*track, where);
    // The times are equal only if Record stored a sample in this same frame; in other frames the
    // trace is left alone.
    if (!out.trace.empty() && out.trace.back().at == at) {
        out.trace.back().rivalMetres = metres;
        out.trace.back().rivalOff = glm::dot(p - where.position, where.right);
        out.trace.back().rivalSpeed = speed;
    }
    if (gm.StartAI && out.rivalFinish < 0.0) {
        out.rivalTopSpeed = std::max(out.rivalTopSpeed, speed);
        out.rivalLowest = std::min(out.rivalLowest, p.y - where.position.y);
    }
    if (out.playerFinish < 0.0 && Metres(*track, track->Project(car.transform().position())) >= out.finishAt)
        out.playerFinish = at;
    // The first finish time stands. This also keeps the estimate below from being worked out again
    // on later frames.
    if (out.rivalFinish >= 0.0) return;
    if (metres >= out.finishAt || rival->IsFail) {
        out.rivalFinish = at;
    } else if (out.playerFinish >= 0.0) {
        // Speed is in km/h, so 100 m short at 72 km/h is 100 / 20 = 5 s more. The floor of 1 m/s
        // keeps a standing rival from dividing by zero.
        out.rivalFinish = at + (out.finishAt - metres) / std::max(1.0f, speed / 3.6f);
    }
}

// How far behind the rival ran, in seconds of the player's drive: for each sample between the
// start (where the obstacles begin) and the player's finish, how long ago the player passed
// where the rival is now.
double ClosestGap(const Outcome& out) {
    double closest = -1.0;
    for (const Sample& s : out.trace) {
        // Without a player finish every sample is skipped and the result stays -1.
        if (out.playerFinish < 0.0 || s.at > out.playerFinish || s.rivalMetres < 60.0f) continue;
        // Stays at the sample's own time if the player has not yet reached the rival's spot, so a
        // rival that is level or ahead gives a gap of 0.
        double passed = s.at;
        for (std::size_t i = 1; i < out.trace.size() && out.trace[i].at <= s.at; ++i) {
            const Sample &a = out.trace[i - 1], &b = out.trace[i];
            if (a.metres < s.rivalMetres && b.metres >= s.rivalMetres) {
                // Interpolates between two samples. If the player was at 200 m at 10.0 s and at
                // 210 m at 10.5 s, a rival at 206 m gives 10.3 s; seen at 12.0 s, that is a gap of
                // 1.7 s.
                passed = a.at + (b.at - a.at) * (s.rivalMetres - a.metres) / std::max(1e-3f, b.metres - a.metres);
                break;
            }
        }
        const double gap = s.at - passed;
        if (closest < 0.0 || gap < closest) closest = gap;
    }
    return closest;
}

}  // namespace

std::string Outcome::Describe() const {
    std::ostringstream s;
    s << (won ? "won" : failed ? "failed" : "stuck") << " in " << seconds << " s, health " << health << " (lowest "
      << lowest << ")";
    if (rivalFirst) s << ", the rival finished first";
    if (fellOff) s << ", fell off the road";
    // Only boss races fill these fields, so other levels get no race clause.
    if (rivalFinish >= 0.0 || rivalTopSpeed > 0.0f) {
        char race[160];
        std::snprintf(race, sizeof race, ", player at the line %.1f s, rival %.1f s (gap %+.1f s, closest %.1f s, top %.0f km/h)",
                      playerFinish, rivalFinish, raceGap, rivalClosest, rivalTopSpeed);
        s << race;
    }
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
    // Declared outside the block because the directory is removed after the runtime inside it has
    // been destroyed.
    std::filesystem::path dataDir;
    {
        carsmash::Runtime rt(app);
        dataDir = rt.dataDir();
        engine::Engine& e = rt.engine();
        // The level and car are written to the profile before Start, so that the game comes up
        // with them selected.
        e.prefs().SetInt("LevelNo", options.level);
        if (options.car > 0) {
            e.prefs().SetInt("Car" + std::to_string(options.car), 1);
            e.prefs().SetInt("CurrentVehicle", options.car);
        }
        rt.Start();
        // The autoplay bot drives; this watches until the first outcome screen shows.
        const carsmash::DrivePolicy policy = options.letGo     ? carsmash::DrivePolicy::LetGo
                                             : options.careful ? carsmash::DrivePolicy::Careful
                                                               : carsmash::DrivePolicy::FlatOut;
        carsmash::Autoplay bot(rt, 1, policy);
        double started = -1.0;
        carsmash::RaceGap race;
        for (;;) {
            // Looked up again on every pass, since the manager may not exist yet or may change
            // with the scene.
            carsmash::GameManager* gm = carsmash::GameManager::instance.Get();
            if (gm && !e.SceneLoadPending()) {
                const double now = e.time().unscaledTime;
                // Unscaled time, so the clock does not depend on the game's time scale.
                if (started < 0.0 && gm->Once) {
                    started = now;
                    // With no finish found, finishAt stays 0 and RecordRace leaves the race fields
                    // untouched.
                    const engine::GameObject* finish = e.activeScene().FindWithTag("Finish");
                    if (finish && gm->splineComputer)
                        out.finishAt = Metres(*gm->splineComputer, gm->splineComputer->Project(finish->transform().position()));
                }
                if (started >= 0.0) {
                    out.seconds = now - started;
                    if (const carsmash::FollowTrack* car = carsmash::FollowTrack::instance.Get()) {
                        // Recording comes before the panel checks, so the frame that brings up the
                        // outcome screen is counted too.
                        Record(gm->splineComputer.Get(), *car, out.seconds, options.traceEvery, out);
                        if (gm->AICar) RecordRace(*gm, *car, out.seconds, out);
                        race.Sample(e, *gm);
                    }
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
                // Leaves both won and failed false, which Describe reports as "stuck".
                if (started >= 0.0 && out.seconds > options.limitSeconds) break;
            }
            bot.BeforeFrame();
            // Nothing is held before the late start, nor once the controls hide at the finish (a
            // finger on the screen lets go with them).
            const bool controls = gm && gm->gameplayPanel && gm->gameplayPanel->activeInHierarchy();
            const double driving = out.seconds - options.lateStart;
            // Lets go at the end of each period. With 4 s and 1 s, the pedal is up while the
            // remainder is above 3, so at 7.5 s of driving (remainder 3.5) it is released.
            const bool letGo = options.letGoEvery > 0.0 && driving > 0.0 &&
                               std::fmod(driving, options.letGoEvery) > options.letGoEvery - options.letGoFor;
            // (Whether the drive has started is read after the bot's turn: it may just have pressed start.)
            const bool before = !gm || !gm->Once;
            // Comes after the bot's turn and before the frame is stepped, so that this release
            // overrides the throttle the bot has just set.
            if (before || driving < 0.0 || letGo || !controls)
                carsmash::HoldPedal(e, engine::Pedal::Throttle, false);
            rt.StepFrame();
        }
        carsmash::HoldPedal(e, engine::Pedal::Throttle, false);
        out.raceGap = race.seconds().value_or(0.0);
    }
    // Needs the whole trace and the player's finish time, so it waits until the drive is over.
    out.rivalClosest = ClosestGap(out);
    std::error_code ec;
    // With an error code given, a directory that cannot be removed does not throw, and the outcome
    // is still returned.
    std::filesystem::remove_all(dataDir, ec);
    return out;
}

}  // namespace playtest
