/*
 * Measures by how many seconds the first car at the finish led the other. Each frame both cars'
 * distances along one track are appended to their trails. When one of them reaches the line, the
 * gap is read back from that car's own trail, and it stays fixed until Begin clears everything for
 * a new try.
 */
#include "app/race_gap.h"

#include <algorithm>

#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/engine.h"
#include "platform/spline/spline_components.h"

namespace carsmash {

namespace {

float Metres(const engine::TrackSpline& track, const glm::vec3& p) {
    return static_cast<float>(track.CalculateLength(0.0, track.Project(p).percent));
}

}  // namespace

void RaceGap::Begin() {
    finishAt_ = -1.0f;
    looked_ = false;
    car_.clear();
    rival_.clear();
    gap_.reset();
}

double RaceGap::PassedAt(const Trail& trail, float metres, double now) {
    // Interpolates between the two samples around the spot: with 95 m at 10.0 s and 105 m at 10.5
    // s, 100 m was passed at 10.25 s.
    for (std::size_t i = 1; i < trail.size(); ++i) {
        const auto& [t0, m0] = trail[i - 1];
        const auto& [t1, m1] = trail[i];
        if (m0 < metres && m1 >= metres) return t0 + (t1 - t0) * (metres - m0) / std::max(1e-3f, m1 - m0);
    }
    return now;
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
    // The finish is looked for once a try; without one no trail grows.
    if (finishAt_ < 0.0f) return;
    const double now = e.time().unscaledTime;
    const float carAt = Metres(*track, car->transform().position());
    const float rivalAt = Metres(*track, rival->transform().position());
    car_.emplace_back(now, carAt);
    rival_.emplace_back(now, rivalAt);
    // The rival marks itself failed as it crosses the line first.
    const auto* rivalFollow = rival->GetComponent<FollowTrack>();
    if (carAt >= finishAt_) gap_ = now - PassedAt(car_, rivalAt, now);
    else if (rivalAt >= finishAt_ || (rivalFollow && rivalFollow->IsFail)) gap_ = -(now - PassedAt(rival_, carAt, now));
}

}  // namespace carsmash
