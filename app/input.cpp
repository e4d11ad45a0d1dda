/*
 * Translates SDL events into UI pointer calls, submit and cancel, and pedal holds. Mouse and
 * finger positions become drawable pixels first, and a press is offered to the ad overlay before
 * the UI. Keys and triggers write to one shared record, g_held, and ApplyHeld then turns that
 * record into pedal holds. HoldPedal works on the pedal controls it finds, or on the shared touch
 * record when there are none.
 */
#include "app/input.h"

#include <SDL.h>

#include <algorithm>

#include "app/ad_overlay.h"
#include "app/runtime.h"
#include "platform/render/window.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/touch_input.h"

namespace carsmash {

namespace {

// Keys and triggers are tracked apart from the on-screen pedals so releasing one does not cancel
// the other.
struct HeldInput {
    bool keyThrottle = false;
    bool keyBrake = false;
    float triggerThrottle = 0.0f;
    float triggerBrake = 0.0f;
};
HeldInput g_held;

void ApplyHeld(Runtime& rt) {
    // Key and trigger are joined, so letting go of the key while the trigger stands at 0.8 keeps
    // the throttle held.
    HoldPedal(rt.engine(), engine::Pedal::Throttle, g_held.keyThrottle || g_held.triggerThrottle > 0.5f);
    HoldPedal(rt.engine(), engine::Pedal::Brake, g_held.keyBrake || g_held.triggerBrake > 0.5f);
}

glm::vec2 ToPixels(engine::render::Window& w, int x, int y) {
    const glm::vec2 win(w.size());
    const glm::vec2 px(w.drawable_size());
    // On high-density screens the drawable is larger than the window: with a 540-wide window and
    // 1080 pixels, x = 100 becomes 200. A zero-sized window leaves the coordinate unscaled.
    return {float(x) * (win.x > 0 ? px.x / win.x : 1.0f), float(y) * (win.y > 0 ? px.y / win.y : 1.0f)};
}

// True when the pedal was there to press.
bool PressOrRelease(engine::PedalControl& p, engine::Pedal pedal, bool held) {
    if (p.pedal != pedal) return false;
    // Acts only on a change of state, so repeated calls with the same value do not press again.
    if (held && !p.held()) p.Press();
    else if (!held && p.held()) p.Release();
    return true;
}
// No pedal on screen (before the start, after the finish or a fail): nothing can be pressed, as
// on a phone, and letting go clears what was held.
void WithoutPedal(engine::Pedal pedal, bool held) {
    if (held) return;
    auto& t = engine::TouchInput::Shared();
    (pedal == engine::Pedal::Throttle ? t.throttle : pedal == engine::Pedal::Brake ? t.brake : t.handbrake) = 0.0f;
}
}  // namespace

void HoldPedal(engine::Engine& e, engine::Pedal pedal, bool held) {
    bool found = false;
    // The |= evaluates its right side each time, so all matching pedals are handled; a
    // short-circuiting || would stop at the first.
    for (engine::PedalControl* p : e.FindObjectsOfType<engine::PedalControl>()) found |= PressOrRelease(*p, pedal, held);
    if (!found) WithoutPedal(pedal, held);
}

void HoldPedal(const std::vector<engine::Ref<engine::PedalControl>>& pedals, engine::Pedal pedal, bool held) {
    bool found = false;
    // Kept references may have died or been switched off since they were found. Those count as not
    // on screen, so letting go then clears the touch record.
    for (const auto& p : pedals)
        if (p && !p->IsDestroying() && p->gameObject().activeInHierarchy()) found |= PressOrRelease(*p, pedal, held);
    if (!found) WithoutPedal(pedal, held);
}

void InputEvent(Runtime& rt, engine::render::Window& window, const SDL_Event& ev) {
    engine::ui::UiSystem* ui = engine::ui::UiSystem::Current();
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report a touch as mouse events. They are skipped here because fingers
            // arrive as events of their own and would otherwise press twice.
            if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT) {
                const glm::vec2 px = ToPixels(window, ev.button.x, ev.button.y);
                if (rt.adOverlay().PointerDown(px, glm::vec2(window.drawable_size()))) break;
                if (ui) ui->PointerDown(0, px);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT && ui)
                ui->PointerUp(0, ToPixels(window, ev.button.x, ev.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.which != SDL_TOUCH_MOUSEID && ui) ui->PointerMove(0, ToPixels(window, ev.motion.x, ev.motion.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (!ui) break;
            // Finger positions come as fractions of the window, so (0.5, 0.5) on a 1080x1920
            // drawable is (540, 960).
            const glm::vec2 px = glm::vec2(window.drawable_size()) * glm::vec2(ev.tfinger.x, ev.tfinger.y);
            // Pointer 0 belongs to the mouse; fingers get 1 to 65536 from the low 16 bits of their
            // id.
            const int id = 1 + static_cast<int>(ev.tfinger.fingerId & 0xffff);
            if (ev.type == SDL_FINGERDOWN) {
                if (!rt.adOverlay().PointerDown(px, glm::vec2(window.drawable_size()))) ui->PointerDown(id, px);
            }
            else if (ev.type == SDL_FINGERUP) ui->PointerUp(id, px);
            else ui->PointerMove(id, px);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = ev.type == SDL_KEYDOWN;
            // A held key repeats its press: only the first press and the release count.
            if (down && ev.key.repeat) break;
            switch (ev.key.keysym.sym) {
                case SDLK_UP: case SDLK_w: case SDLK_SPACE: g_held.keyThrottle = down; ApplyHeld(rt); break;
                case SDLK_DOWN: case SDLK_s: g_held.keyBrake = down; ApplyHeld(rt); break;
                case SDLK_RETURN: case SDLK_KP_ENTER:
                    if (down && ui) ui->Submit();
                    break;
                case SDLK_ESCAPE:
                    if (down && ui) ui->Cancel();
                    break;
                default: break;
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // SDL sends axis and button events only for controllers that have been opened.
            SDL_GameControllerOpen(ev.cdevice.which);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            // Negative values clamp to 0. A raw 16384 lands just above the 0.5 threshold in
            // ApplyHeld and holds the pedal; 16383 does not.
            const float v = std::clamp(float(ev.caxis.value) / 32767.0f, 0.0f, 1.0f);
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) g_held.triggerThrottle = v;
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) g_held.triggerBrake = v;
            ApplyHeld(rt);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_A && ui) ui->Submit();
            if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_B && ui) ui->Cancel();
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                if (ui) ui->ReleaseAllPointers();
                // A release made while another window has focus may not be seen here, so
                // everything is let go now. A trigger still pulled counts again at its next axis
                // event.
                g_held = {};
                ApplyHeld(rt);
            }
            break;
        default: break;
    }
}

}  // namespace carsmash
