/*
 * Plays the game from a JSON script and reports the first thing that goes wrong. The whole
 * document is checked against shapes before anything is touched; then the set-up keys are applied,
 * the runtime is started and the steps run in order on one Driver, which carries the held pedals
 * and recorded numbers from step to step. Two tables, one of conditions and one of steps, tie each
 * key to the shape of its argument and the function that handles it. Nearly all helpers share one
 * convention: an empty string means success, any other text is the reason for failure.
 */
#include "app/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <variant>

#include "app/ad_overlay.h"
#include "app/input.h"
#include "app/runtime.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/device/device.h"
#include "platform/physics/physics_components.h"
#include "platform/render/render_components.h"
#include "platform/sdk/ad_network.h"
#include "platform/spline/spline_components.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/touch_input.h"

namespace carsmash {

namespace {

using nlohmann::json;

// ---------------------------------------------------------------- looking things up

// One field's value as the driver sees it.
using FieldValue = std::variant<std::monostate, bool, double, std::string, glm::vec3, engine::Object*>;

// Finds one field of a component by name through its field declaration.
class FieldProbe final : public engine::NullFieldVisitor {
public:
    // Keeps only a view of the name, so the string passed in must outlive the probe; Resolve
    // passes the member string of its own result.
    explicit FieldProbe(std::string_view name) : name_(name) {}
    FieldValue value;
    bool found = false;

    // Integers and floats are widened to double here, so the comparison code has a single number
    // type to deal with.
    void Value(std::string_view n, bool& v) override { Take(n, v); }
    void Value(std::string_view n, int& v) override { Take(n, static_cast<double>(v)); }
    void Value(std::string_view n, float& v) override { Take(n, static_cast<double>(v)); }
    void Value(std::string_view n, double& v) override { Take(n, v); }
    void Value(std::string_view n, std::string& v) override { Take(n, v); }
    void Value(std::string_view n, glm::vec3& v) override { Take(n, v); }
    // A reference that points at nothing still counts as found, with a null pointer as its value;
    // Resolve turns that into an error of its own.
    void Reference(std::string_view n, engine::RefBase& ref, engine::RefTarget) override { Take(n, ref.GetObject()); }

private:
    template <class T>
    void Take(std::string_view n, const T& v) {
        // The first field declared under the name wins; later ones with the same name are passed
        // over.
        if (found || n != name_) return;
        found = true;
        value = v;
    }
    std::string_view name_;
};

// With `on` given, only that object is asked, and whether it is active plays no part. Without it,
// the active scene is searched before the persistent one, in object order, and objects that are
// inactive or being destroyed are skipped, so the answer is the first live component of the class.
engine::Component* FindComponent(engine::Engine& e, std::string_view typeName, engine::GameObject* on) {
    if (on) return on->GetComponentByTypeName(typeName);
    for (engine::Scene* s : {&e.activeScene(), &e.persistentScene()})
        for (const auto& go : s->objects())
            if (!go->IsDestroying() && go->activeInHierarchy())
                if (engine::Component* c = go->GetComponentByTypeName(typeName)) return c;
    return nullptr;
}

// A component stands for the object that carries it. Any other kind of engine object, and null,
// leads to no object.
engine::GameObject* ObjectOf(engine::Object* o) {
    if (!o) return nullptr;
    if (auto* go = dynamic_cast<engine::GameObject*>(o)) return go;
    if (auto* c = dynamic_cast<engine::Component*>(o)) return &c->gameObject();
    return nullptr;
}

// What a name led to. Test `error` first: a reference field that is null has its value filled in
// and an error as well. A component without isField means the member is not a declared field; Tap
// then tries it as an operation, while the other users refuse it.
struct Resolved {
    engine::Component* component = nullptr;  // "Class.member": the component
    std::string member;                      // and the member named
    FieldValue value;                        // the field's value when it is one
    bool isField = false;
    engine::GameObject* object = nullptr;    // the object the name leads to, if any
    std::string error;
};

// Declared ahead because ObjectAt and Resolve call each other: the part of a name before its last
// colon is itself a name to resolve.
Resolved Resolve(engine::Engine& e, const std::string& name);

// The object a name leads to: a path, "tag:Name", or a field that refers to an object.
engine::GameObject* ObjectAt(engine::Engine& e, const std::string& name, std::string& error) {
    Resolved r = Resolve(e, name);
    if (!r.error.empty()) {
        error = r.error;
        return nullptr;
    }
    if (!r.object) error = name + " is not an object";
    return r.object;
}

// Tries the forms of a name in a fixed order: a lone tag, then a member of a registered class (on
// a given object if there is a colon), then an object path. "tag:Finish:Class.member" is split at
// its last colon into "tag:Finish", which is resolved first, and "Class.member", which is then
// looked for on that object.
Resolved Resolve(engine::Engine& e, const std::string& name) {
    Resolved r;
    // The second search makes sure there is no further colon; otherwise "tag:Finish:Class.member"
    // would be taken for a tag called "Finish:Class.member".
    if (name.rfind("tag:", 0) == 0 && name.find(':', 4) == std::string::npos) {
        r.object = e.activeScene().FindWithTag(name.substr(4));
        if (!r.object) r.error = "no active object tagged \"" + name.substr(4) + "\"";
        return r;
    }
    // "where:Class.member": the component on the object `where` names.
    std::string where, ref = name;
    if (const auto colon = name.rfind(':'); colon != std::string::npos) {
        where = name.substr(0, colon);
        ref = name.substr(colon + 1);
    }
    engine::GameObject* on = nullptr;
    if (!where.empty()) {
        // ObjectAt writes its reason straight into the result, so returning it as it stands
        // carries the error to the caller.
        on = ObjectAt(e, where, r.error);
        if (!on) return r;
    }
    const auto dot = ref.find('.');
    // The registry decides whether a dot separates a class from its member. An object path that
    // happens to contain a dot, with no registered class before it, falls through to the path
    // lookup below.
    if (dot != std::string::npos && e.registry().Find(ref.substr(0, dot))) {
        const std::string type = ref.substr(0, dot);
        r.member = ref.substr(dot + 1);
        r.component = FindComponent(e, type, on);
        if (!r.component) {
            r.error = "no live " + type + (on ? " on " + where : std::string());
            return r;
        }
        // Not finding the field is no error at this point, since the member may be an operation.
        // The caller sees a component with isField false and decides for itself.
        FieldProbe probe(r.member);
        r.component->Fields(probe);
        if (probe.found) {
            r.isField = true;
            r.value = probe.value;
            if (auto* const* o = std::get_if<engine::Object*>(&probe.value)) {
                r.object = ObjectOf(*o);
                if (!r.object) r.error = name + " refers to nothing";
            }
        }
        return r;
    }
    // After "where:" only a class member makes sense, so the path lookup below is not tried with
    // the object part cut off or ignored.
    if (on) {
        r.error = "\"" + ref + "\" names no component field";
        return r;
    }
    // As in FindComponent, the active scene goes first, so an object there hides one at the same
    // path in the persistent scene.
    r.object = e.activeScene().FindPath(name);
    if (!r.object) r.object = e.persistentScene().FindPath(name);
    if (!r.object) r.error = "no object or field named \"" + name + "\"";
    return r;
}

// Numbers are printed with the stream's default six significant digits, so 1.000004 appears as 1
// although Compare does not accept it as equal to 1. The last branch of the visitor is the object
// pointer, the one type left.
std::string Describe(const FieldValue& v) {
    std::ostringstream s;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) s << "nothing";
            else if constexpr (std::is_same_v<T, bool>) s << (x ? "true" : "false");
            else if constexpr (std::is_same_v<T, double>) s << x;
            else if constexpr (std::is_same_v<T, std::string>) s << '"' << x << '"';
            else if constexpr (std::is_same_v<T, glm::vec3>) s << "(" << x.x << ", " << x.y << ", " << x.z << ")";
            else s << (x ? "an object" : "null");
        },
        v);
    return s.str();
}

// ---------------------------------------------------------------- argument shapes

// A value quoted in a report, cut short.
std::string Quote(const json& v) { return engine::log::Excerpt(v.dump(), 60); }

// An argument shape: empty when `v` has it, else what was expected. Every condition and step
// argument is checked against its shape before the scenario runs, so the checks themselves read
// arguments without further tests.
using Shape = std::function<std::string(const json& v)>;

// The wording is shared by all shapes and is put after the key that failed, as in: "hold":
// expected "throttle" or "brake", not "clutch".
std::string Expected(const std::string& what, const json& v) { return "expected " + what + ", not " + Quote(v); }

const Shape kText = [](const json& v) { return v.is_string() ? std::string() : Expected("a text", v); };
const Shape kBool = [](const json& v) { return v.is_boolean() ? std::string() : Expected("true or false", v); };
const Shape kNumber = [](const json& v) { return v.is_number() ? std::string() : Expected("a number", v); };

// An empty list is refused because a check that loops over no names would hold without having
// looked at anything. Driver::Names later turns both accepted forms into one list.
const Shape kTexts = [](const json& v) {
    if (v.is_string()) return std::string();
    if (v.is_array() && !v.empty() && std::all_of(v.begin(), v.end(), [](const json& n) { return n.is_string(); }))
        return std::string();
    return Expected("a text or a non-empty list of texts", v);
};

Shape OneOf(std::vector<std::string> words) {
    // The words are moved into the returned function, which owns them for as long as the table
    // that stores the shape exists.
    return [words = std::move(words)](const json& v) {
        if (v.is_string() && std::find(words.begin(), words.end(), v.get<std::string>()) != words.end()) return std::string();
        std::string list;
        for (const auto& w : words) list += (list.empty() ? "\"" : " or \"") + w + "\"";
        return Expected(list, v);
    };
}

// Seconds within [min, max] (a scenario never needs more than an hour of game time per step).
Shape SecondsShape(double min, bool minIncluded, double max = 3600.0) {
    // The lower bound can be left out of the range: a timeout, made with (0.0, false), refuses 0
    // and takes 0.1, while a wait, made with (0.0, true), takes 0 as well. The upper bound always
    // belongs to the range.
    return [=](const json& v) {
        if (v.is_number()) {
            const double s = v.get<double>();
            if ((minIncluded ? s >= min : s > min) && s <= max) return std::string();
        }
        std::ostringstream what;
        what << "seconds " << (minIncluded ? "from " : "over ") << min << " to " << max;
        return Expected(what.str(), v);
    };
}

// A number as written in a comparison: a number or a sum of recorded values ("$base*3").
const Shape kOperand = [](const json& v) {
    // Any text passes here, because which names are recorded is known only while the scenario
    // runs. Driver::Operand judges the text itself, and a bad one fails its step then.
    return v.is_number() || v.is_string() ? std::string() : Expected("a number or a recorded \"$name\"", v);
};

// A number, a recorded sum, or a non-empty {"<" | "<=" | ">" | ">=" | "==": operand}.
const Shape kComparable = [](const json& v) {
    if (v.is_number() || v.is_string()) return std::string();
    static const std::vector<std::string> ops = {"<", "<=", ">", ">=", "=="};
    // Several operators may stand together, as in {">": 0, "<": 10}, and Compare wants all of them
    // to hold. An empty object would hold for every number, so it is refused.
    if (v.is_object() && !v.empty()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (std::find(ops.begin(), ops.end(), it.key()) == ops.end())
                return "\"" + it.key() + "\" is not a comparison (expected <, <=, >, >= or ==)";
            if (std::string bad = kOperand(it.value()); !bad.empty()) return "\"" + it.key() + "\": " + bad;
        }
        return std::string();
    }
    return Expected("a number or a comparison such as {\">\": 0}", v);
};

// A field's wanted value: a flag, a text, or anything a number is compared with.
const Shape kFieldWant = [](const json& v) { return v.is_boolean() ? std::string() : kComparable(v); };

// A pref's wanted value: an integer compared exactly, or a comparison.
const Shape kPrefWant = [](const json& v) {
    // The JSON number 3 is an integer and 3.0 is not. The float is turned away here, because
    // kComparable below would accept any number; what reaches it is a text, an object or something
    // it refuses itself.
    if (v.is_number_integer()) return std::string();
    if (v.is_number_float()) return Expected("an integer or a comparison", v);
    return kComparable(v);
};

// A non-empty object of names to values of one shape.
Shape MapOf(Shape value, std::string what) {
    // Values are checked in the order of the keys, and the first bad one is reported behind its
    // key, so nested shapes build up a path to the place of the mistake.
    return [value = std::move(value), what = std::move(what)](const json& v) {
        if (!v.is_object() || v.empty()) return Expected("a non-empty object of " + what, v);
        for (auto it = v.begin(); it != v.end(); ++it)
            if (std::string bad = value(it.value()); !bad.empty()) return "\"" + it.key() + "\": " + bad;
        return std::string();
    };
}

// An object with exactly these keys (each of its shape); `required` of them must be given, and
// of a group in `oneOf` exactly one.
Shape ObjectWith(std::vector<std::pair<std::string, Shape>> keys, std::vector<std::string> required,
             std::vector<std::string> oneOf = {}) {
    // Unknown keys and badly shaped values are reported before missing ones. For "near", whose
    // group is "to" and "spline", an object with "object" and "to" passes, while one with both of
    // the group, or neither, fails the count of exactly one.
    return [=](const json& v) {
        if (!v.is_object()) return Expected("an object", v);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const auto k = std::find_if(keys.begin(), keys.end(), [&](const auto& p) { return p.first == it.key(); });
            if (k == keys.end()) return "\"" + it.key() + "\" is not one of its keys";
            if (std::string bad = k->second(it.value()); !bad.empty()) return "\"" + it.key() + "\": " + bad;
        }
        for (const auto& r : required)
            if (!v.contains(r)) return "\"" + r + "\" is missing";
        if (!oneOf.empty()) {
            const auto given = std::count_if(oneOf.begin(), oneOf.end(), [&](const std::string& k) { return v.contains(k); });
            // Names only the first and last key of the group, which is enough for a group of two.
            if (given != 1) return "give exactly one of \"" + oneOf.front() + "\" and \"" + oneOf.back() + "\"";
        }
        return std::string();
    };
}

// "line": an object of fields or a non-empty list of them; an empty object would match any line.
const Shape kLineFields = [](const json& v) {
    // Every element of a list must itself be a non-empty object; one bad element refuses the whole
    // list.
    const auto fields = [](const json& f) { return f.is_object() && !f.empty(); };
    if (fields(v)) return std::string();
    if (v.is_array() && !v.empty() && std::all_of(v.begin(), v.end(), fields)) return std::string();
    return Expected("a non-empty object of fields or a non-empty list of them", v);
};

// ---------------------------------------------------------------- conditions

struct Driver;

// One kind of condition: its name, the shape of its argument and its check (empty when it
// holds, else what was seen). The check runs only on an argument of that shape.
struct ConditionKind {
    std::string_view name;
    Shape shape;
    std::function<std::string(Driver&, const std::string& name, const json& arg)> check;
};
// Declared ahead because of a circle: the table it searches calls Driver's checks, while
// ConditionShape and Driver::Check, which come before that table, need the lookup.
const ConditionKind* FindCondition(std::string_view name);

// A condition object: non-empty, every key a known condition with an argument of its shape.
std::string ConditionShape(const json& v) {
    // An empty object would hold at once in Driver::Check, so an "expect" without conditions would
    // pass unnoticed; it is refused here.
    if (!v.is_object() || v.empty()) return Expected("a non-empty object of conditions", v);
    for (auto it = v.begin(); it != v.end(); ++it) {
        const ConditionKind* kind = FindCondition(it.key());
        if (!kind) return "\"" + it.key() + "\" is not a condition";
        if (std::string bad = kind->shape(it.value()); !bad.empty()) return "\"" + it.key() + "\": " + bad;
    }
    return {};
}
// Wrapped as a Shape so that the step table can use it for "expect", "until" and "while" like any
// other argument.
const Shape kCondition = ConditionShape;

// The state and actions of one running scenario. It owns neither the runtime nor the engine; both
// must outlive it. RunScenario builds it as an aggregate from those two, so they have to stay the
// first two members, in this order. Checks and steps rely on arguments whose shape has been tested
// and return an empty string or what went wrong.
struct Driver {
    Runtime& rt;
    engine::Engine& e;
    // The pedal flags are wishes that last from a "hold" step to its "release"; Frame turns them
    // into presses anew before each frame.
    bool holdThrottle = false;
    bool holdBrake = false;
    double frameSeconds = 0.0;  // the device's frame time; 0: the game's own frame rate
    // Runs after each frame that goes through Frame, during waits and the way through the splash
    // alike; may be empty.
    std::function<void()> afterFrame;
    std::map<std::string, double> recorded;  // numbers kept by "record" steps, by name

    engine::GameObject* ObjectNamed(const std::string& name, std::string& why) { return ObjectAt(e, name, why); }

    // Empty when every condition holds, else what the first failing one saw. `cond` has the
    // condition shape.
    std::string Check(const json& cond) {
        // The JSON library keeps object keys sorted, so conditions are tried in alphabetical
        // order, not as written in the file. The lookup result is used without a null test, which
        // holds only because the shape check has already refused unknown keys.
        for (auto it = cond.begin(); it != cond.end(); ++it) {
            const std::string why = FindCondition(it.key())->check(*this, it.key(), it.value());
            if (!why.empty()) return why;
        }
        return {};
    }

    static std::vector<std::string> Names(const json& j) {
        if (j.is_string()) return {j.get<std::string>()};
        std::vector<std::string> out;
        for (const auto& n : j) out.push_back(n.get<std::string>());
        return out;
    }

    std::string CheckPref(const json& arg) {
        // A key that was never written reads as 0: wanting 0 holds for it, and wanting 5 fails
        // with the pref shown as missing rather than as 0.
        for (auto it = arg.begin(); it != arg.end(); ++it) {
            const int have = e.prefs().GetInt(it.key(), 0);
            const bool exists = e.prefs().HasKey(it.key());
            const std::string seen = "pref " + it.key() + " is " + (exists ? std::to_string(have) : "missing");
            if (!it.value().is_number_integer()) {
                // A comparison or a recorded number: a missing key reads as 0.
                if (std::string bad = Compare(have, it.value()); !bad.empty()) return seen + ", expected " + bad;
                continue;
            }
            // Read as 64 bits so that a value too big for a pref cannot wrap round and match:
            // 4294967296 cut to 32 bits would be 0.
            const auto want = it.value().get<std::int64_t>();
            if (have != want || (!exists && want != 0)) return seen + ", expected " + std::to_string(want);
        }
        return {};
    }

    std::string CheckActive(bool want, const json& arg) {
        // A name that leads to no object fails in both directions; "inactive" is not met by an
        // object that does not exist.
        for (const auto& n : Names(arg)) {
            std::string why;
            engine::GameObject* go = ObjectNamed(n, why);
            if (!go) return why;
            if (go->activeInHierarchy() != want) return n + " is " + (want ? "inactive" : "active");
        }
        return {};
    }

    // Runs `check` on the object each key of `arg` names, with that key's value; the first
    // problem (a name that leads nowhere included) is the answer.
    template <class F>
    std::string EachObject(const json& arg, F check) {
        for (auto it = arg.begin(); it != arg.end(); ++it) {
            std::string why;
            engine::GameObject* go = ObjectNamed(it.key(), why);
            if (!go) return why;
            if (std::string bad = check(*go, it.key(), it.value()); !bad.empty()) return bad;
        }
        return {};
    }

    std::string CheckText(const json& arg) {
        return EachObject(arg, [](engine::GameObject& go, const std::string& name, const json& value) -> std::string {
            // The whole text has to be equal, including case and spaces. An object without a text
            // fails with its own message instead of being read as blank.
            const std::string* t = engine::ui::ReadText(go);
            if (!t) return name + " has no text";
            const std::string want = value.get<std::string>();
            if (*t != want) return name + " shows \"" + *t + "\", expected \"" + want + "\"";
            return {};
        });
    }

    std::string CheckFill(const json& arg) {
        return EachObject(arg, [](engine::GameObject& go, const std::string& name, const json& value) -> std::string {
            const std::optional<float> fill = engine::ui::ReadFillAmount(go);
            if (!fill) return name + " has no image";
            const double want = value.get<double>();
            // The tolerance lets a script write a fraction with three decimals: 0.333 matches a
            // third, being off by about 0.0003, while 0.33 is off by about 0.003 and does not.
            if (std::abs(*fill - want) > 1e-3)
                return name + " is filled " + std::to_string(*fill) + ", expected " + std::to_string(want);
            return {};
        });
    }

    std::string CheckTimeScale(const json& arg) {
        const double want = arg.get<double>();
        if (std::abs(e.time().timeScale - want) > 1e-6)
            return "time scale is " + std::to_string(e.time().timeScale) + ", expected " + std::to_string(want);
        return {};
    }

    std::string CheckSoundPaused(const json& arg) {
        const bool want = arg.get<bool>();
        if (engine::AudioListener::pause() != want)
            return std::string("all sound is ") + (engine::AudioListener::pause() ? "paused" : "playing") + ", expected " +
                   (want ? "paused" : "playing");
        return {};
    }

    // What the ad layer has over the game: "consent" (the consent form), "ad" (a full-screen ad
    // or screen) or "none".
    std::string CheckOverlay(const json& arg) {
        const std::string want = arg.get<std::string>();
        AdOverlay& overlay = rt.adOverlay();
        // The consent form is asked about first, so it is reported as "consent" even if the
        // overlay counts as covering the game at that moment.
        const std::string have = overlay.ConsentShown() ? "consent" : overlay.Covering() ? "ad" : "none";
        if (have != want) return "the overlay shows " + have + ", expected " + want;
        return {};
    }

    std::string CheckScene(const json& arg) {
        const std::string want = arg.get<std::string>();
        if (e.activeScene().name() != want) return "the active scene is " + e.activeScene().name() + ", expected " + want;
        return {};
    }

    std::string CheckEvent(bool want, const json& arg) {
        // The file is read again for each check and looked at as a whole, not from the last step
        // on. So once an event has been written, "noEvent" for it cannot hold later in the
        // scenario. Several names may be found in the same line.
        const auto lines = AnalyticsLines();
        for (const auto& text : Names(arg)) {
            const std::string* seen = nullptr;
            for (const auto& line : lines)
                if (!seen && LineCarries(line, text)) seen = &line;
            if (want && !seen) return "no analytics line carries \"" + text + "\" (" + std::to_string(lines.size()) + " lines)";
            if (!want && seen) return "an analytics line carries \"" + text + "\": " + *seen;
        }
        return {};
    }

    std::string CheckLine(bool want, const json& arg) {
        const auto lines = AnalyticsLines();
        // A single object is wrapped into a list so that both forms take the same path. The
        // conditional makes a temporary either way, and the range loop keeps it alive until the
        // last field set is done.
        for (const json& fields : arg.is_array() ? arg : json::array({arg})) {
            const std::string* seen = nullptr;
            for (const auto& line : lines) {
                // Parsed with exceptions off: a line that is not valid JSON comes back discarded
                // and simply matches nothing.
                const json j = json::parse(line, nullptr, false);
                if (!seen && !j.is_discarded() && Contains(j, fields)) seen = &line;
            }
            if (want && !seen) return "no analytics line has " + fields.dump() + " (" + std::to_string(lines.size()) + " lines)";
            if (!want && seen) return "an analytics line has " + fields.dump() + ": " + *seen;
        }
        return {};
    }

    std::string CheckValues(const json& arg) {
        for (auto it = arg.begin(); it != arg.end(); ++it) {
            Resolved r = Resolve(e, it.key());
            if (!r.error.empty()) return r.error;
            if (!r.isField) return it.key() + " is not a field";
            const json& want = it.value();
            const std::string seen = it.key() + " is " + Describe(r.value);
            // The kind of value wanted picks the comparison, with one case that depends on the
            // field too: a text such as "$base+5" is worked out as a sum when the field is a
            // number, but compared letter by letter when it is not. Everything else is a number or
            // an object of operators and needs a number field, so a vector or a reference fails
            // there.
            if (want.is_boolean()) {
                const bool* b = std::get_if<bool>(&r.value);
                if (!b || *b != want.get<bool>()) return seen + ", expected " + want.dump();
            } else if (want.is_string() && !std::holds_alternative<double>(r.value)) {
                const std::string* s = std::get_if<std::string>(&r.value);
                if (!s || *s != want.get<std::string>()) return seen + ", expected " + want.dump();
            } else {
                const double* d = std::get_if<double>(&r.value);
                if (!d) return seen + ", expected a number";
                if (std::string bad = Compare(*d, want); !bad.empty()) return seen + ", expected " + bad;
            }
        }
        return {};
    }

    std::string CheckInside(const json& arg) {
        std::string why;
        engine::GameObject* go = ObjectNamed(arg.value("object", ""), why);
        if (!go) return why;
        engine::GameObject* region = ObjectNamed(arg.value("region", ""), why);
        if (!region) return why;
        auto* box = region->GetComponent<engine::BoxCollider>();
        if (!box) return arg.value("region", "") + " has no box collider";
        // The position is taken into the region's own space and measured from the box's centre, so
        // the box may be turned or moved. Only the object's position counts, not its extent. With
        // a size of 4 along x the half is 2: a local x of 2 is still inside and 2.1 is outside.
        const glm::vec3 local = region->transform().InverseTransformPoint(go->transform().position()) - box->center;
        const glm::vec3 half = box->size * 0.5f;
        if (std::abs(local.x) > half.x || std::abs(local.y) > half.y || std::abs(local.z) > half.z) {
            std::ostringstream s;
            const glm::vec3 p = go->transform().position();
            s << arg.value("object", "") << " is at (" << p.x << ", " << p.y << ", " << p.z << "), outside "
              << arg.value("region", "");
            return s.str();
        }
        return {};
    }

    std::string CheckNear(const json& arg) {
        std::string why;
        engine::GameObject* go = ObjectNamed(arg.value("object", ""), why);
        if (!go) return why;
        // Without "max" the object may be up to 1 m away, and a distance of exactly the maximum is
        // allowed.
        const float max = arg.value("max", 1.0f);
        const glm::vec3 p = go->transform().position();
        if (arg.contains("to")) {
            engine::GameObject* other = ObjectNamed(arg.value("to", ""), why);
            if (!other) return why;
            const float d = glm::length(other->transform().position() - p);
            if (d > max) {
                std::ostringstream s;
                s << arg.value("object", "") << " is " << d << " m from " << arg.value("to", "") << " (allowed " << max << ")";
                return s.str();
            }
            return {};
        }
        // Reached only without "to"; the shape asks for exactly one of the two, so "spline" is
        // given here.
        engine::GameObject* sgo = ObjectNamed(arg.value("spline", ""), why);
        if (!sgo) return why;
        auto* spline = sgo->GetComponent<engine::TrackSpline>();
        if (!spline) return arg.value("spline", "") + " has no track spline";
        // The distance is measured to the nearest point of the track. The percent is a fraction,
        // hence the factor of 100 in the message.
        const auto nearest = spline->Project(p);
        const float d = glm::length(nearest.position - p);
        if (d > max) {
            std::ostringstream s;
            s << arg.value("object", "") << " is " << d << " m from the track at " << nearest.percent * 100.0
              << " % (allowed " << max << ")";
            return s.str();
        }
        return {};
    }

    // {"speed": {name: number or {"<": ...}}}: the object's body speed in km/h.
    std::string CheckSpeed(const json& arg) {
        return EachObject(arg, [this](engine::GameObject& go, const std::string& name, const json& value) -> std::string {
            auto* body = go.GetComponent<engine::Rigidbody>();
            if (!body) return name + " has no rigid body";
            // From metres per second to km/h: 10 m/s gives 36. The length of the velocity is used,
            // so the direction of travel, and falling too, makes no difference to the sign.
            const double kmh = glm::length(body->velocity()) * 3.6;
            if (std::string bad = Compare(kmh, value); !bad.empty())
                return name + " moves at " + std::to_string(kmh) + " km/h, expected " + bad;
            return {};
        });
    }

    // Empty when `have` meets `want` (a number, or {"<": x, ...}); else what was wanted. Any
    // number may be given as a sum of recorded values: "$reward", "$base*3", "$before+$reward".
    std::string Compare(double have, const json& want) const {
        // A plain number or sum matches within 1e-6, whereas the "==" operator further down
        // compares exactly. Use the plain form for values that come out of floating-point
        // arithmetic.
        if (want.is_number() || want.is_string()) {
            double x = 0.0;
            if (std::string bad = Operand(want, x); !bad.empty()) return bad;
            return std::abs(have - x) <= 1e-6 ? std::string() : Shown(want, x);
        }
        if (!want.is_object()) return "a number or a comparison";
        // All operators must hold; the first that does not is returned in words, which callers put
        // after "expected". An operator outside the five counts as not met.
        for (auto c = want.begin(); c != want.end(); ++c) {
            double x = 0.0;
            if (std::string bad = Operand(c.value(), x); !bad.empty()) return bad;
            const std::string& op = c.key();
            const bool ok = op == "<" ? have < x : op == "<=" ? have <= x : op == ">" ? have > x
                          : op == ">=" ? have >= x : op == "==" ? have == x : false;
            if (!ok) return op + " " + Shown(c.value(), x);
        }
        return {};
    }

    // A sum is shown with its result, so with 10 recorded as base a failure reads "$base*3 = 30";
    // a plain number is shown just as the script gave it.
    static std::string Shown(const json& given, double x) {
        std::ostringstream s;
        s << x;
        return given.is_string() ? given.get<std::string>() + " = " + s.str() : given.dump();
    }

    // A number, or terms joined by "+", each a product ("*") of numbers and recorded "$names".
    std::string Operand(const json& v, double& out) const {
        if (v.is_number()) {
            out = v.get<double>();
            return {};
        }
        if (!v.is_string()) return "a number, a recorded \"$name\" or a comparison";
        const std::string text = v.get<std::string>();
        out = 0.0;
        std::istringstream terms(text);
        // Cutting at "+" first and at "*" inside each term gives products their usual precedence.
        // With base recorded as 10, "$base*3+5" becomes the terms 30 and 5 and ends as 35. There
        // is no minus operator, but a factor may be negative, as in "$base+-5". A number written
        // "1e+3" is cut at its plus sign and refused.
        for (std::string term; std::getline(terms, term, '+');) {
            double product = 1.0;
            std::istringstream factors(term);
            for (std::string f; std::getline(factors, f, '*');) {
                // Trims spaces at both ends. When a factor is nothing but spaces, the first erase
                // empties it and the second, whose start wraps round to 0, has nothing left to
                // remove; the empty factor is refused further down.
                f.erase(0, f.find_first_not_of(' '));
                f.erase(f.find_last_not_of(' ') + 1);
                if (!f.empty() && f[0] == '$') {
                    const auto it = recorded.find(f.substr(1));
                    // A name not yet recorded is an error rather than 0, so a misspelt name cannot
                    // slip through a comparison.
                    if (it == recorded.end()) return "\"" + text + "\": nothing recorded as \"" + f.substr(1) + "\"";
                    product *= it->second;
                    continue;
                }
                std::size_t used = 0;
                double x = 0.0;
                try {
                    // stod reads as far as it can: "3x" yields 3 with one character used, so the
                    // count is compared with the length below. It throws on text that is no number
                    // or is out of range, and the count of 0 then fails the same comparison. An
                    // empty factor would pass it, 0 being its length, and is tested separately.
                    x = std::stod(f, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                if (f.empty() || used != f.size()) return "\"" + text + "\" is not a sum of numbers and recorded \"$names\"";
                product *= x;
            }
            out += product;
        }
        return {};
    }

    std::vector<std::string> AnalyticsLines() const {
        std::vector<std::string> lines;
        // The file name has to stay the one Runtime gives its analytics sink. A file that does not
        // exist yet gives an empty list, on which "event" fails and "noEvent" holds.
        std::ifstream in(rt.dataDir() / "analytics.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Every field of `want` is in `have` with the same value; objects are compared field by
    // field, so {"params": {"ad_format": "REWARDED"}} matches a line with more parameters.
    static bool Contains(const json& have, const json& want) {
        // Only objects are matched in part. Arrays and plain values must be equal as a whole, so
        // [1] is not found in [1, 2].
        if (!want.is_object()) return have == want;
        if (!have.is_object()) return false;
        for (auto it = want.begin(); it != want.end(); ++it) {
            const auto h = have.find(it.key());
            if (h == have.end() || !Contains(*h, it.value())) return false;
        }
        return true;
    }

    static bool LineCarries(const std::string& line, const std::string& want) {
        const json j = json::parse(line, nullptr, false);
        if (j.is_discarded()) return false;
        // Searches text values at any depth, through lists and nested objects, but not the keys,
        // and a value must equal the wanted text completely. It is a std::function because a plain
        // lambda could not call itself by name.
        std::function<bool(const json&)> walk = [&](const json& v) {
            if (v.is_string()) return v.get<std::string>() == want;
            if (v.is_object() || v.is_array())
                for (const auto& c : v)
                    if (walk(c)) return true;
            return false;
        };
        return walk(j);
    }

    // ---------------------------------------------------------------- steps

    // Holding a pedal presses the on-screen pedal whenever one is showing, as a finger kept on
    // the screen would; while none shows (before the start, after the finish) nothing is pressed.
    void Frame() {
        // The pedals are pressed before the frame runs so that the frame already sees them, and
        // again each time because an on-screen pedal may appear or go between frames.
        HoldPedal(e, engine::Pedal::Throttle, holdThrottle);
        HoldPedal(e, engine::Pedal::Brake, holdBrake);
        if (frameSeconds > 0.0) rt.Frame(frameSeconds);
        else rt.StepFrame();
        if (afterFrame) afterFrame();
    }

    void Seconds(double s) {
        // Measured on the unscaled clock, so a changed time scale does not alter the length of a
        // wait. Adding up sixty steps of 1/60 s may end a hair below 1; the 1e-9 in the loop keeps
        // that rounding from costing a further frame. A wait of 0 runs none.
        const double until = e.time().unscaledTime + s;
        while (e.time().unscaledTime + 1e-9 < until && !e.QuitRequested()) Frame();
    }

    std::string Tap(const std::string& name, std::string& note) {
        // Has to come before Resolve, which would split the name at its colon and look for an
        // object called "overlay".
        if (name == "overlay:consent") {
            // A press on the consent form's answer button, through the overlay as a finger would.
            const glm::vec2 viewport = rt.render().viewport();
            const auto at = rt.adOverlay().ConsentButton(viewport);
            if (!at) return "the consent form is not up";
            // The press uses the same viewport as the button's position, so the two agree on the
            // layout.
            rt.adOverlay().PointerDown(*at, viewport);
            return {};
        }
        Resolved r = Resolve(e, name);
        if (!r.error.empty()) return r.error;
        // A component without a field value means the member may be an operation, which is called
        // directly, with no button involved. Its existence is checked first so that a misspelt
        // name fails the step.
        if (r.component && !r.isField) {
            if (!r.component->Type().FindMethod(r.member))
                return r.component->Type().name + " has no field or operation named \"" + r.member + "\"";
            r.component->CallOperation(r.member);
            return {};
        }
        // A field that refers to an object or component has led to its object by now, so a button
        // can be tapped through the field that holds it. A number or text field leads to none and
        // stops here.
        if (!r.object) return name + " is not an object";
        auto* button = r.object->GetComponent<engine::ui::Button>();
        if (!button) return name + " has no button";
        // A press the button ignores does not fail the step; it only leaves a note in the report.
        // A script that depends on the tap has to check its effect with a later step.
        if (!engine::ui::Tap(*button)) note = r.object->activeInHierarchy() ? " (not interactable: ignored)" : " (hidden: ignored)";
        return {};
    }

    // {"record": {"name": "Class.field" | "pref:Key"}}: keeps the number it reads now.
    std::string Record(const json& arg, std::string& note) {
        if (!arg.is_object()) return "record: expected {name: field or \"pref:Key\"}";
        std::ostringstream s;
        for (auto it = arg.begin(); it != arg.end(); ++it) {
            if (!it.value().is_string()) return "record " + it.key() + ": expected a field or \"pref:Key\"";
            const std::string source = it.value().get<std::string>();
            double value = 0.0;
            if (source.rfind("pref:", 0) == 0) {
                // A missing pref is recorded as 0, in line with how CheckPref reads it.
                value = e.prefs().GetInt(source.substr(5), 0);
            } else {
                Resolved r = Resolve(e, source);
                if (!r.error.empty()) return r.error;
                // Integers count as numbers here because the probe has widened them; flags, texts
                // and vectors are refused.
                const double* d = r.isField ? std::get_if<double>(&r.value) : nullptr;
                if (!d) return source + " is not a number field";
                value = *d;
            }
            // Recording a name again replaces its number. Values are kept one by one, so those
            // read before a failing source stay recorded.
            recorded[it.key()] = value;
            s << " " << it.key() << " = " << value;
        }
        // Drops the space in front of the first entry. There is at least one entry, as the shape
        // refuses an empty object, and substr(1) needs that.
        note = " (" + s.str().substr(1) + ")";
        return {};
    }

    // {"network": "offline" | "online" | "device"}: the device's route to the network from now on
    // (none, a local network, or whatever the device back end says).
    static std::string Network(const json& arg) {
        // Touches no Driver state, which lets RunScenario apply the scenario's own "network" key
        // before a Driver exists. An argument that is not a text becomes an empty word here and
        // ends in the error below.
        const std::string which = arg.is_string() ? arg.get<std::string>() : std::string();
        if (which == "offline") engine::device::ForceReachability(engine::NetworkReachability::NotReachable);
        else if (which == "online") engine::device::ForceReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        else if (which == "device") engine::device::ForceReachability(std::nullopt);
        else return "network: expected \"offline\", \"online\" or \"device\", not " + arg.dump();
        return {};
    }

    std::string Input(const std::string& which, bool on) {
        // Letting go also zeroes the shared touch value at once instead of leaving that to the
        // next frame, so a step that follows without running a frame already finds the pedal up.
        auto& touch = engine::TouchInput::Shared();
        if (which == "throttle") {
            holdThrottle = on;
            if (!on) touch.throttle = 0.0f;
        } else if (which == "brake") {
            holdBrake = on;
            if (!on) touch.brake = 0.0f;
        } else {
            return "can hold only \"throttle\" or \"brake\", not \"" + which + "\"";
        }
        return {};
    }

    std::string Until(const json& step, std::string& note) {
        const double timeout = step.value("timeout", 30.0);
        // The key is tested first because reading a missing key from a constant JSON object is
        // undefined. The pointer stays good for the whole call, as the step outlives it.
        const json* guard = step.contains("while") ? &step["while"] : nullptr;
        const json& cond = step["until"];
        const double start = e.time().unscaledTime;
        // Checked before any frame, so a condition that already holds ends the step after 0 s
        // without moving the game.
        std::string last = Check(cond);
        while (!last.empty()) {
            // The time is tested after the condition has been checked on the latest frame, so a
            // condition met on the very last frame still counts.
            if (e.time().unscaledTime - start >= timeout || e.QuitRequested()) {
                std::ostringstream s;
                s << "timed out after " << timeout << " s: " << last;
                return s.str();
            }
            Frame();
            if (guard) {
                // The guard is looked at after each frame and ahead of the condition: if one frame
                // both breaks the guard and meets the condition, the step fails. It is not checked
                // before the first frame.
                if (std::string why = Check(*guard); !why.empty()) {
                    std::ostringstream s;
                    s << "after " << e.time().unscaledTime - start << " s: " << why;
                    return s.str();
                }
            }
            last = Check(cond);
        }
        std::ostringstream s;
        s << " (after " << e.time().unscaledTime - start << " s)";
        note = s.str();
        return {};
    }

    std::string Background(double seconds) {
        // As the window does when it loses its focus: no game frames while away, the ad
        // network's time goes on; then back to the foreground, heard from the next frame.
        e.SetApplicationPaused(true);
        rt.adNetwork().AdvanceTime(seconds);
        e.SetApplicationPaused(false);
        return {};
    }
};

// The table of all condition kinds. A new condition needs just a row here; its shape must rule out
// every argument its check could not read. It is built on the first call and copies the shape
// constants above, so it must not be called while those are still being initialised.
const std::vector<ConditionKind>& Conditions() {
    using D = Driver;
    static const std::vector<ConditionKind> kinds = {
        {"pref", MapOf(kPrefWant, "pref keys to integers or comparisons"),
         [](D& d, const std::string&, const json& a) { return d.CheckPref(a); }},
        {"active", kTexts, [](D& d, const std::string&, const json& a) { return d.CheckActive(true, a); }},
        {"inactive", kTexts, [](D& d, const std::string&, const json& a) { return d.CheckActive(false, a); }},
        {"text", MapOf(kText, "names to texts"), [](D& d, const std::string&, const json& a) { return d.CheckText(a); }},
        {"fill", MapOf(kNumber, "names to numbers"), [](D& d, const std::string&, const json& a) { return d.CheckFill(a); }},
        {"timeScale", kNumber, [](D& d, const std::string&, const json& a) { return d.CheckTimeScale(a); }},
        {"soundPaused", kBool, [](D& d, const std::string&, const json& a) { return d.CheckSoundPaused(a); }},
        {"overlay", OneOf({"consent", "ad", "none"}), [](D& d, const std::string&, const json& a) { return d.CheckOverlay(a); }},
        {"scene", kText, [](D& d, const std::string&, const json& a) { return d.CheckScene(a); }},
        {"event", kTexts, [](D& d, const std::string&, const json& a) { return d.CheckEvent(true, a); }},
        {"noEvent", kTexts, [](D& d, const std::string&, const json& a) { return d.CheckEvent(false, a); }},
        {"line", kLineFields, [](D& d, const std::string&, const json& a) { return d.CheckLine(true, a); }},
        {"noLine", kLineFields, [](D& d, const std::string&, const json& a) { return d.CheckLine(false, a); }},
        {"value", MapOf(kFieldWant, "fields to values or comparisons"),
         [](D& d, const std::string&, const json& a) { return d.CheckValues(a); }},
        {"speed", MapOf(kComparable, "names to numbers or comparisons"),
         [](D& d, const std::string&, const json& a) { return d.CheckSpeed(a); }},
        {"inside", ObjectWith({{"object", kText}, {"region", kText}}, {"object", "region"}),
         [](D& d, const std::string&, const json& a) { return d.CheckInside(a); }},
        {"near",
         ObjectWith({{"object", kText}, {"to", kText}, {"spline", kText}, {"max", SecondsShape(0.0, true, 1e6)}},
                    {"object"}, {"to", "spline"}),
         [](D& d, const std::string&, const json& a) { return d.CheckNear(a); }},
    };
    return kinds;
}

// Null for an unknown name, which ConditionShape turns into its message. The pointer leads into
// the static table and stays good until the program ends.
const ConditionKind* FindCondition(std::string_view name) {
    for (const auto& kind : Conditions())
        if (kind.name == name) return &kind;
    return nullptr;
}

// ---------------------------------------------------------------- steps

// One action a step takes: its key, the shape of its argument, the other keys it takes and
// what it does. A step has exactly one action (and may carry a "note").
struct StepKind {
    // A view of a literal in the table below, so it needs no owner.
    std::string_view action;
    Shape shape;
    std::vector<std::pair<std::string, Shape>> modifiers;
    // Gets the whole step and not only the argument, because "until" also reads its modifiers.
    std::function<std::string(Driver&, const json& step, std::string& note)> run;
};

// The table of all step kinds. The functions read the step's keys without testing them, relying on
// StepShape having run. The list of actions in StepShape's "no action" message is written out by
// hand and has to follow any change here.
const std::vector<StepKind>& StepKinds() {
    using D = Driver;
    static const std::vector<StepKind> kinds = {
        {"network", OneOf({"offline", "online", "device"}), {},
         [](D&, const json& s, std::string&) { return Driver::Network(s["network"]); }},
        {"tap", kText, {}, [](D& d, const json& s, std::string& note) { return d.Tap(s["tap"].get<std::string>(), note); }},
        {"hold", OneOf({"throttle", "brake"}), {},
         [](D& d, const json& s, std::string&) { return d.Input(s["hold"].get<std::string>(), true); }},
        {"release", OneOf({"throttle", "brake"}), {},
         [](D& d, const json& s, std::string&) { return d.Input(s["release"].get<std::string>(), false); }},
        {"wait", SecondsShape(0.0, true), {},
         [](D& d, const json& s, std::string&) {
             // A wait has no failure of its own. If the game quits during it, the loop ends early
             // and RunScenario reports that.
             d.Seconds(s["wait"].get<double>());
             return std::string();
         }},
        {"background", SecondsShape(0.0, true, 86400.0), {},
         [](D& d, const json& s, std::string&) { return d.Background(s["background"].get<double>()); }},
        {"expect", kCondition, {}, [](D& d, const json& s, std::string&) { return d.Check(s["expect"]); }},
        {"record", MapOf(kText, "names to fields or \"pref:Key\""), {},
         [](D& d, const json& s, std::string& note) { return d.Record(s["record"], note); }},
        {"until", kCondition, {{"timeout", SecondsShape(0.0, false)}, {"while", kCondition}},
         [](D& d, const json& s, std::string& note) { return d.Until(s, note); }},
    };
    return kinds;
}

// The step's action, or what is wrong with the step's shape (naming the key).
const StepKind* StepShape(const json& step, std::string& error) {
    if (!step.is_object()) {
        error = Expected("an object with one action", step);
        return nullptr;
    }
    const StepKind* action = nullptr;
    // Goes over the keys twice. They come sorted, so in an "until" step "timeout" is seen before
    // "until", and whether it is allowed cannot be told until the action is known. This first pass
    // finds the action and refuses a second one; the next pass checks each key against it.
    for (auto it = step.begin(); it != step.end(); ++it) {
        for (const auto& kind : StepKinds()) {
            if (kind.action != it.key()) continue;
            if (action) {
                error = "a step takes one action, this one has \"" + std::string(action->action) + "\" and \"" + it.key() + "\"";
                return nullptr;
            }
            action = &kind;
        }
    }
    if (!action) {
        error = "no action (one of network, tap, hold, release, wait, background, expect, record, until)";
        return nullptr;
    }
    for (auto it = step.begin(); it != step.end(); ++it) {
        if (it.key() == action->action) {
            if (std::string bad = action->shape(it.value()); !bad.empty()) {
                error = "\"" + it.key() + "\": " + bad;
                return nullptr;
            }
            continue;
        }
        // A note is for the reader of the script and may hold any value.
        if (it.key() == "note") continue;
        const auto m = std::find_if(action->modifiers.begin(), action->modifiers.end(),
                                    [&](const auto& p) { return p.first == it.key(); });
        // A modifier belongs to its own action only: "timeout" is accepted beside "until" and
        // refused beside "tap".
        if (m == action->modifiers.end()) {
            error = "\"" + it.key() + "\" is not a key of the \"" + std::string(action->action) + "\" step";
            return nullptr;
        }
        if (std::string bad = m->second(it.value()); !bad.empty()) {
            error = "\"" + it.key() + "\": " + bad;
            return nullptr;
        }
    }
    return action;
}

// The scenario's own keys and their shapes.
const std::vector<std::pair<std::string, Shape>>& ScenarioKeys() {
    static const Shape profileValue = [](const json& v) {
        // RunScenario reads these values as int and stores them as prefs, so the range is settled
        // here: 2147483647 passes and 2147483648 is refused.
        if (v.is_number_integer() && v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
            v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max())
            return std::string();
        return Expected("a 32-bit integer", v);
    };
    // Only the outer form is tested; what the object holds is left to the remote config and the ad
    // settings that receive it.
    static const Shape object = [](const json& v) { return v.is_object() ? std::string() : Expected("an object", v); };
    static const Shape steps = [](const json& v) {
        return v.is_array() && !v.empty() ? std::string() : Expected("a non-empty list of steps", v);
    };
    static const std::vector<std::pair<std::string, Shape>> keys = {
        {"profile", MapOf(profileValue, "pref keys to integers")},
        {"remote_config", object},
        {"ads", object},
        {"network", OneOf({"offline", "online", "device"})},
        {"start", OneOf({"Game", "Splash"})},
        {"frameRate", [](const json& v) {
             // The lower limit also rules out 0, which matters because RunScenario divides by the
             // rate: the frames last from 0.2 s at 5 to about 0.004 s at 240.
             return v.is_number() && v.get<double>() >= 5.0 && v.get<double>() <= 240.0
                        ? std::string()
                        : Expected("frames per second from 5 to 240", v);
         }},
        {"steps", steps},
        {"note", [](const json&) { return std::string(); }},
    };
    return keys;
}

// Everything wrong with the scenario's shape that can be seen before it runs: its keys, then
// each step. Empty when it may run.
std::string ScenarioShape(const json& scenario) {
    if (!scenario.is_object()) return "a scenario is an object with a list of \"steps\"";
    for (auto it = scenario.begin(); it != scenario.end(); ++it) {
        const auto& keys = ScenarioKeys();
        const auto k = std::find_if(keys.begin(), keys.end(), [&](const auto& p) { return p.first == it.key(); });
        if (k == keys.end()) return "\"" + it.key() + "\" is not a scenario key";
        if (std::string bad = k->second(it.value()); !bad.empty()) return "\"" + it.key() + "\": " + bad;
    }
    // The loop above sees only the keys that are there, so the one key a scenario cannot do
    // without is asked for separately, before the steps are read.
    if (!scenario.contains("steps")) return "a scenario is an object with a list of \"steps\"";
    int index = 0;
    // Steps are counted from 1, and the message has the form RunScenario gives a step that failed
    // while running, so both read alike in a report.
    for (const json& step : scenario["steps"]) {
        ++index;
        std::string error;
        if (!StepShape(step, error)) return "step " + std::to_string(index) + " " + step.dump() + ": FAILED: " + error;
    }
    return {};
}

}  // namespace

// Goes through shape check, set-up, start, the way to the game scene and then the steps, leaving
// at the first failure. The result counts as failed until the very end, so each early return only
// has to fill in the report. A failure while stepping keeps the lines of the steps that went well
// before it.
ScenarioResult RunScenario(Runtime& rt, const json& scenario, const ScenarioHooks& hooks) {
    ScenarioResult result;
    std::ostringstream report;
    engine::Engine& e = rt.engine();
    // The whole file is checked first: a misspelt key fails at once, not after minutes of play.
    if (std::string bad = ScenarioShape(scenario); !bad.empty()) {
        result.report = bad + "\n";
        return result;
    }

    // Set-up before anything of the game runs.
    if (auto p = scenario.find("profile"); p != scenario.end())
        for (auto it = p->begin(); it != p->end(); ++it) e.prefs().SetInt(it.key(), it.value().get<int>());
    // A hook takes the place of the runtime's own way of applying the values; they are not applied
    // twice. The same goes for the ad settings below.
    if (auto rc = scenario.find("remote_config"); rc != scenario.end()) {
        if (hooks.remoteConfig) hooks.remoteConfig(*rc);
        else rt.UseRemoteValues(*rc);
    }
    if (auto ads = scenario.find("ads"); ads != scenario.end()) {
        if (hooks.ads) hooks.ads(*ads);
        else rt.ApplyAdSettings(*ads);
    }
    // The returned text is dropped because the shape has already limited the value to the three
    // words that cannot fail.
    if (auto n = scenario.find("network"); n != scenario.end()) Driver::Network(*n);

    Driver d{rt, e};
    d.afterFrame = hooks.afterFrame;
    // A frameRate of 50 makes each frame 0.02 s long. Without the key the value stays 0 and the
    // runtime's own rate is used.
    if (auto f = scenario.find("frameRate"); f != scenario.end()) d.frameSeconds = 1.0 / f->get<double>();
    if (std::string error; !rt.Start(&error)) {
        result.report = "start: " + error + "\n";
        return result;
    }
    // With "Splash" no frame is run here: the first step meets the game just as Start left it.
    if (scenario.value("start", std::string("Game")) == "Game") {
        // Through the splash loader, until the game scene has run its first frame.
        const double limit = 60.0;
        while (e.activeScene().name() != "Game" && e.time().unscaledTime < limit && !e.QuitRequested()) d.Frame();
        // Asks for the scene and not for the time, so a scene that opened on the last frame
        // allowed still counts, and a quit on the way is reported as well.
        if (e.activeScene().name() != "Game") {
            report << "start: the game scene did not open within " << limit << " s\n";
            result.report = report.str();
            return result;
        }
        d.Frame();
    }

    int index = 0;
    for (const json& step : scenario["steps"]) {
        ++index;
        std::string note, error;
        // All steps have passed this check before; it is called again to get the kind that belongs
        // to the step.
        const StepKind* kind = StepShape(step, error);
        std::string why = kind ? kind->run(d, step, note) : error;
        // A run stopped from outside (a signal) checked nothing from here on.
        if (why.empty() && e.QuitRequested()) why = "the game quit during the step";
        // The first failure ends the run, since later steps build on the state the earlier ones
        // leave behind.
        if (!why.empty()) {
            report << "step " << index << " " << step.dump() << ": FAILED: " << why << "\n";
            result.report = report.str();
            return result;
        }
        report << "step " << index << " " << step.dump() << ": ok" << note << "\n";
    }
    report << "scenario passed\n";
    result.passed = true;
    result.report = report.str();
    return result;
}

// Returns 0 when the scenario passed, 1 when it failed, was badly shaped or could not start, and 2
// when the file could not be read or is not JSON. The report goes to `out`, which stays open and
// belongs to the caller.
int RunScenarioFile(Runtime& rt, const std::filesystem::path& file, const ScenarioHooks& hooks, std::FILE* out) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(out, "scenario %s: cannot be read\n", file.string().c_str());
        return 2;
    }
    // Parsed with exceptions off, so broken JSON comes back as a discarded value and gets a
    // message instead of ending the program.
    const json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
        std::fprintf(out, "scenario %s: not valid JSON\n", file.string().c_str());
        return 2;
    }
    const ScenarioResult r = RunScenario(rt, doc, hooks);
    std::fprintf(out, "scenario %s\n%s", file.string().c_str(), r.report.c_str());
    return r.passed ? 0 : 1;
}

}  // namespace carsmash
