#include "app/save_notice.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/profile_store.h"

namespace carsmash {

void SaveNotice::LateTick() {
    auto& engine = engine::Engine::Current();
    if (!shown_ && engine.prefs().SavesFailing()) {
        shown_ = true;
        remaining_ = kShowSeconds;
        engine::log::Warn("told the player: \"{}\"", kText);
        return;
    }
    // Shown over the loading screen too, but counted down only once play begins (past the
    // first scene in the build list), so the player sees it where their progress is.
    if (remaining_ > 0.0 && engine.activeScene().buildIndex() > 0) remaining_ -= engine::Time().unscaledDeltaTime;
}

void SaveNotice::Contribute(engine::render::FrameDesc& frame, const glm::vec2& viewport) {
    if (!Showing()) return;
    const float s = std::min(viewport.x / 540.0f, viewport.y / 960.0f);
    engine::render::UiRect back;
    back.size = {440.0f * s, 44.0f * s};
    back.position = {(viewport.x - back.size.x) * 0.5f, 836.0f * s};  // above the banner, clear of the buttons
    back.color = {0.08f, 0.08f, 0.1f, 0.85f};
    back.corner_radius = 10.0f * s;
    frame.ui.AddRect(back);
    engine::render::UiText text;
    text.position = back.position;
    text.size = back.size;
    text.font_size = 20.0f * s;
    text.color = {1.0f, 0.85f, 0.4f, 1.0f};
    text.bold = true;
    frame.ui.AddText(text, kText);
}

}  // namespace carsmash
