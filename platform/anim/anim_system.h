#pragma once
// The anim system: plays every enabled animator and steps every enabled particle system of the
// engine's scenes once a frame (after Update, the delayed calls, the routines and the systems
// added before it, such as tweens), and adds the particles to the rendered frame: billboards for
// the scene, rects over the UI for UI-layer effects (add this system after the UI system so they
// draw on top of it).

#include <vector>

#include <glm/glm.hpp>

#include "platform/anim/animator.h"
#include "platform/anim/particles.h"
#include "platform/core/engine.h"
#include "platform/render/frame_contributor.h"

namespace engine::anim {

class AnimSystem final : public EngineSystem, public render::FrameContributor {
public:
    AnimSystem() = default;
    static AnimSystem* Current();  // the running engine's, or null

    // Makes room, in every animator and particle system of the scene (shown or not) and in the
    // lists of enabled ones, for what switching them on and playing them fills.
    void SceneLoaded(Scene& scene) override;
    void LateTick() override;
    void Contribute(render::FrameDesc& frame, const glm::vec2& viewport) override;
    void ReserveFrame(render::FrameDesc& frame) override;  // billboards for every effect's most particles
    void AttachTo(Engine& engine) { engine_ = &engine; }

private:
    Engine* engine() const { return engine_ ? engine_ : Engine::CurrentOrNull(); }
    bool Owns(const Component& c) const;

    Engine* engine_ = nullptr;
    std::vector<Ref<Animator>> animators_;         // this frame's, reused
    std::vector<Ref<ParticleSystem>> particles_;
    std::size_t most_billboards_ = 0;  // of the scene's effects drawn in the world, all at once
};

// Every component class of the module.
void RegisterAnimComponents(ComponentRegistry& registry);
// Registers the components, loads the shared clips of content/config/animations.json, declares
// the clip, preset and enumeration names, and adds `system` to the engine (the caller keeps it
// alive while the engine runs).
void SetupAnim(Engine& engine, AnimSystem& system);

}  // namespace engine::anim
