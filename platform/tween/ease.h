#pragma once
// Easing curves: maps a tween's normalised time 0..1 to its progress. Every built-in curve gives
// exactly 0 at t <= 0 and exactly 1 at t >= 1; Back and Elastic leave 0..1 in between.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace engine {

enum class Ease : std::uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// A custom curve: normalised time in, progress out (0 -> 0 and 1 -> 1 unless it means otherwise).
using EaseCurve = std::function<float(float)>;

inline constexpr float kBackOvershoot = 1.70158f;  // Back's classic 10% overshoot
inline constexpr float kElasticAmplitude = 1.0f;
inline constexpr float kElasticPeriod = 0.3f;      // InOutElastic uses 1.5x this

// Progress at normalised time t with the curve's default shape.
float EaseValue(Ease ease, float t);
// Progress with an explicit shape: Back's overshoot, or Elastic's amplitude (below 1 acts as 1)
// and period (0 takes the default). Other curves ignore both.
float EaseValue(Ease ease, float t, float overshootOrAmplitude, float period);

float DefaultEaseParam(Ease ease);   // Back: kBackOvershoot; Elastic: kElasticAmplitude; else 0
float DefaultEasePeriod(Ease ease);  // Elastic: its default period; else 0

std::string_view EaseName(Ease ease);                  // "InOutSine"
std::optional<Ease> EaseFromName(std::string_view name);  // exact name, as EaseName spells it

}  // namespace engine
