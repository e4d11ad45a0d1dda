/*
 * Plays keyframe clips on game objects. Clips come either from an animator's own list or from a
 * shared library read from JSON, and their keys are sorted before use, which sampling relies on.
 * Play picks a clip and Bind resolves its tracks to objects and components once; each Advance then
 * moves the clock and Evaluate samples the bound tracks and writes transforms, active flags or
 * component fields. Bound tracks point into the clip, so the clip must stay in place while it
 * plays.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/session.h"

namespace engine::anim {

namespace {

// The position in this list is cast to and from Interpolation, so the order has to match the
// enumerators.
constexpr std::array<std::string_view, 3> kInterpolations = {"smooth", "linear", "step"};
// Both the most values a key may hold and the size of the buffers that Sample fills, so the two
// cannot drift apart.
constexpr int kMaxValues = 4;

// Bind stores a track only after giving it a real kind; kUnbound is merely the starting value.
enum Kind { kUnbound = 0, kPosition, kScale, kEuler, kActive, kField };

// Writes one editor field of a component, found by name, from animated values. Nested records
// are left alone.
class FieldWriter final : public NullFieldVisitor {
public:
    // Keeps a view of the name and a pointer to the values without copying, so both must outlive
    // the writer. Evaluate makes one on the stack for a single visit.
    FieldWriter(std::string_view field, const float* v, int n) : field_(field), v_(v), n_(n) {}
    bool written = false;

    void Value(std::string_view name, bool& b) override {
        // Exactly 0.5 counts as false; the same threshold is used for the active flag.
        if (Match(name, 1)) b = v_[0] > 0.5f;
    }
    void Value(std::string_view name, int& i) override {
        // Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3 and -2.5
        // becomes -3. A smooth track on an integer therefore changes in steps.
        if (Match(name, 1)) i = static_cast<int>(std::lround(v_[0]));
    }
    void Value(std::string_view name, float& f) override {
        if (Match(name, 1)) f = v_[0];
    }
    void Value(std::string_view name, double& d) override {
        if (Match(name, 1)) d = v_[0];
    }
    void Value(std::string_view name, glm::vec2& v) override { Vec(name, &v.x, 2); }
    void Value(std::string_view name, glm::vec3& v) override { Vec(name, &v.x, 3); }
    void Value(std::string_view name, glm::vec4& v) override { Vec(name, &v.x, 4); }
    void Record(std::string_view, const std::function<void(FieldVisitor&)>&) override {}
    void Records(std::string_view, const std::function<std::size_t()>&, const std::function<void(std::size_t)>&,
                 const std::function<void(std::size_t, FieldVisitor&)>&) override {}

private:
    bool Match(std::string_view name, int needed) {
        // A track with too few values leaves the field untouched. Vectors ask for only one, since
        // Vec copes with partial input.
        if (name != field_ || n_ < needed) return false;
        written = true;
        return true;
    }
    void Vec(std::string_view name, float* out, int width) {
        if (!Match(name, 1)) return;
        for (int i = 0; i < std::min(width, n_); ++i) out[i] = v_[i];  // fewer values: the rest stay
    }

    std::string_view field_;
    const float* v_;
    int n_;
};

// Hermite tangent at key i of one value channel: follows the neighbours, flat at the ends and
// where the curve turns.
float Tangent(const std::vector<Keyframe>& k, std::size_t i, int c) {
    if (i == 0 || i + 1 >= k.size()) return 0.0f;
    const auto has = [&](std::size_t j) { return static_cast<int>(k[j].v.size()) > c; };
    if (!has(i - 1) || !has(i) || !has(i + 1)) return 0.0f;
    const float prev = k[i - 1].v[c], here = k[i].v[c], next = k[i + 1].v[c];
    // A product of zero or less means a peak, a dip or a level stretch at this key. A flat tangent
    // there keeps the curve from swinging past the key's value.
    if ((here - prev) * (next - here) <= 0.0f) return 0.0f;
    const float dt = k[i + 1].t - k[i - 1].t;
    // Slope between the two neighbours, in value per second. For values 0, 1, 4 at times 0, 1, 3
    // the middle key gets (4 - 0) / (3 - 0), about 1.33.
    return dt > 0.0f ? (next - prev) / dt : 0.0f;
}

Interpolation ParseInterpolation(std::string_view s, bool* ok) {
    for (std::size_t i = 0; i < kInterpolations.size(); ++i)
        if (kInterpolations[i] == s) return static_cast<Interpolation>(i);
    // The flag is only ever cleared, never set, so a caller has to start it at true.
    if (ok) *ok = false;
    return Interpolation::Smooth;
}

}  // namespace

// ---------------------------------------------------------------- clips

void Keyframe::Fields(FieldVisitor& f) {
    f.Field("t", t);
    f.Field("v", v);
    if (t < 0.0f) f.Problem("t", "a key's time must not be negative");
    if (v.empty() || v.size() > static_cast<std::size_t>(kMaxValues))
        f.Problem("v", "a key needs 1 to " + std::to_string(kMaxValues) + " values, has " + std::to_string(v.size()));
}

void Track::Fields(FieldVisitor& f) {
    f.Field("path", path);
    f.Field("property", property);
    // The enumeration travels through the visitor as a name, so one call serves both reading and
    // writing. A name the visitor leaves that is not in the list falls back to smooth.
    AssetRef interp{std::string(kInterpolations[static_cast<std::size_t>(interpolation)])};
    f.Asset("interpolation", "interpolation", interp);
    interpolation = ParseInterpolation(interp.name, nullptr);
    f.Field("relative", relative);
    f.Field("keys", keys);
    if (keys.empty()) f.Problem("keys", "a track needs at least one key");
    // Stops at the first odd key, so one mistake gives one message instead of one for every key
    // after it.
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].v.size() != keys[0].v.size()) {
            f.Problem("keys", "every key of a track has as many values as the first (" + std::to_string(keys[0].v.size()) +
                                  "); key " + std::to_string(i) + " has " + std::to_string(keys[i].v.size()));
            break;
        }
}

// Returns how many values were written, 0 for a track without keys. Keys must already be sorted by
// time. Before the first key and after the last one the end values hold; nothing is extrapolated.
int Track::Sample(float time, float* out, int capacity) const {
    if (keys.empty()) return 0;
    const int n = std::min(capacity, static_cast<int>(keys.front().v.size()));
    // A key shorter than the first reads as 0 in the missing channels instead of running past its
    // end.
    auto value = [&](std::size_t i, int c) { return c < static_cast<int>(keys[i].v.size()) ? keys[i].v[c] : 0.0f; };
    if (keys.size() == 1 || time <= keys.front().t) {
        for (int c = 0; c < n; ++c) out[c] = value(0, c);
        return n;
    }
    if (time >= keys.back().t) {
        for (int c = 0; c < n; ++c) out[c] = value(keys.size() - 1, c);
        return n;
    }
    // Finds the first key strictly later than the time. The two early returns guarantee that it is
    // neither the first key nor the end, so i0 is valid. Where two keys share a time the later one
    // wins: with keys at 0, 1, 1, 2 and time 1, i1 is 3 and i0 is 2, which makes a clean jump.
    const auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.t; });
    const std::size_t i1 = static_cast<std::size_t>(it - keys.begin()), i0 = i1 - 1;
    const float span = keys[i1].t - keys[i0].t;
    const float s = span > 0.0f ? (time - keys[i0].t) / span : 1.0f;
    for (int c = 0; c < n; ++c) {
        const float a = value(i0, c), b = value(i1, c);
        switch (interpolation) {
            case Interpolation::Step: out[c] = a; break;
            case Interpolation::Linear: out[c] = a + (b - a) * s; break;
            case Interpolation::Smooth: {
                const bool full = static_cast<int>(keys[i0].v.size()) > c && static_cast<int>(keys[i1].v.size()) > c;
                const float m0 = full ? Tangent(keys, i0, c) : 0.0f, m1 = full ? Tangent(keys, i1, c) : 0.0f;
                const float s2 = s * s, s3 = s2 * s;
                // Cubic Hermite: s = 0 gives a and s = 1 gives b. Tangents are per second while s
                // runs from 0 to 1, so they are scaled by the span. With flat tangents, a = 0, b =
                // 10 and s = 0.25, the result is 1.5625, an ease-in where linear would give 2.5.
                out[c] = (2 * s3 - 3 * s2 + 1) * a + (s3 - 2 * s2 + s) * span * m0 + (-2 * s3 + 3 * s2) * b +
                         (s3 - s2) * span * m1;
                break;
            }
        }
    }
    return n;
}

void AnimationClip::Fields(FieldVisitor& f) {
    f.Field("name", name);
    f.Field("length", length);
    f.Field("loop", loop);
    f.Field("tracks", tracks);
}

float AnimationClip::Duration() const {
    // An explicit length wins even when it is shorter or longer than the keys. Otherwise the
    // latest last key decides: tracks ending at 1.5 and 2 seconds give 2, and a clip without keys
    // gives 0.
    if (length > 0.0f) return length;
    float end = 0.0f;
    for (const Track& t : tracks)
        if (!t.keys.empty()) end = std::max(end, t.keys.back().t);
    return end;
}

// The sort is stable, so keys with equal times keep their authored order, and with it the
// direction of a jump.
void AnimationClip::Prepare() {
    for (Track& t : tracks)
        std::stable_sort(t.keys.begin(), t.keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.t < b.t; });
}

// ---------------------------------------------------------------- shared library

namespace {
std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>>& Library() {
    // The transparent comparison lets Find look up a string_view without building a string. Clips
    // are held as shared constants, so an animator keeps its clip when the library replaces or
    // clears it.
    static std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> clips;
    return clips;
}

// Reads one clip of the shared library. On a broken field, sets `field` (a path such as
// "tracks[0].keys[2].v") and `error`, and returns false.
bool ReadClip(const nlohmann::json& j, AnimationClip& clip, std::string& field, std::string& error) {
    auto fail = [&](std::string where, std::string why) {
        field = std::move(where);
        error = std::move(why);
        return false;
    };
    // The range is tested as a double, before narrowing: 1e39 is a valid double but too large for
    // a float, and would not survive the conversion.
    auto number = [](const nlohmann::json& x, float& out) {
        if (!x.is_number()) return false;
        const double value = x.get<double>();
        if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<float>::max())) return false;
        out = static_cast<float>(value);
        return true;
    };
    if (!j.is_object()) return fail("", "a clip must be an object");
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        return fail("name", "a clip needs a name");
    clip.name = j["name"].get<std::string>();
    // Unknown fields are refused so that a misspelt one is reported rather than silently ignored.
    // A note is accepted and never read.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "name" && it.key() != "length" && it.key() != "loop" && it.key() != "tracks" && it.key() != "note")
            return fail(it.key(), "unknown field");
    if (auto it = j.find("length"); it != j.end())
        if (!number(*it, clip.length) || clip.length < 0.0f) return fail("length", "expected seconds, 0 or more");
    if (auto it = j.find("loop"); it != j.end()) {
        if (!it->is_boolean()) return fail("loop", "expected true or false");
        clip.loop = it->get<bool>();
    }
    auto tracks = j.find("tracks");
    if (tracks == j.end() || !tracks->is_array() || tracks->empty()) return fail("tracks", "expected a non-empty list of tracks");
    for (std::size_t ti = 0; ti < tracks->size(); ++ti) {
        const auto& tj = (*tracks)[ti];
        const std::string at = "tracks[" + std::to_string(ti) + "]";
        Track t;
        if (!tj.is_object()) return fail(at, "a track must be an object");
        for (auto it = tj.begin(); it != tj.end(); ++it)
            if (it.key() != "property" && it.key() != "path" && it.key() != "relative" && it.key() != "interpolation" &&
                it.key() != "keys")
                return fail(at + "." + it.key(), "unknown field");
        if (!tj.contains("property") || !tj["property"].is_string() || tj["property"].get<std::string>().empty())
            return fail(at + ".property", "a track needs a property");
        t.property = tj["property"].get<std::string>();
        if (auto it = tj.find("path"); it != tj.end()) {
            if (!it->is_string()) return fail(at + ".path", "expected a text");
            t.path = it->get<std::string>();
        }
        if (auto it = tj.find("relative"); it != tj.end()) {
            if (!it->is_boolean()) return fail(at + ".relative", "expected true or false");
            t.relative = it->get<bool>();
        }
        if (auto it = tj.find("interpolation"); it != tj.end()) {
            // Starts true for any text, and ParseInterpolation clears it for an unknown one, so a
            // single check covers both a wrong type and a wrong name.
            bool ok = it->is_string();
            if (ok) t.interpolation = ParseInterpolation(it->get<std::string>(), &ok);
            if (!ok) return fail(at + ".interpolation", "expected \"smooth\", \"linear\" or \"step\"");
        }
        auto keys = tj.find("keys");
        if (keys == tj.end() || !keys->is_array() || keys->empty()) return fail(at + ".keys", "expected a non-empty list of keys");
        for (std::size_t ki = 0; ki < keys->size(); ++ki) {
            const auto& kj = (*keys)[ki];
            const std::string kat = at + ".keys[" + std::to_string(ki) + "]";
            Keyframe k;
            if (!kj.is_object() || !kj.contains("t") || !kj.contains("v"))
                return fail(kat, "a key is {\"t\": seconds, \"v\": [values]}");
            if (!number(kj["t"], k.t) || k.t < 0.0f) return fail(kat + ".t", "expected seconds, 0 or more");
            const auto& vj = kj["v"];
            if (!vj.is_array() || vj.empty() || vj.size() > static_cast<std::size_t>(kMaxValues))
                return fail(kat + ".v", "expected a list of 1 to " + std::to_string(kMaxValues) + " numbers");
            for (const auto& x : vj) {
                float value = 0.0f;
                if (!number(x, value)) return fail(kat + ".v", "key values must be finite numbers");
                k.v.push_back(value);
            }
            // Sample takes its value count from the first key, so every other key has to match it.
            if (!t.keys.empty() && k.v.size() != t.keys.front().v.size())
                return fail(kat + ".v", "has " + std::to_string(k.v.size()) + " values; the track's first key has " +
                                            std::to_string(t.keys.front().v.size()));
            // Keys may come in any time order here; Define sorts them through Prepare.
            t.keys.push_back(std::move(k));
        }
        clip.tracks.push_back(std::move(t));
    }
    return true;
}
}  // namespace

bool AnimationLibrary::Load(const std::filesystem::path& file, std::vector<ContentError>* problems) {
    std::ifstream in(file);
    // A file that cannot be opened counts as success: shared clips are optional, and nothing is
    // reported.
    if (!in) return true;
    auto report = [&](std::string object, std::string field, std::string message) {
        ContentError e{file.string(), std::move(object), std::move(field), std::move(message)};
        log::Error("content: {}", e.ToString());
        if (problems) problems->push_back(std::move(e));
    };
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next
    // check reports like a wrong layout.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("clips") || !doc["clips"].is_array()) {
        report("", "clips", "expected {\"clips\": [...]}");
        return false;
    }
    bool ok = true;
    // A broken clip is reported and skipped while the rest are still defined, so false can mean a
    // partly filled library. Earlier clips are not cleared; one with the same name is replaced.
    for (std::size_t i = 0; i < doc["clips"].size(); ++i) {
        const auto& j = doc["clips"][i];
        AnimationClip clip;
        std::string field, error;
        if (!ReadClip(j, clip, field, error)) {
            // The clip is named by its name when it has one, else by its place in the list.
            const bool named = j.is_object() && j.contains("name") && j["name"].is_string();
            report(named ? j["name"].get<std::string>() : "clips[" + std::to_string(i) + "]", field, error);
            ok = false;
            continue;
        }
        Define(std::move(clip));
    }
    return ok;
}

void AnimationLibrary::Define(AnimationClip clip) {
    clip.Prepare();
    // The name is copied first because the clip, name included, is moved away in the next
    // statement.
    std::string name = clip.name;
    Library()[name] = std::make_shared<const AnimationClip>(std::move(clip));
}

std::shared_ptr<const AnimationClip> AnimationLibrary::Find(std::string_view name) {
    auto it = Library().find(name);
    return it == Library().end() ? nullptr : it->second;
}

std::vector<std::string> AnimationLibrary::Names() {
    std::vector<std::string> names;
    for (const auto& [name, clip] : Library()) names.push_back(name);
    return names;
}

void AnimationLibrary::Declare(AssetCatalog& assets) {
    for (const auto& [name, clip] : Library()) assets.Declare("animation", name);
    for (auto n : kInterpolations) assets.Declare("interpolation", n);
}

void AnimationLibrary::Clear() { Library().clear(); }

// ---------------------------------------------------------------- Animator

namespace {
std::vector<Ref<Animator>>& Registry() {
    static SessionValue<std::vector<Ref<Animator>>> list;
    return list.get();
}
}  // namespace

const std::vector<Ref<Animator>>& Animator::Enabled() { return Registry(); }

void Animator::ReserveEnabled(std::size_t more) {
    auto& list = Registry();
    // Dead references go first, so the room is counted from live entries only.
    std::erase_if(list, [](const Ref<Animator>& a) { return !a; });
    list.reserve(list.size() + more);
}

// Tracks take the maximum and relative tracks the sum, because only one clip is bound at a time
// while rest poses pile up across clips. Clips with 3 tracks (1 relative) and 5 tracks (2
// relative) reserve 5 bindings and 3 rest poses. Shared clips are looked up by name, so this does
// not depend on Awake having filled shared_.
void Animator::PrepareStorage() {
    shared_.reserve(sharedClips.size());
    std::size_t tracks = 0, relative = 0;
    auto count = [&](const AnimationClip& c) {
        tracks = std::max(tracks, c.tracks.size());
        for (const Track& t : c.tracks) relative += t.relative ? 1 : 0;
    };
    for (const AnimationClip& c : clips) count(c);
    for (const AssetRef& ref : sharedClips)
        if (const auto clip = AnimationLibrary::Find(ref.name)) count(*clip);
    bound_.reserve(tracks);
    rest_.reserve(relative);
}

void Animator::Fields(FieldVisitor& v) {
    v.Field("clips", clips);
    v.Asset("sharedClips", "animation", sharedClips);
    v.Field("defaultState", defaultState);
    v.Field("speed", speed);
    v.Field("unscaledTime", unscaledTime);
}

// Own clips are sorted here, since they never pass through Define. A missing shared clip is logged
// and left out, and the others still play.
void Animator::Awake() {
    for (AnimationClip& c : clips) c.Prepare();
    shared_.clear();
    for (const AssetRef& ref : sharedClips) {
        if (auto clip = AnimationLibrary::Find(ref.name)) shared_.push_back(std::move(clip));
        else log::Error("{}: Animator: no shared clip named \"{}\"", gameObject().Path(), ref.name);
    }
}

// Enabling always starts over from the beginning of the start clip. That is the default state if
// named, else the first own clip, else the first shared one; with none of these the animator stays
// idle.
void Animator::OnEnable() {
    auto& list = Registry();
    std::erase_if(list, [](const Ref<Animator>& a) { return !a; });
    list.emplace_back(this);
    current_ = nullptr;
    const std::string& start = !defaultState.empty() ? defaultState
                               : !clips.empty()      ? clips.front().name
                               : !shared_.empty()    ? shared_.front()->name
                                                     : defaultState;
    if (!start.empty()) Play(start, 0.0f);
}

void Animator::OnDisable() {
    // Sweeps out references to destroyed animators along with this one.
    std::erase_if(Registry(), [this](const Ref<Animator>& a) { return !a || a.Get() == this; });
}

// Own clips are searched first, so they hide shared ones of the same name. The pointer returned
// leads into the clip list or a shared clip, so adding or removing own clips would leave current_
// dangling.
const AnimationClip* Animator::FindClip(std::string_view name) const {
    for (const AnimationClip& c : clips)
        if (c.name == name) return &c;
    for (const auto& c : shared_)
        if (c->name == name) return c.get();
    return nullptr;
}

bool Animator::HasState(std::string_view state) const { return FindClip(state) != nullptr; }

const std::string& Animator::currentState() const {
    // Gives the returned reference something lasting to refer to when nothing plays.
    static const std::string none;
    return current_ ? current_->name : none;
}

bool Animator::Play(std::string_view state, float normalizedTime) {
    const AnimationClip* clip = FindClip(state);
    if (!clip) {
        log::Error("{}: Animator has no state \"{}\"", gameObject().Path(), state);
        return false;
    }
    // A negative time means "keep going if this state already plays"; for a new state it starts at
    // 0. Zero or more always seeks: 0.5 in a clip of 2 seconds sets the clock to 1 second. The
    // pose itself changes at the next Evaluate.
    if (clip == current_ && normalizedTime < 0.0f) return true;
    current_ = clip;
    time_ = std::max(normalizedTime, 0.0f) * clip->Duration();
    Bind();
    return true;
}

float Animator::normalizedTime() const {
    if (!current_) return 0.0f;
    const float d = current_->Duration();
    // Not wrapped for looping clips: 5 seconds into a loop of 2 seconds reads 2.5. A clip without
    // duration counts as finished.
    return d > 0.0f ? time_ / d : 1.0f;
}

bool Animator::isPlaying() const {
    return current_ && (current_->loop || time_ < current_->Duration());
}

// Does the searching by path and type name once per Play, so that Evaluate need not repeat it
// every frame. A track that cannot be resolved is logged and skipped, and the others still run.
void Animator::Bind() {
    bound_.clear();
    if (!current_) return;
    for (const Track& t : current_->tracks) {
        Bound b;
        b.track = &t;
        GameObject* target = &gameObject();
        if (!t.path.empty()) {
            Transform* found = transform().Find(t.path);
            target = found ? &found->gameObject() : nullptr;
        }
        if (!target) {
            log::Error("{}: Animator clip {}: no object at \"{}\"", gameObject().Path(), current_->name, t.path);
            continue;
        }
        b.target = target;
        if (t.property == "localPosition") b.kind = kPosition;
        else if (t.property == "localScale") b.kind = kScale;
        else if (t.property == "localEulerAngles") b.kind = kEuler;
        else if (t.property == "active") b.kind = kActive;
        else if (const auto dot = t.property.find('.'); dot != std::string::npos) {
            // Splits at the first dot: "MeshRenderer.tint" means the field tint of the
            // MeshRenderer on the target. Both parts are views into the track's own text, so they
            // stay valid only as long as the clip.
            const std::string_view type = std::string_view(t.property).substr(0, dot);
            Component* c = target->GetComponentByTypeName(type);
            if (!c) {
                log::Error("{}: Animator clip {}: no {} on \"{}\"", gameObject().Path(), current_->name, type, target->Path());
                continue;
            }
            b.kind = kField;
            b.component = c;
            b.field = std::string_view(t.property).substr(dot + 1);
        } else {
            log::Error("{}: Animator clip {}: unknown property \"{}\"", gameObject().Path(), current_->name, t.property);
            continue;
        }
        // The rest pose is taken the first time an object gets a relative track, and reused by
        // later clips and replays. Reading it afresh at each Play would let offsets add up: an
        // object at height 1 raised by 0.5 would next start from 1.5 and climb to 2.
        if (t.relative && (b.kind == kPosition || b.kind == kScale || b.kind == kEuler)) {
            auto rest = std::find_if(rest_.begin(), rest_.end(), [&](const RestPose& r) { return r.target.Get() == target; });
            if (rest == rest_.end()) {
                const Transform& tr = target->transform();
                rest_.push_back({Ref<GameObject>(target), tr.localPosition(), tr.localEulerAngles(), tr.localScale()});
                rest = rest_.end() - 1;
            }
            // Copied into the binding, so growth of rest_ cannot disturb it.
            b.rest = b.kind == kPosition ? rest->position : b.kind == kScale ? rest->scale : rest->euler;
        }
        bound_.push_back(b);
    }
}

void Animator::Advance(float dt) {
    if (!current_) return;
    // The clock is left to run past the end; ClipTime folds or clamps it when sampling. A negative
    // speed plays backwards and stops at 0. A finished clip is still evaluated, so it keeps
    // writing its last pose over other changes.
    time_ += dt * speed;
    if (time_ < 0.0f) time_ = 0.0f;
    Evaluate();
}

float Animator::ClipTime(float t) const {
    const float duration = current_->Duration();
    // Avoids fmod with a zero divisor, which would give NaN. Callers make sure current_ is set.
    if (duration <= 0.0f) return t;
    // At 5 seconds in a clip of 2, a loop samples at 1 and a single run at 2. At exactly 2 seconds
    // the loop is already back at 0.
    return current_->loop ? std::fmod(t, duration) : std::min(t, duration);
}

// Fewer than three values leave the other axes as they are (or at rest, for relative tracks).
glm::vec3 Animator::TrackVector(const Bound& b, const float* v, int n, const glm::vec3& current, bool multiply) {
    const bool relative = b.track->relative;
    glm::vec3 out = relative ? b.rest : current;
    // Relative positions and angles are added to the rest pose, relative scales multiplied. With
    // rest (1, 2, 3) and the single value 0.5, adding gives (1.5, 2, 3) and multiplying gives
    // (0.5, 2, 3).
    for (int i = 0; i < std::min(n, 3); ++i) out[i] = !relative ? v[i] : multiply ? b.rest[i] * v[i] : b.rest[i] + v[i];
    return out;
}

// Predicts the pose without moving any object or the clock. The caller passes in the current pose;
// only the parts this clip animates are overwritten, and false means none were. The look-ahead is
// scaled by speed: 0.1 seconds at speed 2 samples 0.2 seconds further on.
bool Animator::LocalPoseAhead(const GameObject& target, float ahead, glm::vec3& position, glm::vec3& euler,
                              glm::vec3& scale) const {
    if (!current_) return false;
    const float t = ClipTime(std::max(0.0f, time_ + ahead * speed));
    float v[kMaxValues];
    bool moved = false;
    for (const Bound& b : bound_) {
        // Other bindings of the clip, such as fields and active flags, have no part in the pose.
        if (b.target.Get() != &target || (b.kind != kPosition && b.kind != kScale && b.kind != kEuler)) continue;
        const int n = b.track->Sample(t, v, kMaxValues);
        if (n == 0) continue;
        moved = true;
        if (b.kind == kPosition) position = TrackVector(b, v, n, position, false);
        else if (b.kind == kScale) scale = TrackVector(b, v, n, scale, true);
        else euler = TrackVector(b, v, n, n >= 3 ? glm::vec3(0.0f) : euler, false);
    }
    return moved;
}

void Animator::Evaluate() {
    if (!current_) return;
    const float t = ClipTime(time_);
    float v[kMaxValues];
    for (const Bound& b : bound_) {
        GameObject* target = b.target.Get();
        // The object may have been destroyed since Bind; its tracks then do nothing.
        if (!target) continue;
        const int n = b.track->Sample(t, v, kMaxValues);
        if (n == 0) continue;
        Transform& tr = target->transform();
        auto vec3 = [&](const glm::vec3& current, bool multiply) { return TrackVector(b, v, n, current, multiply); };
        switch (b.kind) {
            case kPosition: tr.SetLocalPosition(vec3(tr.localPosition(), false)); break;
            case kScale: tr.SetLocalScale(vec3(tr.localScale(), true)); break;
            // Three values replace every axis, so the current angles are read only when some of
            // them must be kept.
            case kEuler: tr.SetLocalEulerAngles(vec3(n >= 3 ? glm::vec3(0.0f) : tr.localEulerAngles(), false)); break;
            case kActive:
                // Switches only on a real change, so a steady flag does not call SetActive every
                // frame.
                if ((v[0] > 0.5f) != target->activeSelf()) target->SetActive(v[0] > 0.5f);
                break;
            case kField:
                if (Component* c = b.component.Get()) {
                    // Goes through the component's own Fields, so whatever it exposes there by
                    // name can be animated. A name that matches nothing changes nothing.
                    FieldWriter writer(b.field, v, n);
                    c->Fields(writer);
                }
                break;
            default: break;
        }
    }
}

}  // namespace engine::anim
