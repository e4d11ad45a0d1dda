/*
 * Walks customers along a graph of waypoints. A Customer heads straight for its current WayPoints;
 * on arrival it asks that point for the next one, which is picked from the point's links with a
 * random stream the point owns. Customers passing through the same point therefore share its
 * stream, and the order of their arrivals decides who gets which draw. Facing is handled apart
 * from movement, by a tween started at each change of target.
 */
#include "game/scenery/pedestrians.h"

#include <string>

#include <glm/glm.hpp>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/transform.h"
#include "platform/tween/transform_tweens.h"
#include "platform/ui/widgets.h"

namespace carsmash {

// ---------------------------------------------------------------- WayPoints

void WayPoints::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("Links", Links);
}

std::uint64_t WayPoints::Draw() {
    if (!seeded_) {
        // FNV-1a of the object's path: the same waypoint of the same level, the same stream.
        std::uint64_t h = 0xCBF29CE484222325ull;
        // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed,
        // which would change the hash.
        for (char c : gameObject().Path()) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        // runSeed is read on the first draw only; changing it later leaves this point's stream as
        // it is.
        state_ = h ^ runSeed;
        seeded_ = true;
    }
    // SplitMix64.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

WayPoints* WayPoints::GetNextPoint() {
    // Returning here also keeps the modulo below from dividing by zero.
    if (Links.empty()) return nullptr;
    // With three links, a draw of 10 picks index 1. A link listed twice is twice as likely to be
    // picked.
    return Links[static_cast<std::size_t>(Draw() % Links.size())].Get();
}

// ---------------------------------------------------------------- Customer

void Customer::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("wayPointIndex", wayPointIndex);
    v.Field("speed", speed);
    v.Field("CurrentWaypoint", CurrentWaypoint);
    v.Field("BuildingBuyPoint", BuildingBuyPoint);
    v.Field("BuildingBuyPointIndex", BuildingBuyPointIndex);
    v.Field("BuildingBuyPointWait", BuildingBuyPointWait);
    v.Field("BuildingBuyPointWaitLimit", BuildingBuyPointWaitLimit);
    v.Field("IsCalledTowardsBuilding", IsCalledTowardsBuilding);
    v.Field("anim", anim);
    v.Field("ExpressionImage", ExpressionImage);
    v.Field("ExpressionImageIcon", ExpressionImageIcon);
    v.Sprite("StuffNeededSprite", StuffNeededSprite);
    v.Sprite("HappySprite", HappySprite);
    v.Field("CarryingObj", CarryingObj);
    v.Field("ObjectsTOHide", ObjectsTOHide);
    v.Field("GymStayPointIndex", GymStayPointIndex);
}

void Customer::TurnTowards(const WayPoints& point) {
    // Ends the previous turn first, so two tweens don't steer the same rotation.
    turn_.Kill();
    turn_ = engine::tween::LookAt(transform(), point.transform().position(), kTurnSeconds);
}

void Customer::Start() {
    if (const WayPoints* w = CurrentWaypoint.Get()) TurnTowards(*w);
}

void Customer::Update() {
    const WayPoints* w = CurrentWaypoint.Get();
    if (!w) return;
    engine::Transform& t = transform();
    const glm::vec3 goal = w->transform().position();
    const glm::vec3 here = t.position();
    const glm::vec3 gap = goal - here;
    const float distance = glm::length(gap);
    const float step = speed * engine::Time().deltaTime;
    // Lands exactly on the goal when the step covers the gap, so there is no overshoot and no
    // division by a zero distance. Otherwise, a step of 0.04 over a gap of 5 moves 0.8% of the
    // way.
    const glm::vec3 now = distance <= step || distance <= 0.0f ? goal : here + gap * (step / distance);
    t.SetPosition(now);
    if (glm::length(goal - now) >= kReachedDistance) return;
    ++wayPointIndex;
    WayPoints* next = CurrentWaypoint->GetNextPoint();
    // A null next point is stored too, so later updates return early and the customer stands
    // still.
    CurrentWaypoint = next;
    if (next) TurnTowards(*next);
}

}  // namespace carsmash
