#pragma once
// The bot of --autoplay: closes the upgrade screen, taps start, holds the throttle, takes the
// base reward on a win, declines the gift claim, retries on a fail, and prints one line per level
// it finishes.
//
// It drives in one of three ways (policies). Flat out holds the throttle all the way and smashes
// through everything, then retries a level it failed carefully. Careful also lets go (which
// brakes) when moving machinery ahead (a train on its crossing, a swinging hammer or gate) would
// meet the car, and drives on once it would not; it also rolls into heavy things slowly.
// Human is careful with a player's reaction time: what it sees acts on the pedal a quarter of a
// second later.
//
// With a report, every try is measured (app/drive_meter.h) and recorded.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/balance_report.h"
#include "app/drive_meter.h"
#include "app/hazard_watch.h"
#include "platform/core/frame_stats.h"
#include "platform/core/object.h"

namespace engine {
class PedalControl;
}

namespace carsmash {

class Runtime;

enum class DrivePolicy { FlatOut, Careful, Human };

// How long careful driving has been held up by machinery: standing, or creeping no faster than
// `creep` m/s (a late foot lets the car roll a little and stop again). After `patience` seconds
// of it the driver goes on, as a player would.
class WaitClock {
public:
    static constexpr float kCreepMs = 3.0f;
    static constexpr double kPatienceSeconds = 6.0;
    // One look at `now` with the car at `speed` m/s; true once it has waited too long.
    bool WaitedTooLong(double now, float speed);
    void Reset() { since_ = -1.0; }

private:
    double since_ = -1.0;
};
// "flat-out", "careful", "human"; nothing for another text.
std::optional<DrivePolicy> ParseDrivePolicy(const std::string& name);
const char* DrivePolicyName(DrivePolicy policy);

class Autoplay {
public:
    static constexpr double kReactionSeconds = 0.25;  // the human policy's
    // Careful driving lets go above this speed before loose things on the road this heavy (oil
    // drums), which dent the car when hit faster: at a crawl a drum costs only its hit (at 15 and
    // 20 km/h it often dented the car as well, and a careful car paid nearly what a flat-out one did).
    static constexpr float kHeavyKmh = 8.0f;
    static constexpr float kHeavyKg = 30.0f;
    // How far ahead (s) careful driving looks for machinery, and the room (m) it keeps around the
    // car and the machinery (more room, 0.8 m, had it wait for ever beside a hammer that swings
    // clear of the car and then drive on blind).
    static constexpr float kHorizon = 6.0f;
    static constexpr float kMargin = 0.4f;

    Autoplay(Runtime& rt, int maxLevels, DrivePolicy policy = DrivePolicy::FlatOut, BalanceReport* report = nullptr);
    void BeforeFrame();  // reads the game, presses what a player would press
    // N levels won, or (a level it cannot beat) three times as many attempts.
    bool Done() const {
        return max_levels_ > 0 && (won_ >= max_levels_ || won_ + failed_ >= 3 * max_levels_) && pending_.empty();
    }
    int won() const { return won_; }
    int failed() const { return failed_; }
    void Flush();  // prints the last finished level's line

private:
    // The current level's frame times for its report record; the engine's own record keeps the
    // whole run's.
    engine::FrameStats level_frames_{1u << 15};
    long frames_seen_ = 0;  // engine frames already added to level_frames_

    bool ShouldWait();  // careful driving: machinery ahead would meet the car and it can still stop
    bool Decide(double now);  // hold the throttle this frame?
    void Record(const char* result, float health, double seconds);

    Runtime& rt_;
    int max_levels_;
    DrivePolicy policy_;
    BalanceReport* report_;
    DriveMeter meter_;
    std::deque<std::pair<double, bool>> seen_;  // the human policy's decisions waiting to act
    bool acting_ = true;                        // what the human's foot does now
    bool careful_now_ = false;  // this attempt is driven carefully
    int failed_level_ = 0;      // the level number last failed, retried carefully
    int retries_ = 0;           // of this level since it was last failed
    HazardWatch watch_;
    std::vector<engine::Ref<engine::PedalControl>> pedals_;  // found once per level
    std::vector<engine::Ref<engine::GameObject>> heavy_;     // heavy things on the road, with the machinery
    double scanned_at_ = -1.0;
    WaitClock waited_;           // careful driving: held up by machinery
    double upset_since_ = -1.0;  // the car has lain on its side or roof since
    std::uint64_t level_id_ = 0;  // the GameManager instance of the level being played
    int level_number_ = 0;
    double level_start_ = 0.0;
    double pressed_at_ = 0.0;  // of the start control
    double upgrades_closed_at_ = -1.0;  // the upgrade screen over the level was last seen then
    bool started_ = false;
    bool reported_ = false;
    std::string pending_;
    int won_ = 0;
    int failed_ = 0;
};

}  // namespace carsmash
