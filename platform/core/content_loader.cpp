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

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [n, t] : types_) names.push_back(n);
    return names;
}

void AssetCatalog::Declare(std::string_view kind, std::string_view name) {
    auto it = names_.find(kind);
    if (it == names_.end()) it = names_.emplace(std::string(kind), std::set<std::string, std::less<>>{}).first;
    it->second.emplace(name);
}
bool AssetCatalog::Knows(std::string_view kind) const { return names_.find(kind) != names_.end(); }
bool AssetCatalog::Has(std::string_view kind, std::string_view name) const {
    auto it = names_.find(kind);
    return it != names_.end() && it->second.find(name) != it->second.end();
}

std::string ContentError::ToString() const {
    std::string s = file;
    if (!object.empty()) s += ": " + object;
    if (!field.empty()) s += ": " + field;
    return s + ": " + message;
}

// ---------------------------------------------------------------- one build

struct PendingRef {
    RefBase* ref;
    RefTarget target;
    std::string path;
    GameObject* owner;
    std::string field;
};

struct ContentLoader::Build {
    ContentLoader& loader;
    Scene& scene;
    std::string file;
    std::vector<GameObject*> roots;
    std::vector<PendingRef> refs;
    int depth = 0;

    void Error(const GameObject* go, std::string_view field, std::string message) {
        ContentError e{file, go ? go->Path() : std::string(), std::string(field), std::move(message)};
        log::Error("content: {}", e.ToString());
        loader.errors_.push_back(std::move(e));
    }

    GameObject* Resolve(std::string_view path, GameObject* owner) const {
        if (path == ".") return owner;
        if (path.rfind("./", 0) == 0) {
            Transform* t = owner->transform().Find(path.substr(2));
            return t ? &t->gameObject() : nullptr;
        }
        std::string_view p = path;
        if (!p.empty() && p.front() == '/') p.remove_prefix(1);
        const auto slash = p.find('/');
        const std::string_view first = p.substr(0, slash);
        for (GameObject* r : roots) {
            if (r->name() != first) continue;
            if (slash == std::string_view::npos) return r;
            if (Transform* t = r->transform().Find(p.substr(slash + 1))) return &t->gameObject();
        }
        if (GameObject* g = scene.FindPath(p)) return g;
        Engine& e = loader.engine_;
        if (&e.persistentScene() != &scene)
            if (GameObject* g = e.persistentScene().FindPath(p)) return g;
        return nullptr;
    }

    void ResolveAll() {
        for (auto& r : refs) {
            GameObject* go = Resolve(r.path, r.owner);
            if (!go) {
                Error(r.owner, r.field, "no object at \"" + r.path + "\"");
                continue;
            }
            Object* target = r.target.find(*go);
            if (!target) {
                Error(r.owner, r.field, "object \"" + r.path + "\" has no " + Demangled(*r.target.type));
                continue;
            }
            r.ref->Reset(target);
        }
    }

    static std::string Demangled(const std::type_info& t) {
        std::string n = t.name();
        // Itanium names: strip the nesting digits into a readable tail ("N6engine8ColliderE" -> "Collider").
        std::string out;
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

namespace {

// A number that fits the field: finite (a written 1e999, or 1e39 read as a float, is not).
template <class T>
bool ReadFinite(const json& j, T& out) {
    if (!j.is_number()) return false;
    const double value = j.get<double>();
    if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(value);
    return true;
}

bool ReadVec(const json& j, float* out, int n) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
    float read[4];
    for (int i = 0; i < n; ++i)
        if (!ReadFinite(j[i], read[i])) return false;
    std::copy(read, read + n, out);
    return true;
}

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

// Reads one component's (or record's) fields from its JSON object and reports leftovers.
class JsonFieldReader final : public FieldVisitor {
public:
    JsonFieldReader(ContentLoader::Build& build, const json& obj, GameObject* owner, std::string prefix,
                    AssetCatalog& assets, const std::function<bool(std::string_view)>& hasTemplate)
        : b_(build), obj_(obj), owner_(owner), prefix_(std::move(prefix)), assets_(assets), has_template_(hasTemplate) {}

    void ReportUnknown(std::initializer_list<std::string_view> allowed) {
        for (auto it = obj_.begin(); it != obj_.end(); ++it) {
            bool ok = used_.count(it.key()) > 0;
            for (auto a : allowed) ok = ok || it.key() == a;
            if (!ok) b_.Error(owner_, prefix_ + it.key(), "unknown field");
        }
    }

    void Value(std::string_view n, bool& v) override {
        if (auto* j = Get(n)) { if (j->is_boolean()) v = j->get<bool>(); else Wrong(n, "true or false"); }
    }
    void Value(std::string_view n, int& v) override {
        if (auto* j = Get(n)) { if (j->is_number_integer()) v = j->get<int>(); else Wrong(n, "an integer"); }
    }
    void Value(std::string_view n, float& v) override {
        if (auto* j = Get(n)) { if (!ReadFinite(*j, v)) Wrong(n, j->is_number() ? "a finite number" : "a number"); }
    }
    void Value(std::string_view n, double& v) override {
        if (auto* j = Get(n)) { if (!ReadFinite(*j, v)) Wrong(n, j->is_number() ? "a finite number" : "a number"); }
    }
    void Problem(std::string_view n, std::string_view message) override {
        b_.Error(owner_, prefix_ + std::string(n), std::string(message));
    }
    void Value(std::string_view n, std::string& v) override {
        if (auto* j = Get(n)) { if (j->is_string()) v = j->get<std::string>(); else Wrong(n, "a text"); }
    }
    void Value(std::string_view n, glm::vec2& v) override {
        if (auto* j = Get(n)) if (!ReadVec(*j, &v.x, 2)) Wrong(n, "[x, y]");
    }
    void Value(std::string_view n, glm::vec3& v) override {
        if (auto* j = Get(n)) if (!ReadVec(*j, &v.x, 3)) Wrong(n, "[x, y, z]");
    }
    void Value(std::string_view n, glm::vec4& v) override {
        if (auto* j = Get(n)) if (!ReadColor(*j, v)) Wrong(n, "[r, g, b, a] or \"#rrggbb\"");
    }
    void Value(std::string_view n, std::vector<int>& v) override { List(n, v, "integers", [](const json& e, int& o) { if (!e.is_number_integer()) return false; o = e.get<int>(); return true; }); }
    void Value(std::string_view n, std::vector<float>& v) override { List(n, v, "numbers", [](const json& e, float& o) { return ReadFinite(e, o); }); }
    void Value(std::string_view n, std::vector<std::string>& v) override { List(n, v, "texts", [](const json& e, std::string& o) { if (!e.is_string()) return false; o = e.get<std::string>(); return true; }); }
    void Value(std::string_view n, std::vector<glm::vec3>& v) override { List(n, v, "[x, y, z] points", [](const json& e, glm::vec3& o) { return ReadVec(e, &o.x, 3); }); }
    void Value(std::string_view n, TemplateRef& v) override {
        if (auto* j = Get(n)) {
            if (j->is_null()) { v.name.clear(); return; }
            if (!j->is_string()) return Wrong(n, "a template name");
            v.name = j->get<std::string>();
            if (!has_template_(v.name)) b_.Error(owner_, prefix_ + std::string(n), "no template named \"" + v.name + "\"");
        }
    }
    void Value(std::string_view n, std::vector<TemplateRef>& v) override {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, "a list of template names");
            v.clear();
            for (const auto& e : *j) {
                if (!e.is_string()) { Wrong(n, "a list of template names"); continue; }
                v.push_back({e.get<std::string>()});
                if (!has_template_(v.back().name))
                    b_.Error(owner_, prefix_ + std::string(n), "no template named \"" + v.back().name + "\"");
            }
        }
    }
    void Asset(std::string_view n, std::string_view kind, AssetRef& v) override {
        if (auto* j = Get(n)) {
            if (j->is_null()) { v.name.clear(); return; }
            if (!j->is_string()) return Wrong(n, "an asset name");
            v.name = j->get<std::string>();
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
        }
    }
    void Reference(std::string_view n, RefBase& ref, RefTarget target) override {
        if (auto* j = Get(n)) {
            if (j->is_null()) return;
            if (!j->is_string()) return Wrong(n, "an object path");
            b_.refs.push_back({&ref, target, j->get<std::string>(), owner_, prefix_ + std::string(n)});
        }
    }
    void References(std::string_view n, RefListAccess& list, RefTarget target) override {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, "a list of object paths");
            list.Resize(j->size());
            for (std::size_t i = 0; i < j->size(); ++i) {
                const json& e = (*j)[i];
                if (e.is_null()) continue;
                if (!e.is_string()) { Wrong(n, "a list of object paths"); continue; }
                b_.refs.push_back({&list.At(i), target, e.get<std::string>(), owner_,
                                   prefix_ + std::string(n) + "[" + std::to_string(i) + "]"});
            }
        }
    }
    void Record(std::string_view n, const std::function<void(FieldVisitor&)>& fields) override {
        if (auto* j = Get(n)) {
            if (!j->is_object()) return Wrong(n, "an object");
            JsonFieldReader inner(b_, *j, owner_, prefix_ + std::string(n) + ".", assets_, has_template_);
            fields(inner);
            inner.ReportUnknown({});
        }
    }
    void Records(std::string_view n, const std::function<std::size_t()>&, const std::function<void(std::size_t)>& resize,
                 const std::function<void(std::size_t, FieldVisitor&)>& element) override {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, "a list of objects");
            resize(j->size());
            for (std::size_t i = 0; i < j->size(); ++i) {
                if (!(*j)[i].is_object()) { Wrong(n, "a list of objects"); continue; }
                JsonFieldReader inner(b_, (*j)[i], owner_, prefix_ + std::string(n) + "[" + std::to_string(i) + "].",
                                      assets_, has_template_);
                element(i, inner);
                inner.ReportUnknown({});
            }
        }
    }

private:
    const json* Get(std::string_view n) {
        auto it = obj_.find(n);
        if (it == obj_.end()) return nullptr;
        used_.insert(std::string(n));
        return &*it;
    }
    void Wrong(std::string_view n, std::string_view expected) {
        b_.Error(owner_, prefix_ + std::string(n), "expected " + std::string(expected));
    }
    template <class T, class F>
    void List(std::string_view n, std::vector<T>& v, std::string_view what, F read) {
        if (auto* j = Get(n)) {
            if (!j->is_array()) return Wrong(n, std::string("a list of ") + std::string(what));
            std::vector<T> out(j->size());
            for (std::size_t i = 0; i < j->size(); ++i)
                if (!read((*j)[i], out[i])) return Wrong(n, std::string("a list of ") + std::string(what));
            v = std::move(out);
        }
    }
    void CheckAsset(std::string_view n, std::string_view kind, const std::string& name) {
        if (assets_.Knows(kind) && !assets_.Has(kind, name))
            b_.Error(owner_, prefix_ + std::string(n), "no " + std::string(kind) + " named \"" + name + "\"");
    }

    ContentLoader::Build& b_;
    const json& obj_;
    GameObject* owner_;
    std::string prefix_;
    AssetCatalog& assets_;
    const std::function<bool(std::string_view)>& has_template_;
    std::set<std::string, std::less<>> used_;
};

}  // namespace

// ---------------------------------------------------------------- loader

ContentLoader::ContentLoader(Engine& engine, std::filesystem::path contentDir)
    : engine_(engine), dir_(std::move(contentDir)) {
    IndexTemplates();
}

ContentLoader::~ContentLoader() = default;

void ContentLoader::IndexTemplates() {
    templates_.clear();
    const auto root = dir_ / "templates";
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        const std::string name = it->path().stem().string();
        auto [pos, inserted] = templates_.emplace(name, it->path());
        if (!inserted) {
            ContentError e{it->path().string(), "", "", "template name \"" + name + "\" also used by " + pos->second.string()};
            log::Error("content: {}", e.ToString());
            errors_.push_back(std::move(e));
        }
    }
}

bool ContentLoader::HasTemplate(std::string_view name) const { return templates_.count(std::string(name)) > 0; }

std::vector<std::string> ContentLoader::TemplateNames() const {
    std::vector<std::string> names;
    for (const auto& [n, p] : templates_) names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::path ContentLoader::TemplatePath(std::string_view name) const {
    auto it = templates_.find(std::string(name));
    return it == templates_.end() ? std::filesystem::path() : it->second;
}

const json* ContentLoader::Document(const std::filesystem::path& file) {
    const std::string key = file.string();
    if (auto it = documents_.find(key); it != documents_.end()) return it->second.get();
    std::ifstream in(file);
    if (!in) {
        ContentError e{key, "", "", "cannot be read"};
        log::Error("content: {}", e.ToString());
        errors_.push_back(std::move(e));
        return nullptr;
    }
    auto doc = std::make_unique<json>(json::parse(in, nullptr, false));
    if (doc->is_discarded()) {
        ContentError e{key, "", "", "is not valid JSON"};
        log::Error("content: {}", e.ToString());
        errors_.push_back(std::move(e));
        return nullptr;
    }
    return documents_.emplace(key, std::move(doc)).first->second.get();
}

void ContentLoader::SetWarmUp(std::string_view assetKind, std::function<void(std::string_view)> warm) {
    warm_ups_.emplace_back(std::string(assetKind), std::move(warm));
}

void ContentLoader::WarmUp(std::string_view sceneName) {
    std::vector<const json*> todo;
    auto take = [&](const std::filesystem::path& file) {
        if (!warmed_.insert(file.string()).second) return;
        if (const json* doc = Document(file)) todo.push_back(doc);
    };
    take(dir_ / "scenes" / (std::string(sceneName) + ".json"));
    std::vector<const json*> stack;
    while (!todo.empty()) {
        stack.assign(1, todo.back());
        todo.pop_back();
        while (!stack.empty()) {
            const json* j = stack.back();
            stack.pop_back();
            if (j->is_string()) {
                const std::string& name = j->get_ref<const std::string&>();
                if (auto it = templates_.find(name); it != templates_.end()) take(it->second);
                for (const auto& [kind, warm] : warm_ups_)
                    if (assets_.Has(kind, name)) warm(name);
            } else if (j->is_object() || j->is_array()) {
                for (const json& child : *j) stack.push_back(&child);
            }
        }
    }
}

const json* ContentLoader::SceneSettings(std::string_view sceneName) {
    const json* doc = Document(dir_ / "scenes" / (std::string(sceneName) + ".json"));
    if (!doc || !doc->is_object()) return nullptr;
    auto it = doc->find("settings");
    return it == doc->end() ? nullptr : &*it;
}

namespace {

void BuildObject(ContentLoader::Build& b, const json& j, Transform* parent, Engine& engine,
                 AssetCatalog& assets, const std::function<bool(std::string_view)>& hasTemplate,
                 const std::function<const json*(std::string_view)>& templateDoc, std::vector<GameObject*>* roots);

void ApplyHeader(ContentLoader::Build& b, const json& j, GameObject& go) {
    if (auto it = j.find("tag"); it != j.end()) {
        if (it->is_string()) go.SetTag(it->get<std::string>()); else b.Error(&go, "tag", "expected a text");
    }
    if (auto it = j.find("layer"); it != j.end()) {
        if (it->is_number_integer() && it->get<int>() >= 0 && it->get<int>() < 32) go.SetLayer(it->get<int>());
        else b.Error(&go, "layer", "expected an integer 0..31");
    }
    if (auto it = j.find("transform"); it != j.end()) {
        if (!it->is_object()) {
            b.Error(&go, "transform", "expected an object");
        } else {
            for (auto f = it->begin(); f != it->end(); ++f) {
                glm::vec3 v;
                if (f.key() == "position" && ReadVec(*f, &v.x, 3)) go.transform().SetLocalPosition(v);
                else if (f.key() == "rotation" && ReadVec(*f, &v.x, 3)) go.transform().SetLocalEulerAngles(v);
                else if (f.key() == "scale" && ReadVec(*f, &v.x, 3)) go.transform().SetLocalScale(v);
                else if (f.key() == "position" || f.key() == "rotation" || f.key() == "scale")
                    b.Error(&go, "transform." + f.key(), "expected [x, y, z]");
                else b.Error(&go, "transform." + f.key(), "unknown field");
            }
        }
    }
}

void BuildObject(ContentLoader::Build& b, const json& j, Transform* parent, Engine& engine, AssetCatalog& assets,
                 const std::function<bool(std::string_view)>& hasTemplate,
                 const std::function<const json*(std::string_view)>& templateDoc, std::vector<GameObject*>* roots) {
    if (!j.is_object()) {
        b.Error(nullptr, "", "an object entry must be a JSON object");
        return;
    }
    // A placed copy of a template.
    if (auto t = j.find("template"); t != j.end()) {
        if (!t->is_string()) return b.Error(nullptr, "template", "expected a template name");
        const std::string name = t->get<std::string>();
        const json* doc = templateDoc(name);
        if (!doc) return b.Error(parent ? &parent->gameObject() : nullptr, "template", "no template named \"" + name + "\"");
        if (b.depth > 16) return b.Error(nullptr, "template", "templates nest too deep (a template includes itself?)");
        // Its references resolve among its own objects first.
        ContentLoader::Build inner{b.loader, b.scene, b.file + " > " + name, {}, {}, b.depth + 1};
        BuildObject(inner, *doc, parent, engine, assets, hasTemplate, templateDoc, &inner.roots);
        inner.ResolveAll();
        if (inner.roots.empty()) return;
        GameObject& go = *inner.roots.front();
        if (auto n = j.find("name"); n != j.end() && n->is_string()) go.SetName(n->get<std::string>());
        if (auto a = j.find("active"); a != j.end() && a->is_boolean()) go.InitActiveSelf(a->get<bool>());
        ApplyHeader(b, j, go);
        for (auto f = j.begin(); f != j.end(); ++f)
            if (f.key() != "template" && f.key() != "name" && f.key() != "active" && f.key() != "tag" &&
                f.key() != "layer" && f.key() != "transform")
                b.Error(&go, f.key(), "unknown field of a template placement");
        if (roots) roots->push_back(&go);
        return;
    }

    std::string name = "GameObject";
    if (auto n = j.find("name"); n != j.end()) {
        if (n->is_string()) name = n->get<std::string>(); else b.Error(nullptr, "name", "expected a text");
    }
    GameObject& go = b.scene.NewObject(name, parent);
    if (roots) roots->push_back(&go);
    if (auto a = j.find("active"); a != j.end()) {
        if (a->is_boolean()) go.InitActiveSelf(a->get<bool>()); else b.Error(&go, "active", "expected true or false");
    }
    ApplyHeader(b, j, go);
    for (auto f = j.begin(); f != j.end(); ++f) {
        static const char* known[] = {"name", "active", "tag", "layer", "transform", "components", "children", "note"};
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return f.key() == k; }) == std::end(known))
            b.Error(&go, f.key(), "unknown field");
    }
    if (auto cs = j.find("components"); cs != j.end()) {
        if (!cs->is_array()) {
            b.Error(&go, "components", "expected a list");
        } else {
            for (const json& cj : *cs) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
                    b.Error(&go, "components", "each component needs a \"type\"");
                    continue;
                }
                const std::string type = cj["type"].get<std::string>();
                const ComponentType* ct = engine.registry().Find(type);
                if (!ct || !ct->create) {
                    b.Error(&go, type, "unknown component type");
                    continue;
                }
                Component& c = go.AttachComponent(std::unique_ptr<Component>(ct->create()));
                if (auto en = cj.find("enabled"); en != cj.end() && en->is_boolean()) c.SetEnabled(en->get<bool>());
                JsonFieldReader reader(b, cj, &go, type + ".", assets, hasTemplate);
                c.Fields(reader);
                reader.ReportUnknown({"type", "enabled"});
            }
        }
    }
    if (auto ch = j.find("children"); ch != j.end()) {
        if (!ch->is_array()) {
            b.Error(&go, "children", "expected a list");
        } else {
            for (const json& cj : *ch) BuildObject(b, cj, &go.transform(), engine, assets, hasTemplate, templateDoc, nullptr);
        }
    }
}

}  // namespace

std::vector<GameObject*> ContentLoader::BuildObjects(const json& objects, Scene& scene, Transform* parent,
                                                     std::string_view file, bool activate) {
    Build b{*this, scene, std::string(file), {}, {}, 0};
    std::function<bool(std::string_view)> hasTemplate = [this](std::string_view n) { return HasTemplate(n); };
    std::function<const json*(std::string_view)> templateDoc = [this](std::string_view n) -> const json* {
        auto p = TemplatePath(n);
        return p.empty() ? nullptr : Document(p);
    };
    if (objects.is_array()) {
        for (const json& j : objects) BuildObject(b, j, parent, engine_, assets_, hasTemplate, templateDoc, &b.roots);
    } else {
        BuildObject(b, objects, parent, engine_, assets_, hasTemplate, templateDoc, &b.roots);
    }
    b.ResolveAll();
    if (activate)
        for (GameObject* r : b.roots) engine_.Activate(*r);
    return b.roots;
}

bool ContentLoader::LoadScene(std::string_view sceneName, Scene& scene) {
    const auto path = dir_ / "scenes" / (std::string(sceneName) + ".json");
    const json* doc = Document(path);
    if (!doc) return false;
    if (!doc->is_object() || !doc->contains("objects")) {
        ContentError e{path.string(), "", "objects", "a scene needs a list of objects"};
        log::Error("content: {}", e.ToString());
        errors_.push_back(std::move(e));
        return false;
    }
    BuildObjects((*doc)["objects"], scene, nullptr, path.string(), true);
    return true;
}

GameObject* ContentLoader::Instantiate(std::string_view templateName, Scene& scene, Transform* parent,
                                       const std::function<void(GameObject&)>& beforeLive) {
    const auto path = TemplatePath(templateName);
    if (path.empty()) {
        ContentError e{"templates", "", "", "no template named \"" + std::string(templateName) + "\""};
        log::Error("content: {}", e.ToString());
        errors_.push_back(std::move(e));
        return nullptr;
    }
    const json* doc = Document(path);
    if (!doc) return nullptr;
    auto roots = BuildObjects(*doc, scene, parent, path.string(), false);
    if (roots.empty()) return nullptr;
    if (beforeLive) beforeLive(*roots.front());
    for (GameObject* r : roots) engine_.Activate(*r);
    return roots.front();
}

std::vector<GameObject*> ContentLoader::InstantiateJson(const json& doc, Scene& scene, Transform* parent,
                                                        std::string_view file) {
    return BuildObjects(doc, scene, parent, file, true);
}

std::vector<ContentError> ContentLoader::CheckAll(const std::vector<std::string>& scenes) {
    const std::size_t before = errors_.size();
    IndexTemplates();
    Scene scratch("<check>", -1);
    for (const auto& s : scenes) {
        const auto path = dir_ / "scenes" / (s + ".json");
        if (const json* doc = Document(path)) {
            if (doc->is_object() && doc->contains("objects"))
                BuildObjects((*doc)["objects"], scratch, nullptr, path.string(), false);
            else
                errors_.push_back({path.string(), "", "objects", "a scene needs a list of objects"});
        }
    }
    for (const auto& name : TemplateNames()) {
        const auto path = TemplatePath(name);
        if (const json* doc = Document(path)) BuildObjects(*doc, scratch, nullptr, path.string(), false);
    }
    return {errors_.begin() + static_cast<std::ptrdiff_t>(before), errors_.end()};
}

}  // namespace engine
