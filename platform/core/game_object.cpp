#include "platform/core/game_object.h"

#include <algorithm>
#include <optional>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

GameObject::GameObject(std::string name) : name_(std::move(name)) {
    auto t = std::make_unique<Transform>();
    t->owner_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Children are owned by the scene, not by their parent; unlink them so nothing dangles.
    if (transform_->parent_) {
        auto& sib = transform_->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), transform_), sib.end());
    }
    for (Transform* c : transform_->children_) c->parent_ = nullptr;
}

void GameObject::SetLayer(int l) {
    if (l == layer_) return;
    layer_ = l;
    transform_->TellWatcher();
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = transform_; t; t = t->parent_)
        if (!t->gameObject().active_self_) return false;
    return true;
}

std::string GameObject::Path() const {
    std::string path = name_;
    for (const Transform* t = transform_->parent_; t; t = t->parent_) path = t->gameObject().name_ + "/" + path;
    return path;
}

Component& GameObject::AttachComponent(std::unique_ptr<Component> c) {
    c->owner_ = this;
    Component& ref = *c;
    // A class without a type record of its own (one declared without ENGINE_COMPONENT) may
    // override any hook: the frame visits it for all of them.
    const ComponentType& type = ref.Type();
    ref.frame_hooks_ = type.type == std::type_index(typeid(ref)) ? type.frameHooks : kAllFrameHooks;
    ref.walk_key_ = next_component_serial_++;
    components_.push_back(std::move(c));
    if (scene_) scene_->AddToHookLists(ref);
    if (lifecycle_live_ && activeInHierarchy()) ComponentEnable(ref);
    return ref;
}

Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
    for (const auto& c : components_) {
        if (c->IsDestroying()) continue;
        for (const ComponentType* t = &c->Type(); t; t = t->base)
            if (t->name == typeName) return c.get();
    }
    return nullptr;
}

namespace {
// Lifecycle hooks run with their object's engine current, so what they publish lands in that
// engine's session even when the caller holds another engine current.
std::optional<EngineScope> HooksOf(const GameObject& go) {
    Engine* own = go.scene() ? go.scene()->engine() : nullptr;
    if (!own || own == Engine::CurrentOrNull()) return std::nullopt;
    return std::optional<EngineScope>(std::in_place, *own);
}
}  // namespace

void GameObject::ComponentEnable(Component& c) {
    if (c.IsDestroying()) return;
    const auto scope = HooksOf(*this);
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
        // Awake may have switched the object or the component off.
        if (!activeInHierarchy() || c.IsDestroying()) return;
    }
    if (c.enabled_ && !c.enabled_called_) {
        c.enabled_called_ = true;
        c.OnEnable();
        if (!c.started_) {
            if (Engine* e = Engine::CurrentOrNull()) e->QueueStart(c);
        }
    }
}

void GameObject::ComponentDisable(Component& c) {
    if (c.enabled_called_) {
        const auto scope = HooksOf(*this);
        c.enabled_called_ = false;
        c.OnDisable();
    }
}

void GameObject::RunActivation() {
    // Index loop: a component added during Awake/OnEnable is handled by AttachComponent itself.
    const std::size_t n = components_.size();
    for (std::size_t i = 0; i < n && i < components_.size(); ++i) {
        if (!activeInHierarchy()) return;
        ComponentEnable(*components_[i]);
    }
}

void GameObject::RunDeactivation() {
    const auto scope = HooksOf(*this);
    Engine* e = Engine::CurrentOrNull();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        ComponentDisable(c);
        if (e) e->StopRoutinesOf(c);
    }
}

namespace {

// The children an activation pass walks, copied into one list kept for the thread: each level
// of the walk has its own stretch at the end, given back when it is done, so switching a panel
// on or off allocates nothing once the list has grown to the deepest walk.
struct ChildWalk {
    static std::vector<Transform*>& Stack() {
        thread_local std::vector<Transform*> stack;
        return stack;
    }
    explicit ChildWalk(const std::vector<Transform*>& children) : begin(Stack().size()) {
        Stack().insert(Stack().end(), children.begin(), children.end());
        end = Stack().size();
    }
    ~ChildWalk() { Stack().resize(begin); }
    ChildWalk(const ChildWalk&) = delete;
    ChildWalk& operator=(const ChildWalk&) = delete;
    Transform* operator[](std::size_t i) const { return Stack()[i]; }  // by index: the list may grow meanwhile

    std::size_t begin, end;
};

}  // namespace

void GameObject::ActivateSubtree() {
    if (!active_self_) return;
    RunActivation();
    // A copy: handlers may reparent or add children while we walk.
    const ChildWalk kids(transform_->children_);
    for (std::size_t i = kids.begin; i < kids.end; ++i) {
        Transform* k = kids[i];
        if (k->parent_ != transform_) continue;
        GameObject& child = k->gameObject();
        if (child.lifecycle_live_ && !child.IsDestroying() && activeInHierarchy()) child.ActivateSubtree();
    }
}

void GameObject::DeactivateSubtree() {
    if (!active_self_) return;  // already off below here
    RunDeactivation();
    const ChildWalk kids(transform_->children_);
    for (std::size_t i = kids.begin; i < kids.end; ++i) {
        GameObject& child = kids[i]->gameObject();
        if (child.lifecycle_live_) child.DeactivateSubtree();
    }
}

void GameObject::SetActive(bool on) {
    if (on == active_self_) return;
    const bool parentActive = !transform_->parent_ || transform_->parent_->gameObject().activeInHierarchy();
    if (!on) {
        if (lifecycle_live_ && parentActive) DeactivateSubtree();
        active_self_ = false;
    } else {
        active_self_ = true;
        if (lifecycle_live_ && parentActive) ActivateSubtree();
    }
}

void GameObject::HierarchyActiveChanged(bool wasActive) {
    if (!lifecycle_live_) return;
    const bool nowActive = activeInHierarchy();
    if (wasActive == nowActive) return;
    if (nowActive) {
        ActivateSubtree();
    } else {
        // Run the switch-off handlers as if the object itself had been switched off.
        const bool self = active_self_;
        active_self_ = true;
        DeactivateSubtree();
        active_self_ = self;
    }
}

}  // namespace engine
