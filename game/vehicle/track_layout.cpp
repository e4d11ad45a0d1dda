#include "game/vehicle/track_layout.h"

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/render_components.h"

namespace carsmash {

void TrackLayout::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("spline", spline);
    v.Field("line", line);
    v.Field("width", width);
    v.Field("roadTint", roadTint);
    v.Field("sideTint", sideTint);
    v.Field("roadLayer", roadLayer);
    v.Field("spacing", spacing);
    v.Material("roadMaterial", roadMaterial);
    v.Material("sideMaterial", sideMaterial);
}

void TrackLayout::Awake() {
    engine::TrackSpline* course = spline.Get();
    if (!course || course->curve().pointCount() < 2) {
        engine::log::Error("TrackLayout on {}: no course to lay a road along", gameObject().Path());
        return;
    }
    LayRoad(*course);
    HandOverCourse();
}

void TrackLayout::LayRoad(engine::TrackSpline& course) {
    std::vector<engine::render::RibbonSample> samples;
    for (const auto& s : course.curve().Samples(spacing)) samples.push_back({s.position, s.right, s.up, width});
    engine::render::RoadMeshes meshes = engine::render::BuildRibbon(samples);

    // The surface and its collider sit in the course's own space, under the course's object.
    auto& e = engine::Engine::Current();
    engine::GameObject& road = e.CreateObject("Road", &course.transform());
    road.SetLayer(roadLayer);
    road.SetActive(false);  // its collider joins the world once it has its triangles
    auto& surface = road.AddComponent<engine::MeshRenderer>();
    surface.material = roadMaterial;
    surface.tint = roadTint;
    surface.castShadows = false;
    auto& collider = road.AddComponent<engine::MeshCollider>();
    collider.SetMesh(meshes.surface.positions, meshes.surface.indices);
    surface.SetMesh(std::move(meshes.surface));

    engine::GameObject& sides = e.CreateObject("RoadSides", &road.transform());
    auto& trim = sides.AddComponent<engine::MeshRenderer>();
    trim.material = sideMaterial;
    trim.tint = sideTint;
    trim.castShadows = false;
    trim.SetMesh(std::move(meshes.sides));
    road.SetActive(true);
    road_ = &road;
}

void TrackLayout::HandOverCourse() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm || !gm->splineComputer) return;
    engine::TrackSpline& scene = *gm->splineComputer;
    scene.points = line.empty() ? spline->points : line;
    scene.RebuildImmediate();
}

}  // namespace carsmash
