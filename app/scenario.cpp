#include "app/scenario.h"

#include <cmath>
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
    explicit FieldProbe(std::string_view name) : name_(name) {}
    FieldValue value;
    bool found = false;

    void Value(std::string_view n, bool& v) override { Take(n, v); }
    void Value(std::string_view n, int& v) override { Take(n, static_cast<double>(v)); }
    void Value(std::string_view n, float& v) override { Take(n, static_cast<double>(v)); }
    void Value(std::string_view n, double& v) override { Take(n, v); }
    void Value(std::string_view n, std::string& v) override { Take(n, v); }
    void Value(std::string_view n, glm::vec3& v) override { Take(n, v); }
    void Reference(std::string_view n, engine::RefBase& ref, engine::RefTarget) override { Take(n, ref.GetObject()); }

private:
    template <class T>
    void Take(std::string_view n, const T& v) {
        if (found || n != name_) return;
        found = true;
        value = v;
    }
    std::string_view name_;
};

engine::Component* FindComponent(engine::Engine& e, std::string_view typeName, engine::GameObject* on) {
    if (on) return on->GetComponentByTypeName(typeName);
    for (engine::Scene* s : {&e.activeScene(), &e.persistentScene()})
        for (const auto& go : s->objects())
            if (!go->IsDestroying() && go->activeInHierarchy())
                if (engine::Component* c = go->GetComponentByTypeName(typeName)) return c;
    return nullptr;
}

engine::GameObject* ObjectOf(engine::Object* o) {
    if (!o) return nullptr;
    if (auto* go = dynamic_cast<engine::GameObject*>(o)) return go;
    if (auto* c = dynamic_cast<engine::Component*>(o)) return &c->gameObject();
    return nullptr;
}

struct Resolved {
    engine::Component* component = nullptr;  // "Class.member": the component
    std::string member;                      // and the member named
    FieldValue value;                        // the field's value when it is one
    bool isField = false;
    engine::GameObject* object = nullptr;    // the object the name leads to, if any
    std::string error;
};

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

Resolved Resolve(engine::Engine& e, const std::string& name) {
    Resolved r;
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
        on = ObjectAt(e, where, r.error);
        if (!on) return r;
    }
    const auto dot = ref.find('.');
    if (dot != std::string::npos && e.registry().Find(ref.substr(0, dot))) {
        const std::string type = ref.substr(0, dot);
        r.member = ref.substr(dot + 1);
        r.component = FindComponent(e, type, on);
        if (!r.component) {
            r.error = "no live " + type + (on ? " on " + where : std::string());
            return r;
        }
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
    if (on) {
        r.error = "\"" + ref + "\" names no component field";
        return r;
    }
    r.object = e.activeScene().FindPath(name);
    if (!r.object) r.object = e.persistentScene().FindPath(name);
    if (!r.object) r.error = "no object or field named \"" + name + "\"";
    return r;
}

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

// ---------------------------------------------------------------- conditions

struct Driver {
    Runtime& rt;
    engine::Engine& e;
    bool holdThrottle = false;
    bool holdBrake = false;
    std::map<std::string, double> recorded;  // numbers kept by "record" steps, by name

    engine::GameObject* ObjectNamed(const std::string& name, std::string& why) { return ObjectAt(e, name, why); }

    // Empty when the condition holds, else what was seen.
    std::string Check(const json& cond) {
        if (!cond.is_object()) return "a condition must be an object";
        for (auto it = cond.begin(); it != cond.end(); ++it) {
            const std::string why = CheckOne(it.key(), it.value());
            if (!why.empty()) return why;
        }
        return {};
    }

    static std::vector<std::string> Names(const json& j) {
        std::vector<std::string> out;
        if (j.is_string()) out.push_back(j.get<std::string>());
        else if (j.is_array())
            for (const auto& n : j)
                if (n.is_string()) out.push_back(n.get<std::string>());
        return out;
    }

    std::string CheckOne(const std::string& kind, const json& arg) {
        if (kind == "pref") {
            for (auto it = arg.begin(); it != arg.end(); ++it) {
                const int have = e.prefs().GetInt(it.key(), 0);
                const bool exists = e.prefs().HasKey(it.key());
                if (!it.value().is_number_integer()) {
                    // A comparison or a recorded number: a missing key reads as 0.
                    if (std::string bad = Compare(have, it.value()); !bad.empty())
                        return "pref " + it.key() + " is " + (exists ? std::to_string(have) : "missing") + ", expected " + bad;
                    continue;
                }
                if (have != it.value().get<int>() || (!exists && it.value().get<int>() != 0))
                    return "pref " + it.key() + " is " + (exists ? std::to_string(have) : "missing") + ", expected " +
                           std::to_string(it.value().get<int>());
            }
            return {};
        }
        if (kind == "active" || kind == "inactive") {
            const bool want = kind == "active";
            for (const auto& n : Names(arg)) {
                std::string why;
                engine::GameObject* go = ObjectNamed(n, why);
                if (!go) return why;
                if (go->activeInHierarchy() != want) return n + " is " + (want ? "inactive" : "active");
            }
            return {};
        }
        if (kind == "text") {
            for (auto it = arg.begin(); it != arg.end(); ++it) {
                std::string why;
                engine::GameObject* go = ObjectNamed(it.key(), why);
                if (!go) return why;
                const std::string* t = engine::ui::ReadText(*go);
                if (!t) return it.key() + " has no text";
                if (*t != it.value().get<std::string>())
                    return it.key() + " shows \"" + *t + "\", expected \"" + it.value().get<std::string>() + "\"";
            }
            return {};
        }
        if (kind == "fill") {
            for (auto it = arg.begin(); it != arg.end(); ++it) {
                std::string why;
                engine::GameObject* go = ObjectNamed(it.key(), why);
                if (!go) return why;
                const std::optional<float> fill = engine::ui::ReadFillAmount(*go);
                if (!fill) return it.key() + " has no image";
                const double want = it.value().get<double>();
                if (std::abs(*fill - want) > 1e-3)
                    return it.key() + " is filled " + std::to_string(*fill) + ", expected " + std::to_string(want);
            }
            return {};
        }
        if (kind == "timeScale") {
            const double want = arg.get<double>();
            if (std::abs(e.time().timeScale - want) > 1e-6)
                return "time scale is " + std::to_string(e.time().timeScale) + ", expected " + std::to_string(want);
            return {};
        }
        if (kind == "soundPaused") {
            if (!arg.is_boolean()) return "soundPaused: expected true or false";
            if (engine::AudioListener::pause() != arg.get<bool>())
                return std::string("all sound is ") + (engine::AudioListener::pause() ? "paused" : "playing") + ", expected " +
                       (arg.get<bool>() ? "paused" : "playing");
            return {};
        }
        if (kind == "overlay") {
            // What the ad layer has over the game: "consent" (the consent form), "ad" (a full-screen
            // ad or screen) or "none".
            const std::string want = arg.is_string() ? arg.get<std::string>() : std::string();
            AdOverlay& overlay = rt.adOverlay();
            const std::string have = overlay.ConsentShown() ? "consent" : overlay.Covering() ? "ad" : "none";
            if (want != "consent" && want != "ad" && want != "none") return "overlay: expected \"consent\", \"ad\" or \"none\"";
            if (have != want) return "the overlay shows " + have + ", expected " + want;
            return {};
        }
        if (kind == "scene") {
            if (e.activeScene().name() != arg.get<std::string>())
                return "the active scene is " + e.activeScene().name() + ", expected " + arg.get<std::string>();
            return {};
        }
        if (kind == "event" || kind == "noEvent") {
            const bool want = kind == "event";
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
        if (kind == "line" || kind == "noLine") {
            const bool want = kind == "line";
            const auto lines = AnalyticsLines();
            for (const json& fields : arg.is_array() ? arg : json::array({arg})) {
                if (!fields.is_object()) return kind + ": expected an object of fields or a list of them";
                const std::string* seen = nullptr;
                for (const auto& line : lines) {
                    const json j = json::parse(line, nullptr, false);
                    if (!seen && !j.is_discarded() && Contains(j, fields)) seen = &line;
                }
                if (want && !seen) return "no analytics line has " + fields.dump() + " (" + std::to_string(lines.size()) + " lines)";
                if (!want && seen) return "an analytics line has " + fields.dump() + ": " + *seen;
            }
            return {};
        }
        if (kind == "value") return CheckValues(arg);
        if (kind == "inside") return CheckInside(arg);
        if (kind == "near") return CheckNear(arg);
        if (kind == "speed") return CheckSpeed(arg);
        return "unknown condition \"" + kind + "\"";
    }

    std::string CheckValues(const json& arg) {
        for (auto it = arg.begin(); it != arg.end(); ++it) {
            Resolved r = Resolve(e, it.key());
            if (!r.error.empty()) return r.error;
            if (!r.isField) return it.key() + " is not a field";
            const json& want = it.value();
            const std::string seen = it.key() + " is " + Describe(r.value);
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
        engine::GameObject* sgo = ObjectNamed(arg.value("spline", ""), why);
        if (!sgo) return why;
        auto* spline = sgo->GetComponent<engine::TrackSpline>();
        if (!spline) return arg.value("spline", "") + " has no track spline";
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
        for (auto it = arg.begin(); it != arg.end(); ++it) {
            std::string why;
            engine::GameObject* go = ObjectNamed(it.key(), why);
            if (!go) return why;
            auto* body = go->GetComponent<engine::Rigidbody>();
            if (!body) return it.key() + " has no rigid body";
            const double kmh = glm::length(body->velocity()) * 3.6;
            if (std::string bad = Compare(kmh, it.value()); !bad.empty())
                return it.key() + " moves at " + std::to_string(kmh) + " km/h, expected " + bad;
        }
        return {};
    }

    // Empty when `have` meets `want` (a number, or {"<": x, ...}); else what was wanted. Any
    // number may be given as a sum of recorded values: "$reward", "$base*3", "$before+$reward".
    std::string Compare(double have, const json& want) const {
        if (want.is_number() || want.is_string()) {
            double x = 0.0;
            if (std::string bad = Operand(want, x); !bad.empty()) return bad;
            return std::abs(have - x) <= 1e-6 ? std::string() : Shown(want, x);
        }
        if (!want.is_object()) return "a number or a comparison";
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
        for (std::string term; std::getline(terms, term, '+');) {
            double product = 1.0;
            std::istringstream factors(term);
            for (std::string f; std::getline(factors, f, '*');) {
                f.erase(0, f.find_first_not_of(' '));
                f.erase(f.find_last_not_of(' ') + 1);
                if (!f.empty() && f[0] == '$') {
                    const auto it = recorded.find(f.substr(1));
                    if (it == recorded.end()) return "\"" + text + "\": nothing recorded as \"" + f.substr(1) + "\"";
                    product *= it->second;
                    continue;
                }
                std::size_t used = 0;
                double x = 0.0;
                try {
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
        std::ifstream in(rt.dataDir() / "analytics.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Every field of `want` is in `have` with the same value; objects are compared field by
    // field, so {"params": {"ad_format": "REWARDED"}} matches a line with more parameters.
    static bool Contains(const json& have, const json& want) {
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
        HoldPedal(e, engine::Pedal::Throttle, holdThrottle);
        HoldPedal(e, engine::Pedal::Brake, holdBrake);
        rt.StepFrame();
    }

    void Seconds(double s) {
        const double until = e.time().unscaledTime + s;
        while (e.time().unscaledTime + 1e-9 < until && !e.QuitRequested()) Frame();
    }

    std::string Tap(const std::string& name, std::string& note) {
        if (name == "overlay:consent") {
            // A press on the consent form's answer button, through the overlay as a finger would.
            const glm::vec2 viewport = rt.render().viewport();
            const auto at = rt.adOverlay().ConsentButton(viewport);
            if (!at) return "the consent form is not up";
            rt.adOverlay().PointerDown(*at, viewport);
            return {};
        }
        Resolved r = Resolve(e, name);
        if (!r.error.empty()) return r.error;
        if (r.component && !r.isField) {
            if (!r.component->Type().FindMethod(r.member))
                return r.component->Type().name + " has no field or operation named \"" + r.member + "\"";
            r.component->CallOperation(r.member);
            return {};
        }
        if (!r.object) return name + " is not an object";
        auto* button = r.object->GetComponent<engine::ui::Button>();
        if (!button) return name + " has no button";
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
                value = e.prefs().GetInt(source.substr(5), 0);
            } else {
                Resolved r = Resolve(e, source);
                if (!r.error.empty()) return r.error;
                const double* d = r.isField ? std::get_if<double>(&r.value) : nullptr;
                if (!d) return source + " is not a number field";
                value = *d;
            }
            recorded[it.key()] = value;
            s << " " << it.key() << " = " << value;
        }
        note = " (" + s.str().substr(1) + ")";
        return {};
    }

    // {"network": "offline" | "online" | "device"}: the device's route to the network from now on
    // (none, a local network, or whatever the device back end says).
    static std::string Network(const json& arg) {
        const std::string which = arg.is_string() ? arg.get<std::string>() : std::string();
        if (which == "offline") engine::device::ForceReachability(engine::NetworkReachability::NotReachable);
        else if (which == "online") engine::device::ForceReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        else if (which == "device") engine::device::ForceReachability(std::nullopt);
        else return "network: expected \"offline\", \"online\" or \"device\", not " + arg.dump();
        return {};
    }

    std::string Input(const std::string& which, bool on) {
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

    std::string Step(const json& step, std::string& note) {
        if (!step.is_object()) return "a step must be an object";
        if (auto n = step.find("network"); n != step.end()) return Network(*n);
        if (auto t = step.find("tap"); t != step.end()) return Tap(t->get<std::string>(), note);
        if (auto h = step.find("hold"); h != step.end()) return Input(h->get<std::string>(), true);
        if (auto h = step.find("release"); h != step.end()) return Input(h->get<std::string>(), false);
        if (auto w = step.find("wait"); w != step.end()) {
            if (!w->is_number()) return "wait: expected seconds";
            Seconds(w->get<double>());
            return {};
        }
        if (auto b = step.find("background"); b != step.end()) {
            if (!b->is_number() || b->get<double>() < 0.0) return "background: expected seconds";
            // As the window does when it loses its focus: no game frames while away, the ad
            // network's time goes on; then back to the foreground, heard from the next frame.
            e.SetApplicationPaused(true);
            rt.adNetwork().AdvanceTime(b->get<double>());
            e.SetApplicationPaused(false);
            return {};
        }
        if (auto x = step.find("expect"); x != step.end()) return Check(*x);
        if (auto r = step.find("record"); r != step.end()) return Record(*r, note);
        if (auto u = step.find("until"); u != step.end()) {
            const double timeout = step.value("timeout", 30.0);
            const json* guard = step.contains("while") ? &step["while"] : nullptr;
            const double start = e.time().unscaledTime;
            std::string last = Check(*u);
            while (!last.empty()) {
                if (e.time().unscaledTime - start >= timeout || e.QuitRequested()) {
                    std::ostringstream s;
                    s << "timed out after " << timeout << " s: " << last;
                    return s.str();
                }
                Frame();
                if (guard) {
                    if (std::string why = Check(*guard); !why.empty()) {
                        std::ostringstream s;
                        s << "after " << e.time().unscaledTime - start << " s: " << why;
                        return s.str();
                    }
                }
                last = Check(*u);
            }
            std::ostringstream s;
            s << " (after " << e.time().unscaledTime - start << " s)";
            note = s.str();
            return {};
        }
        return "unknown step " + step.dump();
    }
};

}  // namespace

ScenarioResult RunScenario(Runtime& rt, const json& scenario, const ScenarioHooks& hooks) {
    ScenarioResult result;
    std::ostringstream report;
    engine::Engine& e = rt.engine();
    if (!scenario.is_object() || !scenario.contains("steps") || !scenario["steps"].is_array()) {
        result.report = "a scenario is an object with a list of \"steps\"\n";
        return result;
    }

    // Set-up before anything of the game runs.
    if (auto p = scenario.find("profile"); p != scenario.end() && p->is_object())
        for (auto it = p->begin(); it != p->end(); ++it)
            if (it.value().is_number_integer()) e.prefs().SetInt(it.key(), it.value().get<int>());
    if (auto rc = scenario.find("remote_config"); rc != scenario.end()) {
        if (hooks.remoteConfig) hooks.remoteConfig(*rc);
        else rt.UseRemoteValues(*rc);
    }
    if (auto ads = scenario.find("ads"); ads != scenario.end()) {
        if (hooks.ads) hooks.ads(*ads);
        else rt.ApplyAdSettings(*ads);
    }
    if (auto n = scenario.find("network"); n != scenario.end()) {
        if (std::string why = Driver::Network(*n); !why.empty()) {
            result.report = why + "\n";
            return result;
        }
    }

    Driver d{rt, e};
    rt.Start();
    if (scenario.value("start", std::string("Game")) == "Game") {
        // Through the splash loader, until the game scene has run its first frame.
        const double limit = 60.0;
        while (e.activeScene().name() != "Game" && e.time().unscaledTime < limit && !e.QuitRequested()) d.Frame();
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
        std::string note;
        const std::string why = d.Step(step, note);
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

int RunScenarioFile(Runtime& rt, const std::filesystem::path& file, const ScenarioHooks& hooks, std::FILE* out) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(out, "scenario %s: cannot be read\n", file.string().c_str());
        return 2;
    }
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
