#pragma once
// Draws what the local ad network shows over the game: a full-screen ad with its countdown and
// close button, banner strips, the debugging screens and the consent form; and takes the
// presses meant for them.

#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/frame_contributor.h"
#include "platform/sdk/ad_types.h"

namespace engine::sdk {
class LocalAdNetwork;
class LocalConsentSdk;
}

namespace carsmash {

class AdOverlay final : public engine::EngineSystem, public engine::render::FrameContributor {
public:
    explicit AdOverlay(engine::sdk::LocalAdNetwork& network) : network_(&network) {}
    void SetNetwork(engine::sdk::LocalAdNetwork& network) { network_ = &network; }
    void SetConsent(engine::sdk::LocalConsentSdk* consent) { consent_ = consent; }
    void Contribute(engine::render::FrameDesc& frame, const glm::vec2& viewport) override;
    // A press in pixels; true when the overlay took it (the game under it sees nothing).
    bool PointerDown(const glm::vec2& pixel, const glm::vec2& viewport);
    bool Covering() const;  // a full-screen ad, screen or the consent form is up
    bool ConsentShown() const;
    // Where the consent form's answer button is, in pixels; none while the form is not up.
    std::optional<glm::vec2> ConsentButton(const glm::vec2& viewport) const;

private:
    void DrawConsent(engine::render::FrameDesc& frame, const glm::vec2& viewport) const;

    engine::sdk::LocalAdNetwork* network_;
    engine::sdk::LocalConsentSdk* consent_ = nullptr;
    // Reused each frame so reading the banners and labelling them allocates nothing.
    std::vector<engine::sdk::AdBannerState> banners_;
    std::string label_;
};

}  // namespace carsmash
