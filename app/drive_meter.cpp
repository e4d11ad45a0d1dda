/*
 * Measures one try of a level. Begin clears everything, Sample is meant for each frame and gathers
 * counts, extremes and the moments the car touched machinery, was upset or fell, and Finish turns
 * them into the fields of a TryRecord. The touch times link the events: they decide whether a
 * spin, flip or fall is put down to machinery, and so whether a loss is a "hazard" or a "fail
 * zone".
 */
#include "app/drive_meter.h"

#include <algorithm>
#include <cmath>

#include "app/hazard_watch.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_components.h"
#include "platform/render/frame.h"
#include "platform/render/render_components.h"
#include "platform/spline/spline_components.h"
#include "platform/vehicle/vehicle_controller.h"

namespace carsmash {

namespace {

// A spin or flip this soon after touching machinery, or a fall this soon after either, is the
// machinery's doing.
constexpr double kCausedWithin = 4.0;

FollowTrack* PlayerFollower(GameManager& gm) {
    engine::GameObject* car = gm.vehicleObj.Get();
    return car ? car->GetComponent<FollowTrack>() : nullptr;
}

}  // namespace

// Assigning a fresh object resets every field, so a newly added one needs only its initialiser. A
// viewport with an empty side is ignored because Sample divides by its width.
void DriveMeter::Begin(glm::vec2 viewport) {
    *this = DriveMeter{};
    if (viewport.x > 0.0f && viewport.y > 0.0f) viewport_ = viewport;
}

void DriveMeter::Sample(engine::Engine& e, GameManager& gm, const HazardWatch& watch) {
    engine::GameObject* car = gm.vehicleObj.Get();
    if (!car) return;
    now_ = e.time().time;
    const engine::Transform& t = car->transform();
    const glm::vec3 at = t.position();
    auto* controller = car->GetComponent<engine::VehicleController>();
    // The picture is judged while the car moves (not while it waits for a countdown or a hazard).
    const bool moving = controller && controller->speed() > 1.0f;
    // The denominator of both camera shares in Finish.
    frames_ += moving;

    // The car and the road ahead in the fixed camera's picture.
    engine::Camera* cam = moving ? engine::Camera::main() : nullptr;
    if (cam) {
        engine::render::Camera view;
        view.position = cam->transform().position();
        view.rotation = cam->transform().rotation();
        view.fov_y = cam->fieldOfView;
        view.near_clip = cam->nearClipPlane;
        view.far_clip = cam->farClipPlane;
        const glm::vec3 s = engine::render::WorldToScreen(view, viewport_, at);
        // Maps the screen to -1..1 across the width: 1600 of 1920 pixels gives 0.67. A point with
        // z at or below 0 counts as off the middle whatever its x.
        const float x = (s.x / viewport_.x) * 2.0f - 1.0f;
        if (s.z <= 0.0f || std::abs(x) > kMiddle) ++offCentre_;
        if (engine::TrackSpline* spline = gm.splineComputer.Get()) {
            const engine::SplineSample near = spline->Project(at);
            const glm::vec3 ahead = spline->EvaluatePosition(spline->Travel(near.percent, kAheadMetres));
            const glm::vec3 a = engine::render::WorldToScreen(view, viewport_, ahead);
            if (a.z > 0.0f && a.x >= 0.0f && a.x <= viewport_.x && a.y >= 0.0f && a.y <= viewport_.y) ++aheadInView_;
            // Spun: the car points more than 100 degrees away from the road.
            const glm::vec3 fwd = t.forward();
            const glm::vec2 f(fwd.x, fwd.z), r(near.forward.x, near.forward.z);
            // cos 100° is about -0.17. Directions are compared on the ground plane, and the length
            // tests avoid normalising a near-zero vector when the car points almost straight up or
            // down.
            if (glm::length(f) > 0.2f && glm::length(r) > 0.2f && glm::dot(glm::normalize(f), glm::normalize(r)) < -0.17f) {
                // Only the first upset of a try sets the cause. A touch at 10.0 s and a spin at
                // 13.5 s are 3.5 s apart, so the machinery is to blame.
                if (!spun_ && !flipped_) upsetAt_ = now_, upsetByMachinery_ = now_ - touchedAt_ < kCausedWithin;
                spun_ = true;
            }
        }
    }
    // cos 70° is about 0.34. Unlike the spin, this is tested while the car stands still too.
    if (t.up().y < 0.34f) {  // more than 70 degrees from upright
        if (!spun_ && !flipped_) upsetAt_ = now_, upsetByMachinery_ = now_ - touchedAt_ < kCausedWithin;
        flipped_ = true;
    }

    if (controller) topSpeed_ = std::max(topSpeed_, controller->speed());
    if (firstSample_ < 0.0) firstSample_ = now_;
    // Counted from the first sample that found a car, and kept once set.
    if (controller && reached100_ < 0.0 && controller->speed() >= 100.0f) reached100_ = now_ - firstSample_;
    if (gm.Healthbar) lowest_ = std::min(lowest_, gm.Healthbar->fillAmount());
    if (FollowTrack* follow = PlayerFollower(gm)) {
        // From the heaviest down, so the first active one decides: index 2 is stage 3.
        for (int i = 2; i >= 0; --i)
            if (i < static_cast<int>(follow->particles.size()) && follow->particles[i] && follow->particles[i]->activeSelf()) {
                smoke_ = std::max(smoke_, i + 1);
                break;
            }
    }

    CarMotion motion;
    // The box in world space, scale included; without a collider only the car's position is given.
    if (const auto* box = car->GetComponent<engine::BoxCollider>()) {
        motion.centre = t.TransformPoint(box->center);
        motion.half = 0.5f * box->size * t.lossyScale();
    } else {
        motion.centre = at;
    }
    motion.rotation = t.rotation();
    if (watch.count() > 0) {
        if (const Meeting touch = watch.Touching(motion); touch.meets) touchedAt_ = now_, touchedKind_ = touch.kind;
    }

    // The fail zone freezes the car where it fell.
    const auto* rb = car->GetComponent<engine::Rigidbody>();
    if (!fell_ && rb && rb->isKinematic && !FollowTrack::IsWin) {
        fell_ = true;
        // A fall gets 5 s after a touch. An upset by machinery counts however long ago it was:
        // touched at 10 s, spun at 12 s and fallen at 20 s is still the machinery's doing.
        fellAfterMachinery_ = now_ - touchedAt_ < kCausedWithin + 1.0 || (upsetByMachinery_ && upsetAt_ > -1e8);
    }
}

// `result` and `health` must be filled in before the call, as both are read here.
void DriveMeter::Finish(GameManager& gm, TryRecord& r) const {
    r.topSpeed = topSpeed_;
    if (reached100_ >= 0.0) r.extra["secondsTo100"] = std::round(reached100_ * 100.0) / 100.0;
    r.lowestHealth = std::min(lowest_, r.health);
    r.offCentre = frames_ > 0 ? static_cast<float>(offCentre_) / frames_ : 0.0f;
    // A try that never moved gets the best shares, 0 and 1, and so does not spoil the worst
    // figures of its level.
    r.roadAhead = frames_ > 0 ? static_cast<float>(aheadInView_) / frames_ : 1.0f;
    r.smokeStage = smoke_;
    r.spun = spun_;
    r.flipped = flipped_;
    const bool upset = spun_ || flipped_;
    r.unplanned = (upset && !upsetByMachinery_) || (fell_ && !fellAfterMachinery_);
    if (r.result == "won") return;
    if (r.result == "stuck") {
        r.loss = "timeout";
        return;
    }
    engine::GameObject* rival = gm.AICar.Get();
    FollowTrack* rivalFollow = rival ? rival->GetComponent<FollowTrack>() : nullptr;
    // The order matters: a rival's win is named even if the car also fell, and health is what
    // remains when neither happened.
    if (gm.isBoss && rivalFollow && rivalFollow->IsFail)
        r.loss = "rival";
    else if (fell_)
        r.loss = fellAfterMachinery_ ? "hazard" : "fail zone";
    else
        r.loss = "health";
    if (r.loss == "hazard") r.hazard = touchedKind_;
}

}  // namespace carsmash
