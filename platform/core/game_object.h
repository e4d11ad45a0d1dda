#pragma once
// A game object: named, tagged, on a layer, switched on or off, with a transform and components.
// Its scene owns it; code holds `Ref<GameObject>` handles that turn null once it is destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace engine {

class Scene;

// A component class that declares itself with ENGINE_COMPONENT (its own Type()), so a
// component's type record says whether it is one.
template <class T>
concept HasOwnTypeRecord = std::is_base_of_v<Component, T> &&
                           std::is_same_v<decltype(&T::Type), const ComponentType& (T::*)() const>;

class GameObject final : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l);

    bool activeSelf() const { return active_self_; }
    bool activeInHierarchy() const;
    // Switching off runs OnDisable of everything below that was on and stops their routines;
    // switching on runs Awake (first time only) and OnEnable, object by object in hierarchy order.
    void SetActive(bool on);
    // The active flag an object is created with (before it is live; SetActive afterwards).
    void InitActiveSelf(bool on) { if (lifecycle_live_) SetActive(on); else active_self_ = on; }

    Transform& transform() const { return *transform_; }
    Scene* scene() const { return scene_; }
    // The path of names from the root ("Canvas/Panel/Button").
    std::string Path() const;

    // Components. Adding to a live object runs the new component's Awake and OnEnable at once.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        AttachComponent(std::move(owned));
        return ref;
    }
    Component& AttachComponent(std::unique_ptr<Component> c);
    // A component as T, or null. Component classes with a type record of their own are told by
    // their records (a walk up a short chain of pointers); anything else by dynamic_cast.
    template <class T>
    static T* As(Component* c) {
        if constexpr (HasOwnTypeRecord<T>) {
            return c->Type().IsA(TypeOf<T>()) ? static_cast<T*>(c) : nullptr;
        } else {
            return dynamic_cast<T*>(c);
        }
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->IsDestroying()) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_->children())
            if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->IsDestroying()) out.push_back(t);
        for (Transform* child : transform_->children())
            child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = transform_; t; t = t->parent())
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }
    Component* GetComponentByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Marks the object to survive scene loads (only a root object can).
    bool dontDestroyOnLoad() const { return dont_destroy_on_load_; }

private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    friend class Component;
    friend class ContentLoader;

    void HierarchyActiveChanged(bool wasActive);
    void RunActivation();    // this object's components: Awake / OnEnable as needed
    void RunDeactivation();  // this object's components: OnDisable, routines stopped
    void ActivateSubtree();
    void DeactivateSubtree();
    void ComponentEnable(Component& c);
    void ComponentDisable(Component& c);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_self_ = true;
    bool lifecycle_live_ = false;  // created fully; callbacks may run
    bool dont_destroy_on_load_ = false;
    Scene* scene_ = nullptr;
    std::uint64_t scene_serial_ = 0;           // creation order in its scene
    std::uint32_t next_component_serial_ = 0;  // attachment order of its components
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

inline Transform& Component::transform() const { return owner_->transform(); }
inline const std::string& Component::name() const { return owner_->name(); }
inline const std::string& Component::tag() const { return owner_->tag(); }
inline bool Component::CompareTag(std::string_view t) const { return owner_->CompareTag(t); }
template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return owner_->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent() const { return owner_->GetComponentInParent<T>(); }

template <class T>
RefTarget RefTargetFor() {
    if constexpr (std::is_same_v<T, GameObject>) {
        return RefTarget{&typeid(GameObject), [](GameObject& go) -> Object* { return &go; }};
    } else {
        return RefTarget{&typeid(T), [](GameObject& go) -> Object* { return go.GetComponent<T>(); }};
    }
}

}  // namespace engine
