#pragma once
// The UI's components: images and texts that draw, and the controls that take pointer input.
//
//   Graphic        colour and raycast target, the base of what draws
//   Image          a sprite or a flat shape, with fills (bars, the radial timer) and tints
//   Text           a label in the system font; its font size is in canvas units
//   PointerHandler receives pointer down / up / enter / exit / click / drag over its graphics;
//                  the base of every control (the throttle and brake pedals derive from it)
//   Selectable     interactable flag and the colour tints of its target image
//   Button         onClick: operations bound in content ("GameManager.Next") and C++ listeners
//   Slider         a value between min and max shown by a fill rect and a handle
//
// Button bindings name an operation of a component class, as that class's method table lists
// it: "Class.Operation", "Class.Operation(3)" (one argument) or "Canvas/Shop:Class.Operation"
// (on the object at that path). Without a path the component is looked for on the button's own
// object and the objects above it, then among every object of the scene and the persistent
// objects, active ones first.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/content_loader.h"
#include "platform/render/frame.h"
#include "platform/ui/canvas.h"
#include "platform/ui/sprites.h"

namespace engine::ui {

// Listeners added from code, called in the order they were added. A listener may add or remove
// listeners (also itself) while the event runs.
template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;
    int AddListener(Listener fn) {
        entries_.push_back({next_id_, std::move(fn)});
        return next_id_++;
    }
    void RemoveListener(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { entries_.clear(); }
    std::size_t listenerCount() const { return entries_.size(); }
    void Invoke(Args... args) const {
        // Walks by id (entries stay in id order), so removals during the round are harmless.
        const int last = next_id_;
        int cursor = 0;
        for (;;) {
            auto it = std::find_if(entries_.begin(), entries_.end(), [cursor](const Entry& e) { return e.id > cursor; });
            if (it == entries_.end() || it->id >= last) break;  // done, or added during this round
            cursor = it->id;
            Listener fn = it->fn;  // a copy: the listener may remove itself
            fn(args...);
        }
    }

private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> entries_;
    int next_id_ = 1;
};

// ---------------------------------------------------------------- bindings

struct Binding {
    std::string_view path;  // object path, empty: look the class up
    std::string_view type;  // component class
    std::string_view op;    // operation of its method table
    std::string_view arg;   // text between the parentheses, empty without
};
bool ParseBinding(std::string_view text, Binding& out);  // false if it is not of a form above
// The live component a binding names; `context` is the control it is bound on (may be null).
Component* FindBindingTarget(const Binding& binding, const Component* context);
// Calls a bound operation; false (and an error logged naming the control) when it cannot.
bool CallBinding(std::string_view text, const Component* context);

// Declares the names that enumeration fields of the widgets accept ("horizontal", "radial360",
// "center"...) so the content loader checks them.
void DeclareWidgetNames(AssetCatalog& assets);

// ---------------------------------------------------------------- graphics

class Selectable;

class Graphic : public Component {
    ENGINE_COMPONENT(Graphic, Component)
public:
    Color color{1.0f};
    bool raycastTarget = true;  // pointer presses stop here (even when fully transparent)

    void Fields(FieldVisitor& v) override;
    void SetColor(const Color& c) { color = c; }
    Color DrawColor() const;  // colour times the tint of the control showing it
    Rect rect() const { return RectOf(gameObject()); }

private:
    friend class Selectable;
    Ref<Selectable> tinted_by_;
};

using FillMethod = render::FillMethod;  // None, Horizontal, Vertical, Radial360
using FillOrigin = render::FillOrigin;  // Left, Right, Bottom, Top

class Image : public Graphic {
    ENGINE_COMPONENT(Image, Graphic)
public:
    AssetRef sprite;  // kind "sprite"; empty: a flat rect
    FillMethod fillMethod = FillMethod::None;
    FillOrigin fillOrigin = FillOrigin::Left;  // radial: the edge the sweep starts from
    bool fillClockwise = true;
    bool preserveAspect = false;  // fit the sprite's aspect inside the rect
    float cornerRadius = -1.0f;   // canvas units; negative: the sprite's own

    void Fields(FieldVisitor& v) override;

    float fillAmount() const { return fill_amount_; }
    void SetFillAmount(float amount);  // clamped to 0..1
    void SetSprite(std::string_view name) { sprite.name = name; }
    void SetSprite(const AssetRef& s) { sprite = s; }
    SpriteId spriteId() const;  // 0 when empty or unknown

private:
    float fill_amount_ = 1.0f;
    mutable std::string resolved_name_;
    mutable SpriteId resolved_id_ = 0;
};

class Text : public Graphic {
    ENGINE_COMPONENT(Text, Graphic)
public:
    std::string text;
    float fontSize = 48.0f;  // canvas units
    bool bold = false;
    bool wrap = false;
    float outline = 0.0f;    // canvas units, 0: none
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    render::HAlign hAlign = render::HAlign::Center;
    render::VAlign vAlign = render::VAlign::Middle;

    // A line wider than its rect is drawn smaller until it fits (down to kMinFitScale of the
    // font size), so a long level title or coin count never runs out of its box.
    bool bestFit = true;
    static constexpr float kMinFitScale = 0.5f;

    Text() { raycastTarget = false; }
    void Fields(FieldVisitor& v) override;
    void SetText(std::string t) { text = std::move(t); }

    // The font size it is drawn at in a rect of this size (canvas units), and the size of the
    // text block at a font size.
    float FittedFontSize(const glm::vec2& rectSize) const;
    glm::vec2 Measure(float size, float wrapWidth = 0.0f) const;

private:
    glm::vec2 MeasureText(std::string_view shown, float size, float wrapWidth = 0.0f) const;
    mutable std::string fit_text_;  // the text last fitted, its digits as 0
    mutable std::string fit_next_;
    mutable glm::vec3 fit_key_{-1.0f};  // font size, rect width, rect height
    mutable float fit_size_ = 0.0f;
};

// ---------------------------------------------------------------- pointer input

struct PointerEvent {
    int pointerId = 0;
    glm::vec2 position{0.0f};        // canvas units
    glm::vec2 screenPosition{0.0f};  // pixels
};

// Receives the pointer over the graphics of its object and the objects below it (the nearest
// enabled handler above the graphic that was hit takes the event). Presses are captured: the
// handler that took the down also gets the drags and the up, even off its rect; a click is a
// down and an up over the same handler. A handler switched off mid-press gets no up: reset
// held state in OnDisable.
class PointerHandler : public Component {
    ENGINE_COMPONENT(PointerHandler, Component)
public:
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerEnter(const PointerEvent&) {}
    virtual void OnPointerExit(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    // False: the handler still blocks the pointer but ignores it (a non-interactable button).
    virtual bool AcceptsPointer() const { return true; }
    // True while the handler counts as pressed and held down (an on-screen pedal).
    virtual bool held() const { return false; }
};

class Selectable : public PointerHandler {
    ENGINE_COMPONENT(Selectable, PointerHandler)
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // tinted by the state; default: the Image on this object
    Color normalColor{1.0f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.62f, 0.62f, 0.62f, 0.8f};

    void Fields(FieldVisitor& v) override;
    void Awake() override;
    void OnDisable() override;

    void SetInteractable(bool on) { interactable = on; }
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
    bool isPressed() const { return down_ && inside_; }
    Color CurrentTint() const;

    bool AcceptsPointer() const override { return interactable; }
    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    void OnPointerEnter(const PointerEvent&) override { inside_ = true; }
    void OnPointerExit(const PointerEvent&) override { inside_ = false; }

private:
    bool down_ = false;
    bool inside_ = false;
};

class Button : public Selectable {
    ENGINE_COMPONENT(Button, Selectable)
public:
    struct ClickedEvent : UiEvent<> {
        std::vector<std::string> bindings;  // from content, called before the listeners
    };
    ClickedEvent onClick;
    bool isDefault = false;  // Enter presses it when no button has the focus
    bool isCancel = false;   // Escape presses it (the top-most one on screen): a panel's close

    void Fields(FieldVisitor& v) override;
    void Awake() override;  // reports bindings that name no known class or operation

    // Runs onClick if the button is interactable, active and enabled; false otherwise.
    bool Click();
    void OnPointerClick(const PointerEvent&) override { Click(); }
};

// Shows on its object's Image whatever picture another Image shows (the gift car of the claim
// screen is the one its progress bar filled with).
class SpriteMirror : public Component {
    ENGINE_COMPONENT(SpriteMirror, Component)
public:
    Ref<Image> source;
    void Fields(FieldVisitor& v) override;
    void OnEnable() override { Copy(); }
    void LateUpdate() override { Copy(); }
    void Copy();
};

// Shows its object's canvas only while every object of `whileActive` is shown, none of
// `whileHidden` is and no pointer handler on an object of `whileReleased` is held: a level's
// hints live on their own canvas, give way to the screens that open over the drive and step
// aside while the player holds the pedal they explain.
class CanvasShownWhile : public Component {
    ENGINE_COMPONENT(CanvasShownWhile, Component)
public:
    std::vector<Ref<GameObject>> whileActive;
    std::vector<Ref<GameObject>> whileHidden;
    std::vector<Ref<GameObject>> whileReleased;
    void Fields(FieldVisitor& v) override;
    void Start() override { Apply(); }
    void LateUpdate() override { Apply(); }
    void Apply();
    bool ShouldShow() const;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
    ENGINE_COMPONENT(Slider, Selectable)
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;    // stretched from the start to the value
    Ref<RectTransform> handleRect;  // anchored at the value
    UiEvent<float> onValueChanged;

    void Fields(FieldVisitor& v) override;
    void Awake() override;

    float value() const { return value_; }
    void SetValue(float v);               // clamped (and rounded with whole numbers); notifies on change
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;        // 0..1 between min and max
    void SetNormalizedValue(float n);

    void OnPointerDown(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;

private:
    float Constrain(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void SetFromPointer(const glm::vec2& canvasPoint);

    float value_ = 0.0f;
};

}  // namespace engine::ui
