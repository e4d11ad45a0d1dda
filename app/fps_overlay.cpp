/*
 * Averages the unscaled frame time over windows of at least half a second and draws it as text on
 * a dark rounded box.
 */
#include "app/fps_overlay.h"

#include <algorithm>
#include <cstdio>

namespace carsmash {

void FpsOverlay::Contribute(engine::render::FrameDesc& frame, const glm::vec2& viewport) {
    accumulated_ += engine::Time().unscaledDeltaTime;
    ++frames_;
    // The empty label forces a text on the first frame. Later, 30 frames in 0.5 s give 16.67 ms
    // and 60 fps.
    if (accumulated_ >= 0.5 || label_[0] == '\0') {
        const double ms = frames_ > 0 ? 1000.0 * accumulated_ / frames_ : 0.0;
        std::snprintf(label_, sizeof label_, "%.2f ms  %.0f fps", ms, ms > 0.0 ? 1000.0 / ms : 0.0);
        accumulated_ = 0.0;
        frames_ = 0;
    }
    // The smaller ratio wins: a 1080x960 viewport gives 1, not 2.
    const float s = std::min(viewport.x / 540.0f, viewport.y / 960.0f);
    engine::render::UiRect back;
    back.position = {6.0f * s, 6.0f * s};
    back.size = {170.0f * s, 26.0f * s};
    back.color = {0, 0, 0, 0.55f};
    back.corner_radius = 6.0f * s;
    frame.ui.AddRect(back);
    engine::render::UiText t;
    t.position = back.position;
    t.size = back.size;
    t.font_size = 15.0f * s;
    t.color = {0.7f, 1.0f, 0.7f, 1.0f};
    frame.ui.AddText(t, label_);
}

}  // namespace carsmash
