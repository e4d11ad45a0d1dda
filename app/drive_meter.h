#pragma once
// Watches one try of a level as the bot drives it, a frame at a time: where the fixed camera
// shows the car and the road ahead, the top speed and the seconds to 100 km/h, the heaviest
// smoke, whether the car spun or flipped, when it last touched moving machinery and how the try
// was lost.

#include <string>

#include <glm/glm.hpp>

#include "app/balance_report.h"

namespace engine {
class Engine;
}

namespace carsmash {

class GameManager;
class HazardWatch;

class DriveMeter {
public:
    // `viewport`: the picture's size in pixels (its aspect decides what the camera shows).
    void Begin(glm::vec2 viewport);
    // One frame of driving (after the start press, before the outcome screen).
    void Sample(engine::Engine& e, GameManager& gm, const HazardWatch& watch);
    // Fills the measured fields of `r` and decides the loss reason of a try that ended `result`.
    void Finish(GameManager& gm, TryRecord& r) const;

    // Share of a screen's half-width beyond which the car counts as off the middle (70 %).
    static constexpr float kMiddle = 0.7f;
    static constexpr float kAheadMetres = 30.0f;

private:
    glm::vec2 viewport_{540, 960};
    int frames_ = 0, offCentre_ = 0, aheadInView_ = 0;
    float topSpeed_ = 0.0f, lowest_ = 1.0f;
    int smoke_ = 0;
    bool spun_ = false, flipped_ = false, fell_ = false;
    double now_ = 0.0;
    double firstSample_ = -1.0;  // the start press
    double reached100_ = -1.0;   // seconds from it to 100 km/h, the first time
    double touchedAt_ = -1e9;    // last contact with moving machinery
    std::string touchedKind_;    // and its kind
    double upsetAt_ = -1e9;      // first spin or flip
    bool upsetByMachinery_ = false;
    bool fellAfterMachinery_ = false;
};

}  // namespace carsmash
