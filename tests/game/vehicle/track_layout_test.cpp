#include <vector>

#include <gtest/gtest.h>

#include "game/vehicle/track_layout.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_components.h"
#include "tests/game/support/game_test_support.h"

namespace {

using carsmash::TrackLayout;

const std::vector<glm::vec3> kCourse = {{0, 0, 0}, {0, 0, 60}, {20, 0, 120}, {20, 0, 200}};

// Levels lay their roads here, one after another, as reloads and the next level do.
struct Roads : ::testing::Test {
    engine::PhysicsSystem physics;
    engine::Engine e{engine::EngineOptions{}};

    Roads() {
        engine::log::SetQuiet(true);
        gametest::RegisterTestComponents(e.registry());
        e.AddSystem(&physics);
    }
    TrackLayout& Lay(const std::vector<glm::vec3>& points, float width = 9.0f) {
        engine::GameObject& level = e.CreateObject("Level");
        level.SetActive(false);
        auto& course = level.AddComponent<engine::TrackSpline>();
        course.points = points;
        auto& layout = level.AddComponent<TrackLayout>();
        layout.spline = &course;
        layout.width = width;
        level.SetActive(true);
        return layout;
    }
    // Height of the road under a point, or nothing.
    std::optional<float> RoadAt(float x, float z) {
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast({x, 10, z}, {0, -1, 0}, 20.0f, engine::Physics::DefaultRaycastLayers, &hit))
            return std::nullopt;
        return hit.point.y;
    }
};

TEST_F(Roads, TheSameCourseSharesItsRoadAndAnotherCourseGetsItsOwn) {
    TrackLayout& first = Lay(kCourse);
    ASSERT_TRUE(first.laidRoad());
    ASSERT_TRUE(first.road());
    const auto built = first.laidRoad();
    e.Destroy(&first.gameObject());
    e.StepFrame();

    // The level again: the same road, which still carries the car.
    TrackLayout& again = Lay(kCourse);
    EXPECT_EQ(again.laidRoad(), built);
    EXPECT_EQ(again.road()->GetComponent<engine::MeshRenderer>()->meshData(), &built->surface);  // not a copy
    e.StepFrame();
    ASSERT_TRUE(RoadAt(0, 30).has_value());
    EXPECT_NEAR(*RoadAt(0, 30), 0.0f, 1e-3f);
    EXPECT_FALSE(RoadAt(20, 30).has_value());

    // One point moved by a centimetre, or the road made wider: roads of their own.
    std::vector<glm::vec3> moved = kCourse;
    moved[2].x += 0.01f;
    TrackLayout& other = Lay(moved);
    EXPECT_NE(other.laidRoad(), built);
    EXPECT_NE(other.laidRoad()->surface.positions, built->surface.positions);
    TrackLayout& wider = Lay(kCourse, 12.0f);
    EXPECT_NE(wider.laidRoad(), built);
    EXPECT_NE(wider.laidRoad()->surface.positions, built->surface.positions);
}

}  // namespace
