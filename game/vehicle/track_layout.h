#pragma once
// The road of a level. A level template carries its course as a track spline; when the level is
// spawned, this lays the road along it (a surface the cars drive on, with its collider, and the
// kerbs and side skirts) and hands the course to the game scene's track spline, which the
// player's car follows. Repeated spawns hand over in turn, so the level spawned last leads.

#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/spline/spline_components.h"

namespace carsmash {

class TrackLayout : public engine::Component {
    ENGINE_COMPONENT(TrackLayout, engine::Component)
public:
    engine::Ref<engine::TrackSpline> spline;  // the level's course (local to its object)
    std::vector<glm::vec3> line;              // the line the player's car follows; empty: the course
    float width = 9.0f;                       // road width, metres
    engine::Color roadTint{1.0f};
    engine::Color sideTint{1.0f};
    int roadLayer = 3;                        // layer of the road surface ("Road")
    float spacing = 2.0f;                     // metres between the road's cross sections
    engine::AssetRef roadMaterial{"road"};
    engine::AssetRef sideMaterial{"road_side"};

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;

    // The road's objects once laid (null before).
    engine::GameObject* road() const { return road_.Get(); }

private:
    void LayRoad(engine::TrackSpline& course);
    void HandOverCourse();
    engine::Ref<engine::GameObject> road_;
};

}  // namespace carsmash
