/*
 * Keeps a scene's objects sorted by serial, and one list of components per frame hook sorted by a
 * key built on that serial, so a binary search finds either. Taking in an object numbers it and
 * enters its components in the lists; giving it up withdraws them before ownership passes to the
 * caller. A list under walk neither grows nor shrinks: removals leave null entries, additions wait
 * aside, and both are settled when the outermost walk ends.
 */
#include "platform/core/scene.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- frame hook lists

void FrameHookList::Insert(const Entry& e) {
    // Almost always the newest object's: an append.
    if (items_.empty() || items_.back().key < e.key) {
        items_.push_back(e);
        return;
    }
    const auto at = std::lower_bound(items_.begin(), items_.end(), e.key,
                                     [](const Entry& a, std::uint64_t k) { return a.key < k; });
    items_.insert(at, e);
}

// Inserting during a walk could shift entries under ForEach's index, so that one component would
// be visited twice.
void FrameHookList::Add(Component& c) {
    if (walking_ > 0)
        joining_.push_back({c.walk_key_, &c});
    else
        Insert({c.walk_key_, &c});
}

// The search relies on walk_key_, so the key must not change while the component is listed.
void FrameHookList::Remove(const Component& c) {
    const auto at = std::lower_bound(items_.begin(), items_.end(), c.walk_key_,
                                     [](const Entry& a, std::uint64_t k) { return a.key < k; });
    if (at != items_.end() && at->key == c.walk_key_ && at->component == &c) {
        if (walking_ > 0) {
            // The key stays in the hole, which keeps items_ sorted for later searches during the
            // same walk.
            at->component = nullptr;
            ++holes_;
        } else {
            items_.erase(at);
        }
        return;
    }
    // A component added and removed within one walk is found only here; left behind, Settle would
    // insert its stale pointer.
    std::erase_if(joining_, [&c](const Entry& e) { return e.component == &c; });
}

void FrameHookList::Settle() {
    if (holes_) {
        std::erase_if(items_, [](const Entry& e) { return e.component == nullptr; });
        holes_ = 0;
    }
    for (const Entry& e : joining_) Insert(e);
    joining_.clear();
}

// ---------------------------------------------------------------- scene

Scene::~Scene() = default;

// AddToHookLists fills list i from bit i, so this mapping has to agree with the order of the hook
// bits.
FrameHookList& Scene::HookList(FrameHook hook) {
    const int i = hook == kFixedUpdateHook ? 0 : hook == kUpdateHook ? 1 : 2;
    return hook_lists_[i];
}

// The low 20 bits keep the attachment order and the serial goes above them: serial 3 with
// attachment 2 gives 3 * 1048576 + 2 = 3145730. Any older serial is masked off. Add does not check
// for duplicates, so a component must not be listed already.
void Scene::AddToHookLists(Component& c) {
    // Keys order the objects by creation and each object's components by attachment.
    c.walk_key_ = (c.gameObject().scene_serial_ << 20) | (c.walk_key_ & 0xFFFFFu);
    for (int i = 0; i < kFrameHookCount; ++i)
        if (c.frame_hooks_ & (1u << i)) hook_lists_[i].Add(c);
}

void Scene::RemoveFromHookLists(const Component& c) {
    for (int i = 0; i < kFrameHookCount; ++i)
        if (c.frame_hooks_ & (1u << i)) hook_lists_[i].Remove(c);
}

GameObject& Scene::NewObject(std::string name, Transform* parent) {
    auto go = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *go;
    ref.scene_ = this;
    ref.scene_serial_ = next_serial_++;
    objects_.push_back(std::move(go));
    if (parent) ref.transform().SetParent(parent, false);
    return ref;
}

// The serial is set before the components join, because their keys are built from it. A fresh
// serial matches the place at the end of objects_.
void Scene::Adopt(std::unique_ptr<GameObject> go) {
    go->scene_ = this;
    go->scene_serial_ = next_serial_++;
    for (const auto& c : go->components_) AddToHookLists(*c);
    objects_.push_back(std::move(go));
}

// The objects are kept in creation order, which is the order of their serials.
std::vector<std::unique_ptr<GameObject>>::iterator Scene::Slot(const GameObject* go) {
    auto it = std::lower_bound(objects_.begin(), objects_.end(), go->scene_serial_,
                               [](const auto& p, std::uint64_t serial) { return p->scene_serial_ < serial; });
    // Each scene counts serials from 1, so an object of another scene can carry the same number;
    // comparing the pointer rules it out.
    return it != objects_.end() && it->get() == go ? it : objects_.end();
}

std::unique_ptr<GameObject> Scene::Release(GameObject* go) {
    auto it = Slot(go);
    if (it == objects_.end()) return nullptr;
    for (const auto& c : go->components_) RemoveFromHookLists(*c);
    auto owned = std::move(*it);
    objects_.erase(it);
    return owned;
}

void Scene::Release(const std::vector<GameObject*>& gos, std::vector<std::unique_ptr<GameObject>>& out) {
    // Every place is found before any is emptied (the search reads the objects in them).
    releasing_.clear();
    for (GameObject* go : gos) {
        auto it = Slot(go);
        releasing_.push_back(it == objects_.end() ? objects_.size() : static_cast<std::size_t>(it - objects_.begin()));
    }
    bool any = false;
    for (std::size_t i : releasing_) {
        // Places stay valid because nothing is erased yet. With five objects, asking for the
        // third, a stranger and the third again records 2, 5, 2, and out gains the object, then
        // two nulls.
        if (i >= objects_.size() || !objects_[i]) {
            out.emplace_back();
            continue;
        }
        for (const auto& c : objects_[i]->components_) RemoveFromHookLists(*c);
        out.push_back(std::move(objects_[i]));
        any = true;
    }
    // The emptied places close in one pass.
    if (any) std::erase_if(objects_, [](const auto& p) { return !p; });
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
        // Root names may repeat, so a root lacking the rest of the path does not end the search.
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
