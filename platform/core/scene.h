#pragma once
// A loaded scene: owns its game objects, in creation order (which is also the update order).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/game_object.h"

namespace engine {

class Engine;

// The components of one scene that have one frame hook, in the scene's update order (objects in
// creation order, each object's components in the order they were attached), so the frame
// visits those and nothing else. Entries added while a walk is under way join after it (a new
// component has not started, so it would be skipped anyway); entries removed meanwhile leave a
// hole that is closed after it.
class FrameHookList {
public:
    void Add(Component& c);
    void Remove(const Component& c);
    template <class Fn>
    void ForEach(Fn&& fn) {
        ++walking_;
        const std::size_t n = items_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (Component* c = items_[i].component) fn(*c);
        if (--walking_ == 0 && (holes_ || !joining_.empty())) Settle();
    }
    std::size_t size() const { return items_.size() - holes_; }

private:
    struct Entry {
        std::uint64_t key;
        Component* component;
    };
    void Insert(const Entry& e);
    void Settle();  // closes holes and takes in what joined during a walk

    std::vector<Entry> items_;    // sorted by key
    std::vector<Entry> joining_;  // added during a walk
    std::size_t holes_ = 0;
    int walking_ = 0;
};

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), build_index_(buildIndex) {
        releasing_.reserve(256);  // a smash's pieces go in one Release, in a frame
    }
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

    // The components with a frame hook (one kFrameHook bit), for the engine's frame walk.
    FrameHookList& HookList(FrameHook hook);
    // A component joins its scene's lists as it is attached and leaves them as it goes.
    void AddToHookLists(Component& c);
    void RemoveFromHookLists(const Component& c);

private:
    friend class Engine;
    void Adopt(std::unique_ptr<GameObject> go);
    std::unique_ptr<GameObject> Release(GameObject* go);
    // Takes several objects out at once; `out` gets each one's memory in the same order (empty
    // for one not in this scene).
    void Release(const std::vector<GameObject*>& gos, std::vector<std::unique_ptr<GameObject>>& out);
    std::vector<std::unique_ptr<GameObject>>::iterator Slot(const GameObject* go);

    std::string name_;
    int build_index_;
    Engine* engine_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<std::size_t> releasing_;  // places of the objects a Release takes out
    std::uint64_t next_serial_ = 1;  // objects in creation order
    FrameHookList hook_lists_[kFrameHookCount];
};

}  // namespace engine
