/*
 * Checks a spline curve addressed by percent, the fraction of its arc length, through evaluation,
 * projection, travel, sampling and editing. Helpers build the shared shapes, a circle and a
 * climbing, winding road, each as Catmull-Rom and as Bezier. Results are compared with lengths
 * known from geometry or with a dense walk along the curve. Percent times Length() is a distance
 * in metres, and many tolerances rely on that conversion. Out-of-range percents clamp on an open
 * curve and wrap on a closed one.
 */
#include "platform/spline/spline_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::ProjectMode;
using engine::SplineCurve;
using engine::SplineDirection;
using engine::SplinePoint;
using engine::SplineSample;
using engine::SplineType;

constexpr double kPi = 3.14159265358979323846;

// Goes through the setters one after another instead of the constructor, so the curve has to
// follow each later change of type and closing. The Catmull-Rom alpha stays at the class default.
SplineCurve Curve(const std::vector<glm::vec3>& positions, SplineType type = SplineType::CatmullRom,
                  bool closed = false) {
    SplineCurve curve;
    curve.SetPositions(positions);
    curve.SetType(type);
    curve.SetClosed(closed);
    return curve;
}

// Starts at +x and turns toward +z in the ground plane. The start is not repeated at the end: a
// count of 4 gives angles 0, 90, 180 and 270 degrees, and the closed curve itself supplies the
// last segment.
std::vector<glm::vec3> CirclePoints(int count, float radius) {
    std::vector<glm::vec3> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * kPi * i / count;
        points.emplace_back(radius * std::cos(a), 0.0f, radius * std::sin(a));
    }
    return points;
}

// A circle of four Bezier quarters with the usual handle length.
SplineCurve BezierCircle(float radius) {
    // The factor is 4/3 * (sqrt(2) - 1), which puts the middle of each Bezier quarter exactly on
    // the circle. For a radius of 10 the handle is about 5.52 long.
    const float k = 0.5522847f * radius;
    // Tangents are offsets from their point, not positions. Each tangentIn is the negated
    // tangentOut, which keeps the direction continuous over the joints, and the points run in the
    // same sense as CirclePoints.
    std::vector<SplinePoint> points = {
        {.position = {radius, 0, 0}, .tangentIn = {0, 0, -k}, .tangentOut = {0, 0, k}},
        {.position = {0, 0, radius}, .tangentIn = {k, 0, 0}, .tangentOut = {-k, 0, 0}},
        {.position = {-radius, 0, 0}, .tangentIn = {0, 0, k}, .tangentOut = {0, 0, -k}},
        {.position = {0, 0, -radius}, .tangentIn = {-k, 0, 0}, .tangentOut = {k, 0, 0}},
    };
    return SplineCurve(points, SplineType::Bezier, true);
}

// A road that swings left and right while climbing: no two stretches come close.
std::vector<glm::vec3> WigglyPoints() {
    std::vector<glm::vec3> points;
    for (int i = 0; i < 10; ++i) points.emplace_back(6.0f * std::sin(0.9f * i), 0.4f * i, 8.0f * i);
    return points;
}

// The same road as Bezier segments, with smooth tangents from the neighbouring points.
SplineCurve WigglyBezier() {
    const std::vector<glm::vec3> positions = WigglyPoints();
    std::vector<SplinePoint> points(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // At the two ends the missing neighbour is replaced by the point itself, so the tangent
        // there comes from one side only.
        const glm::vec3 prev = positions[i == 0 ? 0 : i - 1];
        const glm::vec3 next = positions[i + 1 == positions.size() ? i : i + 1];
        points[i].position = positions[i];
        // A uniform Catmull-Rom tangent is half the distance between the neighbours, and a Bezier
        // handle is a third of the tangent, hence the division by 6.
        points[i].tangentOut = (next - prev) / 6.0f;
        points[i].tangentIn = -points[i].tangentOut;
    }
    return SplineCurve(points, SplineType::Bezier);
}

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Position finite, frame orthonormal with right = cross(up, forward), percent in range.
void ExpectValidSample(const SplineSample& s, const std::string& where) {
    SCOPED_TRACE(where);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next
    // sample. Without it the checks below would compare NaN values.
    ASSERT_TRUE(Finite(s.position) && Finite(s.forward) && Finite(s.up) && Finite(s.right));
    EXPECT_TRUE(std::isfinite(s.size));
    EXPECT_NEAR(glm::length(s.forward), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::length(s.up), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(s.forward, s.up), 0.0f, 1e-4f);
    // With up = +y and forward = +z this gives right = +x. Its unit length needs no check of its
    // own, because up and forward are already known to be unit and perpendicular.
    EXPECT_LT(glm::distance(s.right, glm::cross(s.up, s.forward)), 1e-4f);
    EXPECT_GE(s.percent, 0.0);
    EXPECT_LE(s.percent, 1.0);
}

// ---------------------------------------------------------------------------------------------

struct StraightCase {
    const char* name;
    SplineType type;
    float alpha;
};

// Points on a line, unevenly spaced (a short step after a long one): the curve is the line
// itself and percent is the fraction of its length, for every type that promises it.
TEST(SplineCurve, StraightLinePercentIsArcLengthFraction) {
    // The steps are 10, 1 and 9 metres, 20 in all, so the inner points belong at percent 10 / 20 =
    // 0.5 and 11 / 20 = 0.55, as checked below.
    const std::vector<glm::vec3> points = {{0, 0, 0}, {10, 0, 0}, {11, 0, 0}, {20, 0, 0}};
    const StraightCase cases[] = {
        {"centripetal", SplineType::CatmullRom, 0.5f},
        {"chordal", SplineType::CatmullRom, 1.0f},
        {"linear", SplineType::Linear, 0.5f},
    };
    for (const StraightCase& c : cases) {
        SCOPED_TRACE(c.name);
        SplineCurve curve = Curve(points, c.type);
        curve.SetCatmullRomAlpha(c.alpha);
        EXPECT_NEAR(curve.Length(), 20.0, 1e-9);
        // Percents go up by 0.005, which is 0.1 m of this line, so the short middle segment is
        // sampled too and not just its ends.
        for (int i = 0; i <= 200; ++i) {
            const double p = i / 200.0;
            const SplineSample s = curve.Evaluate(p);
            ASSERT_NEAR(s.position.x, 20.0 * p, 2e-6) << "percent " << p;
            ASSERT_EQ(s.position.y, 0.0f);
            ASSERT_EQ(s.position.z, 0.0f);
            // The percent must come back exactly as given, not as a value recomputed from the
            // arc-length table.
            ASSERT_EQ(s.percent, p);
            ASSERT_LT(glm::distance(s.forward, glm::vec3(1, 0, 0)), 1e-6f) << "percent " << p;
        }
        const SplineSample mid = curve.Evaluate(0.3);
        EXPECT_LT(glm::distance(mid.up, glm::vec3(0, 1, 0)), 1e-6f);
        EXPECT_LT(glm::distance(mid.right, glm::vec3(0, 0, -1)), 1e-6f);  // heading +x, right is -z
        EXPECT_NEAR(curve.PointPercent(1), 0.5, 1e-12);
        EXPECT_NEAR(curve.PointPercent(2), 0.55, 1e-12);
        EXPECT_EQ(curve.PointPercent(3), 1.0);
        EXPECT_NEAR(curve.CalculateLength(0.25, 0.75), 10.0, 1e-9);
        // The length between two percents does not depend on their order: swapping them gives 10
        // again, not -10.
        EXPECT_NEAR(curve.CalculateLength(0.75, 0.25), 10.0, 1e-9);
    }
}

// The reason the default is centripetal: the uniform kind runs past the short step and back.
TEST(SplineCurve, UniformCatmullRomOvershootsWhereCentripetalDoesNot) {
    SplineCurve curve = Curve({{0, 0, 0}, {10, 0, 0}, {11, 0, 0}, {20, 0, 0}});
    EXPECT_NEAR(curve.Length(), 20.0, 1e-9);
    // Alpha 0 ignores the spacing. The tangents at x = 10 and x = 11 become half the distance
    // between their neighbours, 5.5 and 5, for a segment only 1 m long, so the curve swings back
    // and forth and grows by more than 0.3 m.
    curve.SetCatmullRomAlpha(0.0f);
    EXPECT_GT(curve.Length(), 20.3);
}

struct CircleCase {
    const char* name;
    SplineCurve curve;
    double lengthTolerance;  // relative
    float radiusTolerance;  // metres
};

TEST(SplineCurve, ClosedCircleHasCircumferenceAndWraps) {
    const float r = 10.0f;
    // Relative length tolerances are taken against 2 * pi * 10, about 62.8 m, so 5e-4 allows
    // roughly 3 cm. Doubling the Catmull-Rom points from 16 to 32 must bring both errors down, and
    // the tolerances shrink tenfold with them.
    const CircleCase cases[] = {
        {"catmull-rom 16", Curve(CirclePoints(16, r), SplineType::CatmullRom, true), 5e-4, 0.01f},
        {"catmull-rom 32", Curve(CirclePoints(32, r), SplineType::CatmullRom, true), 5e-5, 1e-3f},
        {"bezier 4", BezierCircle(r), 3e-4, 3e-3f},
    };
    for (const CircleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve.Length() / (2.0 * kPi * r), 1.0, c.lengthTolerance);
        for (int i = 0; i < 100; ++i) {
            const SplineSample s = c.curve.Evaluate(i / 100.0);
            // The circle is centred on the origin, so the normalized position is the outward
            // direction at that sample. Moving the centre would break the three checks below.
            const glm::vec3 radial = glm::normalize(s.position);
            ASSERT_NEAR(glm::length(s.position), r, c.radiusTolerance);
            ASSERT_NEAR(glm::dot(s.forward, radial), 0.0f, 0.01f);
            ASSERT_GT(glm::dot(s.right, radial), 0.99f);  // anticlockwise seen from above: right points out
        }
        EXPECT_LT(glm::distance(c.curve.EvaluatePosition(1.0), c.curve.EvaluatePosition(0.0)), 1e-5f);
        // On a closed curve percent 1 is the start again and is reported as 0, while an open curve
        // keeps 1.
        EXPECT_EQ(c.curve.Evaluate(1.0).percent, 0.0);
        EXPECT_LT(glm::distance(c.curve.EvaluatePosition(1.25), c.curve.EvaluatePosition(0.25)), 1e-4f);
        EXPECT_LT(glm::distance(c.curve.EvaluatePosition(-0.25), c.curve.EvaluatePosition(0.75)), 1e-4f);
        // The closing point is as smooth as any other.
        EXPECT_GT(glm::dot(c.curve.Evaluate(0.999).forward, c.curve.Evaluate(0.001).forward), 0.99f);
    }
}

// Equal steps of percent are equal steps of road on a curved, climbing track.
TEST(SplineCurve, PercentIsUniformInArcLengthOnCurves) {
    const std::pair<const char*, SplineCurve> curves[] = {
        {"catmull-rom", Curve(WigglyPoints())},
        {"bezier", WigglyBezier()},
    };
    for (const auto& [name, curve] : curves) {
        SCOPED_TRACE(name);
        // With this many steps each one is only centimetres long, so the straight distance between
        // two samples stands in for the arc length with an error below the tolerance.
        const int steps = 4000;
        const double step = curve.Length() / steps;
        double walked = 0.0, stretch = 0.0;
        glm::vec3 prev = curve.EvaluatePosition(0.0);
        for (int i = 1; i <= steps; ++i) {
            const glm::vec3 pos = curve.EvaluatePosition(static_cast<double>(i) / steps);
            const double d = glm::distance(prev, pos);
            ASSERT_NEAR(d, step, 2e-5) << "step " << i;
            walked += d;
            // Collects steps 801 to 2800 of 4000, which is the road between percent 0.2 and 0.7,
            // for the comparison with CalculateLength.
            if (i > steps / 5 && i <= steps * 7 / 10) stretch += d;
            prev = pos;
        }
        EXPECT_NEAR(walked, curve.Length(), 1e-3);
        EXPECT_NEAR(stretch, curve.CalculateLength(0.2, 0.7), 1e-3);
    }
}

// ---------------------------------------------------------------------------------------------

struct ProjectCase {
    const char* name;
    glm::vec3 point;
    double percent;
};

TEST(SplineCurve, ProjectsOntoOpenCurveClampingAtTheEnds) {
    // The curve is the x axis from 0 to 20, so the expected percent is x / 20 clamped to 0..1: x =
    // 5 gives 0.25 and x = 25 gives 1. Offsets in y and z must not change it.
    const SplineCurve curve = Curve({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    const ProjectCase cases[] = {
        {"on the curve", {5, 0, 0}, 0.25},
        {"off to the side", {5, 3, -2}, 0.25},
        {"at the first point", {0, 0, 0}, 0.0},
        {"before the start", {-4, 1, 0}, 0.0},
        {"far before the start", {-400, 0, 30}, 0.0},
        {"at a control point", {10, 0, 1}, 0.5},
        {"at the end", {20, 0, 0}, 1.0},
        {"past the end", {25, 0, -3}, 1.0},
    };
    // On a straight line the chords used by the fast mode lie on the curve, so both modes can be
    // held to the same tight tolerance.
    for (const ProjectMode mode : {ProjectMode::Accurate, ProjectMode::Fast}) {
        for (const ProjectCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == ProjectMode::Fast ? " (fast)" : " (accurate)"));
            const SplineSample s = curve.Project(c.point, mode);
            EXPECT_NEAR(s.percent, c.percent, 1e-7);
            EXPECT_LT(glm::distance(s.position, glm::vec3(20.0f * static_cast<float>(c.percent), 0, 0)),
                      1e-5f);
        }
    }
}

// Points scattered around a winding track: the projection is the nearest point of the curve (no
// sample of a dense walk is nearer), and its percent and position describe the same place.
TEST(SplineCurve, ProjectionIsTheNearestPointOfTheCurve) {
    const std::pair<const char*, SplineCurve> curves[] = {
        {"catmull-rom", Curve(WigglyPoints())},
        {"bezier", WigglyBezier()},
        {"closed", Curve(CirclePoints(12, 15.0f), SplineType::CatmullRom, true)},
    };
    for (const auto& [name, curve] : curves) {
        SCOPED_TRACE(name);
        std::vector<glm::vec3> walk;
        for (int i = 0; i <= 20000; ++i) walk.push_back(curve.EvaluatePosition(i / 20000.0));
        // The box encloses all three curves with room to spare, so the random points fall on every
        // side of them, beyond the open ends as well.
        const glm::vec3 lo = glm::vec3(-20, -5, -20), hi = glm::vec3(20, 8, 80);
        // A fixed seed makes a failure repeatable. It is set again for each curve, so all of them
        // face the same points.
        std::uint32_t seed = 12345;
        auto next = [&] {
            // Relies on unsigned arithmetic wrapping modulo 2^32.
            seed = seed * 1664525u + 1013904223u;
            // Keeps the upper 24 bits and divides by 2^24. A float holds such a number exactly, so
            // the result lies in 0..1 and never rounds up to 1.
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int n = 0; n < 200; ++n) {
            const glm::vec3 p = lo + (hi - lo) * glm::vec3(next(), next(), next());
            float brute = std::numeric_limits<float>::infinity();
            // The walk only visits samples, so its best distance can be slightly larger than the
            // true one but not smaller. The projection therefore has to be at most this value plus
            // rounding slack; being nearer is fine.
            for (const glm::vec3& w : walk) brute = std::min(brute, glm::distance(p, w));

            const SplineSample accurate = curve.Project(p);
            ASSERT_LE(glm::distance(p, accurate.position), brute + 1e-4f) << "point " << n;
            ASSERT_LT(glm::distance(curve.EvaluatePosition(accurate.percent), accurate.position), 1e-4f)
                << "point " << n;

            const SplineSample fast = curve.Project(p, ProjectMode::Fast);
            // The fast result lies on a chord of the table and not on the curve, so it may miss
            // the nearest distance by the table error. Below, the agreement between its percent
            // and its position gets twice that allowance.
            ASSERT_LE(glm::distance(p, fast.position), brute + curve.TableError() + 1e-4) << "point " << n;
            ASSERT_LT(glm::distance(curve.EvaluatePosition(fast.percent), fast.position),
                      2.0 * curve.TableError() + 1e-4)
                << "point " << n;
        }
    }
}

TEST(SplineCurve, ProjectionOfAnOffsetPointReturnsItsPercent) {
    const SplineCurve curve = Curve(WigglyPoints());
    for (int i = 0; i <= 50; ++i) {
        const double p = i / 50.0;
        const SplineSample on = curve.Evaluate(p);
        // The offset has no part along forward, so the point stays in the plane perpendicular to
        // the road at p, and p remains its nearest place as long as the offset is small against
        // the bends.
        const glm::vec3 beside = on.position + 0.8f * on.right + 0.3f * on.up;
        // Both sides are multiplied by the length to compare metres, so the tolerance is a tenth
        // of a millimetre of road, whatever the length.
        EXPECT_NEAR(curve.Project(beside).percent * curve.Length(), p * curve.Length(), 1e-4)
            << "percent " << p;
        // Fast interpolates along the chord, whose direction is off the curve's by half its turn.
        EXPECT_NEAR(curve.Project(beside, ProjectMode::Fast).percent * curve.Length(), p * curve.Length(),
                    0.05)
            << "percent " << p;
        // The hint is off by one percent of the road, well inside the 5 m window, so the windowed
        // search must find the same place as the full one. At the last step the hint is 1.01,
        // beyond the end, and must still work.
        EXPECT_NEAR(curve.Project(beside, p + 0.01, 5.0).percent, curve.Project(beside).percent, 1e-12);
    }
}

// A hairpin: out along x = 0, round, back along x = 4. A car on the outgoing leg that drifts
// toward the other leg is nearer to it, but with a hint it stays on its own.
TEST(SplineCurve, HintWindowKeepsTheProjectionOnItsOwnBranch) {
    const SplineCurve curve = Curve({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 30},  // out
                                     {2, 0, 36},                                      // round
                                     {4, 0, 30}, {4, 0, 20}, {4, 0, 10}, {4, 0, 0}});  // back
    // The percents of the two legs are taken from projections of points on them, because the round
    // part has no simple length to calculate them from.
    const double out15 = curve.Project({0, 0, 15}).percent;  // outgoing leg at z = 15
    const double back15 = curve.Project({4, 0, 15}).percent;
    ASSERT_LT(out15, 0.5);
    ASSERT_GT(back15, 0.5);
    // This point is 2.5 m from the outgoing leg and 1.5 m from the return leg, so a search of the
    // whole curve picks the wrong one for a car on its way out.
    const glm::vec3 drifted(2.5f, 0, 15);

    struct Case {
        const char* name;
        double hint;
        float expectX;
        double expectPercent;
    } cases[] = {
        {"hint on the outgoing leg", out15, 0.0f, out15},
        {"hint slightly behind", out15 - 2.0 / curve.Length(), 0.0f, out15},
        {"hint on the return leg", back15, 4.0f, back15},
    };
    for (const ProjectMode mode : {ProjectMode::Accurate, ProjectMode::Fast}) {
        EXPECT_NEAR(curve.Project(drifted, mode).position.x, 4.0f, 0.01f);  // without a hint: the nearer leg
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The window is measured in metres along the road, not through the air. From z = 15 a
            // reach of 5 m ends well before the bend at z = 30, so the other leg is out of the
            // search even though it is nearer.
            const SplineSample s = curve.Project(drifted, c.hint, 5.0, mode);
            EXPECT_NEAR(s.position.x, c.expectX, 0.01f);
            EXPECT_NEAR(s.position.z, 15.0f, 0.01f);
            EXPECT_NEAR(s.percent, c.expectPercent, 1e-3);
        }
    }
    // A window too short to reach the nearest point ends at its edge, not on the other leg.
    const SplineSample edge = curve.Project({0, 0, 25}, out15, 2.0);
    // The nearest point is at z = 25, 10 m ahead of the hint, but the window reaches only 2 m, so
    // the result ends near z = 17. The bounds leave some slack around that.
    EXPECT_NEAR(edge.position.x, 0.0f, 0.01f);
    EXPECT_GT(edge.position.z, 16.5f);
    EXPECT_LT(edge.position.z, 18.5f);
}

TEST(SplineCurve, HintWindowOnClosedCurveReachesOverTheClosingPoint) {
    const SplineCurve curve = Curve(CirclePoints(16, 10.0f), SplineType::CatmullRom, true);
    // One metre expressed as percent, about 0.016 on this loop.
    const double metre = 1.0 / curve.Length();
    // 2 m before and after the closing point, a metre outside the loop.
    const glm::vec3 before = curve.EvaluatePosition(1.0 - 2.0 * metre) * 1.1f;
    const glm::vec3 after = curve.EvaluatePosition(2.0 * metre) * 1.1f;
    // The hint is at the start and the answer near 0.968, so the window has to run backward over
    // the closing point. The next check crosses it the other way, from 0.999 to about 0.032.
    EXPECT_NEAR(curve.Project(before, 0.0, 5.0).percent, 1.0 - 2.0 * metre, 1e-4);
    EXPECT_NEAR(curve.Project(after, 0.999, 5.0).percent, 2.0 * metre, 1e-4);
    // The far side of the loop is out of reach: the result stays within the window.
    const SplineSample far = curve.Project(curve.EvaluatePosition(0.5), 0.0, 5.0);
    // The smaller of the two values is the distance to the closing point the shorter way round.
    // The point asked for is half a lap away, about 31 m, while the result has to stay near the 5
    // m window.
    EXPECT_LT(std::min(far.percent, 1.0 - far.percent) * curve.Length(), 6.0);
}

// ---------------------------------------------------------------------------------------------

TEST(SplineCurve, TravelMovesByMetresAndClampsOrWraps) {
    const SplineCurve line = Curve({{0, 0, 0}, {20, 0, 0}}, SplineType::Linear);
    const SplineCurve loop = Curve(CirclePoints(16, 10.0f), SplineType::CatmullRom, true);
    const double loopFifth = loop.Length() / 5.0;
    struct Case {
        const char* name;
        const SplineCurve* curve;
        double from, distance;
        SplineDirection direction;
        double expect;
    } cases[] = {
        {"forward", &line, 0.5, 2.0, SplineDirection::Forward, 0.6},
        {"backward", &line, 0.5, 2.0, SplineDirection::Backward, 0.4},
        {"negative distance goes back", &line, 0.5, -2.0, SplineDirection::Forward, 0.4},
        {"past the end", &line, 0.5, 15.0, SplineDirection::Forward, 1.0},
        {"past the start", &line, 0.5, 15.0, SplineDirection::Backward, 0.0},
        {"from beyond the end", &line, 1.7, 1.0, SplineDirection::Backward, 0.95},
        {"not at all", &line, 0.3, 0.0, SplineDirection::Forward, 0.3},
        {"loop over the closing point", &loop, 0.9, loopFifth, SplineDirection::Forward, 0.1},
        {"loop backward over it", &loop, 0.1, loopFifth, SplineDirection::Backward, 0.9},
        {"loop several laps", &loop, 0.25, 3.0 * loop.Length(), SplineDirection::Forward, 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.curve->Travel(c.from, c.distance, c.direction), c.expect, 1e-9) << c.name;
    }
}

TEST(SplineCurve, EvaluateClampsOpenCurvesBeyondTheEnds) {
    const SplineCurve curve = Curve(WigglyPoints());
    EXPECT_EQ(curve.EvaluatePosition(-0.2), curve.EvaluatePosition(0.0));
    EXPECT_EQ(curve.EvaluatePosition(1.01), curve.EvaluatePosition(1.0));
    EXPECT_EQ(curve.Evaluate(1.01).percent, 1.0);
    // A NaN percent is answered as the start of the curve instead of spreading into the sample.
    EXPECT_EQ(curve.Evaluate(std::numeric_limits<double>::quiet_NaN()).percent, 0.0);
    // Exact comparison is intended: both ends return the control points themselves, without
    // rounding from the curve formula.
    EXPECT_EQ(curve.EvaluatePosition(1.0), WigglyPoints().back());
    EXPECT_EQ(curve.EvaluatePosition(0.0), WigglyPoints().front());
}

// Up vectors, sizes and the frame: a banked middle point tilts the frame there.
TEST(SplineCurve, FrameFollowsPointUpAndSizeInterpolates) {
    const glm::vec3 banked = glm::normalize(glm::vec3(0, 1, -1));  // heading +x, leaning toward -z
    // Both segments are 10 m long, so the banked point sits at percent 0.5 and the halves
    // interpolate separately: size 1 to 3 gives 2 at 0.25.
    const SplineCurve curve({{.position = {0, 0, 0}, .size = 1.0f},
                             {.position = {10, 0, 0}, .up = banked, .size = 3.0f},
                             {.position = {20, 0, 0}, .size = 1.0f}},
                            SplineType::Linear);
    EXPECT_LT(glm::distance(curve.Evaluate(0.5).up, banked), 1e-5f);
    EXPECT_NEAR(curve.Evaluate(0.5).size, 3.0f, 1e-5f);
    EXPECT_NEAR(curve.Evaluate(0.25).size, 2.0f, 1e-5f);
    EXPECT_LT(glm::distance(curve.Evaluate(0.0).up, glm::vec3(0, 1, 0)), 1e-5f);
    const SplineSample quarter = curve.Evaluate(0.25);
    // At 0.25 the frame is only part of the way to the bank, so its up vector must be closer to
    // vertical than the banked one, whose dot product with +y is about 0.707.
    EXPECT_GT(glm::dot(quarter.up, glm::vec3(0, 1, 0)), glm::dot(banked, glm::vec3(0, 1, 0)));
    for (int i = 0; i <= 20; ++i)
        ExpectValidSample(curve.Evaluate(i / 20.0), "percent " + std::to_string(i / 20.0));

    // The rotation takes local +z to forward, +y to up and +x to right, so an object modelled
    // facing +z lines up with the road.
    const glm::quat q = quarter.rotation();
    EXPECT_LT(glm::distance(q * glm::vec3(0, 0, 1), quarter.forward), 1e-5f);
    EXPECT_LT(glm::distance(q * glm::vec3(0, 1, 0), quarter.up), 1e-5f);
    EXPECT_LT(glm::distance(q * glm::vec3(1, 0, 0), quarter.right), 1e-5f);
}

TEST(SplineCurve, SamplesAreEvenlySpaced) {
    const SplineCurve line = Curve({{0, 0, 0}, {20, 0, 0}}, SplineType::Linear);
    const std::vector<SplineSample> road = line.Samples(3.0);  // 20 / 3 rounds to 7 steps
    ASSERT_EQ(road.size(), 8u);
    for (std::size_t i = 0; i < road.size(); ++i) EXPECT_NEAR(road[i].position.x, 20.0f * i / 7.0f, 1e-5f);
    EXPECT_EQ(road.back().percent, 1.0);

    const SplineCurve curvy = Curve(WigglyPoints());
    const std::vector<SplineSample> strip = curvy.Samples(0.5);
    ASSERT_GT(strip.size(), 2u);
    // An open strip of n samples has n - 1 steps. The real spacing is the length divided by a
    // whole number of steps, so it can differ a little from the 0.5 asked for.
    const double step = curvy.Length() / static_cast<double>(strip.size() - 1);
    for (std::size_t i = 1; i < strip.size(); ++i)
        ASSERT_NEAR(curvy.CalculateLength(strip[i - 1].percent, strip[i].percent), step, 1e-9);

    const SplineCurve loop = Curve(CirclePoints(16, 10.0f), SplineType::CatmullRom, true);
    const std::vector<SplineSample> ring = loop.Samples(1.0);
    // A closed curve returns one sample per step, here 63 for about 62.8 m. The next check
    // confirms that a real gap is left between the last sample and the first.
    EXPECT_EQ(ring.size(), static_cast<std::size_t>(std::round(loop.Length())));  // the start is not repeated
    EXPECT_GT(glm::distance(ring.back().position, ring.front().position), 0.5f);

    // Zero, negative and NaN spacings, and one far longer than the curve, all fall back to a
    // single step.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e9})
        EXPECT_EQ(line.Samples(bad).size(), 2u) << "spacing " << bad;  // one step: both ends
    // The vector arrives with 8 samples in it. The result is 3 (20 / 10 = 2 steps, plus one) and
    // not 11, so this overload replaces the contents instead of appending.
    std::vector<SplineSample> reused = road;
    line.Samples(10.0, reused);
    EXPECT_EQ(reused.size(), 3u);
}

TEST(SplineCurve, EditsRebuildTheTable) {
    // Each edit is followed by a length query, so a table left over from the previous state would
    // show at once. The values are chosen to be checked by hand.
    SplineCurve curve = Curve({{0, 0, 0}, {10, 0, 0}}, SplineType::Linear);
    EXPECT_NEAR(curve.Length(), 10.0, 1e-9);
    curve.SetPoint(1, {.position = {0, 0, 30}});
    EXPECT_NEAR(curve.Length(), 30.0, 1e-9);
    EXPECT_EQ(curve.EvaluatePosition(1.0), glm::vec3(0, 0, 30));
    curve.AddPoint({.position = {40, 0, 30}});
    EXPECT_NEAR(curve.Length(), 70.0, 1e-9);
    // The closing segment runs from (40, 0, 30) back to the origin, a 30-40-50 triangle, which
    // adds 50 to the 70.
    curve.SetClosed(true);
    EXPECT_NEAR(curve.Length(), 120.0, 1e-9);
    // Two points 40 m apart remain and the curve is still closed, so it goes there and back: 80.
    curve.RemovePoint(0);
    EXPECT_NEAR(curve.Length(), 80.0, 1e-9);
    curve.SetPoint(7, {});  // out of range: ignored
    curve.RemovePoint(7);
    EXPECT_EQ(curve.pointCount(), 2u);
    const double coarse = curve.Length();
    curve.SetType(SplineType::CatmullRom);
    // A change of type alone has to rebuild the table too; a stale one would return the same
    // length again.
    EXPECT_NE(curve.Length(), coarse);
}

// ---------------------------------------------------------------------------------------------

struct DegenerateCase {
    const char* name;
    std::vector<SplinePoint> points;
    SplineType type;
    bool closed;
    double length;  // expected, metres
};

// Only the position is set. Tangents, up vector and size keep their defaults, which is also what
// the Bezier rows run with.
std::vector<SplinePoint> At(std::initializer_list<glm::vec3> positions) {
    std::vector<SplinePoint> points;
    for (const glm::vec3& p : positions) points.push_back({.position = p});
    return points;
}

// Inputs an editor can produce by accident all give finite, well-formed answers.
TEST(SplineCurve, DegenerateInputGivesDefinedResults) {
    // The step from a to b is 10 along z and from b to c 10 along x, so the way back from c to a
    // is sqrt(200). A repeated point adds no length, and two closed points count the way there and
    // back, 20.
    const glm::vec3 a(1, 2, 3), b(1, 2, 13), c(11, 2, 13);
    const DegenerateCase cases[] = {
        {"no points", {}, SplineType::CatmullRom, false, 0.0},
        {"one point", At({a}), SplineType::CatmullRom, false, 0.0},
        {"one point closed", At({a}), SplineType::Bezier, true, 0.0},
        {"two equal points", At({a, a}), SplineType::CatmullRom, false, 0.0},
        {"equal points bezier", At({a, a, a}), SplineType::Bezier, true, 0.0},
        {"repeated first", At({a, a, b}), SplineType::CatmullRom, false, 10.0},
        {"repeated middle", At({a, b, b, b, c}), SplineType::Linear, false, 20.0},
        {"repeated middle bezier", At({a, b, b, c}), SplineType::Bezier, false, 20.0},
        {"two points closed", At({a, b}), SplineType::Linear, true, 20.0},
        {"closed repeating its start", At({a, b, c, a}), SplineType::Linear, true, 20.0 + std::sqrt(200.0)},
        {"straight up", At({a, a + glm::vec3(0, 10, 0)}), SplineType::CatmullRom, false, 10.0},
        {"straight down then on", At({a, a - glm::vec3(0, 10, 0), c}), SplineType::Linear, false,
         10.0 + glm::distance(a - glm::vec3(0, 10, 0), c)},
    };
    for (const DegenerateCase& k : cases) {
        SCOPED_TRACE(k.name);
        const SplineCurve curve(k.points, k.type, k.closed);
        EXPECT_NEAR(curve.Length(), k.length, 1e-6);
        EXPECT_TRUE(std::isfinite(curve.TableError()));
        // Covers percents below 0 and above 1 as well, so clamping and wrapping are both tried on
        // curves that may have no length to divide by.
        for (double p : {-1.0, 0.0, 0.3, 0.5, 0.999, 1.0, 2.5}) {
            ExpectValidSample(curve.Evaluate(p), "evaluate " + std::to_string(p));
            EXPECT_TRUE(Finite(curve.EvaluatePosition(p)));
            EXPECT_TRUE(std::isfinite(curve.Travel(p, 3.0)));
        }
        // Mixes points that lie on many of the curves with distant ones. Even the curve without
        // points must answer each projection with a valid frame.
        for (const glm::vec3& q : {a, b, c, glm::vec3(0), glm::vec3(-50, 7, 3)}) {
            ExpectValidSample(curve.Project(q), "project");
            ExpectValidSample(curve.Project(q, ProjectMode::Fast), "project fast");
            ExpectValidSample(curve.Project(q, 0.5, 3.0), "project with hint");
        }
        for (const SplineSample& s : curve.Samples(0.7)) ExpectValidSample(s, "samples");
        // Runs over the points as given, including repeats the curve may have dropped, so every
        // original index must still have a percent.
        for (std::size_t i = 0; i < k.points.size(); ++i) {
            const double p = curve.PointPercent(i);
            EXPECT_TRUE(p >= 0.0 && p <= 1.0);
        }
        // Without points there is nothing to sample, so the list is empty, although Evaluate and
        // Project above still returned well-formed samples.
        if (k.points.empty()) {
            EXPECT_TRUE(curve.Samples(1.0).empty());
        }
        // A curve that collapses to one place returns that place for any percent, projects
        // everything to percent 0 and yields one sample instead of two equal ends.
        if (k.length == 0.0 && !k.points.empty()) {
            EXPECT_EQ(curve.EvaluatePosition(0.7), k.points.front().position);
            EXPECT_EQ(curve.Project(c).percent, 0.0);
            EXPECT_EQ(curve.Samples(1.0).size(), 1u);
        }
    }
}

// A repeated Catmull-Rom point is dropped: the curve is the one without it, and the repeat
// reports the same percent as its twin.
TEST(SplineCurve, RepeatedPointLeavesTheCurveUnchanged) {
    const std::vector<glm::vec3> clean = WigglyPoints();
    std::vector<glm::vec3> repeated = clean;
    // Puts a copy of point 4 in front of it, so indices 4 and 5 are twins and every later point
    // moves up by one. Passing an element of the same vector is allowed here: insert has to cope
    // with it.
    repeated.insert(repeated.begin() + 4, repeated[4]);
    const SplineCurve a = Curve(clean), b = Curve(repeated);
    // Compared exactly, because dropping the repeat should leave the same inputs and therefore the
    // same arithmetic.
    EXPECT_EQ(a.Length(), b.Length());
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(a.EvaluatePosition(i / 10.0), b.EvaluatePosition(i / 10.0));
    EXPECT_EQ(b.PointPercent(4), b.PointPercent(5));
    EXPECT_EQ(b.PointPercent(5), a.PointPercent(4));
    // Point 6 of the longer list is point 5 of the shorter one, so percents are looked up by
    // original index and not by position among the points that were kept.
    EXPECT_EQ(b.PointPercent(6), a.PointPercent(5));
}

}  // namespace
