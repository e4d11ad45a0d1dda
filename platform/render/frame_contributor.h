#pragma once
// Systems that add to each rendered frame (the UI pass, particle systems, ad overlays) implement
// this next to engine::EngineSystem; the scene's render system calls every one of them, in the
// order the systems were added, after it has filled the frame with the scene's meshes.

#include <glm/glm.hpp>

#include "platform/render/frame.h"

namespace engine::render {

class FrameContributor {
public:
    virtual ~FrameContributor() = default;
    // `viewport` is the drawable's size in pixels.
    virtual void Contribute(FrameDesc& frame, const glm::vec2& viewport) = 0;
    // What is hidden now but may show later (the texts of panels switched off), added to the
    // frame the render system's warm-up draws unseen while a scene loads, so the back end has it
    // ready before the frame it first shows in. Nothing by default.
    virtual void ContributeHidden(FrameDesc& frame, const glm::vec2& viewport) { (void)frame, (void)viewport; }
    // Room in the frame's lists for the most this contributor may add in any frame of the
    // scene (every effect and panel it holds, shown or not), asked once its Starts have run, so
    // no frame grows them. Nothing by default.
    virtual void ReserveFrame(FrameDesc& frame) { (void)frame; }
};

}  // namespace engine::render
