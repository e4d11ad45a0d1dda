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

}  // namespace
