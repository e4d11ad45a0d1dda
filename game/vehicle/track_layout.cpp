/*
 * Builds a road mesh along a spline at level start and points the game's own spline at the same
 * course. Awake checks the course, then LayRoad asks the session-wide BuiltRoads cache for meshes
 * and creates the road and side objects under the course, and HandOverCourse copies the points to
 * the game manager's spline. The cache, the layout and the renderers share ownership of one
 * immutable LaidRoad, so dropping a cache entry never frees a mesh still on screen.
 */
#include "game/vehicle/track_layout.h"

#include <algorithm>
#include <cstdint>

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/session.h"
#include "platform/physics/physics_components.h"
#include "platform/render/render_components.h"

namespace carsmash {
namespace {

// Compares exactly, without tolerance: a point moved by any amount makes a different road, so a
// kept mesh is never reused for a course it does not fit.
bool SamePoint(const engine::SplinePoint& a, const engine::SplinePoint& b) {
    return a.position == b.position && a.tangentIn == b.tangentIn && a.tangentOut == b.tangentOut && a.up == b.up &&
           a.size == b.size;
}

// What a road is built from: the course's curve as it stands and the layout's spacing and width.
struct RoadKey {
    // A copy of the points, not a reference, so the key still describes the built road after the
    // curve is edited.
    std::vector<engine::SplinePoint> points;
    engine::SplineType type = engine::SplineType::CatmullRom;
    bool closed = false;
    float alpha = 0.0f;
    int samplesPerSegment = 0;
    float spacing = 0.0f;
    float width = 0.0f;

    static RoadKey Of(const engine::SplineCurve& c, float spacing, float width) {
        return RoadKey{c.points(), c.type(), c.closed(), c.catmullRomAlpha(), c.samplesPerSegment(), spacing, width};
    }
    bool Matches(const engine::SplineCurve& c, float roadSpacing, float roadWidth) const {
        // The plain settings come first, so most mismatches end before the points are walked. The
        // four-iterator std::equal also returns false when the point counts differ.
        return type == c.type() && closed == c.closed() && alpha == c.catmullRomAlpha() &&
               samplesPerSegment == c.samplesPerSegment() && spacing == roadSpacing && width == roadWidth &&
               std::equal(points.begin(), points.end(), c.points().begin(), c.points().end(), SamePoint);
    }
};

// The roads built in this session, the least recently laid dropped first.
struct BuiltRoads {
    static constexpr std::size_t kKept = 4;
    struct Entry {
        RoadKey key;
        std::shared_ptr<const LaidRoad> road;
        std::uint64_t used = 0;
    };
    std::vector<Entry> entries;
    std::uint64_t clock = 0;

    std::shared_ptr<const LaidRoad> Get(const engine::SplineCurve& course, float spacing, float width) {
        for (Entry& e : entries)
            if (e.key.Matches(course, spacing, width)) {
                e.used = ++clock;
                return e.road;
            }
        std::vector<engine::render::RibbonSample> samples;
        for (const auto& s : course.Samples(spacing)) samples.push_back({s.position, s.right, s.up, width});
        engine::render::RoadMeshes meshes = engine::render::BuildRibbon(samples);
        auto road = std::make_shared<const LaidRoad>(LaidRoad{std::move(meshes.surface), std::move(meshes.sides)});
        // Making room before adding keeps the list at kKept entries or fewer. With use stamps 5,
        // 2, 7 and 4, the entry stamped 2 goes.
        if (entries.size() >= kKept)
            entries.erase(std::min_element(entries.begin(), entries.end(),
                                           [](const Entry& a, const Entry& b) { return a.used < b.used; }));
        entries.push_back(Entry{RoadKey::Of(course, spacing, width), road, ++clock});
        return road;
    }
};
engine::SessionValue<BuiltRoads> built_roads;

}  // namespace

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
    // A single point has no direction to lay a road along, so nothing is built and the game's
    // spline keeps its points.
    if (!course || course->curve().pointCount() < 2) {
        engine::log::Error("TrackLayout on {}: no course to lay a road along", gameObject().Path());
        return;
    }
    LayRoad(*course);
    HandOverCourse();
}

void TrackLayout::LayRoad(engine::TrackSpline& course) {
    BuiltRoads& roads = built_roads;
    laid_ = roads.Get(course.curve(), spacing, width);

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
    collider.SetMesh(laid_->surface.positions, laid_->surface.indices);
    // The pointer aims at the surface alone but holds a share of the whole LaidRoad, so no mesh
    // data is copied and both meshes live as long as either renderer needs them.
    surface.SetSharedMesh(std::shared_ptr<const engine::render::MeshData>(laid_, &laid_->surface));

    // As a child of the road, the sides are switched on and off with it and appear in the same
    // step as the surface.
    engine::GameObject& sides = e.CreateObject("RoadSides", &road.transform());
    auto& trim = sides.AddComponent<engine::MeshRenderer>();
    trim.material = sideMaterial;
    trim.tint = sideTint;
    trim.castShadows = false;
    trim.SetSharedMesh(std::shared_ptr<const engine::render::MeshData>(laid_, &laid_->sides));
    road.SetActive(true);
    road_ = &road;
}

void TrackLayout::HandOverCourse() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm || !gm->splineComputer) return;
    engine::TrackSpline& scene = *gm->splineComputer;
    // The spline is used without a check because Awake gets here only after finding it. Changing
    // the points alone is not enough, hence the rebuild straight after.
    scene.points = line.empty() ? spline->points : line;
    scene.RebuildImmediate();
}

}  // namespace carsmash
