/*
 * Turns JSON scene and template files into live game objects in two stages. A document is parsed,
 * then checked into a prepared form, with problems reported by file, object path and field.
 * Preparing runs a component's Fields on a scratch copy through a reader; building runs Fields
 * again on the real component through a writer that is given the kept values. References between
 * objects are queued while building and resolved once the document's objects exist, and activation
 * comes last. Pending references point into the prepared form, so it has to outlive the build.
 */
#include "platform/core/content_loader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace engine {

using nlohmann::json;

// ---------------------------------------------------------------- registry and catalog

void ComponentRegistry::Add(const ComponentType& type) { types_[type.name] = &type; }

// Returns nullptr for an unregistered name; the preparing code turns that into an "unknown
// component type" problem.
const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [n, t] : types_) names.push_back(n);
    return names;
}

// The first name of a kind also creates the kind, and declaring the same name twice has no further
// effect, since the names sit in a set.
void AssetCatalog::Declare(std::string_view kind, std::string_view name) {
    auto it = names_.find(kind);
    if (it == names_.end()) it = names_.emplace(std::string(kind), std::set<std::string, std::less<>>{}).first;
    it->second.emplace(name);
}
// Separate from Has so that a kind nobody declared can be told from a kind that lacks one name;
// CheckAsset reports only the second case.
bool AssetCatalog::Knows(std::string_view kind) const { return names_.find(kind) != names_.end(); }
bool AssetCatalog::Has(std::string_view kind, std::string_view name) const {
    auto it = names_.find(kind);
    return it != names_.end() && it->second.find(name) != it->second.end();
}

// Empty parts are left out together with their separator, so a problem with the whole file reads
// "file: message" and a full one reads "file: object: field: message".
std::string ContentError::ToString() const {
    std::string s = file;
    if (!object.empty()) s += ": " + object;
    if (!field.empty()) s += ": " + field;
    return s + ": " + message;
}

// ---------------------------------------------------------------- one build

struct PendingRef {
    // Points into the built component, which therefore has to stay in place until ResolveAll has
    // run.
    RefBase* ref;
    RefTarget target;
    // Points into the prepared document and is not a copy; it supplies both the path to look up
    // and the field name used in a problem.
    const PreparedPath* path;
    GameObject* owner;
};

// Building objects from a prepared document: the objects made, and the references to resolve
// among them once they all exist.
struct ContentLoader::Build {
    ContentLoader& loader;
    Scene& scene;
    // Refers to the name held by the prepared document, so problems found in a nested template
    // name the template's file and not the file that placed it.
    const std::string& file;
    std::vector<GameObject*> roots;
    std::vector<PendingRef> refs;
    // Nesting level of template placements, 0 for the outermost build. Builds are made with brace
    // lists in member order (loader, scene, file, roots, refs, depth), so a member added before
    // this one shifts those values.
    int depth = 0;

    void Error(const GameObject* go, std::string_view field, std::string message) {
        loader.Report({file, go ? go->Path() : std::string(), std::string(field), std::move(message)});
    }

    // Looks a reference path up from the nearest place outwards: the owner itself, the objects
    // below it, the roots of this build, the scene, then the persistent scene. The build's own
    // roots come before the scene so that a second copy of a template finds its own parts and not
    // those of the first copy.
    GameObject* Resolve(std::string_view path, GameObject* owner) const {
        if (path == ".") return owner;
        if (path.rfind("./", 0) == 0) {
            Transform* t = owner->transform().Find(path.substr(2));
            return t ? &t->gameObject() : nullptr;
        }
        // For "/Lamp/Bulb" the leading slash is dropped, the slash is then found at 4, first is
        // "Lamp" and the rest handed to Find is "Bulb". Without a slash, substr(0, npos) makes
        // first the whole path.
        std::string_view p = path;
        if (!p.empty() && p.front() == '/') p.remove_prefix(1);
        const auto slash = p.find('/');
        const std::string_view first = p.substr(0, slash);
        for (GameObject* r : roots) {
            // Several roots may share a name, so a root that matches but has no such child does
            // not end the search.
            if (r->name() != first) continue;
            if (slash == std::string_view::npos) return r;
            if (Transform* t = r->transform().Find(p.substr(slash + 1))) return &t->gameObject();
        }
        if (GameObject* g = scene.FindPath(p)) return g;
        // Lets scene content refer to objects in the persistent scene. The lookup is skipped when
        // that is the scene being built, because it was searched just above.
        Engine& e = loader.engine_;
        if (&e.persistentScene() != &scene)
            if (GameObject* g = e.persistentScene().FindPath(p)) return g;
        return nullptr;
    }

    // Has to run after all objects of the build are made, since a reference may name an object
    // that comes later in the document. A reference that fails is reported and left as it was, and
    // the others still resolve.
    void ResolveAll() {
        for (auto& r : refs) {
            GameObject* go = Resolve(r.path->path, r.owner);
            if (!go) {
                Error(r.owner, r.path->field, "no object at \"" + r.path->path + "\"");
                continue;
            }
            // The path gives only an object; the target's find picks from it what this reference's
            // type needs, and null means the object has nothing of that type.
            engine::Object* target = r.target.find(*go);
            if (!target) {
                Error(r.owner, r.path->field, "object \"" + r.path->path + "\" has no " + Demangled(*r.target.type));
                continue;
            }
            r.ref->Reset(target);
        }
    }

    void Object(const PreparedObject& p, Transform* parent, std::vector<GameObject*>* into);
    static void Header(const PreparedObject& p, GameObject& go);

    // Callback for the field writer, static with an untyped pointer so that it can be passed as a
    // plain function. It only queues the reference, and it copies the current owner, because owner
    // moves on to other objects before ResolveAll runs.
    static void Refer(void* build, RefBase& ref, RefTarget target, const PreparedPath& path) {
        auto* b = static_cast<Build*>(build);
        b->refs.push_back({&ref, target, &path, b->owner});
    }
    // Object sets this before it fills each component, and "." and "./" paths are resolved from
    // it.
    GameObject* owner = nullptr;  // the object whose components are being filled

    static std::string Demangled(const std::type_info& t) {
        std::string n = t.name();
        // Itanium names: strip the nesting digits into a readable tail ("N6engine8ColliderE" -> "Collider").
        std::string out;
        // Reads length-prefixed parts from left to right. In the example 6 takes "engine" and 8
        // takes "Collider"; each part overwrites out, so the last one is left. A name without
        // digits leaves out empty and is returned whole.
        for (std::size_t i = 0; i < n.size();) {
            if (std::isdigit(static_cast<unsigned char>(n[i]))) {
                std::size_t len = 0;
                while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i]))) len = len * 10 + (n[i++] - '0');
                out = n.substr(i, len);
                i += len;
            } else {
                ++i;
            }
        }
        return out.empty() ? n : out;
    }
};

// Reading a document once: every problem is reported here, with the document's file and the
// object's path inside it.
struct ContentLoader::Preparer {
    // Members are filled by a brace list in Prepare, so their order matters. The file reference
    // points at the name inside the document being prepared.
    ContentLoader& loader;
    const std::string& file;
    std::function<bool(std::string_view)> has_template;

    void Error(const std::string& object, std::string_view field, std::string message) {
        loader.Report({file, object, std::string(field), std::move(message)});
    }
    // Reads one object entry below `parentPath` into `out`; false if the entry makes no object.
    bool Object(const json& j, const std::string& parentPath, PreparedObject& out);
    // Reads the fields that plain objects and template placements share: tag, layer and transform.
    void Header(const json& j, const std::string& path, PreparedObject& out);
};

namespace {

// A number that fits the field: finite (a written 1e999, or 1e39 read as a float, is not).
template <class T>
bool ReadFinite(const json& j, T& out) {
    if (!j.is_number()) return false;
    const double value = j.get<double>();
    // The test is made on the double, before the cast, because converting a value beyond the range
    // of float is undefined. NaN would pass the size comparison, so isfinite is needed as well. On
    // failure out keeps its old value.
    if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(value);
    return true;
}

// Takes an array of exactly n numbers, where n is at most 4, the size of the local buffer. The
// numbers go through that buffer so that a bad entry leaves out untouched and never half written.
bool ReadVec(const json& j, float* out, int n) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
    float read[4];
    for (int i = 0; i < n; ++i)
        if (!ReadFinite(j[i], read[i])) return false;
    std::copy(read, read + n, out);
    return true;
}

// Accepts a hex string, three numbers with alpha set to 1, or four numbers. Only the hex form is
// divided by 255; numbers in an array are taken as they stand, so [1, 0, 0] is full red.
bool ReadColor(const json& j, glm::vec4& c) {
    if (j.is_string()) {
        // "#rrggbb" or "#rrggbbaa", hex digits only.
        const std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        auto hex = [](char ch) -> int {
            if (ch >= '0' && ch <= '9') return ch - '0';
            if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
            if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
            return -1;
        };
        // Alpha starts at 255 so that the short form is opaque. "#ff8000" has three digit pairs,
        // 255, 128 and 0, giving about (1, 0.5, 0, 1); the nine-character form has a fourth pair
        // that replaces the 255.
        float v[4] = {0, 0, 0, 255};
        for (std::size_t k = 0; k < (s.size() - 1) / 2; ++k) {
            const int hi = hex(s[1 + 2 * k]), lo = hex(s[2 + 2 * k]);
            if (hi < 0 || lo < 0) return false;
            v[k] = float(hi * 16 + lo);
        }
        c = glm::vec4(v[0], v[1], v[2], v[3]) / 255.0f;
        return true;
    }
    if (j.is_array() && j.size() == 3) {
        float f[3];
        if (!ReadVec(j, f, 3)) return false;
        c = glm::vec4(f[0], f[1], f[2], 1.0f);
        return true;
    }
    return ReadVec(j, &c.x, 4);
}

// Reads one component's (or record's) fields from its JSON object into the component (a
// scratch one, made to be read into) and keeps each value it took in `out`, tagged with its
// visit; reports wrong values and leftovers.
class JsonFieldReader final : public FieldVisitor {
public:
    // Apart from the prefix everything is held by reference, so the JSON object, the object path,
    // the template test and the output have to outlive the reader. The prefix goes before field
    // names in problems, such as "Type." or "Type.list[2].".
    JsonFieldReader(ContentLoader::Preparer& p, const json& obj, const std::string& object, std::string prefix,
                    AssetCatalog& assets, const std::function<bool(std::string_view)>& hasTemplate,
                    PreparedFields& out)
        : p_(p), obj_(obj), object_(object), prefix_(std::move(prefix)), assets_(assets), has_template_(hasTemplate),
          out_(out) {}

    // Call this only after the fields have been visited, because the visits are what mark keys as
    // used; called earlier it would report every key not in allowed. The allowed keys are those
    // handled outside Fields.
    void ReportUnknown(std::initializer_list<std::string_view> allowed) {
        for (auto it = obj_.begin(); it != obj_.end(); ++it) {
            bool ok = used_.count(it.key()) > 0;
            for (auto a : allowed) ok = ok || it.key() == a;
            if (!ok) p_.Error(object_, prefix_ + it.key(), "unknown field");
        }
    }

    // The pattern of the simple overloads: a missing key changes and records nothing, so the
    // component's default stands; a wrong type is reported and also records nothing. The value is
    // assigned to v as well as kept, so later code in the same Fields sees it.
    void Value(std::string_view n, bool& v) override {
        if (auto* j = Get(n)) { if (j->is_boolean()) Keep(v = j->get<bool>()); else Wrong(n, "true or false"); }
    }
    void Value(std::string_view n, int& v) override {
        if (auto* j = Get(n)) { if (j->is_number_integer()) Keep(v = j->get<int>()); else Wrong(n, "an integer"); }
    }
    void Value(std::string_view n, float& v) override {
        if (auto* j = Get(n)) { if (ReadFinite(*j, v)) Keep(v); else Wrong(n, j->is_number() ? "a finite number" : "a number"); }
    }
    void Value(std::string_view n, double& v) override {
        if (auto* j = Get(n)) { if (ReadFinite(*j, v)) Keep(v); else Wrong(n, j->is_number() ? "a finite number" : "a number"); }
    }
    // Lets a component's Fields report a problem of its own under the same object and prefix. It
    // does not call Get, so the visit positions are unaffected.
    void Problem(std::string_view n, std::string_view message) override {
        p_.Error(object_, prefix_ + std::string(n), std::string(message));
    }
    void Value(std::string_view n, std::string& v) override {
        if (auto* j = Get(n)) { if (j->is_string()) Keep(v = j->get<std::string>()); else Wrong(n, "a text"); }
    }
    void Value(std::string_view n, glm::vec2& v) override {
        if (auto* j = Get(n)) { if (ReadVec(*j, &v.x, 2)) Keep(v); else Wrong(n, "[x, y]"); }
    }
    void Value(std::string_view n, glm::vec3& v) override {
        if (auto* j = Get(n)) { if (ReadVec(*j, &v.x, 3)) Keep(v); else Wrong(n, "[x, y, z]"); }
    }
    void Value(std::string_view n, glm::vec4& v) override {
        if (auto* j = Get(n)) { if (ReadColor(*j, v)) Keep(v); else Wrong(n, "[r, g, b, a] or \"#rrggbb\""); }
    }
    void Value(std::string_view n, std::vector<int>& v) override { List(n, v, "integers", [](const json& e, int& o) { if (!e.is_number_integer()) return false; o = e.get<int>(); return true; }); }
    void Value(std::string_view n, std::vector<float>& v) override { List(n, v, "numbers", [](const json& e, float& o) { return ReadFinite(e, o); }); }
    void Value(std::string_view n, std::vector<std::string>& v) override { List(n, v, "texts", [](const json& e, std::string& o) { if (!e.is_string()) return false; o = e.get<std::string>(); return true; }); }
    void Value(std::string_view n, std::vector<glm::vec3>& v) override { List(n, v, "[x, y, z] points", [](const json& e, glm::vec3& o) { return ReadVec(e, &o.x, 3); }); }
    // A written null is kept as an empty name, unlike a missing key, which keeps nothing, so a
    // document can clear a default. An unknown name is reported but kept all the same.
    void Value(std::string_view n, TemplateRef& v) override {
        if (auto* j = Get(n)) {
            if (j->is_null()) { v.name.clear(); return Keep(v); }
            if (!j->is_string()) return Wrong(n, "a template name");
            v.name = j->get<std::string>();
            Keep(v);
            if (!has_template_(v.name)) p_.Error(object_, prefix_ + std::string(n), "no template named \"" + v.name + "\"");
        }
    }
    void Value(std::string_view n, std::vector<TemplateRef>& v) override {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, "a list of template names");
            v.clear();
            for (const auto& e : *j) {
                // An entry of the wrong type is reported and dropped while the rest keep their
                // order, so ["a", 3, "b"] yields two names and one problem. The number lists go
                // through List, which rejects the whole list instead.
                if (!e.is_string()) { Wrong(n, "a list of template names"); continue; }
                v.push_back({e.get<std::string>()});
                if (!has_template_(v.back().name))
                    p_.Error(object_, prefix_ + std::string(n), "no template named \"" + v.back().name + "\"");
            }
            Keep(v);
        }
    }
    // Follows the same rules as a template name, null included, except that the name is checked
    // against the catalog.
    void Asset(std::string_view n, std::string_view kind, AssetRef& v) override {
        if (auto* j = Get(n)) {
            if (j->is_null()) { v.name.clear(); return Keep(v); }
            if (!j->is_string()) return Wrong(n, "an asset name");
            v.name = j->get<std::string>();
            Keep(v);
            CheckAsset(n, kind, v.name);
        }
    }
    void Asset(std::string_view n, std::string_view kind, std::vector<AssetRef>& v) override {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, "a list of asset names");
            v.clear();
            for (const auto& e : *j) {
                if (!e.is_string()) { Wrong(n, "a list of asset names"); continue; }
                v.push_back({e.get<std::string>()});
                CheckAsset(n, kind, v.back().name);
            }
            Keep(v);
        }
    }
    // No object exists yet while preparing, so only the path is kept, along with the full field
    // name for a later problem. Null records nothing but still counts the key as used, so it is
    // not reported as unknown.
    void Reference(std::string_view n, RefBase&, RefTarget) override {
        if (auto* j = Get(n)) {
            if (j->is_null()) return;
            if (!j->is_string()) return Wrong(n, "an object path");
            Keep(PreparedPath{j->get<std::string>(), prefix_ + std::string(n)});
        }
    }
    void References(std::string_view n, RefListAccess& list, RefTarget) override {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, "a list of object paths");
            list.Resize(j->size());
            // Keeps the full length apart from the paths, so null or wrong entries hold their
            // place: ["A", null, "B"] gives size 3 with paths for indexes 0 and 2.
            PreparedPaths paths{j->size(), {}};
            for (std::size_t i = 0; i < j->size(); ++i) {
                const json& e = (*j)[i];
                if (e.is_null()) continue;
                if (!e.is_string()) { Wrong(n, "a list of object paths"); continue; }
                paths.set.push_back({i, {e.get<std::string>(), prefix_ + std::string(n) + "[" + std::to_string(i) + "]"}});
            }
            Keep(std::move(paths));
        }
    }
    void Record(std::string_view n, const std::function<void(FieldVisitor&)>& fields) override {
        if (auto* j = Get(n)) {
            if (!j->is_object()) return Wrong(n, "an object");
            // A record has a reader of its own with visits counted from 0, and its kept values
            // form one value at a single position of the outer reader. Adding a field to a record
            // therefore does not shift the fields after it.
            PreparedFields record;
            JsonFieldReader inner(p_, *j, object_, prefix_ + std::string(n) + ".", assets_, has_template_, record);
            fields(inner);
            inner.ReportUnknown({});
            Keep(std::move(record));
        }
    }
    void Records(std::string_view n, const std::function<std::size_t()>&, const std::function<void(std::size_t)>& resize,
                 const std::function<void(std::size_t, FieldVisitor&)>& element) override {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, "a list of objects");
            // The elements have to exist before they are visited below, so the component's list is
            // sized from the document first.
            resize(j->size());
            PreparedRecords records;
            // Sized once up front because each inner reader holds a reference to its element,
            // which growth of the vector would invalidate. An entry that is not an object leaves
            // its element empty, and the later ones keep their index.
            records.elements.resize(j->size());
            for (std::size_t i = 0; i < j->size(); ++i) {
                if (!(*j)[i].is_object()) { Wrong(n, "a list of objects"); continue; }
                JsonFieldReader inner(p_, (*j)[i], object_, prefix_ + std::string(n) + "[" + std::to_string(i) + "].",
                                      assets_, has_template_, records.elements[i]);
                element(i, inner);
                inner.ReportUnknown({});
            }
            Keep(std::move(records));
        }
    }

private:
    // Every visit asks for its field once, first: the count of calls is the visit's position.
    const json* Get(std::string_view n) {
        // Counts the visit even when the key is missing. If Fields visits a, b and c and the
        // document sets only a and c, the kept values are tagged 0 and 2. A new visitor method has
        // to call this exactly once, and Fields has to visit in the same order each time.
        ++visits_;
        auto it = obj_.find(n);
        if (it == obj_.end()) return nullptr;
        used_.insert(std::string(n));
        return &*it;
    }
    template <class T>
    void Keep(T&& value) {
        // Get has already counted this visit, hence the minus one. Keeping a value before calling
        // Get would tag it with the wrong position.
        out_.values.push_back({visits_ - 1, PreparedValue(std::forward<T>(value))});
    }
    void Wrong(std::string_view n, std::string_view expected) {
        p_.Error(object_, prefix_ + std::string(n), "expected " + std::string(expected));
    }
    // All or nothing: the entries go into a local list, and the first bad one is reported and ends
    // the read with v unchanged and nothing kept.
    template <class T, class F>
    void List(std::string_view n, std::vector<T>& v, std::string_view what, F read) {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, std::string("a list of ") + std::string(what));
            std::vector<T> out(j->size());
            for (std::size_t i = 0; i < j->size(); ++i)
                if (!read((*j)[i], out[i])) return Wrong(n, std::string("a list of ") + std::string(what));
            v = std::move(out);
            Keep(v);
        }
    }
    void CheckAsset(std::string_view n, std::string_view kind, const std::string& name) {
        // Names of a kind that was never declared pass unchecked, since without a list there is
        // nothing to compare them with.
        if (assets_.Knows(kind) && !assets_.Has(kind, name))
            p_.Error(object_, prefix_ + std::string(n), "no " + std::string(kind) + " named \"" + name + "\"");
    }

    ContentLoader::Preparer& p_;
    const json& obj_;
    const std::string& object_;
    std::string prefix_;
    AssetCatalog& assets_;
    const std::function<bool(std::string_view)>& has_template_;
    PreparedFields& out_;
    // Keys that a visit asked for and found, whether or not their values were right; a wrong value
    // is thus reported once and not again as an unknown field.
    std::set<std::string, std::less<>> used_;
    std::uint32_t visits_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- loader

ContentLoader::ContentLoader(Engine& engine, std::filesystem::path contentDir)
    : engine_(engine), dir_(std::move(contentDir)) {
    // Only file names are collected here; the contents are read when a template is first needed.
    // HasTemplate gives answers from this point on.
    IndexTemplates();
}

ContentLoader::~ContentLoader() = default;

// Maps each file's stem to its path, whatever subfolder it is in, so "a/lamp.json" and
// "b/lamp.json" compete for the name "lamp". The index is rebuilt from empty, so it can be run
// again.
void ContentLoader::IndexTemplates() {
    templates_.clear();
    const auto root = dir_ / "templates";
    std::error_code ec;
    // A missing folder just means there are no templates and is not reported.
    if (!std::filesystem::is_directory(root, ec)) return;
    // The error_code forms make a failure to open or advance the iterator end the loop instead of
    // throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        const std::string name = it->path().stem().string();
        // emplace does not replace an existing entry, so the file met first keeps the name and the
        // later one is reported, with pos pointing at the winner.
        auto [pos, inserted] = templates_.emplace(name, it->path());
        if (!inserted)
            Report({it->path().string(), "", "", "template name \"" + name + "\" also used by " + pos->second.string()});
    }
}

bool ContentLoader::HasTemplate(std::string_view name) const { return templates_.count(std::string(name)) > 0; }

std::vector<std::string> ContentLoader::TemplateNames() const {
    std::vector<std::string> names;
    for (const auto& [n, p] : templates_) names.push_back(n);
    // Sorting gives CheckAll a fixed order, so its problems come out in the same sequence from run
    // to run.
    std::sort(names.begin(), names.end());
    return names;
}

// An unknown name gives an empty path, which PreparedTemplate takes to mean that there is no
// document.
std::filesystem::path ContentLoader::TemplatePath(std::string_view name) const {
    auto it = templates_.find(std::string(name));
    return it == templates_.end() ? std::filesystem::path() : it->second;
}

// Parses a file on first use and then answers from the cache. Each document is held by its own
// unique_ptr, so returned pointers stay valid as the cache grows. A failure is reported but not
// cached, so the next call tries the file again.
const json* ContentLoader::Document(const std::filesystem::path& file) {
    const std::string key = file.string();
    if (auto it = documents_.find(key); it != documents_.end()) return it->second.get();
    std::ifstream in(file);
    if (!in) {
        Report({key, "", "", "cannot be read"});
        return nullptr;
    }
    // With exceptions turned off, a syntax error yields a discarded value, which is tested on the
    // next line.
    auto doc = std::make_unique<json>(json::parse(in, nullptr, false));
    if (doc->is_discarded()) {
        Report({key, "", "", "is not valid JSON"});
        return nullptr;
    }
    return documents_.emplace(key, std::move(doc)).first->second.get();
}

// Handlers are appended, not replaced, so several for one kind all run, in the order they were
// added.
void ContentLoader::SetWarmUp(std::string_view assetKind, std::function<void(std::string_view)> warm) {
    warm_ups_.emplace_back(std::string(assetKind), std::move(warm));
}

// Prepares a scene and the templates reachable from it ahead of loading, and calls the handlers
// for assets they name. It goes by text alone: a string value anywhere in a document counts if it
// equals a template or asset name. Object keys are not looked at.
void ContentLoader::WarmUp(std::string_view sceneName) {
    std::vector<const json*> todo;
    auto take = [&](const std::filesystem::path& file) {
        // The insert succeeds once per file, which ends the walk when templates name each other
        // and keeps a later WarmUp from walking the same file again.
        if (!warmed_.insert(file.string()).second) return;
        if (const json* doc = Document(file)) todo.push_back(doc);
    };
    take(dir_ / "scenes" / (std::string(sceneName) + ".json"));
    // The result is not needed here; the call fills the cache that LoadScene reads.
    PreparedScene(sceneName);
    std::vector<const json*> stack;
    while (!todo.empty()) {
        // An explicit stack replaces recursion, so deeply nested JSON does not use up the call
        // stack. The pointers lead into cached documents, which the walk does not change.
        stack.assign(1, todo.back());
        todo.pop_back();
        while (!stack.empty()) {
            const json* j = stack.back();
            stack.pop_back();
            if (j->is_string()) {
                const std::string& name = j->get_ref<const std::string&>();
                if (auto it = templates_.find(name); it != templates_.end()) {
                    take(it->second);
                    PreparedTemplate(name);
                }
                // One name may belong to several kinds, and then the handler of each kind is
                // called. A name that appears twice is warmed twice, so handlers have to cope with
                // repeats.
                for (const auto& [kind, warm] : warm_ups_)
                    if (assets_.Has(kind, name)) warm(name);
            } else if (j->is_object() || j->is_array()) {
                for (const json& child : *j) stack.push_back(&child);
            }
        }
    }
}

// The result points into the cached document and belongs to the loader. It is nullptr if the file
// cannot be read, is not an object or has no settings.
const json* ContentLoader::SceneSettings(std::string_view sceneName) {
    const json* doc = Document(dir_ / "scenes" / (std::string(sceneName) + ".json"));
    if (!doc || !doc->is_object()) return nullptr;
    auto it = doc->find("settings");
    return it == doc->end() ? nullptr : &*it;
}

// ---------------------------------------------------------------- preparing a document

namespace {
// The path of an object below `parent` ("" for a root), as problems name it.
std::string ChildPath(const std::string& parent, std::string_view name) {
    return parent.empty() ? std::string(name) : parent + "/" + std::string(name);
}
}  // namespace

// Returns false only when the entry cannot make an object at all: it is not a JSON object, or its
// template is misnamed or unknown. Wrong or unknown fields are reported, yet the object is still
// made without them.
bool ContentLoader::Preparer::Object(const json& j, const std::string& parentPath, PreparedObject& out) {
    if (!j.is_object()) {
        Error("", "", "an object entry must be a JSON object");
        return false;
    }
    // A placed copy of a template: the placement may set only the header.
    if (auto t = j.find("template"); t != j.end()) {
        if (!t->is_string()) {
            Error("", "template", "expected a template name");
            return false;
        }
        // A non-empty placed name is what later tells Build::Object to copy a template instead of
        // making a plain object.
        out.placed = t->get<std::string>();
        if (!loader.HasTemplate(out.placed)) {
            Error(parentPath, "template", "no template named \"" + out.placed + "\"");
            return false;
        }
        // Name and active stay unset unless written, so the copy keeps the template's own.
        // Problems then use the template's name in the path.
        if (auto n = j.find("name"); n != j.end() && n->is_string()) out.name = n->get<std::string>();
        if (auto a = j.find("active"); a != j.end() && a->is_boolean()) out.active = a->get<bool>();
        const std::string path = ChildPath(parentPath, out.name ? *out.name : out.placed);
        Header(j, path, out);
        for (auto f = j.begin(); f != j.end(); ++f)
            if (f.key() != "template" && f.key() != "name" && f.key() != "active" && f.key() != "tag" &&
                f.key() != "layer" && f.key() != "transform")
                Error(path, f.key(), "unknown field of a template placement");
        return true;
    }

    std::string name = "GameObject";
    if (auto n = j.find("name"); n != j.end()) {
        if (n->is_string()) name = n->get<std::string>(); else Error("", "name", "expected a text");
    }
    const std::string path = ChildPath(parentPath, name);
    out.name = name;
    if (auto a = j.find("active"); a != j.end()) {
        if (a->is_boolean()) out.active = a->get<bool>(); else Error(path, "active", "expected true or false");
    }
    Header(j, path, out);
    for (auto f = j.begin(); f != j.end(); ++f) {
        // "note" is accepted but not read here, so it can hold remarks of any form.
        static const char* known[] = {"name", "active", "tag", "layer", "transform", "components", "children", "note"};
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return f.key() == k; }) == std::end(known))
            Error(path, f.key(), "unknown field");
    }
    if (auto cs = j.find("components"); cs != j.end()) {
        if (!cs->is_array()) {
            Error(path, "components", "expected a list");
        } else {
            // Each component's fields are read into a scratch component of its class (never
            // live: no lifecycle code runs), which keeps the values the document set.
            GameObject scratch(name);
            for (const json& cj : *cs) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
                    Error(path, "components", "each component needs a \"type\"");
                    continue;
                }
                const std::string type = cj["type"].get<std::string>();
                const ComponentType* ct = loader.engine_.registry().Find(type);
                if (!ct || !ct->create) {
                    Error(path, type, "unknown component type");
                    continue;
                }
                // The reader below writes through this reference into pc.fields; it stays valid
                // because nothing else is appended to the list until the next round.
                PreparedComponent& pc = out.components.emplace_back();
                pc.type = ct;
                if (auto en = cj.find("enabled"); en != cj.end() && en->is_boolean()) pc.enabled = en->get<bool>();
                // The scratch object owns the component and destroys it at the end of this block;
                // only the kept values and the type pointer live on.
                Component& c = scratch.AttachComponent(std::unique_ptr<Component>(ct->create()));
                JsonFieldReader reader(*this, cj, path, type + ".", loader.assets_, has_template, pc.fields);
                // The component's own Fields drives the reading, and only afterwards can the
                // leftover keys be known.
                c.Fields(reader);
                reader.ReportUnknown({"type", "enabled"});
            }
        }
    }
    if (auto ch = j.find("children"); ch != j.end()) {
        if (!ch->is_array()) {
            Error(path, "children", "expected a list");
        } else {
            for (const json& cj : *ch) {
                PreparedObject child;
                // A child that makes no object is left out, and its siblings are still read. The
                // path passed down grows with each level, as in "Root/Arm/Hand".
                if (Object(cj, path, child)) out.children.push_back(std::move(child));
            }
        }
    }
    return true;
}

void ContentLoader::Preparer::Header(const json& j, const std::string& path, PreparedObject& out) {
    if (auto it = j.find("tag"); it != j.end()) {
        if (it->is_string()) out.tag = it->get<std::string>(); else Error(path, "tag", "expected a text");
    }
    if (auto it = j.find("layer"); it != j.end()) {
        // The integer test comes first because the range tests convert the value. 0 and 31 are
        // accepted, 32 is reported.
        if (it->is_number_integer() && it->get<int>() >= 0 && it->get<int>() < 32) out.layer = it->get<int>();
        else Error(path, "layer", "expected an integer 0..31");
    }
    if (auto it = j.find("transform"); it != j.end()) {
        if (!it->is_object()) {
            Error(path, "transform", "expected an object");
        } else {
            for (auto f = it->begin(); f != it->end(); ++f) {
                glm::vec3 v;
                // A known key with a bad value falls through the first three tests to the fourth,
                // which reports the expected form; the last branch is left for keys that are not
                // known. The parts are independent, so a bad scale does not lose the position.
                if (f.key() == "position" && ReadVec(*f, &v.x, 3)) out.position = v;
                else if (f.key() == "rotation" && ReadVec(*f, &v.x, 3)) out.rotation = v;
                else if (f.key() == "scale" && ReadVec(*f, &v.x, 3)) out.scale = v;
                else if (f.key() == "position" || f.key() == "rotation" || f.key() == "scale")
                    Error(path, "transform." + f.key(), "expected [x, y, z]");
                else Error(path, "transform." + f.key(), "unknown field");
            }
        }
    }
}

// Accepts a list of objects or a single one and never returns null; entries that make no object
// are missing from the roots. Placed templates are checked by name only and not opened, so a
// template that places itself does not recurse here.
std::unique_ptr<PreparedDocument> ContentLoader::Prepare(const json& objects, std::string_view file) {
    auto doc = std::make_unique<PreparedDocument>();
    // Set before the Preparer is made, because that keeps a reference to this string. The document
    // is on the heap, so the reference holds.
    doc->file = std::string(file);
    Preparer p{*this, doc->file, [this](std::string_view n) { return HasTemplate(n); }};
    auto one = [&](const json& j) {
        PreparedObject root;
        if (p.Object(j, "", root)) doc->roots.push_back(std::move(root));
    };
    if (objects.is_array()) {
        for (const json& j : objects) one(j);
    } else {
        one(objects);
    }
    return doc;
}

// A failure is cached as a null entry, so a broken template is reported once and not at each use.
// An unknown name gives null without any report, which is why Instantiate checks the name itself.
const PreparedDocument* ContentLoader::PreparedTemplate(std::string_view name) {
    if (auto it = prepared_.find(name); it != prepared_.end()) return it->second.get();
    const auto path = TemplatePath(name);
    const json* doc = path.empty() ? nullptr : Document(path);
    auto prepared = doc ? Prepare(*doc, path.string()) : nullptr;
    return prepared_.emplace(std::string(name), std::move(prepared)).first->second.get();
}

// Unlike a template, a scene that fails leaves no entry in the cache, so each call looks at its
// document again.
const PreparedDocument* ContentLoader::PreparedScene(std::string_view sceneName) {
    if (auto it = prepared_scenes_.find(sceneName); it != prepared_scenes_.end()) return it->second.get();
    const auto path = dir_ / "scenes" / (std::string(sceneName) + ".json");
    std::unique_ptr<PreparedDocument> prepared;
    if (const json* doc = Document(path)) {
        if (!doc->is_object() || !doc->contains("objects"))
            Report({path.string(), "", "objects", "a scene needs a list of objects"});
        else
            prepared = Prepare((*doc)["objects"], path.string());
    }
    // A scene that cannot be read is tried again at its next load.
    if (!prepared) return nullptr;
    return prepared_scenes_.emplace(std::string(sceneName), std::move(prepared)).first->second.get();
}

// ---------------------------------------------------------------- building objects

void ContentLoader::Build::Object(const PreparedObject& p, Transform* parent, std::vector<GameObject*>* into) {
    // Makes one object with its components and children. A template placement builds the
    // template's first root in a build of its own and then lays the placement's header over it.
    if (!p.placed.empty()) {
        const PreparedDocument* doc = loader.PreparedTemplate(p.placed);
        if (!doc || doc->roots.empty()) return;
        // The outermost build has depth 0 and each placement adds 1, so a build at depth 17
        // refuses to place another template. This ends the recursion when a template leads back to
        // itself.
        if (depth > 16) return Error(nullptr, "template", "templates nest too deep (a template includes itself?)");
        // Its references resolve among its own objects first.
        Build inner{loader, scene, doc->file, {}, {}, depth + 1};
        inner.Object(doc->roots.front(), parent, &inner.roots);
        // Has to come before the rename below, because paths inside the template use the names
        // written there. A path not found among its own objects falls back to the scene as built
        // so far.
        inner.ResolveAll();
        // Empty when the template's root is itself a placement that could not be built.
        if (inner.roots.empty()) return;
        GameObject& go = *inner.roots.front();
        if (p.name) go.SetName(*p.name);
        if (p.active) go.InitActiveSelf(*p.active);
        Header(p, go);
        // Only roots are given a list to join; children are reached through their parent's
        // transform.
        if (into) into->push_back(&go);
        return;
    }
    GameObject& go = scene.NewObject(p.name ? *p.name : std::string("GameObject"), parent);
    if (into) into->push_back(&go);
    if (p.active) go.InitActiveSelf(*p.active);
    Header(p, go);
    for (const PreparedComponent& pc : p.components) {
        Component& c = go.AttachComponent(std::unique_ptr<Component>(pc.type->create()));
        if (pc.enabled) c.SetEnabled(*pc.enabled);
        // Set before Fields runs, because Refer copies it into each queued reference.
        owner = &go;
        PreparedFieldWriter writer(pc.fields, &Build::Refer, this);
        // The same Fields that filled the scratch component runs here, so the positions of the
        // kept values line up with its visits.
        c.Fields(writer);
    }
    for (const PreparedObject& child : p.children) Object(child, &go.transform(), nullptr);
}

// Touches only what was written, so a placement with just a position keeps the template's
// rotation, scale, tag and layer.
void ContentLoader::Build::Header(const PreparedObject& p, GameObject& go) {
    if (p.tag) go.SetTag(*p.tag);
    if (p.layer) go.SetLayer(*p.layer);
    if (p.position) go.transform().SetLocalPosition(*p.position);
    if (p.rotation) go.transform().SetLocalEulerAngles(*p.rotation);
    if (p.scale) go.transform().SetLocalScale(*p.scale);
}

// Builds, resolves, then activates, in that order, so that code run on activation finds the whole
// document built and its references set. With activate false the caller has to activate the
// returned roots if they are to go live.
std::vector<GameObject*> ContentLoader::BuildObjects(const PreparedDocument& doc, Scene& scene, Transform* parent,
                                                     bool activate) {
    Build b{*this, scene, doc.file, {}, {}, 0};
    for (const PreparedObject& root : doc.roots) b.Object(root, parent, &b.roots);
    b.ResolveAll();
    if (activate)
        for (GameObject* r : b.roots) engine_.Activate(*r);
    return b.roots;
}

void ContentLoader::Report(ContentError e) {
    // Logged first, because the next line moves the contents out of e.
    log::Error("content: {}", e.ToString());
    errors_.push_back(std::move(e));
}

// False means that the scene's document could not be used at all. Problems with single objects or
// references are in the error list, and the result is still true.
bool ContentLoader::LoadScene(std::string_view sceneName, Scene& scene) {
    const PreparedDocument* doc = PreparedScene(sceneName);
    if (!doc) return false;
    BuildObjects(*doc, scene, nullptr, true);
    return true;
}

GameObject* ContentLoader::Instantiate(std::string_view templateName, Scene& scene, Transform* parent,
                                       const std::function<void(GameObject&)>& beforeLive) {
    if (!HasTemplate(templateName)) {
        Report({"templates", "", "", "no template named \"" + std::string(templateName) + "\""});
        return nullptr;
    }
    const PreparedDocument* doc = PreparedTemplate(templateName);
    if (!doc) return nullptr;
    auto roots = BuildObjects(*doc, scene, parent, false);
    if (roots.empty()) return nullptr;
    // The caller's chance to set up the object while its components are filled and references
    // resolved but nothing is active yet. It is handed the first root, the same object that is
    // returned.
    if (beforeLive) beforeLive(*roots.front());
    for (GameObject* r : roots) engine_.Activate(*r);
    return roots.front();
}

std::vector<GameObject*> ContentLoader::InstantiateJson(const json& doc, Scene& scene, Transform* parent,
                                                        std::string_view file) {
    // Prepared afresh at each call and not cached. The local keeps the document alive through
    // BuildObjects, whose queued references point into it; file serves only to label problems.
    const auto prepared = Prepare(doc, file);
    return BuildObjects(*prepared, scene, parent, true);
}

std::vector<ContentError> ContentLoader::CheckAll(const std::vector<std::string>& scenes) {
    // Taken before the index is rebuilt, so duplicate template names are part of the result.
    const std::size_t before = errors_.size();
    IndexTemplates();
    // Every document is read afresh, so each reports its problems here.
    prepared_.clear();
    // This frees the prepared documents, so pointers obtained from PreparedScene or
    // PreparedTemplate before this call must not be used afterwards.
    prepared_scenes_.clear();
    // Objects are built as well as prepared because a reference to a missing object shows up only
    // in ResolveAll. They go into a temporary scene and are not activated.
    Scene scratch("<check>", -1);
    for (const auto& s : scenes)
        if (const PreparedDocument* doc = PreparedScene(s)) BuildObjects(*doc, scratch, nullptr, false);
    for (const auto& name : TemplateNames())
        if (const PreparedDocument* doc = PreparedTemplate(name)) BuildObjects(*doc, scratch, nullptr, false);
    // Copies only the problems added since the start; the loader's own list keeps the earlier ones
    // and these.
    return {errors_.begin() + static_cast<std::ptrdiff_t>(before), errors_.end()};
}

}  // namespace engine
