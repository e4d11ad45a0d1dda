#pragma once
// Draws what the local ad network shows over the game: a full-screen ad with its countdown and
// close button, banner strips, and the debugging screens; and takes the presses meant for them.

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/frame_contributor.h"
#include "platform/sdk/ad_types.h"

namespace engine::sdk {
class LocalAdNetwork;
}

namespace carsmash {

class AdOverlay final : public engine::EngineSystem, public engine::render::FrameContributor {
public:
    explicit AdOverlay(engine::sdk::LocalAdNetwork& network) : network_(&network) {}
    void SetNetwork(engine::sdk::LocalAdNetwork& network) { network_ = &network; }
    void Contribute(engine::render::FrameDesc& frame, const glm::vec2& viewport) override;
    // A press in pixels; true when the overlay took it (the game under it sees nothing).
    bool PointerDown(const glm::vec2& pixel, const glm::vec2& viewport);
    bool Covering() const;  // a full-screen ad or screen is up

private:
    engine::sdk::LocalAdNetwork* network_;
    // Reused each frame so reading the banners and labelling them allocates nothing.
    std::vector<engine::sdk::AdBannerState> banners_;
    std::string label_;
};

}  // namespace carsmash
