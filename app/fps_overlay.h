#pragma once
// --fps: the frame time, averaged over half a second, in the window's top-left corner.

#include <string>

#include "platform/core/engine.h"
#include "platform/render/frame_contributor.h"

namespace carsmash {

class FpsOverlay final : public engine::EngineSystem, public engine::render::FrameContributor {
public:
    void Contribute(engine::render::FrameDesc& frame, const glm::vec2& viewport) override;

private:
    double accumulated_ = 0.0;
    int frames_ = 0;
    char label_[48] = "";
};

}  // namespace carsmash
