/*
 * Plays tweens and sequences from a pool of nodes that handles address by index and generation.
 * Creating a tween queues its node as pending; the next Update moves it to the active list, steps
 * it with Forward and finally recycles killed nodes in Compact. A sequence is a node too:
 * rendering it moves a play head that carries its children forwards or back, so children are not
 * stepped by Update themselves. Callbacks may create, kill or complete tweens at any point, so
 * code must recheck `killed` after running one, and slots are not recycled while `depth` is above
 * zero. Timing and sequence layout are to be set before playback begins.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/log.h"

namespace engine {
namespace detail {
namespace {

// Times are kept in double so that a frame landing on a tween's end is seen as reaching it;
// closer than this counts as the same instant.
constexpr double kEps = 1e-6;
// Stands for "no further event" in the timeline searches, and is the time step Complete uses to
// run a tween to its end.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Value arithmetic, per kind. Rotations compose instead of adding.
template <class T> T Offset(const T& base, const T& by) { return base + by; }
// The added rotation is applied in the base's own axes, so a relative turn is local to the
// starting orientation.
glm::quat Offset(const glm::quat& base, const glm::quat& by) { return glm::normalize(base * by); }

template <class T> T Delta(const T& from, const T& to) { return to - from; }
glm::quat Delta(const glm::quat& from, const glm::quat& to) {
    glm::quat q = glm::normalize(glm::inverse(from) * to);
    // q and -q are the same rotation, and a non-negative w keeps the turn within 180 degrees. A
    // 270 degree turn has w of about -0.71; negated, it becomes 90 degrees the other way.
    if (q.w < 0.0f) q = -q;  // the short way round
    return q;
}

// The rotation q turned `amount` times as far (any real amount: eases overshoot, loops add up).
glm::quat Power(const glm::quat& q, float amount) {
    const glm::vec3 v(q.x, q.y, q.z);
    const float s = glm::length(v);
    // A rotation this small has no usable axis, and dividing by s would blow up.
    if (s < 1e-7f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // A quaternion stores half the angle. For a 90 degree turn that is 45 degrees, so an amount of
    // 1.5 gives 67.5, which is a turn of 135.
    const float half = std::atan2(s, q.w) * amount;
    return glm::quat(std::cos(half), v / s * std::sin(half));
}

template <class T> T Along(const T& start, const T& change, double amount) {
    return start + change * static_cast<float>(amount);
}
glm::quat Along(const glm::quat& start, const glm::quat& change, double amount) {
    return glm::normalize(start * Power(change, static_cast<float>(amount)));
}

float Magnitude(float v) { return std::abs(v); }
float Magnitude(const glm::vec2& v) { return glm::length(v); }
float Magnitude(const glm::vec3& v) { return glm::length(v); }
float Magnitude(const glm::vec4& v) { return glm::length(v); }
// Being in degrees makes a speed-based rotation's speed degrees per second: a 90 degree turn at 45
// takes 2 seconds.
float Magnitude(const glm::quat& q) {  // degrees turned
    return glm::degrees(2.0f * std::atan2(glm::length(glm::vec3(q.x, q.y, q.z)), std::abs(q.w)));
}

}  // namespace

// The animated value of one tween. `given` is what the caller asked for, while `end` and `change`
// are worked out from it in Start, once the start value is known, and mean nothing before that.
template <class T>
struct Track {
    using Value = T;
    std::function<T()> get;
    std::function<void(const T&)> set;
    T given{};  // the end value as given (an offset when relative)
    T start{};
    T end{};
    T change{};
    bool startFixed = false;  // the start was given, not read
};

using AnyTrack = std::variant<std::monostate, Track<float>, Track<glm::vec2>, Track<glm::vec3>,
                              Track<glm::vec4>, Track<glm::quat>>;

// One entry of a sequence's timeline: a tween (node) or a callback.
struct Child {
    // Seconds from the start of the sequence's timeline. The child list stays sorted by this,
    // which the timeline searches rely on to stop early.
    double at = 0.0;
    double span = 0.0;  // delay + loops x duration of the tween; 0 for a callback
    std::uint32_t node = kNone;
    TweenCallback callback;
};

// A tween or a sequence, told apart by isSequence. A node belongs either to the runner's lists or
// to one parent, and is reset as a whole when its slot is recycled, so a new field needs a default
// that suits a fresh tween.
struct Node {
    std::uint32_t generation = 1;
    std::uint32_t parent = kNone;  // the sequence it belongs to
    bool inUse = false;
    bool isSequence = false;
    // Marks the node as ended but leaves it in its slot until Compact, so references held further
    // up the call stack stay valid.
    bool killed = false;
    bool complete = false;
    bool paused = false;
    bool started = false;      // delay over, start value read, OnStart run
    bool touched = false;      // has played or sits in a sequence: its layout is fixed
    bool autoKill = true;
    bool relative = false;
    bool speedBased = false;
    bool forceFinal = false;   // Complete() on an endless tween: the current pass is the last
    bool loopEntered = false;  // the current pass has been rendered (a sequence fires its
                               // callbacks at the pass's start only on entering it)
    bool hasToken = false;
    LoopType loopType = LoopType::Restart;
    UpdateMode mode = UpdateMode::Scaled;
    Ease ease = Ease::OutQuad;
    float easeParam = 0.0f;
    float easePeriod = 0.0f;
    float timeScale = 1.0f;
    int loops = 1;  // < 0: endless
    int completedLoops = 0;
    double delay = 0.0;
    double duration = 0.0;  // one pass; a sequence's timeline length
    // How much of the delay has been served, from 0 to `delay`.
    double delayTime = 0.0;
    // Seconds into the current pass. It stays at `duration` after the last pass, so time sums must
    // check `complete` first.
    double loopTime = 0.0;
    double seqLocal = 0.0;      // where the sequence's timeline was last rendered
    double lastInsertAt = 0.0;  // where Join puts the next child
    EaseCurve customEase;
    AnyTrack track;
    std::vector<Child> children;
    TweenCallback onStart, onUpdate, onStepComplete, onComplete, onKill;
    std::function<bool()> guard;
    std::weak_ptr<const void> token;
    TargetKey target;
};

class RunnerCore {
public:
    std::vector<std::unique_ptr<Node>> nodes;  // stable addresses: callbacks may create tweens
    std::vector<std::uint32_t> freeSlots;
    std::vector<std::uint32_t> active;   // tweens and sequences on their own, in creation order
    std::vector<std::uint32_t> pending;  // created since the last Update began
    int depth = 0;  // > 0 while tweens are being played: slots are not recycled then

    // Held while tween code may run callbacks. It counts instead of setting a flag because the
    // scopes nest, as when Kill on a handle first completes the tween.
    struct Busy {
        explicit Busy(RunnerCore& c) : core(c) { ++core.depth; }
        ~Busy() { --core.depth; }
        RunnerCore& core;
    };

    Node& At(std::uint32_t i) { return *nodes[i]; }
    const Node& At(std::uint32_t i) const { return *nodes[i]; }

    // The generation rejects handles to an earlier user of the slot: a handle with generation 1
    // finds nothing once the slot has been released and moved on to 2.
    Node* Find(std::uint32_t index, std::uint32_t generation) {
        if (index >= nodes.size()) return nullptr;
        Node* n = nodes[index].get();
        return n->inUse && n->generation == generation ? n : nullptr;
    }

    // Takes a free slot if there is one, already reset by ReleaseTree, and otherwise grows the
    // pool. Sequences start with a Linear ease whatever the default is, so that their timeline
    // runs at its natural speed.
    std::uint32_t Acquire(bool sequence, const TweenDefaults& defaults) {
        std::uint32_t i;
        if (!freeSlots.empty()) {
            i = freeSlots.back();
            freeSlots.pop_back();
        } else {
            i = static_cast<std::uint32_t>(nodes.size());
            nodes.push_back(std::make_unique<Node>());
        }
        Node& n = At(i);
        n.inUse = true;
        n.isSequence = sequence;
        n.ease = sequence ? Ease::Linear : defaults.ease;
        n.easeParam = DefaultEaseParam(n.ease);
        n.easePeriod = DefaultEasePeriod(n.ease);
        n.autoKill = defaults.autoKill;
        n.mode = defaults.updateMode;
        // The node goes to `pending`, not `active`, because Update may be walking `active` right
        // now. A tween made in a callback therefore begins with the following Update.
        pending.push_back(i);
        return i;
    }

    // Returns a slot (and those of a sequence's children) to the pool; old handles go stale.
    void ReleaseTree(std::uint32_t i) {
        Node& n = At(i);
        // Children go first, while the list naming them still exists. They have no other owner at
        // this point, since Compact drops nested nodes from the active list without releasing
        // them.
        for (const Child& c : n.children) {
            if (c.node != kNone) ReleaseTree(c.node);
        }
        std::vector<Child> keep = std::move(n.children);  // keep the capacity for the next user
        keep.clear();
        // Saved before the reset below, which would put the generation back to 1 and let old
        // handles match again.
        const std::uint32_t generation = n.generation + 1;
        n = Node{};
        n.children = std::move(keep);
        n.generation = generation;
        freeSlots.push_back(i);
    }

    void MergePending() {
        active.insert(active.end(), pending.begin(), pending.end());
        pending.clear();
    }

    // Drops killed tweens (recycling them) and those that went into a sequence.
    void Compact() {
        std::size_t w = 0;
        for (std::uint32_t i : active) {
            Node& n = At(i);
            if (!n.inUse || n.parent != kNone) continue;
            if (n.killed) {
                ReleaseTree(i);
                continue;
            }
            active[w++] = i;
        }
        active.resize(w);
    }

    template <class F> void ForEachTopLevel(F&& f) {
        // Sizes are taken first: tweens created by callbacks on the way are left alone.
        const std::size_t na = active.size();
        const std::size_t np = pending.size();
        for (std::size_t k = 0; k < na + np; ++k) {
            const std::uint32_t i = k < na ? active[k] : pending[k - na];
            Node& n = At(i);
            if (n.inUse && !n.killed && n.parent == kNone) f(n);
        }
    }

    // ---- liveness and callbacks ----

    static bool Alive(const Node& n) {
        // The flag is needed because a default weak_ptr also reports itself expired, so without it
        // every tween lacking a token would count as dead.
        if (n.hasToken && n.token.expired()) return false;
        if (n.guard && !n.guard()) return false;
        return true;
    }

    // Ends a tween whose target is gone: nothing of it, or inside it, runs again.
    void Silence(Node& n) {
        // Unlike Kill, this runs no OnKill callbacks, because they may refer to the target that
        // has gone.
        n.killed = true;
        for (const Child& c : n.children) {
            if (c.node != kNone) Silence(At(c.node));
        }
    }

    // Runs a callback; the callback may replace itself or kill anything meanwhile.
    static void Invoke(TweenCallback& slot) {
        // The function is moved out before it runs, so a callback that assigns a new one to its
        // own slot does not destroy the code being executed. It is put back if the slot is still
        // empty afterwards.
        TweenCallback running = std::move(slot);
        running();
        if (!slot) slot = std::move(running);
    }

    // Runs one of n's callbacks unless its target is gone. False when n ended meanwhile.
    bool Fire(Node& n, TweenCallback& slot) {
        // A missing callback counts as success. On false the caller must return at once and leave
        // the node alone.
        if (n.killed) return false;
        if (!slot) return true;
        if (!Alive(n)) {
            Silence(n);
            return false;
        }
        Invoke(slot);
        return !n.killed;
    }

    void Kill(Node& n, bool runCallbacks) {
        if (n.killed) return;
        // Set before any callback, so an OnKill that kills the same tween again returns
        // immediately. The children's OnKill run before the parent's own.
        n.killed = true;
        for (std::size_t k = 0; k < n.children.size(); ++k) {
            const std::uint32_t c = n.children[k].node;
            if (c != kNone) Kill(At(c), runCallbacks);
        }
        if (runCallbacks && n.onKill && Alive(n)) Invoke(n.onKill);
    }

    // ---- timing ----

    static int FiniteLoops(const Node& n) { return n.loops < 0 ? INT_MAX : std::max(n.loops, 1); }
    // Total local length. A delay of 0.5 with 3 passes of 2 seconds gives 6.5, and an endless
    // tween counts as one pass.
    static double Span(const Node& n) { return n.delay + n.duration * std::max(n.loops, 1); }
    static double LocalTime(const Node& n) {
        // A completed node has all its passes counted and loopTime still at the end of the last
        // one, so the sum below would add a pass: 8.5 instead of 6.5 for a delay of 0.5 and 3
        // passes of 2 seconds.
        if (n.complete) return Span(n);
        return n.delayTime + n.completedLoops * n.duration + n.loopTime;
    }
    static bool IsLinear(const Node& n) { return !n.customEase && n.ease == Ease::Linear; }

    static float EaseAt(const Node& n, float t) {
        return n.customEase ? n.customEase(t) : EaseValue(n.ease, t, n.easeParam, n.easePeriod);
    }

    // Reads the start value (unless given), works out the end, runs OnStart.
    bool Start(Node& n) {
        if (!Alive(n)) {
            Silence(n);
            return false;
        }
        // Set before OnStart runs, so a SetEndValue made in that callback recomputes the change at
        // once. Rewind does not clear it: a restarted tween keeps its start value and does not run
        // OnStart again.
        n.started = true;
        if (!n.isSequence) {
            float distance = 0.0f;
            std::visit(
                [&](auto& tr) {
                    if constexpr (!std::is_same_v<std::decay_t<decltype(tr)>, std::monostate>) {
                        if (!tr.startFixed && tr.get) tr.start = tr.get();
                        tr.end = n.relative ? Offset(tr.start, tr.given) : tr.given;
                        tr.change = Delta(tr.start, tr.end);
                        distance = Magnitude(tr.change);
                    }
                },
                n.track);
            // The getter is caller code and may have killed this tween.
            if (n.killed) return false;
            // Until now `duration` held the speed in units per second. A distance of 10 at speed 5
            // becomes 2 seconds, and a speed of zero makes the tween instant.
            if (n.speedBased) n.duration = n.duration > 0.0 ? distance / n.duration : 0.0;
        }
        return Fire(n, n.onStart);
    }

    // Shows n at `loopTime` into pass `loop`. `before`: a zero-length tween shows its start.
    void Render(Node& n, int loop, double loopTime, bool play, bool before = false) {
        if (!Alive(n)) {
            Silence(n);
            return;
        }
        const double d = n.duration;
        // A zero-length tween has no middle: it shows its end, or its start when JumpBack asks for
        // the state before it.
        double t = d > 0.0 ? std::clamp(loopTime / d, 0.0, 1.0) : (before ? 0.0 : 1.0);
        const bool backward = n.loopType == LoopType::Yoyo && loop % 2 == 1;
        if (backward) t = 1.0 - t;
        if (n.isSequence) {
            double local;
            if (IsLinear(n)) {
                // A linear sequence uses the double time directly, because going through the float
                // ease could land just short of a callback at the very end. Played backwards, 0.5
                // seconds into a 2 second pass is 1.5 on the timeline.
                local = d > 0.0 ? (backward ? d - loopTime : loopTime) : 0.0;
            } else {
                local = EaseAt(n, static_cast<float>(t)) * d;
            }
            // Back and Elastic eases leave 0..1, but the play head must stay on the timeline.
            local = std::clamp(local, 0.0, std::max(d, 0.0));
            // Entering a pass makes callbacks exactly at its first moment due. Later Yoyo passes
            // are left out because they turn round where the previous one stopped, and the
            // callback at that point has already run.
            const bool inclusive = !n.loopEntered && (loop == 0 || n.loopType != LoopType::Yoyo);
            n.loopEntered = true;
            MoveTimeline(n, n.seqLocal, local, play, inclusive);
            return;
        }
        const float e = EaseAt(n, static_cast<float>(t));
        // Each finished incremental pass adds one whole change. With a change of 10, halfway
        // through the third pass (loop 2) the offset is (2 + 0.5) x 10 = 25.
        const int steps = n.loopType == LoopType::Incremental ? loop : 0;
        std::visit(
            [&](auto& tr) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(tr)>, std::monostate>) {
                    if (!tr.set) return;
                    if (steps == 0 && e == 1.0f) {
                        tr.set(tr.end);  // exactly, not start + change
                    } else if (steps == 0 && e == 0.0f) {
                        tr.set(tr.start);
                    } else {
                        tr.set(Along(tr.start, tr.change, static_cast<double>(steps) + e));
                    }
                }
            },
            n.track);
    }

    void Finish(Node& n, bool play) {
        n.complete = true;
        if (play && !Fire(n, n.onComplete)) return;
        // A completed child is kept, because its sequence may still play backwards or loop and
        // need it again.
        if (n.parent == kNone && n.autoKill) Kill(n, true);
    }

    // Plays n forward by dt seconds of its own time: delay, start, passes, completion, with every
    // callback in the order its moment comes.
    void Forward(Node& n, double dt, bool play) {
        // Time is used up in stages: the delay, the start, then one pass after another, with what
        // is left of dt carried on. The caller passes time already scaled. With `play` false the
        // values are still set, but OnUpdate, OnStepComplete and OnComplete stay silent.
        if (n.killed || n.complete) return;
        n.touched = true;
        if (n.delayTime < n.delay) {
            const double need = n.delay - n.delayTime;
            if (dt < need - kEps) {
                n.delayTime += dt;
                return;
            }
            // Time beyond the delay is not lost: a step of 0.7 over a remaining delay of 0.5 puts
            // the tween 0.2 seconds into its first pass.
            dt = std::max(0.0, dt - need);
            n.delayTime = n.delay;
        }
        if (!n.started && !Start(n)) return;
        const double d = n.duration;
        const bool endless = n.loops < 0;
        if (d <= 0.0) {  // an instant: one step reaches the end
            Render(n, n.completedLoops, 0.0, play);
            if (n.killed) return;
            if (play && !Fire(n, n.onUpdate)) return;
            const bool last = endless ? n.forceFinal : true;
            // A finite instant tween counts all its passes in this one step, so 3 loops give
            // completedLoops = 3 with a single OnStepComplete. An endless one adds one per step.
            n.completedLoops = last && !endless ? FiniteLoops(n) : n.completedLoops + 1;
            if (play && !Fire(n, n.onStepComplete)) return;
            if (last) Finish(n, play);
            return;
        }
        // One turn per pass end crossed. With 3 passes of 1 second, a step of 2.5 shows the ends
        // of passes 0 and 1 and then 0.5 into pass 2. OnUpdate still runs once for the whole step,
        // on the partial pass or on the last one.
        for (;;) {
            const double remaining = d - n.loopTime;
            if (dt < remaining - kEps) {
                n.loopTime += dt;
                Render(n, n.completedLoops, n.loopTime, play);
                if (!n.killed && play) Fire(n, n.onUpdate);
                return;
            }
            dt = std::max(0.0, dt - remaining);
            // Snapped to the exact length, so that the tolerance does not add up over many passes.
            n.loopTime = d;
            // Complete sends an infinite step, so an endless tween would never leave this loop
            // without forceFinal.
            const bool last = endless ? n.forceFinal : n.completedLoops + 1 >= FiniteLoops(n);
            Render(n, n.completedLoops, d, play);
            if (n.killed) return;
            if (last && play && !Fire(n, n.onUpdate)) return;
            n.completedLoops += 1;
            if (play && !Fire(n, n.onStepComplete)) return;
            if (last) {
                Finish(n, play);
                return;
            }
            n.loopTime = 0.0;
            n.loopEntered = false;
            // The children must be back at their beginnings before they play again, and this
            // happens without callbacks. A Yoyo pass stays at the far end because it plays back
            // from there.
            if (n.isSequence && n.loopType != LoopType::Yoyo) {
                MoveTimeline(n, n.seqLocal, 0.0, false, false);  // rewind for the next pass
                if (n.killed) return;
            }
        }
    }

    // Moves n back to local time `to` (a sequence playing backwards, or a rewind when !play).
    void JumpBack(Node& n, double to, bool play) {
        if (n.killed) return;
        to = std::max(to, 0.0);
        // A tween that never started has shown nothing, so there is no value to restore and just
        // the delay is wound back.
        if (!n.started) {
            n.delayTime = std::min(to, n.delay);
            return;
        }
        // After completion completedLoops is one past the last pass, hence the correction.
        const int previousLoop = n.complete ? FiniteLoops(n) - 1 : n.completedLoops;
        n.complete = false;
        const double d = n.duration;
        int loop = 0;
        double lt = 0.0;
        if (to <= n.delay) {
            n.delayTime = to;
        } else {
            n.delayTime = n.delay;
            if (d > 0.0) {
                const double pos = to - n.delay;
                // With 3 passes of 2 seconds, position 5 is pass 2 at 1 second. Position 6 would
                // floor to pass 3, so the clamp holds it at the end of pass 2.
                loop = static_cast<int>(std::clamp(std::floor(pos / d), 0.0, FiniteLoops(n) - 1.0));
                lt = std::clamp(pos - loop * d, 0.0, d);
            }
        }
        n.completedLoops = loop;
        n.loopTime = lt;
        // Winding back silently to the start of a pass leaves it unentered, so callbacks at that
        // moment are due again on the next play. Played backwards, the flag keeps its value.
        if (!play) n.loopEntered = lt > 0.0;
        // A nested sequence that lands in a different pass is moved without callbacks, because the
        // jump does not visit the moments in between.
        Render(n, loop, lt, play && loop == previousLoop, d <= 0.0);
        if (play && !n.killed) Fire(n, n.onUpdate);
    }

    // Brings a child to local time `to`, whichever way that is.
    void MoveChild(Node& c, double to, bool play) {
        if (c.killed) return;
        const double now = LocalTime(c);
        // True when the child has to act although its time has not moved: one that should start
        // now, or a zero-length one that should complete now. Without it such a child, placed
        // exactly at the play head, would be passed over.
        const bool due = (!c.started && to >= c.delay - kEps) || (!c.complete && to >= Span(c) - kEps);
        if (to > now + kEps || (to >= now - kEps && due)) {
            Forward(c, std::max(0.0, to - now), play);
        } else if (to < now - kEps) {
            JumpBack(c, to, play);
        }
    }

    // The first moment after t (node-local) at which something happens in n: its start, the end
    // of a pass, its end, or (a plain sequence going forward) anything inside it.
    double NextEvent(const Node& n, double t) const {
        if (t < n.delay - kEps) return n.delay;
        const double d = n.duration;
        if (d <= 0.0) return kInf;
        const double pos = t - n.delay;
        // The tolerance puts a time on a pass boundary into the following pass: with a duration of
        // 2, position 2 gives k = 1 and the next pass end at 4.
        const double k = std::floor((pos + kEps) / d);
        double best = std::min(Span(n), n.delay + (k + 1.0) * d);
        // An eased or backward timeline does not advance in step with its parent's time, so its
        // inner moments cannot be given as parent times and just the pass ends are reported.
        if (n.isSequence && IsLinear(n)) {
            const bool backward = n.loopType == LoopType::Yoyo && std::fmod(k, 2.0) == 1.0;
            if (!backward) best = std::min(best, n.delay + k * d + TimelineNext(n, pos - k * d));
        }
        return best > t + kEps ? best : kInf;
    }

    double TimelineNext(const Node& s, double cur) const {
        double best = kInf;
        for (const Child& c : s.children) {
            if (c.at > cur + kEps) {  // sorted: nothing later starts sooner
                best = std::min(best, c.at);
                break;
            }
            if (c.node == kNone) continue;
            const Node& ch = At(c.node);
            // A child that is over has nothing more to announce.
            if (ch.killed || cur - c.at >= c.span - kEps) continue;
            // The child answers in its own time and `c.at` converts that to the sequence's: a
            // child at 2 with a delay of 0.5 reports 2.5.
            best = std::min(best, c.at + NextEvent(ch, cur - c.at));
        }
        return best;
    }

    // The backward counterpart, with coarser stops: a child's position, the end of its delay and
    // its end. Passes and events inside a child are not stops here. Returns minus infinity when
    // nothing lies before `cur`.
    double TimelinePrevious(const Node& s, double cur) const {
        double best = -kInf;
        for (const Child& c : s.children) {
            if (c.at >= cur - kEps) break;
            best = std::max(best, c.at);
            if (c.node == kNone) continue;
            const double starts = c.at + At(c.node).delay;
            const double ends = c.at + c.span;
            if (starts < cur - kEps) best = std::max(best, starts);
            if (ends < cur - kEps) best = std::max(best, ends);
        }
        return best;
    }

    // Moves a sequence's play head from `from` to `to`, stopping at every moment where something
    // happens, so callbacks and starts come in time order however long the step is.
    // `inclusive`: a callback exactly at `from` is due (the pass is being entered).
    void MoveTimeline(Node& s, double from, double to, bool play, bool inclusive) {
        std::vector<Child>& kids = s.children;  // fixed while playing (building is refused)
        if (to > from || (to == from && inclusive)) {
            double cur = from;
            bool first = true;
            for (;;) {
                // Each hop ends at the nearest event or at `to`. This keeps order across children:
                // a tween ending at 1 runs its OnComplete before a callback placed at 1.5, even in
                // a single 2 second step.
                const double next = std::min(to, TimelineNext(s, cur));
                for (std::size_t i = 0; i < kids.size(); ++i) {
                    Child& c = kids[i];
                    if (c.at > next) break;
                    if (c.node == kNone) {
                        // The window excludes its start and includes its end, so a callback at 1
                        // runs for the hop from 0.6 to 1 and not again from 1 to 1.4. An inclusive
                        // first hop also takes one exactly at `from`.
                        const bool due = c.at > cur || (first && inclusive && c.at >= cur);
                        if (play && due && c.callback && !Fire(s, c.callback)) return;
                    } else {
                        // The clamp leaves a child that has been passed at its own end, where
                        // MoveChild has nothing more to do.
                        MoveChild(At(c.node), std::clamp(next - c.at, 0.0, c.span), play);
                    }
                    if (s.killed) return;
                }
                s.seqLocal = next;
                if (next >= to) return;
                cur = next;
                first = false;
            }
        }
        if (to < from) {
            double cur = from;
            for (;;) {
                const double next = std::max(to, TimelinePrevious(s, cur));
                // Going back, later children are undone first. When two tweens drive the same
                // value, the earlier one then writes last and its value is the one that shows.
                for (std::size_t i = kids.size(); i-- > 0;) {
                    Child& c = kids[i];
                    // The window here is the mirror image, including `next` and leaving out `cur`.
                    // A callback at the end of the timeline therefore does not run a second time
                    // when a Yoyo sequence turns round.
                    if (c.at >= cur) continue;
                    if (c.node == kNone) {
                        if (play && c.at >= next && c.callback && !Fire(s, c.callback)) return;
                    } else {
                        MoveChild(At(c.node), std::clamp(next - c.at, 0.0, c.span), play);
                    }
                    if (s.killed) return;
                }
                s.seqLocal = next;
                if (next <= to) return;
                cur = next;
            }
        }
    }

    // ---- controls ----

    void Complete(Node& n) {
        // A nested tween cannot be completed alone, since its position follows from the sequence's
        // play head. Being paused does not prevent completion.
        if (n.killed || n.complete || n.parent != kNone) return;
        Busy busy(*this);
        n.forceFinal = true;
        Forward(n, kInf, true);
    }

    void Rewind(Node& n, bool includeDelay) {
        if (n.killed || n.parent != kNone) return;
        Busy busy(*this);
        // Must come before the fields are cleared, because JumpBack works out the previous pass
        // from `complete` and `completedLoops`.
        if (n.started) JumpBack(n, 0.0, false);
        if (n.killed) return;
        n.complete = false;
        n.forceFinal = false;
        n.completedLoops = 0;
        n.loopTime = 0.0;
        n.loopEntered = false;
        // Without the delay, the whole of it is marked as served, so the next step begins the
        // first pass straight away.
        n.delayTime = includeDelay ? 0.0 : n.delay;
    }

    void Update(float scaledDt, float unscaledDt) {
        if (depth > 0) {
            log::Warn("tween: Update called from inside a tween callback; ignored");
            return;
        }
        {
            Busy busy(*this);
            // Done once, before the walk. Tweens created during it collect in `pending`, so
            // `active` does not grow under the loop.
            MergePending();
            for (std::size_t k = 0; k < active.size(); ++k) {
                Node& n = At(active[k]);
                if (!n.inUse || n.killed || n.parent != kNone || n.paused || n.complete) continue;
                const double dt =
                    static_cast<double>(n.mode == UpdateMode::Scaled ? scaledDt : unscaledDt) * n.timeScale;
                // Written as a negation so that NaN is skipped along with zero and negative steps.
                if (!(dt > 0.0)) continue;
                Forward(n, dt, true);
            }
        }
        // Runs after Busy has ended, when no node of this walk is still referenced and slots may
        // be reused.
        Compact();
    }

    // ---- building sequences ----

    bool CanBuild(Node& s) {
        if (s.killed || !s.isSequence) return false;
        if (s.touched) {
            log::Warn("tween: a sequence that has played or is nested cannot be changed");
            return false;
        }
        return true;
    }

    // Children stay ordered by start; among equal starts in the order added, except that a
    // prepended child goes before the others.
    void InsertSorted(Node& s, Child child, bool first) {
        auto& kids = s.children;
        // This order is also the order in which callbacks placed at the same moment run when
        // playing forward.
        auto it = first ? std::lower_bound(kids.begin(), kids.end(), child.at,
                                           [](const Child& c, double at) { return c.at < at; })
                        : std::upper_bound(kids.begin(), kids.end(), child.at,
                                           [](double at, const Child& c) { return at < c.at; });
        kids.insert(it, std::move(child));
    }

    void Shift(Node& s, double by) {
        // Makes room at the front. The caller sets lastInsertAt afterwards, so its old value needs
        // no shift.
        for (Child& c : s.children) c.at += by;
        s.duration += by;
    }

    enum class Place { Append, Prepend, Join, Insert };

    void AddTween(Node& s, std::uint32_t sIndex, const TweenHandle& h, Place place, double at) {
        if (!CanBuild(s)) return;
        Node* c = h.core_.lock().get() == this ? Find(h.index_, h.generation_) : nullptr;
        // Comparing with itself is enough to rule out cycles: a sequence that is already nested
        // counts as touched, so CanBuild refuses to add its own parent to it.
        if (!c || c->killed || c == &s) {
            log::Warn("tween: only a live tween of the same runner can go into a sequence");
            return;
        }
        if (c->touched) {
            log::Warn("tween: a tween that has played or is in a sequence cannot be added to one");
            return;
        }
        if (c->loops < 0) {
            log::Warn("tween: an endless tween inside a sequence plays one pass");
            // The timeline needs a finite span to place whatever follows.
            c->loops = 1;
        }
        if (c->speedBased) {
            log::Warn("tween: speed-based timing is ignored inside a sequence");
            // The span is needed now, but the distance is not known until the child starts. The
            // number given as speed is then taken as seconds.
            c->speedBased = false;
        }
        c->parent = sIndex;
        c->touched = true;
        const double span = Span(*c);
        // Append A (2 s) lands at 0 and Append B (1 s) at 2; Join C (3 s) shares B's start at 2
        // and stretches the sequence to 5. Prepending 1 second then moves all three later by 1 and
        // makes it 6.
        switch (place) {
            case Place::Append: at = s.duration; break;
            case Place::Join: at = s.lastInsertAt; break;
            case Place::Insert: at = std::max(0.0, at); break;
            case Place::Prepend: Shift(s, span); at = 0.0; break;
        }
        s.lastInsertAt = at;
        InsertSorted(s, Child{at, span, h.index_, {}}, place == Place::Prepend);
        // The maximum matters for Join and Insert, which may end before the sequence does.
        s.duration = std::max(s.duration, at + span);
    }

    void AddCallback(Node& s, TweenCallback callback, Place place, double at) {
        if (!CanBuild(s)) return;
        switch (place) {
            case Place::Append: at = s.duration; break;
            // No shift is needed, since a callback takes no time.
            case Place::Prepend: at = 0.0; break;
            case Place::Join: at = s.lastInsertAt; break;
            case Place::Insert: at = std::max(0.0, at); break;
        }
        s.lastInsertAt = at;
        InsertSorted(s, Child{at, 0.0, kNone, std::move(callback)}, place == Place::Prepend);
        s.duration = std::max(s.duration, at);
    }

    void AddInterval(Node& s, double seconds, bool prepend) {
        if (!CanBuild(s)) return;
        seconds = std::max(0.0, seconds);
        if (prepend) {
            Shift(s, seconds);
            s.lastInsertAt = 0.0;
        } else {
            // A following Join lands at the start of the gap and a following Append after it: with
            // 2 seconds built and an interval of 1, those are 2 and 3.
            s.lastInsertAt = s.duration;
            s.duration += seconds;
        }
    }
};

}  // namespace detail

using detail::Node;
using detail::RunnerCore;

namespace {

TweenRunner* g_current = nullptr;

constexpr std::uint32_t kNoParent = detail::kNone;

double Seconds(float s) { return s > 0.0f ? static_cast<double>(s) : 0.0; }  // also NaN -> 0

// Changes that shape a tween's timing are fixed once it is inside a sequence.
bool TimingLocked(const Node& n) {
    // The parent stored the child's span when it was added and placed other children by it, so a
    // later change would leave the timeline inconsistent.
    if (n.parent == kNoParent) return false;
    log::Warn("tween: the timing of a tween inside a sequence cannot change");
    return true;
}

}  // namespace

// ---- TweenHandle ----

RunnerCore* TweenHandle::Core() const {
    auto core = core_.lock();
    return core.get();  // the runner keeps it alive; main thread only
}

Node* TweenHandle::Resolve() const {
    RunnerCore* core = Core();
    return core ? core->Find(index_, generation_) : nullptr;
}

bool TweenHandle::IsActive() const {
    const Node* n = Resolve();
    return n && !n->killed;
}

bool TweenHandle::IsPlaying() const {
    RunnerCore* core = Core();
    const Node* n = Resolve();
    if (!n || n->killed || n->paused || n->complete) return false;
    if (n->parent == kNoParent) return true;
    // A nested tween plays when it has started itself and no sequence above it is killed, paused
    // or complete. The walk goes up to the one without a parent.
    if (!n->started) return false;
    for (const Node* p = &core->At(n->parent);; p = &core->At(p->parent)) {
        if (p->killed || p->paused || p->complete) return false;
        if (p->parent == kNoParent) return true;
    }
}

bool TweenHandle::IsComplete() const {
    const Node* n = Resolve();
    return n && n->complete;
}

bool TweenHandle::IsStarted() const {
    const Node* n = Resolve();
    return n && n->started;
}

bool TweenHandle::IsNested() const {
    const Node* n = Resolve();
    return n && n->parent != kNoParent;
}

float TweenHandle::Elapsed(bool includeLoops) const {
    const Node* n = Resolve();
    if (!n) return 0.0f;
    // loopTime still holds a full pass after completion. Adding it would report 8 seconds for 3
    // passes of 2 instead of 6.
    if (n->complete) return static_cast<float>(includeLoops ? n->completedLoops * n->duration : n->duration);
    return static_cast<float>(includeLoops ? n->completedLoops * n->duration + n->loopTime : n->loopTime);
}

float TweenHandle::Duration(bool includeLoops) const {
    const Node* n = Resolve();
    if (!n) return 0.0f;
    // Before the start this field still holds the speed, which would be misleading as a length.
    if (n->speedBased && !n->started) return 0.0f;
    if (!includeLoops) return static_cast<float>(n->duration);
    if (n->loops < 0) return std::numeric_limits<float>::infinity();
    return static_cast<float>(n->duration * std::max(n->loops, 1));
}

float TweenHandle::Delay() const {
    const Node* n = Resolve();
    return n ? static_cast<float>(n->delay) : 0.0f;
}

int TweenHandle::Loops() const {
    const Node* n = Resolve();
    return n ? (n->loops < 0 ? -1 : std::max(n->loops, 1)) : 0;
}

int TweenHandle::CompletedLoops() const {
    const Node* n = Resolve();
    return n ? n->completedLoops : 0;
}

TargetKey TweenHandle::Target() const {
    const Node* n = Resolve();
    return n ? n->target : TargetKey{};
}

void TweenHandle::Kill(bool complete) {
    RunnerCore* core = Core();
    Node* n = Resolve();
    if (!n || n->killed) return;
    RunnerCore::Busy busy(*core);
    if (complete && n->parent == kNoParent) core->Complete(*n);
    // With auto-kill on, Complete may already have killed the tween. This call then does nothing,
    // so OnKill does not run twice.
    core->Kill(*n, true);
}

void TweenHandle::Complete() {
    if (Node* n = Resolve()) Core()->Complete(*n);
}

void TweenHandle::Pause() {
    Node* n = Resolve();
    // Pausing belongs to the outermost sequence; a nested tween ignores it.
    if (n && n->parent == kNoParent) n->paused = true;
}

void TweenHandle::Play() {
    Node* n = Resolve();
    if (n && n->parent == kNoParent) n->paused = false;
}

void TweenHandle::TogglePause() {
    Node* n = Resolve();
    if (n && n->parent == kNoParent) n->paused = !n->paused;
}

void TweenHandle::Rewind(bool includeDelay) {
    Node* n = Resolve();
    if (!n || n->parent != kNoParent) return;
    Core()->Rewind(*n, includeDelay);
    // Rewind leaves the tween waiting at its start until Play, while Restart below does the same
    // work and lets it run.
    n->paused = true;
}

void TweenHandle::Restart(bool includeDelay) {
    Node* n = Resolve();
    if (!n || n->parent != kNoParent) return;
    Core()->Rewind(*n, includeDelay);
    n->paused = false;
}

bool TweenHandle::operator==(const TweenHandle& other) const {
    // Comparing ownership needs no lock, so it also works for handles whose runner has been
    // destroyed.
    const bool sameCore = !core_.owner_before(other.core_) && !other.core_.owner_before(core_);
    return sameCore && index_ == other.index_ && generation_ == other.generation_;
}

// ---- TweenSettings ----

template <class Self> Self& TweenSettings<Self>::SetDelay(float seconds) {
    Node* n = Resolve();
    if (n && !TimingLocked(*n)) n->delay = Seconds(seconds);
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetEase(Ease ease) {
    return SetEase(ease, DefaultEaseParam(ease), DefaultEasePeriod(ease));
}

template <class Self> Self& TweenSettings<Self>::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    if (Node* n = Resolve()) {
        n->ease = ease;
        n->easeParam = overshootOrAmplitude;
        n->easePeriod = period;
        // A custom curve takes precedence in EaseAt, so it has to go for the named ease to apply.
        n->customEase = nullptr;
    }
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetEase(EaseCurve curve) {
    if (Node* n = Resolve()) n->customEase = std::move(curve);
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetLoops(int loops, LoopType type) {
    Node* n = Resolve();
    if (n && !TimingLocked(*n)) {
        // Zero becomes a single pass and any negative count becomes -1, meaning endless.
        n->loops = loops < 0 ? -1 : std::max(loops, 1);
        n->loopType = type;
    }
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetUpdateMode(UpdateMode mode) {
    if (Node* n = Resolve()) n->mode = mode;
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetTimeScale(float scale) {
    // Update applies this to the nodes it steps itself. Inside a sequence a child is moved by the
    // sequence's play head, so its own scale and update mode have no effect. Negative values and
    // NaN become 0, which freezes the tween.
    if (Node* n = Resolve()) n->timeScale = scale > 0.0f ? scale : 0.0f;
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetAutoKill(bool autoKill) {
    // When off, a completed tween keeps its slot and its handle, so it can be rewound or restarted
    // until something kills it.
    if (Node* n = Resolve()) n->autoKill = autoKill;
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetTarget(TargetKey target) {
    if (Node* n = Resolve()) n->target = target;
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetGuard(std::function<bool()> alive) {
    if (Node* n = Resolve()) n->guard = std::move(alive);
    return Me();
}

template <class Self> Self& TweenSettings<Self>::SetGuard(std::weak_ptr<const void> token) {
    if (Node* n = Resolve()) {
        n->token = std::move(token);
        n->hasToken = true;
    }
    return Me();
}

template <class Self> Self& TweenSettings<Self>::OnStart(TweenCallback callback) {
    if (Node* n = Resolve()) n->onStart = std::move(callback);
    return Me();
}

template <class Self> Self& TweenSettings<Self>::OnUpdate(TweenCallback callback) {
    if (Node* n = Resolve()) n->onUpdate = std::move(callback);
    return Me();
}

template <class Self> Self& TweenSettings<Self>::OnStepComplete(TweenCallback callback) {
    if (Node* n = Resolve()) n->onStepComplete = std::move(callback);
    return Me();
}

template <class Self> Self& TweenSettings<Self>::OnComplete(TweenCallback callback) {
    if (Node* n = Resolve()) n->onComplete = std::move(callback);
    return Me();
}

template <class Self> Self& TweenSettings<Self>::OnKill(TweenCallback callback) {
    if (Node* n = Resolve()) n->onKill = std::move(callback);
    return Me();
}

// The setters are defined in this source file, so each handle type that uses them needs an
// instantiation here to link.
template class TweenSettings<Tween>;
template class TweenSettings<Sequence>;

// ---- Tween ----

namespace {

// Calls f(track, value) when `value` holds the kind the tween animates.
template <class F> void WithValue(Node& n, const TweenValue& value, F&& f) {
    std::visit(
        [&](auto& tr) {
            using Tr = std::decay_t<decltype(tr)>;
            if constexpr (!std::is_same_v<Tr, std::monostate>) {
                if (const auto* v = std::get_if<typename Tr::Value>(&value)) {
                    f(tr, *v);
                } else {
                    log::Warn("tween: value of the wrong kind for this tween; ignored");
                }
            }
        },
        n.track);
}

}  // namespace

Tween& Tween::SetRelative(bool relative) {
    Node* n = Resolve();
    // Read by Start when the end value is worked out. Once the tween runs, a change here shows up
    // at the next SetEndValue.
    if (n && !n->isSequence) n->relative = relative;
    return *this;
}

Tween& Tween::SetSpeedBased(bool speedBased) {
    Node* n = Resolve();
    // Refused after the start because the duration has by then been converted from speed to
    // seconds.
    if (n && !n->isSequence && !TimingLocked(*n) && !n->started) n->speedBased = speedBased;
    return *this;
}

Tween& Tween::From(bool relative) {
    Node* n = Resolve();
    if (!n || n->killed || n->isSequence) return *this;
    if (n->started) {
        log::Warn("tween: From() on a tween that has started; ignored");
        return *this;
    }
    const bool offset = relative || n->relative;
    std::visit(
        [&](auto& tr) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(tr)>, std::monostate>) {
                if (!tr.get) return;
                const auto now = tr.get();
                // The given value becomes the start and the current one the end. With a current
                // value of 5 and a given 2, the tween runs from 2 to 5, or from 7 to 5 when
                // relative.
                tr.start = offset ? detail::Offset(now, tr.given) : tr.given;
                tr.startFixed = true;
                tr.given = now;
                // `given` now holds an absolute value, and Start would otherwise add it to the
                // start.
                n->relative = false;
                // Applied at once, so the old value is not shown while the tween waits for its
                // first step or its delay.
                if (tr.set && RunnerCore::Alive(*n)) tr.set(tr.start);
            }
        },
        n->track);
    return *this;
}

Tween& Tween::SetStartValue(const TweenValue& value) {
    Node* n = Resolve();
    if (!n || n->killed) return *this;
    WithValue(*n, value, [&](auto& tr, const auto& v) {
        tr.start = v;
        tr.startFixed = true;
        // On a running tween the path is redrawn from the new start. Elapsed time and duration
        // stay as they are.
        if (n->started) tr.change = detail::Delta(tr.start, tr.end);
    });
    return *this;
}

Tween& Tween::SetEndValue(const TweenValue& value) {
    Node* n = Resolve();
    if (!n || n->killed) return *this;
    WithValue(*n, value, [&](auto& tr, const auto& v) {
        tr.given = v;
        if (n->started) {
            tr.end = n->relative ? detail::Offset(tr.start, v) : v;
            tr.change = detail::Delta(tr.start, tr.end);
        }
    });
    return *this;
}

// ---- Sequence ----

Sequence& Sequence::Append(const TweenHandle& tween) {
    // The index is passed along because the child stores its parent by index. The 0.0 is ignored:
    // AddTween works out the position itself except for Insert.
    if (Node* s = Resolve()) Core()->AddTween(*s, index_, tween, RunnerCore::Place::Append, 0.0);
    return *this;
}

Sequence& Sequence::Prepend(const TweenHandle& tween) {
    if (Node* s = Resolve()) Core()->AddTween(*s, index_, tween, RunnerCore::Place::Prepend, 0.0);
    return *this;
}

Sequence& Sequence::Join(const TweenHandle& tween) {
    if (Node* s = Resolve()) Core()->AddTween(*s, index_, tween, RunnerCore::Place::Join, 0.0);
    return *this;
}

Sequence& Sequence::Insert(float at, const TweenHandle& tween) {
    if (Node* s = Resolve()) Core()->AddTween(*s, index_, tween, RunnerCore::Place::Insert, Seconds(at));
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (Node* s = Resolve()) Core()->AddInterval(*s, Seconds(seconds), false);
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (Node* s = Resolve()) Core()->AddInterval(*s, Seconds(seconds), true);
    return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback callback) {
    if (Node* s = Resolve()) Core()->AddCallback(*s, std::move(callback), RunnerCore::Place::Append, 0.0);
    return *this;
}

Sequence& Sequence::PrependCallback(TweenCallback callback) {
    if (Node* s = Resolve()) Core()->AddCallback(*s, std::move(callback), RunnerCore::Place::Prepend, 0.0);
    return *this;
}

Sequence& Sequence::InsertCallback(float at, TweenCallback callback) {
    if (Node* s = Resolve()) Core()->AddCallback(*s, std::move(callback), RunnerCore::Place::Insert, Seconds(at));
    return *this;
}

// ---- TweenRunner ----

TweenRunner::TweenRunner() : core_(std::make_shared<RunnerCore>()) {
    // The first runner created becomes current by itself; later ones need SetCurrent.
    if (!g_current) g_current = this;
}

TweenRunner::~TweenRunner() {
    if (g_current == this) g_current = nullptr;
}

TweenRunner* TweenRunner::Current() { return g_current; }
void TweenRunner::SetCurrent(TweenRunner* runner) { g_current = runner; }

template <class T>
Tween TweenRunner::MakeTween(std::function<T()> get, std::function<void(const T&)> set, const T& end, float duration) {
    // The getter is stored and not called here. The start value is read when the tween starts, so
    // changes made to the target during the delay are picked up.
    const std::uint32_t i = core_->Acquire(false, defaults_);
    Node& n = core_->At(i);
    auto& track = n.track.emplace<detail::Track<T>>();
    track.get = std::move(get);
    track.set = std::move(set);
    track.given = end;
    n.duration = Seconds(duration);
    return Tween(core_, i, n.generation);
}

// One instantiation for each value kind that AnyTrack can hold; a new kind has to be added in both
// places.
template Tween TweenRunner::MakeTween<float>(std::function<float()>, std::function<void(const float&)>,
                                             const float&, float);
template Tween TweenRunner::MakeTween<glm::vec2>(std::function<glm::vec2()>,
                                                 std::function<void(const glm::vec2&)>, const glm::vec2&, float);
template Tween TweenRunner::MakeTween<glm::vec3>(std::function<glm::vec3()>,
                                                 std::function<void(const glm::vec3&)>, const glm::vec3&, float);
template Tween TweenRunner::MakeTween<glm::vec4>(std::function<glm::vec4()>,
                                                 std::function<void(const glm::vec4&)>, const glm::vec4&, float);
template Tween TweenRunner::MakeTween<glm::quat>(std::function<glm::quat()>,
                                                 std::function<void(const glm::quat&)>, const glm::quat&, float);

Sequence TweenRunner::NewSequence() {
    const std::uint32_t i = core_->Acquire(true, defaults_);
    return Sequence(core_, i, core_->At(i).generation);
}

Sequence TweenRunner::DelayedCall(float delay, TweenCallback callback) {
    Sequence s = NewSequence();
    // The callback sits at the end of an empty stretch: a delay of 2 gives a 2 second sequence
    // with the callback at 2. With a delay of 0 it still waits for the next Update.
    s.AppendInterval(delay).AppendCallback(std::move(callback));
    return s;
}

void TweenRunner::Update(float scaledDt, float unscaledDt) { core_->Update(scaledDt, unscaledDt); }

int TweenRunner::KillAll(bool complete) {
    RunnerCore& core = *core_;
    RunnerCore::Busy busy(core);
    int count = 0;
    core.ForEachTopLevel([&](Node& n) {
        if (complete) core.Complete(n);
        // Checked again because completing may have auto-killed it already.
        if (!n.killed) core.Kill(n, true);
        ++count;
    });
    return count;
}

int TweenRunner::KillTarget(TargetKey target, bool complete) {
    // Nodes without a target hold a default key, so an empty key could otherwise match all of
    // them.
    if (!target) return 0;
    RunnerCore& core = *core_;
    RunnerCore::Busy busy(core);
    int count = 0;
    const std::size_t size = core.nodes.size();
    // Walks the whole pool and not just top-level nodes, because a tween inside a sequence may
    // have its own target. One already killed along with its sequence is skipped and not counted.
    for (std::size_t i = 0; i < size; ++i) {
        Node& n = core.At(static_cast<std::uint32_t>(i));
        if (!n.inUse || n.killed || n.target != target) continue;
        if (complete && n.parent == kNoParent) core.Complete(n);
        if (!n.killed) core.Kill(n, true);
        ++count;
    }
    return count;
}

int TweenRunner::CompleteTarget(TargetKey target) {
    if (!target) return 0;
    RunnerCore& core = *core_;
    RunnerCore::Busy busy(core);
    int count = 0;
    core.ForEachTopLevel([&](Node& n) {
        if (n.target != target || n.complete) return;
        core.Complete(n);
        ++count;
    });
    return count;
}

int TweenRunner::PauseTarget(TargetKey target) {
    int count = 0;
    if (!target) return 0;
    core_->ForEachTopLevel([&](Node& n) {
        if (n.target == target && !n.paused) {
            n.paused = true;
            ++count;
        }
    });
    return count;
}

int TweenRunner::PlayTarget(TargetKey target) {
    int count = 0;
    if (!target) return 0;
    core_->ForEachTopLevel([&](Node& n) {
        if (n.target == target && n.paused) {
            n.paused = false;
            ++count;
        }
    });
    return count;
}

bool TweenRunner::IsTweening(TargetKey target) const {
    if (!target) return false;
    for (const auto& n : core_->nodes) {
        // Paused, delayed and newly created tweens count as tweening too; completed ones that were
        // kept do not.
        if (n->inUse && !n->killed && !n->complete && n->target == target) return true;
    }
    return false;
}

void TweenRunner::Clear() {
    RunnerCore& core = *core_;
    for (const auto& n : core.nodes) {
        // Marks nodes directly, so no OnKill or other callback runs.
        if (n->inUse) n->killed = true;
    }
    // Pending nodes are merged first because Compact looks at `active` alone. During a callback
    // the slots have to wait for a later Compact.
    if (core.depth == 0) {
        core.MergePending();
        core.Compact();
    }
}

int TweenRunner::ActiveCount() const {
    int count = 0;
    // Paused tweens and completed ones that were kept are counted; a sequence counts as one,
    // whatever it holds.
    core_->ForEachTopLevel([&](Node&) { ++count; });
    return count;
}

// ---- engine::tween ----

namespace tween {

void ReportNoRunner() { log::Error("tween: no tween runner is current"); }

Sequence NewSequence() {
    TweenRunner* runner = TweenRunner::Current();
    if (!runner) {
        ReportNoRunner();
        // The empty handle resolves to nothing, so chained settings and Append calls on it do
        // nothing.
        return {};
    }
    return runner->NewSequence();
}

Sequence DelayedCall(float delay, TweenCallback callback) {
    TweenRunner* runner = TweenRunner::Current();
    if (!runner) {
        ReportNoRunner();
        return {};
    }
    return runner->DelayedCall(delay, std::move(callback));
}

int KillTarget(TargetKey target, bool complete) {
    TweenRunner* runner = TweenRunner::Current();
    // No error is logged here, since without a runner there is nothing to kill.
    return runner ? runner->KillTarget(target, complete) : 0;
}

bool IsTweening(TargetKey target) {
    TweenRunner* runner = TweenRunner::Current();
    return runner && runner->IsTweening(target);
}

}  // namespace tween
}  // namespace engine
