#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/render/render_components.h"

namespace engine::ui {

namespace {

constexpr float kDegrees = 57.2957795f;

template <class F>
void VisitTree(const GameObject& go, F& f) {
    if (!go.activeSelf() || go.IsDestroying()) return;
    if (const Canvas* c = go.GetComponent<Canvas>(); c && !c->enabled()) return;
    f(go);
    for (const Transform* t : go.transform().children()) VisitTree(t->gameObject(), f);
}

bool Live(const Component& c) { return c.enabled() && !c.IsDestroying(); }

// An object's rect as the renderer wants it: pixels, top-left origin, rotated about a pivot.
struct Placement {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 pivot{0.5f};  // in the rect, (0, 0) top-left
    float rotation = 0.0f;  // degrees counter-clockwise
    float scale = 1.0f;     // pixels per local unit (vertical), for font sizes and radii
    bool flipY = false;
};

Placement Place(const glm::mat4& m, const Rect& r, const glm::vec2& viewport, const CanvasFit& fit) {
    Placement p;
    const glm::vec2 ax(m[0]), ay(m[1]);
    const float sx = glm::length(ax);
    float sy = glm::length(ay);
    if (ax.x * ay.y - ax.y * ay.x < 0.0f) {
        sy = -sy;
        p.flipY = true;
    }
    p.rotation = std::atan2(ax.y, ax.x) * kDegrees;
    p.size = glm::abs(r.size * glm::vec2(sx, sy)) * fit.scale;
    glm::vec2 f(r.size.x != 0.0f ? -r.min.x / r.size.x : 0.5f, r.size.y != 0.0f ? -r.min.y / r.size.y : 0.5f);
    if (p.flipY) f.y = 1.0f - f.y;
    p.pivot = {f.x, 1.0f - f.y};
    p.position = CanvasToScreen(glm::vec2(m[3]), viewport) - p.pivot * p.size;
    p.scale = std::abs(sy) * fit.scale;
    return p;
}

Rect FitAspect(const Rect& r, float aspect) {
    if (r.size.x <= 0.0f || r.size.y <= 0.0f || aspect <= 0.0f) return r;
    glm::vec2 s = r.size;
    if (s.x / s.y > aspect) s.x = s.y * aspect; else s.y = s.x / aspect;
    return {r.center() - s * 0.5f, s};
}

void EmitImage(render::UiDrawList& out, const Image& img, const GameObject& go, const glm::vec2& viewport,
               const CanvasFit& fit) {
    const Color color = img.DrawColor();
    if (color.a <= 0.0f) return;
    const SpriteId sprite = img.spriteId();
    Rect r = RectOf(go);
    if (img.preserveAspect && sprite) r = FitAspect(r, Sprites::Aspect(sprite));
    const Placement p = Place(go.transform().localToWorldMatrix(), r, viewport, fit);
    render::UiRect rect;
    rect.position = p.position;
    rect.size = p.size;
    rect.pivot = p.pivot;
    rect.rotation = p.rotation;
    rect.color = color;
    rect.texture = Sprites::TextureOf(sprite);
    if (p.flipY) rect.uv = {0.0f, 1.0f, 1.0f, 0.0f};
    float radius = img.cornerRadius;
    if (radius < 0.0f) {
        const SpriteInfo* info = Sprites::Info(sprite);
        radius = info ? info->cornerRadius : 0.0f;
    }
    rect.corner_radius = std::min(radius * p.scale, 0.5f * std::min(p.size.x, p.size.y));
    rect.fill = img.fillMethod;
    rect.fill_origin = img.fillOrigin;
    rect.fill_amount = img.fillAmount();
    rect.fill_clockwise = img.fillClockwise;
    out.AddRect(rect);
}

// `hidden`: a text of a panel switched off, drawn for the warm-up only: a text faded out now
// may fade in later, so it is laid out as if fully shown.
void EmitText(render::UiDrawList& out, const Text& txt, const GameObject& go, const glm::vec2& viewport,
              const CanvasFit& fit, bool hidden = false) {
    Color color = txt.DrawColor();
    if (hidden && color.a <= 0.0f) color.a = 1.0f;
    if (txt.text.empty() || color.a <= 0.0f) return;
    const Rect r = RectOf(go);
    const glm::mat4& m = go.transform().localToWorldMatrix();
    // Text is laid out unrotated, in the bounds of its rect.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const glm::vec2 corner : {r.min, r.max(), glm::vec2(r.min.x, r.max().y), glm::vec2(r.max().x, r.min.y)}) {
        const glm::vec2 px = CanvasToScreen(glm::vec2(m * glm::vec4(corner, 0.0f, 1.0f)), viewport);
        lo = glm::min(lo, px);
        hi = glm::max(hi, px);
    }
    const float scale = glm::length(glm::vec2(m[1])) * fit.scale;
    render::UiText t;
    t.position = lo;
    t.size = hi - lo;
    t.font_size = txt.FittedFontSize(r.size) * scale;
    t.color = color;
    t.h_align = txt.hAlign;
    t.v_align = txt.vAlign;
    t.bold = txt.bold;
    t.wrap = txt.wrap;
    t.outline = txt.outline * scale;
    t.outline_color = txt.outlineColor * glm::vec4(1.0f, 1.0f, 1.0f, color.a);
    out.AddText(t, txt.text);
}

// The bands of the window the canvas does not cover.
void EmitBands(render::UiDrawList& out, const Color& color, const glm::vec2& viewport, const CanvasFit& fit) {
    auto band = [&](glm::vec2 pos, glm::vec2 size) {
        if (size.x < 0.5f || size.y < 0.5f) return;
        render::UiRect r;
        r.position = pos;
        r.size = size;
        r.color = color;
        out.AddRect(r);
    };
    band({0.0f, 0.0f}, {fit.origin.x, viewport.y});
    band({fit.origin.x + fit.size.x, 0.0f}, {viewport.x - fit.origin.x - fit.size.x, viewport.y});
    band({fit.origin.x, 0.0f}, {fit.size.x, fit.origin.y});
    band({fit.origin.x, fit.origin.y + fit.size.y}, {fit.size.x, viewport.y - fit.origin.y - fit.size.y});
}

bool HitsGraphic(const Graphic& g, const GameObject& go, const glm::vec2& canvasPoint) {
    const glm::mat4& m = go.transform().localToWorldMatrix();
    const glm::vec2 ax(m[0]), ay(m[1]);
    const float det = ax.x * ay.y - ax.y * ay.x;
    if (std::abs(det) < 1e-12f) return false;
    const glm::vec2 d = canvasPoint - glm::vec2(m[3]);
    const glm::vec2 local((d.x * ay.y - d.y * ay.x) / det, (ax.x * d.y - ax.y * d.x) / det);
    return g.rect().Contains(local);
}

}  // namespace

// ---------------------------------------------------------------- canvases and drawing

UiSystem* UiSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<UiSystem>() : nullptr;
}

void UiSystem::CollectCanvases() const {
    canvases_.clear();
    Engine* e = engine();
    if (!e) return;
    for (const Ref<Canvas>& ref : Canvas::Enabled()) {
        Canvas* c = ref.Get();
        if (!c || c->IsDestroying() || !c->isActiveAndEnabled() || !c->isRootCanvas()) continue;
        const Scene* s = c->gameObject().scene();
        if (s != &e->activeScene() && s != &e->persistentScene()) continue;
        canvases_.push_back(c);
    }
    // Insertion sort: stable, and no allocation.
    for (std::size_t i = 1; i < canvases_.size(); ++i) {
        Canvas* c = canvases_[i];
        std::size_t j = i;
        auto before = [](const Canvas* a, const Canvas* b) {
            return a->sortOrder != b->sortOrder ? a->sortOrder < b->sortOrder : a->InstanceId() < b->InstanceId();
        };
        while (j > 0 && before(c, canvases_[j - 1])) {
            canvases_[j] = canvases_[j - 1];
            --j;
        }
        canvases_[j] = c;
    }
}

template <class Visit>
void UiSystem::Traverse(Visit&& visit) const {
    CollectCanvases();
    for (const Canvas* c : canvases_) VisitTree(c->gameObject(), visit);
}

void UiSystem::BuildDrawList(render::UiDrawList& out, const glm::vec2& viewport) {
    const CanvasFit fit = FitCanvas(viewport);
    CollectCanvases();
    auto draw = [&](const GameObject& go) {
        for (const auto& comp : go.components()) {
            if (!Live(*comp)) continue;
            if (const auto* img = GameObject::As<Image>(comp.get())) EmitImage(out, *img, go, viewport, fit);
            else if (const auto* txt = GameObject::As<Text>(comp.get())) EmitText(out, *txt, go, viewport, fit);
        }
    };
    for (const Canvas* c : canvases_) {
        if (c->backgroundColor.a > 0.0f) EmitBands(out, c->backgroundColor, viewport, fit);
        VisitTree(c->gameObject(), draw);
    }
}

void UiSystem::ContributeHidden(render::FrameDesc& frame, const glm::vec2& viewport) {
    const CanvasFit fit = FitCanvas(viewport);
    CollectCanvases();
    // Every text below a shown canvas that is not shown itself: under a switched-off object.
    auto visit = [&](auto& self, const GameObject& go, bool hidden) -> void {
        if (go.IsDestroying()) return;
        hidden = hidden || !go.activeSelf();
        if (const Canvas* c = go.GetComponent<Canvas>(); c && !c->enabled()) hidden = true;
        if (hidden) {
            for (const auto& comp : go.components())
                if (const auto* txt = GameObject::As<Text>(comp.get()); txt && txt->enabled() && !txt->IsDestroying())
                    EmitText(frame.ui, *txt, go, viewport, fit, /*hidden=*/true);
        }
        for (const Transform* t : go.transform().children()) self(self, t->gameObject(), hidden);
    };
    for (const Canvas* c : canvases_) visit(visit, c->gameObject(), false);
}

void UiSystem::Contribute(render::FrameDesc& frame, const glm::vec2& viewport) {
    viewport_ = viewport;
    if (!sprites_hooked_) {
        // The render system uploads sprite pictures when a UI rect first shows them.
        if (RenderSystem* rs = RenderSystem::Current(); rs && !rs->spriteImage) rs->spriteImage = &Sprites::ImageForTexture;
        sprites_hooked_ = true;
    }
    BuildDrawList(frame.ui, viewport);
}

// ---------------------------------------------------------------- hit tests

Graphic* UiSystem::Raycast(const glm::vec2& canvasPoint) const {
    Graphic* hit = nullptr;
    auto test = [&](const GameObject& go) {
        for (const auto& comp : go.components()) {
            auto* g = GameObject::As<Graphic>(comp.get());
            if (g && g->raycastTarget && Live(*g) && HitsGraphic(*g, go, canvasPoint)) hit = g;  // later draws on top
        }
    };
    Traverse(test);
    return hit;
}

PointerHandler* UiSystem::HandlerAt(const glm::vec2& canvasPoint) const {
    const Graphic* hit = Raycast(canvasPoint);
    if (!hit) return nullptr;
    for (const Transform* t = &hit->transform(); t; t = t->parent()) {
        for (const auto& comp : t->gameObject().components()) {
            if (auto* h = GameObject::As<PointerHandler>(comp.get()); h && Live(*h)) return h;
        }
    }
    return nullptr;
}

bool UiSystem::IsPointerOverUi(const glm::vec2& pixel) const {
    return Raycast(ScreenToCanvas(pixel, viewport_)) != nullptr;
}

// ---------------------------------------------------------------- pointers

UiSystem::PointerState& UiSystem::State(int id) {
    for (auto& s : pointers_)
        if (s.id == id) return s;
    pointers_.push_back({});
    pointers_.back().id = id;
    return pointers_.back();
}

PointerEvent UiSystem::EventFor(const PointerState& s) const {
    return {s.id, s.position, CanvasToScreen(s.position, viewport_)};
}

void UiSystem::UpdateHover(PointerState& s) {
    PointerHandler* now = HandlerAt(s.position);
    PointerHandler* was = s.hovered.Get();
    if (now == was) return;
    const PointerEvent e = EventFor(s);
    s.hovered = now;
    if (was && was->isActiveAndEnabled()) was->OnPointerExit(e);
    if (now) now->OnPointerEnter(e);
}

void UiSystem::PointerDown(int id, const glm::vec2& pixel) {
    PointerState& s = State(id);
    s.position = ScreenToCanvas(pixel, viewport_);
    UpdateHover(s);
    s.pressed = nullptr;
    PointerHandler* h = HandlerAt(s.position);
    if (!h || !h->AcceptsPointer()) return;  // nothing there, or a control that ignores presses
    s.pressed = h;
    h->OnPointerDown(EventFor(s));
}

void UiSystem::PointerMove(int id, const glm::vec2& pixel) {
    PointerState& s = State(id);
    s.position = ScreenToCanvas(pixel, viewport_);
    UpdateHover(s);
    if (PointerHandler* h = s.pressed.Get(); h && h->isActiveAndEnabled()) h->OnDrag(EventFor(s));
}

void UiSystem::PointerUp(int id, const glm::vec2& pixel) {
    PointerState& s = State(id);
    s.position = ScreenToCanvas(pixel, viewport_);
    const PointerEvent e = EventFor(s);
    PointerHandler* pressed = s.pressed.Get();
    s.pressed = nullptr;
    if (pressed && pressed->isActiveAndEnabled()) {
        pressed->OnPointerUp(e);
        if (HandlerAt(s.position) == pressed && pressed->AcceptsPointer()) pressed->OnPointerClick(e);
    }
    // A lifted pointer hovers nothing; the mouse enters again with its next move.
    if (PointerHandler* h = s.hovered.Get(); h && h->isActiveAndEnabled()) h->OnPointerExit(e);
    std::erase_if(pointers_, [id](const PointerState& p) { return p.id == id; });
}

void UiSystem::ReleaseAllPointers() {
    while (!pointers_.empty()) {
        const PointerState s = pointers_.back();
        PointerUp(s.id, CanvasToScreen(s.position, viewport_));
    }
}

void UiSystem::SceneLoaded(Scene& scene) {
    for (const auto& go : scene.objects()) {
        for (const auto& comp : go->components()) {
            if (const auto* txt = GameObject::As<Text>(comp.get()); txt && txt->bestFit)
                txt->FittedFontSize(RectOf(*go).size);
        }
    }
}

void UiSystem::ReserveFrame(render::FrameDesc& frame) {
    Engine* e = engine();
    if (!e) return;
    std::size_t rects = 0, texts = 0, bytes = 0;
    for (Scene* s : {&e->activeScene(), &e->persistentScene()}) {
        for (const auto& go : s->objects()) {
            for (const auto& comp : go->components()) {
                if (GameObject::As<Image>(comp.get())) ++rects;
                else if (const auto* txt = GameObject::As<Text>(comp.get())) {
                    ++texts;
                    bytes += std::max<std::size_t>(txt->text.size(), 16);
                }
            }
        }
    }
    // The bands beside a canvas, and what the overlays add over the UI.
    constexpr std::size_t kBesides = 64;
    frame.ui.Reserve(rects + kBesides, texts + kBesides, 2 * bytes + 16 * kBesides);
}

void UiSystem::SceneStarted(Scene& scene) {
    for (const auto& go : scene.objects()) {
        if (go->IsDestroying()) continue;
        const auto* rt = go->GetComponent<RectTransform>();
        if (!rt) continue;
        const Rect r = rt->rect();
        go->transform().localToWorldMatrix();
        for (const auto& comp : go->components()) {
            if (const auto* txt = GameObject::As<Text>(comp.get()); txt && txt->bestFit) txt->FittedFontSize(r.size);
        }
    }
}

void UiSystem::SceneUnloaded(Scene&) {
    pointers_.clear();
    focus_ = nullptr;
}

// ---------------------------------------------------------------- keys

bool UiSystem::Submit() {
    if (Button* b = focus_.Get(); b && IsTappable(*b)) return b->Click();
    Button* top = nullptr;
    auto find = [&](const GameObject& go) {
        for (const auto& comp : go.components())
            if (auto* b = GameObject::As<Button>(comp.get()); b && b->isDefault && IsTappable(*b)) top = b;
    };
    Traverse(find);
    return top && top->Click();
}

bool UiSystem::Cancel() {
    Button* top = nullptr;
    Traverse([&](const GameObject& go) {
        for (const auto& comp : go.components())
            if (auto* b = GameObject::As<Button>(comp.get()); b && b->isCancel && IsTappable(*b)) top = b;
    });
    const bool pressed = top && top->Click();
    onEscape.Invoke();
    return pressed;
}

// ---------------------------------------------------------------- headless queries

bool IsTappable(const Button& button) { return button.IsInteractable() && !button.IsDestroying(); }

bool Tap(Button& button) { return IsTappable(button) && button.Click(); }

const std::string* ReadText(const GameObject& go) {
    const Text* t = go.GetComponent<Text>();
    if (!t) t = go.GetComponentInChildren<Text>(true);
    return t ? &t->text : nullptr;
}

std::optional<float> ReadFillAmount(const GameObject& go) {
    if (const Image* img = go.GetComponent<Image>()) return img->fillAmount();
    return std::nullopt;
}

// ---------------------------------------------------------------- setup

void RegisterUiComponents(ComponentRegistry& registry) {
    registry.Register<Canvas>();
    registry.Register<RectTransform>();
    registry.Register<Image>();
    registry.Register<Text>();
    registry.Register<Button>();
    registry.Register<Slider>();
    registry.Register<SpriteMirror>();
    registry.Register<CanvasShownWhile>();
}

void SetupUi(Engine& engine, UiSystem& system) {
    RegisterUiComponents(engine.registry());
    Sprites::LoadFolder(engine.content().contentDir() / "pictures");
    Sprites::Declare(engine.content().assets());
    DeclareWidgetNames(engine.content().assets());
    system.AttachTo(engine);
    engine.AddSystem(&system);
    if (RenderSystem* rs = engine.GetSystem<RenderSystem>()) {
        if (!rs->spriteImage) rs->spriteImage = &Sprites::ImageForTexture;
        // Pictures are painted (and uploaded) here, once, never in the frame that first shows one.
        rs->PrepareSprites(static_cast<std::uint32_t>(Sprites::Names().size()),
                           [](std::uint32_t id) { return Sprites::TextureOf(id).value != 0; });
    }
}

}  // namespace engine::ui
