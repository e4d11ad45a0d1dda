/*
 * Checks the transform's maths through a headless Engine: Euler angles against quaternions, world
 * and local poses under a parent, and aiming at a point. Expected values are worked out by hand
 * and compared per axis within a small tolerance, since rotations leave rounding error. The
 * parenting test builds on its own earlier steps, so their order matters.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"

namespace {

using engine::Engine;

void ExpectVec(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, EulerAnglesRoundTripAndYawTurnsForwardToTheRight) {
    const glm::vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 90, 0}, {45, 180, 270}, {0, 271, 5}};
    for (const auto& e : cases) {
        const glm::quat q = engine::EulerToQuat(e);
        const glm::quat back = engine::EulerToQuat(engine::QuatToEuler(q));
        // A quaternion and its negation are the same rotation, so the dot product may be 1 or -1.
        // Comparing rotations rather than angles also accepts a different Euler triple for the
        // same pose.
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
    }
    ExpectVec(engine::EulerToQuat({0, 90, 0}) * glm::vec3(0, 0, 1), {1, 0, 0});
}

TEST(Transform, ParentingWithAndWithoutKeepingTheWorldPose) {
    Engine e({});
    auto& parent = e.CreateObject("p");
    auto& child = e.CreateObject("c");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetEulerAngles({0, 90, 0});
    parent.transform().SetLocalScale({2, 2, 2});
    child.transform().SetPosition({1, 2, 3});
    child.transform().SetParent(&parent.transform(), true);
    ExpectVec(child.transform().position(), {1, 2, 3});
    // With the world pose kept, the child's local scale has to halve to cancel the parent's 2.
    ExpectVec(child.transform().lossyScale(), {1, 1, 1});

    auto& other = e.CreateObject("o");
    other.transform().SetLocalPosition({0, 0, 1});
    other.transform().SetParent(&parent.transform(), false);
    ExpectVec(other.transform().localPosition(), {0, 0, 1});
    ExpectVec(other.transform().position(), {12, 0, 0});  // forward of the parent is +x, scaled by 2

    ExpectVec(parent.transform().InverseTransformPoint(parent.transform().TransformPoint({1, 2, 3})), {1, 2, 3});
    ExpectVec(parent.transform().TransformDirection({0, 0, 1}), {1, 0, 0});
    EXPECT_EQ(parent.transform().Find("o"), &other.transform());

    // Moving the parent moves the children (the cached world matrix is refreshed).
    parent.transform().SetPosition({0, 0, 0});
    // The local offset of 1 is still doubled and turned to +x, now from the origin: 0 + 2 = 2.
    ExpectVec(other.transform().position(), {2, 0, 0});
}

TEST(Transform, LookAtPointsForwardAtTheTarget) {
    Engine e({});
    auto& go = e.CreateObject("a");
    go.transform().SetPosition({1, 1, 1});
    go.transform().LookAt({1, 1, 11});
    ExpectVec(go.transform().forward(), {0, 0, 1});
    go.transform().LookAt({-9, 1, 1});
    ExpectVec(go.transform().forward(), {-1, 0, 0});
    ExpectVec(go.transform().up(), {0, 1, 0});
}

}  // namespace
