#pragma once
// Keyframe animation: clips of tracks, and the Animator component that plays them by state name.
//
// A clip has a name, a length, a loop flag and tracks. A track animates one property of the
// animator's object or of an object below it (`path`, "" for the object itself, "Needle/Tip"
// below it) through keys of (time, values):
//
//   "localPosition", "localScale", "localEulerAngles"   three values (degrees for the angles)
//   "active"                                             one value: the object is on while > 0.5
//   "<Component>.<field>"                                a number, vector, colour, bool or integer
//                                                        field of a component on that object, by
//                                                        its editor name: "Image.color",
//                                                        "Image.fillAmount", "Light.intensity"
//
// Component fields are written through the class's editor-field declaration, so any component
// can be animated without this module knowing it. A `relative` transform track adds its values to
// the object's rest pose (the pose it had when this animator first played it; scales multiply),
// so one shared clip ("pulse", "bob") serves objects wherever they are. Keys are interpolated "smooth" (a curve whose
// tangents follow the neighbouring keys, flat at the ends and at turning points), "linear" or
// "step". Shared clips live in content/config/animations.json ({"clips": [clip, ...]}) and are
// named from an Animator's `sharedClips`; clips written inside the component serve that object
// alone. In content:
//
//   {"type": "Animator", "defaultState": "swing", "clips": [
//     {"name": "swing", "length": 1.6, "loop": true, "tracks": [
//       {"property": "localEulerAngles", "keys": [{"t": 0, "v": [0, 0, 80]}, {"t": 0.8, "v": [0, 0, -80]},
//                                                 {"t": 1.6, "v": [0, 0, 80]}]}]}]}
//
// The animator plays its default state (else its first clip) from the start whenever it is
// enabled, and is evaluated once a frame by the anim system after the routines and tweens, in
// scaled time (or unscaled). Switched off, it leaves everything where it last put it.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/content_loader.h"
#include "platform/core/fields.h"

namespace engine::anim {

enum class Interpolation { Smooth, Linear, Step };

struct Keyframe {
    float t = 0.0f;
    std::vector<float> v;
    void Fields(FieldVisitor& f);
};

struct Track {
    std::string path;      // below the animator's object; empty: the object itself
    std::string property;
    Interpolation interpolation = Interpolation::Smooth;
    bool relative = false;       // transform tracks: offsets from the rest pose
    std::vector<Keyframe> keys;  // in time order
    void Fields(FieldVisitor& f);

    // The values at `time` (clamped to the first and last keys) into out[0..n), n = value count.
    int Sample(float time, float* out, int capacity) const;
};

struct AnimationClip {
    std::string name;
    float length = 0.0f;  // 0: the last key's time
    bool loop = true;
    std::vector<Track> tracks;
    void Fields(FieldVisitor& f);

    float Duration() const;  // length, or the last key's time
    void Prepare();          // sorts each track's keys by time
};

// The shared clips of content/config/animations.json.
class AnimationLibrary {
public:
    // Reads the file; false (and an error logged) if it is there but broken. A missing file
    // leaves the library empty. A clip with a broken field is left out and reported, naming the
    // file, the clip and the field (also into `problems` when given).
    static bool Load(const std::filesystem::path& file, std::vector<ContentError>* problems = nullptr);
    static void Define(AnimationClip clip);  // adds or replaces a clip by its name
    static std::shared_ptr<const AnimationClip> Find(std::string_view name);
    static std::vector<std::string> Names();
    static void Declare(AssetCatalog& assets);  // kind "animation"
    static void Clear();
};

class Animator : public Component {
    ENGINE_COMPONENT(Animator, Component)
public:
    std::vector<AnimationClip> clips;   // this object's own clips (edit them before it wakes)
    std::vector<AssetRef> sharedClips;  // clips of the shared library, by name (kind "animation")
    std::string defaultState;           // empty: the first clip
    float speed = 1.0f;
    bool unscaledTime = false;

    void Fields(FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Switches to a state (a clip by name). Negative normalizedTime: a state already playing goes
    // on where it is, another starts from its beginning; otherwise it starts at that fraction.
    // False (and an error logged) for an unknown name.
    bool Play(std::string_view state, float normalizedTime = -1.0f);
    bool HasState(std::string_view state) const;
    const std::string& currentState() const;  // empty when nothing plays
    float time() const { return time_; }      // seconds since the current state started (times speed)
    float normalizedTime() const;             // loops counted: 2.5 is halfway through the third pass
    bool isPlaying() const;                   // a state plays and has not reached the end of a non-looping clip

    // Advances the current state by dt seconds (times speed) and writes its values.
    void Advance(float dt);
    // Writes the current state's values at its current time, without advancing.
    void Evaluate();
    // Where the current state's transform tracks will have put `target` (this object or one
    // below it) `ahead` seconds from now, writing nothing: overwrites the animated ones of
    // position, euler (degrees) and scale, which come in as the pose to start from. False when no
    // track of the current state moves `target`.
    bool LocalPoseAhead(const GameObject& target, float ahead, glm::vec3& position, glm::vec3& euler,
                        glm::vec3& scale) const;

    // Every enabled animator of every live engine (the anim system picks its own).
    static const std::vector<Ref<Animator>>& Enabled();
    // Room for waking and playing any of its states, and in the list of enabled animators for
    // `more` switched on besides those already there: called while its scene loads, switched on
    // or not, so that its first switch-on in a frame (a panel shown) allocates nothing. What it
    // binds and the rest pose it keeps are still taken when it first plays.
    void PrepareStorage();
    static void ReserveEnabled(std::size_t more);

private:
    struct Bound {
        const Track* track = nullptr;
        Ref<GameObject> target;
        Ref<Component> component;  // for "<Component>.<field>" tracks
        std::string_view field;
        int kind = 0;  // which property (see animator.cpp)
        glm::vec3 rest{0.0f};  // the rest pose's value, for relative tracks
    };
    struct RestPose {
        Ref<GameObject> target;
        glm::vec3 position, euler, scale;
    };
    const AnimationClip* FindClip(std::string_view name) const;
    void Bind();
    float ClipTime(float t) const;  // unwrapped time -> time within the current clip
    static glm::vec3 TrackVector(const Bound& b, const float* v, int n, const glm::vec3& current, bool multiply);

    std::vector<std::shared_ptr<const AnimationClip>> shared_;
    const AnimationClip* current_ = nullptr;
    std::vector<Bound> bound_;
    std::vector<RestPose> rest_;  // first seen pose of every object a relative track moves
    float time_ = 0.0f;   // unwrapped: grows past the length on loops
};

}  // namespace engine::anim
