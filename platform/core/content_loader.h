#pragma once
// Scenes and templates from JSON. A document is a tree of objects:
//
//   {"name": "Barrier", "tag": "Barrier", "layer": 0, "active": true,
//    "transform": {"position": [0,0,0], "rotation": [0,90,0], "scale": [1,1,1]},
//    "components": [{"type": "BoxCollider", "size": [2,1,0.2]}, ...],
//    "children": [ ... ]}
//
// A scene file holds {"name", "settings": {...}, "objects": [...]}; a template file holds one
// object. An object may instead name a template ({"template": "Barrier", "transform": ...}) to
// place a copy of it. Reference fields are object paths: "." is the object itself, "./a/b" is
// below it, and "a/b" is looked up first among the document's own roots, then in the scene.
// Every problem (unknown field or type, wrong value type, missing reference, template or asset)
// is reported with the file, the object path and the field, and logged; loading goes on.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/component.h"
#include "platform/core/prepared_object.h"

namespace engine {

class Engine;
class GameObject;
class Scene;
class Transform;

class ComponentRegistry {
public:
    template <class T>
    void Register() { Add(TypeOf<T>()); }
    void Add(const ComponentType& type);
    const ComponentType* Find(std::string_view name) const;
    std::vector<std::string> Names() const;

private:
    std::map<std::string, const ComponentType*, std::less<>> types_;
};

// Names of the assets of each kind that exist (sound clips, sprites, materials...). Kinds that
// nobody declared are not checked.
class AssetCatalog {
public:
    void Declare(std::string_view kind, std::string_view name);
    bool Knows(std::string_view kind) const;
    bool Has(std::string_view kind, std::string_view name) const;

private:
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> names_;
};

struct ContentError {
    std::string file;
    std::string object;
    std::string field;
    std::string message;
    std::string ToString() const;
};

class ContentLoader {
public:
    ContentLoader(Engine& engine, std::filesystem::path contentDir);
    ~ContentLoader();

    const std::filesystem::path& contentDir() const { return dir_; }
    AssetCatalog& assets() { return assets_; }

    // Template names found under content/templates (a file's name without .json is its name).
    void IndexTemplates();
    bool HasTemplate(std::string_view name) const;
    std::vector<std::string> TemplateNames() const;

    // Creates and activates the objects of a scene file in `scene`. False if the file is missing
    // or not a scene document.
    bool LoadScene(std::string_view sceneName, Scene& scene);
    // Instantiates a template under `parent` (live: Awake/OnEnable have run). Null if missing.
    // `beforeLive` runs on the new root after it is built and before any of its handlers.
    GameObject* Instantiate(std::string_view templateName, Scene& scene, Transform* parent,
                            const std::function<void(GameObject&)>& beforeLive = {});
    // Builds objects from a JSON snippet (tests, scenarios): an object or an array of objects.
    std::vector<GameObject*> InstantiateJson(const nlohmann::json& doc, Scene& scene, Transform* parent,
                                             std::string_view file = "<json>");

    // Loads every scene of the build list and every template into a scratch scene without running
    // any component code, and returns every problem found.
    std::vector<ContentError> CheckAll(const std::vector<std::string>& scenes);

    // Every error reported since start-up (also logged as it happens).
    const std::vector<ContentError>& errors() const { return errors_; }
    void ClearErrors() { errors_.clear(); }

    // Prepares, ahead of the frames that would need them, everything a scene can reach: the
    // scene and every template it names (and those they name, and so on) are read, checked and
    // prepared, and each asset name met is handed to the warm-up of its kind (sounds are
    // synthesised). Each document is gone through once per run.
    void WarmUp(std::string_view sceneName);
    void SetWarmUp(std::string_view assetKind, std::function<void(std::string_view name)> warm);

    // The parsed document of a scene or template file (cached); null if it cannot be read.
    const nlohmann::json* Document(const std::filesystem::path& file);
    const nlohmann::json* SceneSettings(std::string_view sceneName);

    // A template or scene read once into the form objects are built from (cached); null if its
    // document cannot be read or is not one.
    const PreparedDocument* PreparedTemplate(std::string_view name);
    const PreparedDocument* PreparedScene(std::string_view sceneName);

    struct Build;     // objects being built from a prepared document (internal)
    struct Preparer;  // a document being read (internal)

private:
    std::unique_ptr<PreparedDocument> Prepare(const nlohmann::json& objects, std::string_view file);
    std::vector<GameObject*> BuildObjects(const PreparedDocument& doc, Scene& scene, Transform* parent, bool activate);
    std::filesystem::path TemplatePath(std::string_view name) const;
    void Report(ContentError e);

    Engine& engine_;
    std::filesystem::path dir_;
    AssetCatalog assets_;
    std::unordered_map<std::string, std::filesystem::path> templates_;
    std::unordered_map<std::string, std::unique_ptr<nlohmann::json>> documents_;
    std::map<std::string, std::unique_ptr<PreparedDocument>, std::less<>> prepared_;        // by template name
    std::map<std::string, std::unique_ptr<PreparedDocument>, std::less<>> prepared_scenes_;  // by scene name
    std::vector<ContentError> errors_;
    std::unordered_set<std::string> warmed_;  // documents gone through by WarmUp
    std::vector<std::pair<std::string, std::function<void(std::string_view)>>> warm_ups_;
};

}  // namespace engine
