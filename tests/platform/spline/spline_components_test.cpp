#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/spline/spline_components.h"

namespace {

TEST(SplineComponents, ProjectorFollowsItsTargetInWorldSpaceOfAMovedSpline) {
    engine::Engine e({});
    auto& track = e.CreateObject("Track");
    track.transform().SetPosition({100, 0, 0});
    auto& spline = track.AddComponent<engine::TrackSpline>();
    spline.points = {{0, 0, 0}, {0, 0, 50}, {0, 0, 100}};
    spline.RebuildImmediate();

    auto& car = e.CreateObject("Car");
    car.transform().SetPosition({101, 5, 25});
    auto& projector = car.AddComponent<engine::SplineProjector>();
    projector.projectTarget = &car.transform();
    projector.SetSpline(&spline);
    e.StepFrame();
    EXPECT_NEAR(projector.percent(), 0.25, 1e-4);
    EXPECT_NEAR(projector.position().x, 100.0f, 1e-3f);
    EXPECT_NEAR(car.transform().position().x, 101.0f, 1e-6f);  // the target is never moved

    projector.SetPercent(0.5);
    EXPECT_NEAR(projector.position().z, 50.0f, 1e-3f);
    // An open spline clamps a look-ahead past its end.
    projector.SetPercent(1.2);
    EXPECT_NEAR(projector.position().z, 100.0f, 1e-3f);
}

// Splines keep the curves they built: a course built again takes the kept tables, and any
// change of its points or settings builds its own.
TEST(SplineComponents, RebuildingGivesTheCurveOfTheCurrentFieldsWhateverWasBuiltBefore) {
    engine::Engine e({});
    auto fresh = [](const std::vector<glm::vec3>& points, int type) {
        engine::SplineCurve c;
        c.SetType(type == 2 ? engine::SplineType::Linear : engine::SplineType::CatmullRom);
        c.SetPositions(points);
        return c;
    };
    const std::vector<glm::vec3> course = {{0, 0, 0}, {10, 0, 40}, {-5, 2, 90}, {0, 0, 140}};
    auto& a = e.CreateObject("A").AddComponent<engine::TrackSpline>();
    a.points = course;
    a.RebuildImmediate();
    auto& b = e.CreateObject("B").AddComponent<engine::TrackSpline>();
    b.points = course;
    b.RebuildImmediate();
    EXPECT_EQ(b.curve().Length(), fresh(course, 0).Length());
    EXPECT_EQ(b.curve().EvaluatePosition(0.37), fresh(course, 0).EvaluatePosition(0.37));

    // A point moved by a millimetre, then the curve type changed: each a curve of its own.
    std::vector<glm::vec3> moved = course;
    moved[2].x += 0.001f;
    b.points = moved;
    b.RebuildImmediate();
    EXPECT_EQ(b.curve().Length(), fresh(moved, 0).Length());
    EXPECT_NE(b.curve().Length(), a.curve().Length());
    b.curveType = 2;
    b.RebuildImmediate();
    EXPECT_EQ(b.curve().type(), engine::SplineType::Linear);
    EXPECT_EQ(b.curve().Length(), fresh(moved, 2).Length());
    // And back: the first course's curve again.
    b.points = course;
    b.curveType = 0;
    b.RebuildImmediate();
    EXPECT_EQ(b.curve().Length(), a.curve().Length());
    EXPECT_EQ(b.curve().points().size(), course.size());
}

}  // namespace
