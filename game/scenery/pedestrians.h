#pragma once
// Pedestrians walking a graph of waypoints: each waypoint lists the ones reachable from it, a
// walker heads for its current waypoint and, on reaching it, picks one of its links at random.
// A waypoint without links is the end of the walk.

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/tween/tween.h"
#include "platform/core/session.h"

namespace engine {
class Transform;
namespace anim {
class Animator;
}
namespace ui {
class Image;
}
}  // namespace engine

namespace carsmash {

class WayPoints : public engine::Component {
    ENGINE_COMPONENT(WayPoints, engine::Component)
public:
    std::vector<engine::Ref<WayPoints>> Links;  // reachable from here

    // Mixed into every waypoint's own draw sequence; change it to vary the walks between runs.
    // Each waypoint draws from a stream of its own, seeded from its object path, so a level's
    // walks are the same whatever ran before it.
    static inline engine::SessionValue<std::uint64_t> runSeed{0x5EED0001ull};

    void Fields(engine::FieldVisitor& v) override;
    // One of the links, each equally likely; null when there are none.
    WayPoints* GetNextPoint();

private:
    std::uint64_t Draw();
    std::uint64_t state_ = 0;
    bool seeded_ = false;
};

class Customer : public engine::Component {
    ENGINE_COMPONENT(Customer, engine::Component)
public:
    int wayPointIndex = 0;                 // waypoints reached so far
    float speed = 3.0f;                    // units per second
    engine::Ref<WayPoints> CurrentWaypoint;  // heading there; empty: standing still
    std::vector<engine::Ref<engine::Transform>> BuildingBuyPoint;
    int BuildingBuyPointIndex = 0;
    float BuildingBuyPointWait = 0.0f;
    float BuildingBuyPointWaitLimit = 3.0f;
    bool IsCalledTowardsBuilding = false;
    engine::Ref<engine::anim::Animator> anim;
    engine::Ref<engine::ui::Image> ExpressionImage;
    engine::Ref<engine::ui::Image> ExpressionImageIcon;
    engine::AssetRef StuffNeededSprite;
    engine::AssetRef HappySprite;
    engine::Ref<engine::GameObject> CarryingObj;
    std::vector<engine::Ref<engine::GameObject>> ObjectsTOHide;
    int GymStayPointIndex = 0;

    static constexpr float kReachedDistance = 0.2f;  // closer than this counts as there
    static constexpr float kTurnSeconds = 0.5f;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;   // turns toward the first waypoint
    void Update() override;  // walks, and takes the next waypoint on arrival

private:
    void TurnTowards(const WayPoints& point);
    engine::Tween turn_;  // the turn under way, replaced by the next one
};

}  // namespace carsmash
