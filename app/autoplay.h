#pragma once
// The bot of --autoplay: taps start, holds the throttle, takes the base reward on a win, declines
// the gift claim, retries on a fail, and prints one line per level it finishes.
//
// It drives in one of two ways. Holding the throttle all the way smashes through everything;
// driving carefully also lets go (which brakes) when moving machinery ahead (a train on its
// crossing, a swinging hammer or gate) would meet the car, and drives on once it would not. The
// bot retries a level it failed carefully, and `careful` makes it careful from the start.

#include <cstdint>
#include <string>
#include <vector>

#include "app/hazard_watch.h"
#include "platform/core/object.h"

namespace engine {
class PedalControl;
}

namespace carsmash {

class Runtime;

class Autoplay {
public:
    Autoplay(Runtime& rt, int maxLevels, bool careful = false);
    void BeforeFrame();  // reads the game, presses what a player would press
    // N levels won, or (a level it cannot beat) three times as many attempts.
    bool Done() const {
        return max_levels_ > 0 && (won_ >= max_levels_ || won_ + failed_ >= 3 * max_levels_) && pending_.empty();
    }
    int won() const { return won_; }
    int failed() const { return failed_; }
    void Flush();  // prints the last finished level's line

private:
    bool ShouldWait();  // careful driving: machinery ahead would meet the car and it can still stop

    Runtime& rt_;
    int max_levels_;
    bool careful_;
    bool careful_now_ = false;  // this attempt is driven carefully
    int failed_level_ = 0;      // the level number last failed, retried carefully
    int retries_ = 0;           // of this level since it was last failed
    HazardWatch watch_;
    std::vector<engine::Ref<engine::PedalControl>> pedals_;  // found once per level
    double scanned_at_ = -1.0;
    double stood_since_ = -1.0;  // careful driving: waiting at a standstill since
    std::uint64_t level_id_ = 0;  // the GameManager instance of the level being played
    int level_number_ = 0;
    double level_start_ = 0.0;
    bool started_ = false;
    bool reported_ = false;
    std::string pending_;
    int won_ = 0;
    int failed_ = 0;
};

}  // namespace carsmash
