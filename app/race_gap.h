#pragma once
// How a boss race ended at the line, in seconds: watched a frame at a time while the bot drives.
// When the first car crosses the finish, the gap is how long ago it passed the spot where the
// other car is then (the level ends soon after, so the other may never get to the line).
// Positive: the player's car was ahead by that much; negative: the rival was.

#include <optional>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}

namespace carsmash {

class GameManager;

class RaceGap {
public:
    void Begin();                                     // a new try
    void Sample(engine::Engine& e, GameManager& gm);  // one frame of the race
    // The gap once the first car has crossed the line; nothing on a level without a rival or
    // before that.
    std::optional<double> seconds() const { return gap_; }

private:
    using Trail = std::vector<std::pair<double, float>>;  // seconds, metres along the track
    // When the car of `trail` passed `metres` (its first time there), `now` if it never did.
    static double PassedAt(const Trail& trail, float metres, double now);

    float finishAt_ = -1.0f;  // metres along the player's track; below 0: not found yet
    bool looked_ = false;
    Trail car_, rival_;
    std::optional<double> gap_;
};

}  // namespace carsmash
