#include "platform/core/scene.h"

#include <algorithm>

namespace engine {

Scene::~Scene() = default;

GameObject& Scene::NewObject(std::string name, Transform* parent) {
    auto go = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *go;
    ref.scene_ = this;
    objects_.push_back(std::move(go));
    if (parent) ref.transform().SetParent(parent, false);
    return ref;
}

void Scene::Adopt(std::unique_ptr<GameObject> go) {
    go->scene_ = this;
    objects_.push_back(std::move(go));
}

std::unique_ptr<GameObject> Scene::Release(GameObject* go) {
    auto it = std::find_if(objects_.begin(), objects_.end(), [go](const auto& p) { return p.get() == go; });
    if (it == objects_.end()) return nullptr;
    auto owned = std::move(*it);
    objects_.erase(it);
    return owned;
}

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> roots;
    for (const auto& go : objects_)
        if (!go->transform().parent() && !go->IsDestroying()) roots.push_back(go.get());
    return roots;
}

GameObject* Scene::FindPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const auto slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (const auto& go : objects_) {
        if (go->transform().parent() || go->IsDestroying() || go->name() != first) continue;
        if (slash == std::string_view::npos) return go.get();
        if (Transform* t = go->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

GameObject* Scene::FindByName(std::string_view name) const {
    for (const auto& go : objects_)
        if (!go->IsDestroying() && go->name() == name) return go.get();
    return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    for (const auto& go : objects_)
        if (!go->IsDestroying() && go->tag() == tag && go->activeInHierarchy()) return go.get();
    return nullptr;
}

}  // namespace engine
