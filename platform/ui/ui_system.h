#pragma once
// The UI system: draws every canvas into the frame and routes pointer and key input.
//
// Drawing: each frame, every enabled root canvas of the engine's scenes, by sort order (then
// creation order), object by object in hierarchy order: an object's graphics in component
// order, then its children, so later siblings draw on top. Inactive objects, disabled graphics
// and canvases that are switched off draw nothing and take no pointer.
//
// Pointer input arrives in window pixels (origin top-left), between frames, as the app polls
// its events. A press goes to the top-most raycast target under the pointer; the nearest enabled
// PointerHandler at or above that graphic takes it. A control that does not accept the pointer
// (a non-interactable button) still blocks what lies beneath: the press does nothing.
// Keys: Submit (Enter) taps the focused button, else the top-most visible default button;
// Cancel (Escape) taps the top-most visible cancel button (a panel's close), then raises onEscape.
//
// Headless queries (tests, the scenario driver): Tap, IsTappable, ReadText, ReadFillAmount.

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/engine.h"
#include "platform/render/frame_contributor.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"

namespace engine::ui {

class UiSystem final : public EngineSystem, public render::FrameContributor {
public:
    UiSystem() = default;
    static UiSystem* Current();  // the running engine's, or null

    // Drawing. Contribute appends to frame.ui; BuildDrawList appends to any list.
    void Contribute(render::FrameDesc& frame, const glm::vec2& viewport) override;
    void BuildDrawList(render::UiDrawList& out, const glm::vec2& viewport);
    // The texts of panels switched off, for the render system's warm-up (shown ones are in the
    // frame already).
    void ContributeHidden(render::FrameDesc& frame, const glm::vec2& viewport) override;
    // Room for every image and text of the scenes, shown or not, and some besides (the
    // overlays drawn over the UI).
    void ReserveFrame(render::FrameDesc& frame) override;

    // The window's drawable size that pointer pixels refer to (the last frame's, by default).
    const glm::vec2& viewport() const { return viewport_; }
    void SetViewport(const glm::vec2& pixels) { viewport_ = pixels; }

    // Pointer input, in pixels. Ids tell touches apart (the mouse is one pointer).
    void PointerDown(int id, const glm::vec2& pixel);
    void PointerMove(int id, const glm::vec2& pixel);
    void PointerUp(int id, const glm::vec2& pixel);
    void ReleaseAllPointers();  // ups for every held pointer (the window lost focus)
    bool IsPointerOverUi(const glm::vec2& pixel) const;  // a raycast target is under it

    // Hit tests in canvas units.
    Graphic* Raycast(const glm::vec2& canvasPoint) const;        // top-most raycast target, or null
    PointerHandler* HandlerAt(const glm::vec2& canvasPoint) const;  // the handler a press there reaches

    // Keys.
    void SetFocus(Button* button) { focus_ = button; }
    Button* focus() const { return focus_.Get(); }
    bool Submit();  // true if a button was tapped
    bool Cancel();  // true if a cancel button was tapped
    UiEvent<> onEscape;

    // Fits every best-fit text of the new scene, shown or not, so the fonts and glyphs its panels
    // need are loaded with the scene, not in the frame a panel first shows.
    void SceneLoaded(Scene& scene) override;
    // After the scene's Starts (which fill its labels): fits those texts, and lays out every
    // rect of the scene, shown or not, so neither its first frame nor a panel's first showing
    // works the layout out.
    void SceneStarted(Scene& scene) override;
    void SceneUnloaded(Scene&) override;
    void AttachTo(Engine& engine) { engine_ = &engine; }

private:
    struct PointerState {
        int id = 0;
        glm::vec2 position{0.0f};
        Ref<PointerHandler> pressed;
        Ref<PointerHandler> hovered;
    };
    Engine* engine() const { return engine_ ? engine_ : Engine::CurrentOrNull(); }
    void CollectCanvases() const;
    template <class Visit>
    void Traverse(Visit&& visit) const;  // every drawable object, in drawing order
    PointerState& State(int id);
    PointerEvent EventFor(const PointerState& s) const;
    void UpdateHover(PointerState& s);

    Engine* engine_ = nullptr;
    glm::vec2 viewport_{540.0f, 960.0f};
    mutable std::vector<Canvas*> canvases_;  // scratch, reused every frame
    std::vector<PointerState> pointers_;
    Ref<Button> focus_;
    bool sprites_hooked_ = false;
};

// Headless queries.
bool IsTappable(const Button& button);  // interactable, enabled and active in the hierarchy
bool Tap(Button& button);               // clicks it if tappable; false if not
const std::string* ReadText(const GameObject& go);        // the Text on it (or below it), or null
std::optional<float> ReadFillAmount(const GameObject& go);  // the Image's fill amount, if it has one

// Every component class of the UI.
void RegisterUiComponents(ComponentRegistry& registry);
// Registers the components, declares the sprite and enumeration names, adds `system` to the
// engine (the caller keeps it alive while the engine runs) and points the render system, if
// there is one, at the sprites' pictures.
void SetupUi(Engine& engine, UiSystem& system);

}  // namespace engine::ui
