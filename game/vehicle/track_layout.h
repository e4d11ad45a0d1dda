#pragma once
// The road of a level. A level template carries its course as a track spline; when the level is
// spawned, this lays the road along it (a surface the cars drive on, with its collider, and the
// kerbs and side skirts) and hands the course to the game scene's track spline, which the
// player's car follows. Repeated spawns hand over in turn, so the level spawned last leads.
//
// The session keeps the last few roads built, by the exact course, spacing and width they were
// built from: a level reloaded (a retry, the next try) lays the kept road again instead of
// sampling and meshing it anew, and any other course gets a road of its own.

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/render/mesh_builder.h"
#include "platform/spline/spline_components.h"

namespace carsmash {

// A road as built along one course: its surface (also the collider's triangles) and its sides.
struct LaidRoad {
    engine::render::MeshData surface;
    engine::render::MeshData sides;
};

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
    // The road's meshes as built for this course; layouts of the same course share one.
    const std::shared_ptr<const LaidRoad>& laidRoad() const { return laid_; }

private:
    void LayRoad(engine::TrackSpline& course);
    void HandOverCourse();
    engine::Ref<engine::GameObject> road_;
    std::shared_ptr<const LaidRoad> laid_;
};

}  // namespace carsmash
