#pragma once
// Components: the behaviours attached to game objects, their lifecycle hooks, the per-class
// table of operations callable by name, and the type record that names and creates them.

#include <functional>
#include <string>
#include <string_view>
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
    // An operation taking one integer argument, bound in content as "Class.Name(3)".
    template <class T>
    void Add(std::string name, void (T::*method)(int)) {
        entries_.push_back({std::move(name), [method](Component& c, std::string_view arg) {
                                int value = 0;
                                for (char ch : arg) {
                                    if (ch >= '0' && ch <= '9') value = value * 10 + (ch - '0');
                                }
                                if (!arg.empty() && arg.front() == '-') value = -value;
                                (static_cast<T&>(c).*method)(value);
                            }});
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
        for (const auto& e : entries_)
            if (e.name == name) return &e.fn;
        return nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : entries_) names.push_back(e.name);
        return names;
    }

private:
    struct Entry {
        std::string name;
        Fn fn;
    };
    std::vector<Entry> entries_;
};

// What the engine knows about a component class: its name, base, factory and operations.
struct ComponentType {
    std::string name;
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

    // Lifecycle hooks (see docs/architecture.md for the order).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}

    // Delayed calls by name, in scaled seconds. An unknown name is logged, not fatal.
    void Invoke(std::string_view op, float delay);
    void InvokeRepeating(std::string_view op, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(std::string_view op);
    bool IsInvoking(std::string_view op) const;
    bool IsInvoking() const;
    // Runs a named operation now; false (and an error logged) when the class has none.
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
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabled_called_ = false;  // OnEnable ran and OnDisable has not since
    bool started_ = false;
    bool start_queued_ = false;
    bool destroyed_called_ = false;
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

// Put at the top of every component class: names it and links it to its base. Content binds to
// the registered type name, which is the class name...
#define ENGINE_COMPONENT(Class, Base) ENGINE_COMPONENT_AS(Class, Base, #Class)

// ...or, where content keeps a stored spelling that is not our C++ name, that stored name.
#define ENGINE_COMPONENT_AS(Class, Base, StoredName)                                   \
public:                                                                                \
    using Super = Base;                                                                \
    static constexpr const char* kTypeName = StoredName;                               \
    const ::engine::ComponentType& Type() const override { return ::engine::TypeOf<Class>(); }
