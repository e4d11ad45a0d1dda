#pragma once
// Tweens: one value animated over time through a getter and a setter, so they work on anything
// (a transform's position, a colour, a camera field); sequences that lay tweens, intervals and
// callbacks out on one timeline; and the runner that steps them once per frame, after Update and
// the delayed calls and before LateUpdate.
//
//   engine::tween::To([&] { return t.localScale(); },
//                     [&](const glm::vec3& s) { t.SetLocalScale(s); }, glm::vec3(1.0f), 0.2f)
//       .SetEase(engine::Ease::InSine)
//       .SetGuard([life] { return life->object != nullptr; })
//       .OnComplete([this] { Land(); });
//
// A tween's life: it waits its delay, then starts (reads its start value through the getter and
// runs OnStart), plays `loops` passes of `duration` seconds, then completes (OnComplete) and is
// killed (OnKill) unless SetAutoKill(false) keeps it. The last step sets the end value exactly,
// however far the frame's time overshoots. Every callback is optional.
//
// A tween whose guard reports its target gone ends quietly: nothing more is read or written and
// none of its callbacks run, not even OnKill. Kill, Complete and KillTarget on a tween whose target
// is alive run its callbacks as usual.
//
// A tween added to a sequence belongs to it: the sequence drives its time; its own Pause, Play,
// Complete, update mode, time scale and timing setters do nothing (set its delay and loops before
// adding it), and it is killed with the sequence. Killing it alone stops just that part.
// Sequences can be nested. Inside a sequence a tween's start value is read when the sequence's
// play head first reaches it, and kept when the sequence loops. Within one step, however long,
// everything on a timeline happens in time order.
//
// Handles ({slot, generation}) never dangle: once a tween is gone, or its runner is, every query
// answers "not active" and every call does nothing. A tween created during the runner's Update
// (from a callback) takes its first step in the next Update.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/tween/ease.h"

namespace engine {

class TweenRunner;
class Tween;
class Sequence;

namespace detail {
struct Node;
class RunnerCore;

template <class T>
inline constexpr bool kTweenable = std::is_same_v<T, float> || std::is_same_v<T, glm::vec2> ||
                                   std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4> ||
                                   std::is_same_v<T, glm::quat>;

// The value type a getter produces: the type the tween animates.
template <class Get>
using ValueOf = std::remove_cvref_t<std::invoke_result_t<Get&>>;
}  // namespace detail

using TweenCallback = std::function<void()>;
// One value of any kind a tween animates (for SetStartValue / SetEndValue).
using TweenValue = std::variant<float, glm::vec2, glm::vec3, glm::vec4, glm::quat>;

enum class LoopType : std::uint8_t {
    Restart,      // every pass runs start -> end
    Yoyo,         // passes alternate start -> end, end -> start (the ease runs backwards too)
    Incremental,  // every pass continues from where the last ended, by the same change
};

enum class UpdateMode : std::uint8_t {
    Scaled,    // game time: stops while the time scale is 0
    Unscaled,  // real time: runs on while the game is paused
};

// What a tween animates, for killing every tween of an object at once (its id or its address).
struct TargetKey {
    std::uint64_t value = 0;  // 0: no target
    constexpr TargetKey() = default;
    constexpr TargetKey(std::uint64_t id) : value(id) {}
    TargetKey(const void* address) : value(reinterpret_cast<std::uintptr_t>(address)) {}
    explicit operator bool() const { return value != 0; }
    bool operator==(const TargetKey&) const = default;
};

// Queries and controls common to tweens and sequences.
class TweenHandle {
public:
    TweenHandle() = default;

    bool IsActive() const;    // not killed (a completed tween kept by SetAutoKill(false) is active)
    bool IsPlaying() const;   // active, not paused and not complete (waiting its delay counts)
    bool IsComplete() const;  // reached its end
    bool IsStarted() const;   // its delay is over and its start value was read
    bool IsNested() const;    // belongs to a sequence
    float Elapsed(bool includeLoops = true) const;   // seconds played after the delay
    float Duration(bool includeLoops = true) const;  // one pass, or all (infinity when endless); speed-based: 0 until started
    float Delay() const;
    int Loops() const;           // -1: endless
    int CompletedLoops() const;
    TargetKey Target() const;

    void Kill(bool complete = false);  // complete first when asked; runs OnKill
    void Complete();                   // jumps to the end, running what lies on the way; endless: ends the current pass
    void Pause();
    void Play();
    void TogglePause();
    void Rewind(bool includeDelay = true);   // back to the start values, paused
    void Restart(bool includeDelay = true);  // back to the start values, playing

    bool operator==(const TweenHandle& other) const;  // the same tween

protected:
    TweenHandle(std::weak_ptr<detail::RunnerCore> core, std::uint32_t index, std::uint32_t generation)
        : core_(std::move(core)), index_(index), generation_(generation) {}
    detail::RunnerCore* Core() const;
    detail::Node* Resolve() const;  // null when stale

    std::weak_ptr<detail::RunnerCore> core_;
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;

    friend class detail::RunnerCore;
};

// Chainable settings common to tweens and sequences; each returns the handle it was called on.
template <class Self>
class TweenSettings : public TweenHandle {
public:
    Self& SetDelay(float seconds);  // before the first pass only
    Self& SetEase(Ease ease);       // default: the runner's (OutQuad); sequences: Linear
    Self& SetEase(Ease ease, float overshootOrAmplitude, float period = 0.0f);
    Self& SetEase(EaseCurve curve);
    Self& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: endless (not inside sequences)
    Self& SetUpdateMode(UpdateMode mode);
    Self& SetTimeScale(float scale);  // this tween's own speed factor
    Self& SetAutoKill(bool autoKill);
    Self& SetTarget(TargetKey target);
    Self& SetGuard(std::function<bool()> alive);       // false: the target is gone
    Self& SetGuard(std::weak_ptr<const void> token);   // expired: the target is gone
    Self& OnStart(TweenCallback callback);         // once, when the delay is over
    Self& OnUpdate(TweenCallback callback);        // each step that moved the value
    Self& OnStepComplete(TweenCallback callback);  // at the end of every pass
    Self& OnComplete(TweenCallback callback);      // at the end of the last pass
    Self& OnKill(TweenCallback callback);          // when it is removed, after completing or killed

protected:
    TweenSettings() = default;
    TweenSettings(std::weak_ptr<detail::RunnerCore> core, std::uint32_t index, std::uint32_t generation)
        : TweenHandle(std::move(core), index, generation) {}
    Self& Me() { return static_cast<Self&>(*this); }
};

// A tween of one value.
class Tween : public TweenSettings<Tween> {
public:
    Tween() = default;

    // The end value is an offset from the start value read when the tween starts
    // (a rotation: applied after it, in the target's own frame).
    Tween& SetRelative(bool relative = true);
    // The duration given at creation is a speed: units per second (rotations: degrees per second).
    // Ignored inside sequences.
    Tween& SetSpeedBased(bool speedBased = true);
    // Plays backwards: from the given end value (offset from the current value when relative) to
    // the current value. The target jumps to the from value now. Fixes both ends.
    Tween& From(bool relative = false);
    // Starts from this value instead of the one read at start; the target does not jump before then.
    Tween& SetStartValue(const TweenValue& value);
    // Changes the end value, also while the tween plays (it continues from its start value).
    Tween& SetEndValue(const TweenValue& value);

private:
    friend class TweenRunner;
    friend class detail::RunnerCore;
    Tween(std::weak_ptr<detail::RunnerCore> core, std::uint32_t index, std::uint32_t generation)
        : TweenSettings(std::move(core), index, generation) {}
};

// A timeline of tweens, intervals and callbacks. Build it before it first plays: once it has
// played, or sits inside another sequence, adding to it is ignored. A child keeps the delay, loops
// and duration it had when it was added; its span on the timeline is delay + loops x duration.
class Sequence : public TweenSettings<Sequence> {
public:
    Sequence() = default;

    Sequence& Append(const TweenHandle& tween);             // at the end
    Sequence& Prepend(const TweenHandle& tween);            // at 0, moving everything later
    Sequence& Join(const TweenHandle& tween);               // where the last tween, interval or callback went
    Sequence& Insert(float at, const TweenHandle& tween);   // at a time
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(TweenCallback callback);
    Sequence& PrependCallback(TweenCallback callback);
    Sequence& InsertCallback(float at, TweenCallback callback);

private:
    friend class TweenRunner;
    friend class detail::RunnerCore;
    Sequence(std::weak_ptr<detail::RunnerCore> core, std::uint32_t index, std::uint32_t generation)
        : TweenSettings(std::move(core), index, generation) {}
};

// Settings every new tween gets.
struct TweenDefaults {
    Ease ease = Ease::OutQuad;  // sequences always start Linear
    bool autoKill = true;
    UpdateMode updateMode = UpdateMode::Scaled;
};

// Owns and steps every tween; one per engine. Not thread-safe: the main thread only.
class TweenRunner {
public:
    TweenRunner();   // becomes the current runner when there is none
    ~TweenRunner();  // drops every tween without running callbacks
    TweenRunner(const TweenRunner&) = delete;
    TweenRunner& operator=(const TweenRunner&) = delete;

    static TweenRunner* Current();  // the runner engine::tween::To and friends use
    static void SetCurrent(TweenRunner* runner);

    // A tween from the getter's value (read at start) to `end` over `duration` seconds.
    template <class Get, class Set>
    Tween To(Get&& get, Set&& set, const detail::ValueOf<Get>& end, float duration);
    Sequence NewSequence();
    Sequence DelayedCall(float delay, TweenCallback callback);  // a sequence: interval, then the call

    // Steps every playing tween: scaled ones by scaledDt, unscaled ones by unscaledDt.
    void Update(float scaledDt, float unscaledDt);

    int KillAll(bool complete = false);  // returns how many were killed
    int KillTarget(TargetKey target, bool complete = false);  // also tweens inside sequences
    int CompleteTarget(TargetKey target);
    int PauseTarget(TargetKey target);
    int PlayTarget(TargetKey target);
    bool IsTweening(TargetKey target) const;  // an active, unfinished tween has this target
    void Clear();                             // drops everything without running callbacks
    int ActiveCount() const;                  // active tweens and sequences not inside a sequence

    TweenDefaults& Defaults() { return defaults_; }
    const TweenDefaults& Defaults() const { return defaults_; }

private:
    template <class T>
    Tween MakeTween(std::function<T()> get, std::function<void(const T&)> set, const T& end, float duration);

    std::shared_ptr<detail::RunnerCore> core_;
    TweenDefaults defaults_;
};

template <class Get, class Set>
Tween TweenRunner::To(Get&& get, Set&& set, const detail::ValueOf<Get>& end, float duration) {
    using T = detail::ValueOf<Get>;
    static_assert(detail::kTweenable<T>, "tweens animate float, glm::vec2/3/4 or glm::quat");
    return MakeTween<T>(std::function<T()>(std::forward<Get>(get)),
                        std::function<void(const T&)>(std::forward<Set>(set)), end, duration);
}

// The same, on the current runner (an inactive handle, with an error logged, when there is none).
namespace tween {

void ReportNoRunner();

template <class Get, class Set>
Tween To(Get&& get, Set&& set, const detail::ValueOf<Get>& end, float duration) {
    TweenRunner* runner = TweenRunner::Current();
    if (!runner) {
        ReportNoRunner();
        return {};
    }
    return runner->To(std::forward<Get>(get), std::forward<Set>(set), end, duration);
}
Sequence NewSequence();
Sequence DelayedCall(float delay, TweenCallback callback);
int KillTarget(TargetKey target, bool complete = false);
bool IsTweening(TargetKey target);

}  // namespace tween
}  // namespace engine
