/*
 * Drives animators and particle systems once a frame. SceneLoaded reserves storage up front,
 * LateTick advances the animators before the particle systems, so effects step after this frame's
 * poses are set, and Contribute then draws the particles. Every step and draw passes through Owns.
 */
#include "platform/anim/anim_system.h"

namespace engine::anim {

AnimSystem* AnimSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<AnimSystem>() : nullptr;
}

// Only enabled components in the active or the persistent scene count; one in another loaded scene
// stays still and undrawn.
bool AnimSystem::Owns(const Component& c) const {
    Engine* e = engine();
    if (!e || c.IsDestroying() || !c.isActiveAndEnabled()) return false;
    const Scene* s = c.gameObject().scene();
    return s == &e->activeScene() || s == &e->persistentScene();
}

void AnimSystem::SceneLoaded(Scene& scene) {
    std::size_t animators = 0, effects = 0;
    most_billboards_ = 0;
    for (const auto& go : scene.objects()) {
        for (const auto& comp : go->components()) {
            if (auto* a = GameObject::As<Animator>(comp.get())) {
                a->PrepareStorage();
                ++animators;
            } else if (auto* p = GameObject::As<ParticleSystem>(comp.get())) {
                p->PrepareStorage();
                ++effects;
                // UI-layer effects are left out because they do not add billboards. Two world
                // effects of 100 and 50 particles give 150.
                if (!p->uiLayer) most_billboards_ += static_cast<std::size_t>(p->mostParticles());
            }
        }
    }
    Animator::ReserveEnabled(animators);
    ParticleSystem::ReserveEnabled(effects);
    // Must follow the ReserveEnabled calls: matching the lists' capacity lets LateTick copy them
    // without allocating.
    animators_.reserve(Animator::Enabled().capacity());
    particles_.reserve(ParticleSystem::Enabled().capacity());
}

void AnimSystem::ReserveFrame(render::FrameDesc& frame) { frame.billboards.reserve(frame.billboards.size() + most_billboards_); }

void AnimSystem::LateTick() {
    Engine* e = engine();
    if (!e) return;
    const TimeState& time = e->time();
    // Snapshots: an animated "active" flag may switch animators and effects on or off mid-walk.
    animators_.assign(Animator::Enabled().begin(), Animator::Enabled().end());
    for (const Ref<Animator>& ref : animators_) {
        Animator* a = ref.Get();
        // The null check catches animators destroyed earlier in this same walk.
        if (a && Owns(*a)) a->Advance(a->unscaledTime ? time.unscaledDeltaTime : time.deltaTime);
    }
    particles_.assign(ParticleSystem::Enabled().begin(), ParticleSystem::Enabled().end());
    for (const Ref<ParticleSystem>& ref : particles_) {
        ParticleSystem* p = ref.Get();
        if (p && Owns(*p)) p->Step(p->unscaledTime ? time.unscaledDeltaTime : time.deltaTime);
    }
}

void AnimSystem::Contribute(render::FrameDesc& frame, const glm::vec2& viewport) {
    for (const Ref<ParticleSystem>& ref : ParticleSystem::Enabled()) {
        const ParticleSystem* p = ref.Get();
        if (p && Owns(*p)) p->Draw(frame, viewport);
    }
}

void RegisterAnimComponents(ComponentRegistry& registry) {
    registry.Register<Animator>();
    registry.Register<ParticleSystem>();
}

void SetupAnim(Engine& engine, AnimSystem& system) {
    RegisterAnimComponents(engine.registry());
    if (!engine.content().contentDir().empty())
        AnimationLibrary::Load(engine.content().contentDir() / "config" / "animations.json");
    // Has to come after Load, since it declares the clips the library holds at that moment.
    AnimationLibrary::Declare(engine.content().assets());
    ParticleSystem::Declare(engine.content().assets());
    system.AttachTo(engine);
    engine.AddSystem(&system);
}

}  // namespace engine::anim
