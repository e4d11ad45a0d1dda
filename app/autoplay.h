#pragma once
// The bot of --autoplay: taps start, holds the throttle, takes the base reward on a win, declines
// the gift claim, retries on a fail, and prints one line per level it finishes.

#include <cstdint>
#include <string>

namespace carsmash {

class Runtime;

class Autoplay {
public:
    Autoplay(Runtime& rt, int maxLevels);
    void BeforeFrame();  // reads the game, presses what a player would press
    // N levels won, or (a level it cannot beat) three times as many attempts.
    bool Done() const {
        return max_levels_ > 0 && (won_ >= max_levels_ || won_ + failed_ >= 3 * max_levels_) && pending_.empty();
    }
    int won() const { return won_; }
    int failed() const { return failed_; }
    void Flush();  // prints the last finished level's line

private:
    Runtime& rt_;
    int max_levels_;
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
