#pragma once
// A loaded scene: owns its game objects, in creation order (which is also the update order).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/game_object.h"

namespace engine {

class Engine;

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), build_index_(buildIndex) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return build_index_; }

    // A new object in this scene (not yet live: the caller finishes it with Engine::Activate).
    GameObject& NewObject(std::string name, Transform* parent = nullptr);

    std::vector<GameObject*> RootObjects() const;
    // "a/b/c" from a root object ("/a/b" too). Inactive objects are found as well.
    GameObject* FindPath(std::string_view path) const;
    // The first object with this name anywhere, active or not.
    GameObject* FindByName(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;  // active objects only
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    Engine* engine() const { return engine_; }  // the engine that made it (null for a bare scene)

private:
    friend class Engine;
    void Adopt(std::unique_ptr<GameObject> go);
    std::unique_ptr<GameObject> Release(GameObject* go);

    std::string name_;
    int build_index_;
    Engine* engine_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects_;
};

}  // namespace engine
