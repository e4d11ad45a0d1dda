#pragma once
// Components: the behaviours attached to game objects, their lifecycle hooks, the per-class
// table of operations callable by name, and the type record that names and creates them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace engine {

class GameObject;
class Transform;
class Component;
class Collider;   // platform/physics
struct Collision; // platform/physics

// Operations of one component class that can be invoked by name (delayed calls, button bindings).
class MethodTable {
public:
    using Fn = std::function<void(Component&, std::string_view arg)>;

    template <class T>
    void Add(std::string name, void (T::*method)()) {
        entries_.push_back({std::move(name), [method](Component& c, std::string_view) {
                                (static_cast<T&>(c).*method)();
                            }});
    }
    // An operation taking one whole number, bound in content as "Class.Name(3)" or
    // "Class.Name(-2)". An argument that is not a whole number ("1x2", "2.5", "") is refused:
    // the error is logged and the operation does not run. Invoked by name without an
    // argument it gets 0.
    template <class T>
    void Add(std::string name, void (T::*method)(int)) {
        std::string label = name;
        entries_.push_back({std::move(name),
                            [method, label = std::move(label)](Component& c, std::string_view arg) {
                                if (arg.empty()) return (static_cast<T&>(c).*method)(0);
                                if (const auto value = ParseWholeNumber(arg))
                                    return (static_cast<T&>(c).*method)(*value);
                                LogRefusedArgument(label, arg);
                            },
                            &IsWholeNumber});
    }
    // An operation taking a flag, bound in content as "Class.Name(true)" or "Class.Name(1)";
    // anything else is false.
    template <class T>
    void Add(std::string name, void (T::*method)(bool)) {
        entries_.push_back({std::move(name), [method](Component& c, std::string_view arg) {
                                (static_cast<T&>(c).*method)(arg == "true" || arg == "1");
                            }});
    }
    // An operation taking a text argument, bound in content as "Class.Name(text)".
    template <class T>
    void Add(std::string name, void (T::*method)(std::string_view)) {
        entries_.push_back({std::move(name), [method](Component& c, std::string_view arg) {
                                (static_cast<T&>(c).*method)(arg);
                            }});
    }
    template <class T>
    void Add(std::string name, void (T::*method)(const std::string&)) {
        entries_.push_back({std::move(name), [method](Component& c, std::string_view arg) {
                                (static_cast<T&>(c).*method)(std::string(arg));
                            }});
    }
    const Fn* Find(std::string_view name) const {
        const Entry* e = FindEntry(name);
        return e ? &e->fn : nullptr;
    }
    // The operation's name as the table keeps it: lives as long as the table, so a delayed
    // call can hold it instead of a copy.
    std::string_view KeptName(std::string_view name) const {
        const Entry* e = FindEntry(name);
        return e ? std::string_view(e->name) : std::string_view();
    }
    // Whether the named operation takes `arg` as its argument (operations without a number
    // take anything). Content checks ask before anything runs.
    bool Accepts(std::string_view name, std::string_view arg) const {
        const Entry* e = FindEntry(name);
        return e && (!e->accepts || arg.empty() || e->accepts(arg));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : entries_) names.push_back(e.name);
        return names;
    }

    static std::optional<int> ParseWholeNumber(std::string_view text);  // all of it, or nothing

private:
    struct Entry {
        std::string name;
        Fn fn;
        bool (*accepts)(std::string_view) = nullptr;  // null: any argument
    };
    const Entry* FindEntry(std::string_view name) const {
        for (const auto& e : entries_)
            if (e.name == name) return &e;
        return nullptr;
    }
    static bool IsWholeNumber(std::string_view text) { return ParseWholeNumber(text).has_value(); }
    static void LogRefusedArgument(std::string_view op, std::string_view arg);
    std::vector<Entry> entries_;
};

// The per-frame hooks a component class overrides; the engine's frame walks only the components
// whose class has the hook.
enum FrameHook : unsigned {
    kFixedUpdateHook = 1u << 0,
    kUpdateHook = 1u << 1,
    kLateUpdateHook = 1u << 2,
    kAllFrameHooks = kFixedUpdateHook | kUpdateHook | kLateUpdateHook,
};
inline constexpr int kFrameHookCount = 3;

// What the engine knows about a component class: its name, base, factory and operations.
struct ComponentType {
    std::string name;
    unsigned frameHooks = 0;  // FrameHook bits the class (or a base) overrides
    std::type_index type{typeid(void)};
    const ComponentType* base = nullptr;
    std::function<Component*()> create;  // null for classes that cannot be made from content
    MethodTable methods;

    // Looks the operation up on this class, then on its bases.
    const MethodTable::Fn* FindMethod(std::string_view op) const {
        for (const ComponentType* t = this; t; t = t->base)
            if (const auto* fn = t->methods.Find(op)) return fn;
        return nullptr;
    }
    // The operation's name as its class's table keeps it (empty if there is none).
    std::string_view KeptMethodName(std::string_view op) const {
        for (const ComponentType* t = this; t; t = t->base)
            if (t->methods.Find(op)) return t->methods.KeptName(op);
        return {};
    }
    // Whether the operation found by FindMethod takes `arg` (see MethodTable::Accepts).
    bool AcceptsArgument(std::string_view op, std::string_view arg) const {
        for (const ComponentType* t = this; t; t = t->base)
            if (t->methods.Find(op)) return t->methods.Accepts(op, arg);
        return false;
    }
    bool IsA(const ComponentType& other) const {
        for (const ComponentType* t = this; t; t = t->base)
            if (t == &other) return true;
        return false;
    }
};

template <class T>
const ComponentType& TypeOf();

class Component : public Object {
public:
    ~Component() override;

    static constexpr const char* kTypeName = "Component";
    static void Methods(MethodTable&) {}
    virtual const ComponentType& Type() const { return TypeOf<Component>(); }
    std::string_view TypeName() const { return Type().name; }

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Editor fields of this class (call Super::Fields first).
    virtual void Fields(FieldVisitor&) {}

    // Lifecycle hooks, in the order of docs/architecture.md; each runs with its object's engine
    // current.
    //
    // Awake: once, when the object is first active; its fields are loaded and its references
    // resolved, the other objects of the same scene or template exist (those earlier in
    // hierarchy order have had their Awake), but no Start has run for any of them.
    virtual void Awake() {}
    // OnEnable: after Awake and each time the component or its object is switched on again; the
    // object is active in the hierarchy.
    virtual void OnEnable() {}
    // Start: once, before the first Update, at the start of a frame or after a fixed step (for
    // the objects of a scene being loaded: as the load's last step, with the clocks of the
    // scene's first frame); every object created with it has had Awake and OnEnable.
    virtual void Start() {}
    // Update: every frame, after the fixed steps and the main-thread queue; Start has run.
    virtual void Update() {}
    // LateUpdate: every frame, after Update, delayed calls, routines and the tweens of the frame.
    virtual void LateUpdate() {}
    // FixedUpdate: every fixed step of 0.02 s scaled time, before physics steps; Start has run.
    virtual void FixedUpdate() {}
    // OnDisable: when the component or its object is switched off, and before OnDestroy; its
    // routines are stopped right after.
    virtual void OnDisable() {}
    // OnDestroy: at the end of the frame that destroyed it (or at engine teardown); the object
    // and its components still exist, handles to them turn null afterwards.
    virtual void OnDestroy() {}
    // OnTriggerEnter / OnTriggerExit: after the physics step that began or ended the overlap with
    // a trigger, once per pair; both objects still exist (a removal asked for waits for the end
    // of the frame).
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    // OnCollisionEnter: after the physics step in which two solid bodies first touched, once per
    // pair, with the contact point and the relative velocity.
    virtual void OnCollisionEnter(const Collision&) {}

    // Delayed calls by name, in scaled seconds. An unknown name is logged, not fatal.
    void Invoke(std::string_view op, float delay);
    void InvokeRepeating(std::string_view op, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(std::string_view op);
    bool IsInvoking(std::string_view op) const;
    bool IsInvoking() const;
    // Runs a named operation now; false (and an error logged) when the class has none or it
    // refuses the argument.
    bool CallOperation(std::string_view op, std::string_view arg = {});

    // Routines owned by this component; they stop when its object is switched off or destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const RoutineHandle& handle);
    void StopAllCoroutines();

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Lifecycle bookkeeping, read by the engine.
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

private:
    friend class GameObject;
    friend class Engine;
    friend class Scene;
    friend class FrameHookList;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabled_called_ = false;  // OnEnable ran and OnDisable has not since
    bool started_ = false;
    bool start_queued_ = false;
    bool destroyed_called_ = false;
    unsigned frame_hooks_ = 0;         // FrameHook bits of its class, set as it is attached
    std::uint64_t walk_key_ = 0;       // its place in its scene's frame walks
};

namespace detail {
template <class T>
concept HasBase = requires { typename T::Super; };
}

// The type record of a class, built on first use. Classes declare themselves with ENGINE_COMPONENT.
template <class T>
const ComponentType& TypeOf() {
    static const ComponentType type = [] {
        ComponentType t;
        t.name = T::kTypeName;
        if constexpr (requires { T::OverriddenFrameHooks(); }) t.frameHooks = T::OverriddenFrameHooks();
        t.type = std::type_index(typeid(T));
        if constexpr (detail::HasBase<T>) {
            t.base = &TypeOf<typename T::Super>();
            if (&T::Methods != &T::Super::Methods) T::Methods(t.methods);
        } else {
            T::Methods(t.methods);
        }
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            t.create = [] { return static_cast<Component*>(new T()); };
        }
        return t;
    }();
    return type;
}

}  // namespace engine

namespace engine::detail {
// Which frame hooks Class overrides, itself or through a base: a hook it inherits unchanged
// from Component names Component's own function.
template <class Class, class UpdatePtr, class LatePtr, class FixedPtr>
constexpr unsigned FrameHooksOf() {
    using Base = void (Component::*)();
    return (std::is_same_v<FixedPtr, Base> ? 0u : kFixedUpdateHook) | (std::is_same_v<UpdatePtr, Base> ? 0u : kUpdateHook) |
           (std::is_same_v<LatePtr, Base> ? 0u : kLateUpdateHook);
}
}  // namespace engine::detail

// Put at the top of every component class: names it and links it to its base. Content binds to
// the registered type name, which is the class name...
#define ENGINE_COMPONENT(Class, Base) ENGINE_COMPONENT_AS(Class, Base, #Class)

// ...or, where content keeps a stored spelling that is not our C++ name, that stored name.
// The hook check sits inside the class, where overrides declared private are still visible.
#define ENGINE_COMPONENT_AS(Class, Base, StoredName)                                                   \
public:                                                                                                \
    using Super = Base;                                                                                \
    static constexpr const char* kTypeName = StoredName;                                               \
    const ::engine::ComponentType& Type() const override { return ::engine::TypeOf<Class>(); }         \
    static constexpr unsigned OverriddenFrameHooks() {                                                 \
        return ::engine::detail::FrameHooksOf<Class, decltype(&Class::Update), decltype(&Class::LateUpdate), \
                                              decltype(&Class::FixedUpdate)>();                        \
    }
