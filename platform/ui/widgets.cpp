/*
 * Runs the widgets: reads their fields from content, carries out click bindings, and turns values
 * into tints, font sizes and rect anchors. A click first calls its text bindings, each parsed,
 * matched to a live component and run by operation name, and then the listeners added in code.
 * Slider changes, from code or from the pointer, go through one setter that constrains the value,
 * moves the fill and handle anchors and then notifies. Tints are pulled, not pushed: a control
 * links itself to its graphic on waking, and the graphic asks it for the current tint when its
 * draw color is wanted.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/text.h"

namespace engine::ui {

namespace {

// Enumerations are written by name in content (engine::NamedField).

constexpr std::array<std::string_view, 4> kFillMethods = {"none", "horizontal", "vertical", "radial360"};
constexpr std::array<std::string_view, 4> kFillOrigins = {"left", "right", "bottom", "top"};
constexpr std::array<std::string_view, 3> kHAligns = {"left", "center", "right"};
constexpr std::array<std::string_view, 3> kVAligns = {"top", "middle", "bottom"};
constexpr std::array<std::string_view, 4> kDirections = {"leftToRight", "rightToLeft", "bottomToTop", "topToBottom"};

// Returns a view into the caller's characters, so it lives no longer than they do. Spaces and tabs
// go; line breaks stay.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// ASCII letters, digits and underscores in any position, so a leading digit passes; an empty name
// fails.
bool IsName(std::string_view s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::string Where(const Component* context) { return context ? context->gameObject().Path() : std::string("binding"); }

}  // namespace

// The kind strings here are the same ones the Fields methods pass to NamedField; change both
// together.
void DeclareWidgetNames(AssetCatalog& assets) {
    for (auto n : kFillMethods) assets.Declare("fill method", n);
    for (auto n : kFillOrigins) assets.Declare("fill origin", n);
    for (auto n : kHAligns) assets.Declare("horizontal alignment", n);
    for (auto n : kVAligns) assets.Declare("vertical alignment", n);
    for (auto n : kDirections) assets.Declare("slider direction", n);
}

// ---------------------------------------------------------------- bindings

bool ParseBinding(std::string_view text, Binding& out) {
    // The form is path:Class.Operation(arg), with path and argument optional. "Hud/Panel:
    // Shop.Open(3)" gives path Hud/Panel, type Shop, op Open and arg 3.
    text = Trim(text);
    out = {};
    // Splits at the last colon, so a path may itself contain colons. A colon with nothing before
    // it is rejected rather than read as no path.
    if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        out.path = Trim(text.substr(0, colon));
        text = Trim(text.substr(colon + 1));
        if (out.path.empty()) return false;
    }
    // The first dot ends the class name, so later dots can belong to the argument, as in
    // Shop.Buy(1.5).
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return false;
    out.type = text.substr(0, dot);
    std::string_view rest = text.substr(dot + 1);
    if (const auto open = rest.find('('); open != std::string_view::npos) {
        // rest holds at least the bracket, so back() is valid. Nothing may follow the closing
        // bracket.
        if (rest.back() != ')') return false;
        // The length leaves out both brackets: for "Open(3)", 7 - 4 - 2 = 1 character. "Open()"
        // gives an empty argument, the same as no brackets.
        out.arg = Trim(rest.substr(open + 1, rest.size() - open - 2));
        rest = Trim(rest.substr(0, open));
    }
    out.op = rest;
    // On failure out may already be partly filled, so use it only when this returns true.
    return IsName(out.type) && IsName(out.op);
}

// A path names exactly one object, with no fallback if it or the component is missing. Without a
// path the search widens from the context through its ancestors to the scenes.
Component* FindBindingTarget(const Binding& binding, const Component* context) {
    Engine* engine = Engine::CurrentOrNull();
    if (!binding.path.empty()) {
        GameObject* go = engine ? engine->Find(binding.path) : nullptr;
        return go ? go->GetComponentByTypeName(binding.type) : nullptr;
    }
    if (context) {
        // Starts at the context's own object, so the nearest component wins. Unlike the scene
        // search below, it does not test whether objects are active.
        for (const Transform* t = &context->transform(); t; t = t->parent())
            if (Component* c = t->gameObject().GetComponentByTypeName(binding.type)) return c;
    }
    if (!engine) return nullptr;
    // The activity pass is the outer loop, so an active match in the persistent scene beats an
    // inactive one in the active scene. Inactive objects are still reachable, since a button may
    // open a panel that is switched off.
    for (bool activeOnly : {true, false}) {
        for (Scene* scene : {&engine->activeScene(), &engine->persistentScene()}) {
            for (const auto& go : scene->objects()) {
                if (go->IsDestroying() || (activeOnly && !go->activeInHierarchy())) continue;
                if (Component* c = go->GetComponentByTypeName(binding.type)) return c;
            }
        }
    }
    return nullptr;
}

bool CallBinding(std::string_view text, const Component* context) {
    Binding b;
    if (!ParseBinding(text, b)) {
        log::Error("{}: \"{}\" is not a binding (Class.Operation)", Where(context), text);
        return false;
    }
    // Looked up on every call, so a target created after the control woke is found too.
    Component* target = FindBindingTarget(b, context);
    if (!target) {
        log::Error("{}: no live {} for \"{}\"", Where(context), b.type, text);
        return false;
    }
    return target->CallOperation(b.op, b.arg);
}

// ---------------------------------------------------------------- graphics

void Graphic::Fields(FieldVisitor& v) {
    v.Field("color", color);
    v.Field("raycastTarget", raycastTarget);
}

// The tint is multiplied in on each call and never written back, so color keeps its authored
// value.
Color Graphic::DrawColor() const {
    const Selectable* s = tinted_by_.Get();
    return s ? color * s->CurrentTint() : color;
}

void Image::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Sprite("sprite", sprite);
    NamedField(v, "fillMethod", "fill method", kFillMethods, fillMethod);
    NamedField(v, "fillOrigin", "fill origin", kFillOrigins, fillOrigin);
    v.Field("fillAmount", fill_amount_);
    // Field writes the member directly, past SetFillAmount, so the range is enforced here as well.
    fill_amount_ = std::clamp(fill_amount_, 0.0f, 1.0f);
    v.Field("fillClockwise", fillClockwise);
    v.Field("preserveAspect", preserveAspect);
    v.Field("cornerRadius", cornerRadius);
}

void Image::SetFillAmount(float amount) {
    // NaN is tested first because clamp's comparisons are all false for it and would let it
    // through.
    fill_amount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

SpriteId Image::spriteId() const {
    // sprite.name can be changed directly, so the name is compared on each call and looked up
    // again only when it differs.
    if (sprite.name != resolved_name_) {
        resolved_name_ = sprite.name;
        resolved_id_ = Sprites::Find(sprite.name);
    }
    return resolved_id_;
}

void Text::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("text", text);
    v.Field("fontSize", fontSize);
    v.Field("bold", bold);
    v.Field("wrap", wrap);
    v.Field("outline", outline);
    v.Field("outlineColor", outlineColor);
    NamedField(v, "hAlign", "horizontal alignment", kHAligns, hAlign);
    NamedField(v, "vAlign", "vertical alignment", kVAligns, vAlign);
    v.Field("bestFit", bestFit);
}

namespace {
// Built on first use and shared by all the texts measured here.
render::FontLibrary& Fonts() {
    static render::FontLibrary fonts;
    return fonts;
}
}  // namespace

glm::vec2 Text::Measure(float size, float wrapWidth) const { return MeasureText(text, size, wrapWidth); }

glm::vec2 Text::MeasureText(std::string_view shown, float size, float wrapWidth) const {
    render::TextStyle style;
    style.wrap_width = static_cast<int>(std::lround(wrapWidth));
    style.size = std::max(1, static_cast<int>(std::lround(size)));
    style.bold = bold;
    // The outline shrinks with the text: an outline of 4 at font size 40 measures as 2 at size 20.
    // The max keeps a tiny or zero font size from blowing up the division.
    style.outline = static_cast<int>(std::lround(outline * size / std::max(fontSize, 1.0f)));
    return Fonts().Measure(shown, style);
}

float Text::FittedFontSize(const glm::vec2& rectSize) const {
    if (!bestFit || wrap || text.empty() || fontSize <= 0.0f) return fontSize;
    // Fitted as if every digit were a 0 (about the widest): numbers of one length get one size,
    // so a counting number neither changes size nor is measured again as its digits change.
    // Both buffers get room for a longer text than this one the first time (while the scene
    // loads): a label set later to a longer line is fitted without allocating.
    if (fit_next_.capacity() < text.size()) {
        const std::size_t room = std::max<std::size_t>(64, 2 * text.size());
        fit_next_.reserve(room);
        fit_text_.reserve(room);
    }
    fit_next_.assign(text);
    for (char& c : fit_next_)
        if (c >= '0' && c <= '9') c = '0';
    // "Gold 125" and "Gold 980" both become "Gold 000", so in the same rect and font size the
    // second returns the cached size without measuring.
    const glm::vec3 key(fontSize, rectSize);
    if (key == fit_key_ && fit_text_ == fit_next_) return fit_size_;
    fit_key_ = key;
    // Swapping keeps the storage of both buffers; fit_next_ is overwritten by the next call
    // anyway.
    fit_text_.swap(fit_next_);
    // The sizes tried step down by 6 % from the font size to the floor; the first that fits is
    // drawn (the floor whatever it measures). Width must fit; a block a little taller than its
    // rect still reads as in it (line gaps).
    const float floor = fontSize * kMinFitScale;
    // From 100 the steps run 100, 94, 88.36 and so on. Sixteen entries reach down to about 40 % of
    // the font size, where the list ends even if the floor is lower.
    std::array<float, 16> sizes{};
    int n = 0;
    sizes[n++] = fontSize;
    while (n < static_cast<int>(sizes.size()) && sizes[n - 1] > floor) {
        sizes[n] = std::max(floor, sizes[n - 1] * 0.94f);
        ++n;
    }
    // The last step counts as fitting without being measured, which is what stops the downward
    // walk below from running off the list.
    auto fits = [&](int i) {
        if (i == n - 1) return true;
        const glm::vec2 m = MeasureText(fit_text_, sizes[i]);
        return m.x <= rectSize.x && m.y <= rectSize.y * 1.3f;
    };
    const glm::vec2 m0 = MeasureText(fit_text_, fontSize);
    if (n == 1 || (m0.x <= rectSize.x && m0.y <= rectSize.y * 1.3f)) return fit_size_ = fontSize;
    // A line's size grows about in proportion to the font's, so the first measure tells which
    // step should fit: start there and walk to the first step that does. Two or three sizes are
    // measured instead of every step (each new size loads its glyphs).
    const float ratio = std::min(m0.x > 0.0f ? rectSize.x / m0.x : 1.0f, m0.y > 0.0f ? rectSize.y * 1.3f / m0.y : 1.0f);
    // Text 200 wide at size 40 in a rect 150 wide gives a ratio of 0.75, so 30 should fit. The
    // steps 37.6, 35.3, 33.2 and 31.2 are passed over and the search starts at 29.4.
    int i = 1;
    while (i < n - 1 && sizes[i] > fontSize * ratio) ++i;
    // The estimate can miss either way. If it fits, larger steps are tried, stopping at 1 because
    // step 0 has already failed; otherwise smaller ones are.
    if (fits(i)) {
        while (i > 1 && fits(i - 1)) --i;
    } else {
        while (!fits(i)) ++i;
    }
    return fit_size_ = sizes[i];
}

// ---------------------------------------------------------------- controls

void Selectable::Fields(FieldVisitor& v) {
    v.Field("interactable", interactable);
    v.Field("targetGraphic", targetGraphic);
    v.Field("normalColor", normalColor);
    v.Field("pressedColor", pressedColor);
    v.Field("disabledColor", disabledColor);
}

// An authored target wins over the Image on the same object. The back link is made here, so
// assigning targetGraphic later does not by itself move the tint.
void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Image>();
    if (Graphic* g = targetGraphic.Get()) g->tinted_by_ = this;
}

// Drops a press in progress, so a control switched off while held does not come back still down.
void Selectable::OnDisable() {
    down_ = false;
    inside_ = false;
}

Color Selectable::CurrentTint() const {
    // Tested before interactable: a control that is itself switched off leaves its graphic in the
    // normal color, not the disabled one.
    if (!isActiveAndEnabled()) return normalColor;
    if (!interactable) return disabledColor;
    return isPressed() ? pressedColor : normalColor;
}

void Selectable::OnPointerDown(const PointerEvent&) {
    down_ = true;
    inside_ = true;
}

void Selectable::OnPointerUp(const PointerEvent&) { down_ = false; }

void Button::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("onClick", onClick.bindings);
    v.Field("isDefault", isDefault);
    v.Field("isCancel", isCancel);
}

void Button::Awake() {
    Super::Awake();
    Engine* engine = Engine::CurrentOrNull();
    if (!engine) return;
    // Reports bad bindings on waking instead of at the first click. It only logs, and each test
    // relies on the one before. Whether a target exists is not checked, as that is settled at
    // click time.
    for (const std::string& text : onClick.bindings) {
        Binding b;
        if (!ParseBinding(text, b)) {
            log::Error("{}: Button.onClick: \"{}\" is not a binding (Class.Operation)", gameObject().Path(), text);
        } else if (const ComponentType* type = engine->registry().Find(b.type); !type) {
            log::Error("{}: Button.onClick: \"{}\" names no component class {}", gameObject().Path(), text, b.type);
        } else if (!type->FindMethod(b.op)) {
            log::Error("{}: Button.onClick: {} has no operation {}", gameObject().Path(), b.type, b.op);
        } else if (!type->AcceptsArgument(b.op, b.arg)) {
            log::Error("{}: Button.onClick: \"{}\": {}.{} takes a whole number", gameObject().Path(), text, b.type, b.op);
        }
    }
}

// True means the click was accepted, not that its bindings worked: a failed one neither stops the
// rest nor changes the result.
bool Button::Click() {
    if (!IsInteractable()) return false;
    for (const std::string& text : onClick.bindings) CallBinding(text, this);
    onClick.Invoke();
    return true;
}

void Slider::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("minValue", minValue);
    v.Field("maxValue", maxValue);
    v.Field("wholeNumbers", wholeNumbers);
    v.Field("value", value_);
    NamedField(v, "direction", "slider direction", kDirections, direction);
    v.Field("fillRect", fillRect);
    v.Field("handleRect", handleRect);
}

void Slider::Awake() {
    Super::Awake();
    // Brings the loaded value into range and places the visuals without telling listeners.
    Set(value_, false);
}

float Slider::Constrain(float v) const {
    // The limits may be given in either order, but clamp needs the lower one first.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::Set(float v, bool notify) {
    const float next = Constrain(v);
    const bool changed = next != value_;
    value_ = next;
    // Runs even when the value is unchanged; Awake relies on this to place the visuals for a
    // loaded value already in range.
    UpdateVisuals();
    // The value is stored before this call, so listeners that read the slider see the new one.
    if (changed && notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

// Works for swapped limits too: from 10 to 0, a value of 7 gives -3 / -10 = 0.3. Equal limits
// return 0 instead of dividing by zero.
float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// Whole-number sliders snap afterwards: 0.5 on a range of 0 to 5 gives 2.5, which becomes 3.
void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * n); }

void Slider::UpdateVisuals() {
    const float n = normalizedValue();
    const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    const bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    // The fill stretches between its anchors, full across the other axis. At 0.3 it spans 0 to
    // 0.3, or 0.7 to 1 when reversed.
    if (RectTransform* fill = fillRect.Get()) {
        glm::vec2 lo(0.0f), hi(1.0f);
        float& start = horizontal ? lo.x : lo.y;
        float& end = horizontal ? hi.x : hi.y;
        if (reversed) start = 1.0f - n; else end = n;
        if (lo != fill->anchorMin() || hi != fill->anchorMax()) fill->SetAnchors(lo, hi);
    }
    // Both anchors share one position along the slide axis, so the handle moves without stretching
    // that way.
    if (RectTransform* handle = handleRect.Get()) {
        const float at = reversed ? 1.0f - n : n;
        const glm::vec2 lo = horizontal ? glm::vec2(at, 0.0f) : glm::vec2(0.0f, at);
        const glm::vec2 hi = horizontal ? glm::vec2(at, 1.0f) : glm::vec2(1.0f, at);
        if (lo != handle->anchorMin() || hi != handle->anchorMax()) handle->SetAnchors(lo, hi);
    }
}

void Slider::SetFromPointer(const glm::vec2& canvasPoint) {
    if (!interactable) return;
    const Rect r = RectOf(gameObject());
    // Takes the slider's own depth, then goes to local space, so the slider's position and scale
    // are accounted for.
    const glm::vec2 local(transform().InverseTransformPoint(glm::vec3(canvasPoint, transform().position().z)));
    const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    const bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const float extent = horizontal ? r.size.x : r.size.y;
    // A rect with no length has no position to read, and dividing by it would fail.
    if (extent <= 0.0f) return;
    // With min.x -100 and width 200, a local x of 50 gives 0.75, or 0.25 when reversed. Past
    // either end, the clamp holds the slider at its limit.
    float t = ((horizontal ? local.x - r.min.x : local.y - r.min.y)) / extent;
    t = std::clamp(t, 0.0f, 1.0f);
    SetNormalizedValue(reversed ? 1.0f - t : t);
}

// The value jumps to the pressed point at once, before any drag.
void Slider::OnPointerDown(const PointerEvent& e) {
    Super::OnPointerDown(e);
    SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEvent& e) { SetFromPointer(e.position); }

void CanvasShownWhile::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("whileActive", whileActive);
    v.Field("whileHidden", whileHidden);
    v.Field("whileReleased", whileReleased);
}

// A missing object in whileActive hides the canvas, while one in the other two lists is ignored.
// With all lists empty the canvas shows.
bool CanvasShownWhile::ShouldShow() const {
    for (const auto& o : whileActive)
        if (!o || !o->activeInHierarchy()) return false;
    for (const auto& o : whileHidden)
        if (o && o->activeInHierarchy()) return false;
    for (const auto& o : whileReleased)
        if (o)
            if (const PointerHandler* h = o->GetComponent<PointerHandler>(); h && h->held()) return false;
    return true;
}

void CanvasShownWhile::Apply() {
    Canvas* canvas = gameObject().GetComponent<Canvas>();
    const bool show = ShouldShow();
    // Switches the canvas, not its object, and only on a change, so repeated calls cost little.
    if (canvas && canvas->enabled() != show) canvas->SetEnabled(show);
}

void SpriteMirror::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("source", source);
}

void SpriteMirror::Copy() {
    Image* own = gameObject().GetComponent<Image>();
    // Compares names first, so the sprite is set only when the source's has changed. A mirror
    // pointed at its own image does nothing.
    if (own && source && own != source.Get() && own->sprite.name != source->sprite.name) own->SetSprite(source->sprite.name);
}

}  // namespace engine::ui
