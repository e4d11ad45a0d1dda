#include "app/race_gap.h"

#include <algorithm>

#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/engine.h"
#include "platform/spline/spline_components.h"
#include "platform/vehicle/vehicle_controller.h"

namespace carsmash {

namespace {

float Metres(const engine::TrackSpline& track, const glm::vec3& p) {
    return static_cast<float>(track.CalculateLength(0.0, track.Project(p).percent));
}

// Seconds a car needs to the line from where it is, at its speed (at least 1 m/s).
double ToLine(const engine::TrackSpline& track, const engine::GameObject& car, float finishAt) {
    const auto* c = car.GetComponent<engine::VehicleController>();
    const float speed = c ? c->speed() / 3.6f : 0.0f;
    return std::max(0.0f, finishAt - Metres(track, car.transform().position())) / std::max(1.0f, speed);
}

}  // namespace

void RaceGap::Begin() {
    finishAt_ = -1.0f;
    looked_ = false;
    gap_.reset();
}

void RaceGap::Sample(engine::Engine& e, GameManager& gm) {
    if (gap_) return;
    const engine::TrackSpline* track = gm.splineComputer.Get();
    const engine::GameObject* car = gm.vehicleObj.Get();
    const engine::GameObject* rival = gm.AICar.Get();
    if (!track || !car || !rival) return;
    if (!looked_) {
        looked_ = true;
        if (const engine::GameObject* finish = e.activeScene().FindWithTag("Finish"))
            finishAt_ = Metres(*track, finish->transform().position());
    }
    if (finishAt_ < 0.0f) return;
    const auto* rivalFollow = rival->GetComponent<FollowTrack>();
    // The rival marks itself failed as it crosses the line first.
    const bool rivalThere = Metres(*track, rival->transform().position()) >= finishAt_ || (rivalFollow && rivalFollow->IsFail);
    const bool carThere = Metres(*track, car->transform().position()) >= finishAt_;
    if (carThere) gap_ = ToLine(*track, *rival, finishAt_);
    else if (rivalThere) gap_ = -ToLine(*track, *car, finishAt_);
}

}  // namespace carsmash
