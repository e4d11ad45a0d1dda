/*
 * Pins down the easing curves from several sides: exact end points, hand-worked samples, symmetry
 * within a family, the optional shape parameters and the lookup by name. EaseValue is treated as a
 * pure function of curve, time and shape, so the tests share no state. Loops walk the enum by
 * number through EaseAt and so cover a new curve as soon as kEaseCount counts it.
 */
#include "platform/tween/ease.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Ease;
using engine::EaseValue;

// The loops count from 0 to kEaseCount - 1, so the enumerators have to be contiguous from 0.
Ease EaseAt(int i) { return static_cast<Ease>(i); }

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
    for (int i = 0; i < engine::kEaseCount; ++i) {
        SCOPED_TRACE(std::string(engine::EaseName(EaseAt(i))));
        // No tolerance here: a curve built on sine, power or root could miss 0 or 1 by a rounding
        // error, and a tween would then not rest on its end value.
        EXPECT_EQ(EaseValue(EaseAt(i), 0.0f), 0.0f);
        EXPECT_EQ(EaseValue(EaseAt(i), 1.0f), 1.0f);
        EXPECT_EQ(EaseValue(EaseAt(i), -0.5f), 0.0f);  // clamped outside the tween's time
        EXPECT_EQ(EaseValue(EaseAt(i), 1.5f), 1.0f);
    }
}

struct Point {
    Ease ease;
    float t;
    float expected;
};

TEST(Ease, KnownValuesOfTheClassicCurves) {
    // The values follow from the usual formulas: InOutQuad at 0.25 is 2 * 0.25^2 = 0.125, InExpo
    // at 0.5 is 2^-5 = 0.03125. Back and Elastic leave the range 0 to 1 on the way.
    const Point points[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InSine, 0.5f, 1.0f - std::sqrt(0.5f)},
        {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
        {Ease::InOutSine, 0.25f, 0.5f - 0.5f * std::sqrt(0.5f)},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InCirc, 0.5f, 1.0f - std::sqrt(0.75f)},
        {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::OutBounce, 0.9f, 0.988125f},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(std::string(engine::EaseName(p.ease)) + " at " + std::to_string(p.t));
        EXPECT_NEAR(EaseValue(p.ease, p.t), p.expected, 1e-5f);
    }
}

// In and Out are mirror images (In(t) = 1 - Out(1 - t)) and every InOut is point-symmetric about
// the middle: a slip in one formula of a family breaks one of these.
TEST(Ease, InAndOutMirrorEachOtherAndInOutIsSymmetric) {
    // Relies on the enum order from InSine on: In, Out, InOut for one family after another.
    for (int first = static_cast<int>(Ease::InSine); first < engine::kEaseCount; first += 3) {
        const Ease in = EaseAt(first), out = EaseAt(first + 1), inOut = EaseAt(first + 2);
        SCOPED_TRACE(std::string(engine::EaseName(in)));
        for (float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.95f}) {
            EXPECT_NEAR(EaseValue(in, t), 1.0f - EaseValue(out, 1.0f - t), 2e-5f) << "t=" << t;
            EXPECT_NEAR(EaseValue(inOut, t) + EaseValue(inOut, 1.0f - t), 1.0f, 2e-5f) << "t=" << t;
        }
        // With t = 0.5 the symmetry reads 2 * InOut(0.5) = 1, so the two halves must join at 0.5.
        EXPECT_NEAR(EaseValue(inOut, 0.5f), 0.5f, 1e-6f);
    }
}

// For Back the third argument is the overshoot s in (s + 1)t^3 - s t^2: at t = 0.3, s = 3 gives
// 0.108 - 0.27 = -0.162, the default about -0.08.
TEST(Ease, ShapeParametersChangeBackAndElastic) {
    // No overshoot turns Back into a cubic.
    EXPECT_NEAR(EaseValue(Ease::InBack, 0.4f, 0.0f, 0.0f), EaseValue(Ease::InCubic, 0.4f), 1e-6f);
    // A bigger overshoot dips further below 0.
    EXPECT_LT(EaseValue(Ease::InBack, 0.3f, 3.0f, 0.0f), EaseValue(Ease::InBack, 0.3f));
    // Period 0 means the default; a larger amplitude swings further.
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutElastic, 0.2f, 1.0f, 0.0f), EaseValue(Ease::OutElastic, 0.2f));
    // Compares distances from the resting value 1, so it does not matter on which side of 1 the
    // swing is.
    EXPECT_GT(std::abs(EaseValue(Ease::OutElastic, 0.1f, 2.0f, 0.3f) - 1.0f),
              std::abs(EaseValue(Ease::OutElastic, 0.1f) - 1.0f));
}

TEST(Ease, NamesRoundTrip) {
    for (int i = 0; i < engine::kEaseCount; ++i) {
        // The lookup returns an optional; an empty one compares unequal to a curve, so a name that
        // is not found fails here too.
        EXPECT_EQ(engine::EaseFromName(engine::EaseName(EaseAt(i))), EaseAt(i));
    }
    EXPECT_EQ(engine::EaseName(Ease::InOutSine), "InOutSine");
    EXPECT_FALSE(engine::EaseFromName("insine").has_value());
    EXPECT_FALSE(engine::EaseFromName("").has_value());
}

}  // namespace
