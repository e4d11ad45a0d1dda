#pragma once
// How a boss race ended at the line, in seconds: watched a frame at a time while the bot drives.
// When the first car crosses the finish, the other's time to the line is its distance left over
// its speed of that moment (the level ends soon after, so it may never get there).
// Positive: the player's car was ahead by that much; negative: the rival was.

#include <optional>

namespace engine {
class Engine;
}

namespace carsmash {

class GameManager;

class RaceGap {
public:
    void Begin();                    // a new try
    void Sample(engine::Engine& e, GameManager& gm);  // one frame of driving
    // The gap once the first car has crossed the line; nothing on a level without a rival or
    // before that.
    std::optional<double> seconds() const { return gap_; }

private:
    float finishAt_ = -1.0f;  // metres along the player's track; below 0: not found yet
    bool looked_ = false;
    std::optional<double> gap_;
};

}  // namespace carsmash
