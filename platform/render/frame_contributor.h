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
};

}  // namespace engine::render
