#pragma once
// Tells the player, once a launch, that their progress cannot be saved (a read-only or full
// disk, a profile another program holds): a strip near the bottom of the screen for a few seconds,
// over the game, which plays on.

#include "platform/core/engine.h"
#include "platform/render/frame_contributor.h"

namespace carsmash {

class SaveNotice final : public engine::EngineSystem, public engine::render::FrameContributor {
public:
    static constexpr const char* kText = "Progress cannot be saved right now";
    static constexpr double kShowSeconds = 6.0;  // real time in the game scene

    void LateTick() override;
    void Contribute(engine::render::FrameDesc& frame, const glm::vec2& viewport) override;
    bool Showing() const { return shown_ && remaining_ > 0.0; }

private:
    bool shown_ = false;
    double remaining_ = 0.0;
};

}  // namespace carsmash
