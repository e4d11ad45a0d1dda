/*
 * Turns normalised time into progress for each built-in curve. EaseValue settles the two ends
 * first, fills in a missing elastic period, then switches on the curve and computes it inline or
 * through a helper. The helpers assume t strictly between 0 and 1, which those early returns
 * guarantee. Default shapes come from DefaultEaseParam and DefaultEasePeriod, so the two-argument
 * overload is the four-argument one with those filled in. The name table serves both directions of
 * name lookup and is tied to the enum by position. Nothing here keeps state between calls.
 */
#include "platform/tween/ease.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;

// Polynomial family of power n: In = t^n, Out mirrors it, InOut joins the halves.
float InPow(float t, int n) { return std::pow(t, static_cast<float>(n)); }
// With n = 2 and t = 0.25 this gives 1 - 0.75^2 = 0.4375, fast at first and slowing towards 1.
float OutPow(float t, int n) { return 1.0f - std::pow(1.0f - t, static_cast<float>(n)); }
float InOutPow(float t, int n) {
    // The factor 2^(n-1) brings the first half to 0.5 at the middle: for n = 3, 4 x 0.125 = 0.5.
    // In the second half the base runs from 1 down to 0, so it starts from 0.5 as well.
    return t < 0.5f ? std::pow(2.0f, static_cast<float>(n - 1)) * std::pow(t, static_cast<float>(n))
                    : 1.0f - std::pow(-2.0f * t + 2.0f, static_cast<float>(n)) * 0.5f;
}

// Four parabolas of equal curvature, each touching 1 where it meets the next. n equals d squared,
// so the first reaches 1 at t = 1 / d. The second is centred on 1.5 / d and rises 0.25 above its
// low point of 0.75 at either edge, and the later ones shrink the same way.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
    if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Penner's elastic: amplitude a (at least 1), period p; s is the phase that makes the ends meet.
float ElasticPhase(float a, float p) { return a <= 1.0f ? p / 4.0f : p / kTwoPi * std::asin(1.0f / a); }

// Raising a to at least 1 keeps the phase's arcsine in range. At t = 1 the shifted time is 0 and
// the sine is -1 / a, so the product comes out as exactly the 1 the curve has to end on.
float InElastic(float t, float a, float p) {
    a = std::max(a, 1.0f);
    const float s = ElasticPhase(a, p);
    t -= 1.0f;
    return -(a * std::pow(2.0f, 10.0f * t) * std::sin((t - s) * kTwoPi / p));
}

float OutElastic(float t, float a, float p) {
    a = std::max(a, 1.0f);
    const float s = ElasticPhase(a, p);
    return a * std::pow(2.0f, -10.0f * t) * std::sin((t - s) * kTwoPi / p) + 1.0f;
}

// Time is remapped to -1..1 so both branches meet at 0. There each yields 0.5: the first as -0.5 x
// -1, the second as -1 x 0.5 + 1.
float InOutElastic(float t, float a, float p) {
    a = std::max(a, 1.0f);
    const float s = ElasticPhase(a, p);
    t = t * 2.0f - 1.0f;
    if (t < 0.0f) return -0.5f * (a * std::pow(2.0f, 10.0f * t) * std::sin((t - s) * kTwoPi / p));
    return a * std::pow(2.0f, -10.0f * t) * std::sin((t - s) * kTwoPi / p) * 0.5f + 1.0f;
}

// The order must match the enum, because EaseName indexes this array by enum value and
// EaseFromName casts the index back. A forgotten entry still compiles and leaves an empty name at
// the end.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InBack", "OutBack", "InOutBack",
    "InElastic", "OutElastic", "InOutElastic",
    "InBounce", "OutBounce", "InOutBounce",
};

bool IsElastic(Ease e) { return e == Ease::InElastic || e == Ease::OutElastic || e == Ease::InOutElastic; }
bool IsBack(Ease e) { return e == Ease::InBack || e == Ease::OutBack || e == Ease::InOutBack; }

}  // namespace

float DefaultEaseParam(Ease ease) {
    if (IsBack(ease)) return kBackOvershoot;
    if (IsElastic(ease)) return kElasticAmplitude;
    return 0.0f;
}

float DefaultEasePeriod(Ease ease) {
    if (ease == Ease::InOutElastic) return kElasticPeriod * 1.5f;
    if (IsElastic(ease)) return kElasticPeriod;
    return 0.0f;
}

float EaseValue(Ease ease, float t) {
    return EaseValue(ease, t, DefaultEaseParam(ease), DefaultEasePeriod(ease));
}

float EaseValue(Ease ease, float t, float param, float period) {
    // The ends are returned directly because several formulas miss them: OutExpo at 1 would give 1
    // - 2^-10, about 0.999, and a tween would stop short of its end value.
    if (!(t > 0.0f)) return 0.0f;  // also NaN
    if (t >= 1.0f) return 1.0f;
    // The elastic formulas divide by the period, so zero, negative and NaN periods are replaced
    // here.
    if (IsElastic(ease) && !(period > 0.0f)) period = DefaultEasePeriod(ease);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kHalfPi);
        case Ease::OutSine: return std::sin(t * kHalfPi);
        case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
        case Ease::InQuad: return InPow(t, 2);
        case Ease::OutQuad: return OutPow(t, 2);
        case Ease::InOutQuad: return InOutPow(t, 2);
        case Ease::InCubic: return InPow(t, 3);
        case Ease::OutCubic: return OutPow(t, 3);
        case Ease::InOutCubic: return InOutPow(t, 3);
        case Ease::InQuart: return InPow(t, 4);
        case Ease::OutQuart: return OutPow(t, 4);
        case Ease::InOutQuart: return InOutPow(t, 4);
        case Ease::InQuint: return InPow(t, 5);
        case Ease::OutQuint: return OutPow(t, 5);
        case Ease::InOutQuint: return InOutPow(t, 5);
        case Ease::InExpo: return std::pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo: return 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) * 0.5f
                            : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) * 0.5f;
        case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) * 0.5f
                            : (std::sqrt(1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f)) + 1.0f) * 0.5f;
        // The curve dips below 0 until t passes param / (param + 1), about 0.63 with the default.
        // At t = 0.3 it is roughly -0.08.
        case Ease::InBack: return t * t * ((param + 1.0f) * t - param);
        case Ease::OutBack: {
            const float u = t - 1.0f;
            return u * u * ((param + 1.0f) * u + param) + 1.0f;
        }
        case Ease::InOutBack: {
            // Each half is scaled by 0.5, which would halve the overshoot too. The larger s, about
            // 2.59 for the default, brings the dip back to about 0.1.
            const float s = param * 1.525f;
            const float u = t * 2.0f;
            if (u < 1.0f) return 0.5f * (u * u * ((s + 1.0f) * u - s));
            const float v = u - 2.0f;
            return 0.5f * (v * v * ((s + 1.0f) * v + s) + 2.0f);
        }
        case Ease::InElastic: return InElastic(t, param, period);
        case Ease::OutElastic: return OutElastic(t, param, period);
        case Ease::InOutElastic: return InOutElastic(t, param, period);
        case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f : OutBounce(2.0f * t - 1.0f) * 0.5f + 0.5f;
    }
    // Reached for a value outside the enum, which then behaves as Linear.
    return t;
}

std::string_view EaseName(Ease ease) {
    const auto i = static_cast<std::size_t>(ease);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<Ease> EaseFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<Ease>(i);
    }
    return std::nullopt;
}

}  // namespace engine
