#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/game_object.h"
#include "platform/core/session.h"

namespace engine::ui {

namespace {
glm::vec2& CanvasSizeSlot() {
    static glm::vec2 size = kReferenceSize;
    return size;
}
}  // namespace

glm::vec2 CanvasSize() { return CanvasSizeSlot(); }

void FitCanvasToScreen(const glm::vec2& pixels) {
    glm::vec2 size = kReferenceSize;
    if (pixels.x > 0.0f && pixels.y > 0.0f) size.y = std::max(kReferenceSize.y, kReferenceSize.x * pixels.y / pixels.x);
    CanvasSizeSlot() = glm::vec2(kReferenceSize.x, std::round(size.y));
}

CanvasFit FitCanvas(const glm::vec2& viewport) {
    CanvasFit fit;
    if (viewport.x <= 0.0f || viewport.y <= 0.0f) return fit;
    fit.scale = std::min(viewport.x / CanvasSize().x, viewport.y / CanvasSize().y);
    fit.size = CanvasSize() * fit.scale;
    fit.origin = (viewport - fit.size) * 0.5f;
    return fit;
}

glm::vec2 CanvasToScreen(const glm::vec2& canvas, const glm::vec2& viewport) {
    const CanvasFit fit = FitCanvas(viewport);
    return {fit.origin.x + canvas.x * fit.scale, fit.origin.y + (CanvasSize().y - canvas.y) * fit.scale};
}

glm::vec2 ScreenToCanvas(const glm::vec2& pixel, const glm::vec2& viewport) {
    const CanvasFit fit = FitCanvas(viewport);
    return {(pixel.x - fit.origin.x) / fit.scale, CanvasSize().y - (pixel.y - fit.origin.y) / fit.scale};
}

// ---------------------------------------------------------------- layout generation

namespace {
std::uint64_t g_layout_generation = 1;
}
std::uint64_t LayoutGeneration() { return g_layout_generation; }
void LayoutChanged() { ++g_layout_generation; }

// ---------------------------------------------------------------- Canvas

namespace {
std::vector<Ref<Canvas>>& CanvasList() {
    static SessionValue<std::vector<Ref<Canvas>>> list;
    return list.get();
}
}  // namespace

void Canvas::Fields(FieldVisitor& v) {
    LayoutChanged();
    v.Field("sortOrder", sortOrder);
    v.Field("backgroundColor", backgroundColor);
    // Loaded hidden, a root canvas still gives the rects below it their world positions.
    if (!awoken() && isRootCanvas()) PlaceRoot();
}

Canvas::Canvas() { LayoutChanged(); }
Canvas::~Canvas() { LayoutChanged(); }

bool Canvas::isRootCanvas() const {
    if (root_generation_ == g_layout_generation) return root_;
    root_ = true;
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) {
            root_ = false;
            break;
        }
    root_generation_ = g_layout_generation;
    return root_;
}

void Canvas::Awake() {
    LayoutChanged();
    if (isRootCanvas()) PlaceRoot();
}

void Canvas::PlaceRoot() {
    Transform& t = transform();
    t.SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t.SetPosition(glm::vec3(CanvasSize() * 0.5f, 0.0f));
    if (t.parent()) {
        // Undo any scale above so one world unit stays one canvas unit.
        const glm::vec3 above = t.parent()->lossyScale();
        t.SetLocalScale(glm::vec3(1.0f) / glm::max(glm::abs(above), glm::vec3(1e-6f)));
    } else {
        t.SetLocalScale(glm::vec3(1.0f));
    }
}

void Canvas::OnEnable() {
    auto& list = CanvasList();
    std::erase_if(list, [](const Ref<Canvas>& c) { return !c; });
    list.emplace_back(this);
}

void Canvas::OnDisable() {
    std::erase_if(CanvasList(), [this](const Ref<Canvas>& c) { return !c || c.Get() == this; });
}

const std::vector<Ref<Canvas>>& Canvas::Enabled() { return CanvasList(); }

// ---------------------------------------------------------------- RectTransform

namespace {
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
}

RectTransform::RectTransform() {
    // Rects re-lay out when their object moves to another parent (the hooks are kept per session).
    Transform::SetParentChangeHooks({&RectTransform::BeforeParentChange, &RectTransform::AfterParentChange});
    LayoutChanged();
}

RectTransform::~RectTransform() { LayoutChanged(); }

const RectTransform::Layout& RectTransform::CurrentLayout() const {
    if (layout_.generation != g_layout_generation) {
        const Canvas* c = gameObject().GetComponent<Canvas>();
        layout_.rootRect = c && c->isRootCanvas();
        layout_.size = layout_.rootRect ? CanvasSize() : (anchor_max_ - anchor_min_) * Parent().size + size_delta_;
        layout_.generation = g_layout_generation;
    }
    return layout_;
}

void RectTransform::Fields(FieldVisitor& v) {
    v.Field("anchorMin", anchor_min_);
    v.Field("anchorMax", anchor_max_);
    v.Field("pivot", pivot_);
    // Left out, the transform's own position stands. Once placed, the transform's is the one shown.
    const glm::vec2 shown = placed_ ? anchoredPosition() : has_anchored_ ? anchored_ : glm::vec2(kUnset);
    glm::vec2 anchored = shown;
    v.Field("anchoredPosition", anchored);
    if (!std::isnan(anchored.x) && !std::isnan(anchored.y) && anchored != shown) {
        anchored_ = anchored;
        has_anchored_ = true;
        placed_ = false;
    }
    v.Field("sizeDelta", size_delta_);
    LayoutChanged();
    // Laid out as it loads (the parent's rect is loaded first), so an object that starts hidden
    // is where it belongs before it is first shown.
    if (!placed_) Place();
}

bool RectTransform::IsRootCanvasRect() const { return CurrentLayout().rootRect; }

RectTransform::ParentFrame RectTransform::Parent() const {
    const Transform* p = transform().parent();
    if (p) {
        if (const auto* rt = p->gameObject().GetComponent<RectTransform>()) return {rt->size(), rt->pivot()};
        if (p->gameObject().GetComponent<Canvas>()) return {CanvasSize(), glm::vec2(0.5f)};
    }
    // Outside any canvas: laid out as if the parent were a reference canvas with its origin at
    // the bottom-left corner.
    return {CanvasSize(), glm::vec2(0.0f)};
}

glm::vec2 RectTransform::size() const { return CurrentLayout().size; }

Rect RectTransform::rect() const {
    const Layout& l = CurrentLayout();
    const glm::vec2 p = l.rootRect ? glm::vec2(0.5f) : pivot_;
    return {-p * l.size, l.size};
}

glm::vec2 RectTransform::AnchorReference() const {
    const ParentFrame parent = Parent();
    const glm::vec2 parentMin = -parent.pivot * parent.size;
    const glm::vec2 lo = parentMin + anchor_min_ * parent.size;
    const glm::vec2 hi = parentMin + anchor_max_ * parent.size;
    return lo + (hi - lo) * pivot_;
}

glm::vec2 RectTransform::anchoredPosition() const {
    if (!TransformRules()) return anchored_;
    return glm::vec2(transform().localPosition()) - AnchorReference();
}

void RectTransform::Place() {
    placed_ = true;
    if (!has_anchored_ || IsRootCanvasRect()) return;  // the transform already holds the position
    const glm::vec2 xy = AnchorReference() + anchored_;
    const glm::vec3& local = transform().localPosition();
    if (local.x != xy.x || local.y != xy.y) transform().SetLocalPosition({xy.x, xy.y, local.z});
}

void RectTransform::Awake() {
    if (!placed_) Place();
}

void RectTransform::SetAnchoredPosition(const glm::vec2& p) {
    anchored_ = p;
    has_anchored_ = true;
    Place();
}

std::vector<RectTransform::SavedPlace>& RectTransform::Saved() {
    // Kept between calls: a slider moving its fill every frame allocates nothing. Users append
    // after what is there and cut back to where they started, so changes may nest.
    static std::vector<SavedPlace> saved;
    return saved;
}

void RectTransform::SaveBelow(std::vector<SavedPlace>& out) const {
    auto collect = [&](auto& self, const Transform& t) -> void {
        for (Transform* c : t.children()) {
            if (auto* rt = c->gameObject().GetComponent<RectTransform>(); rt && rt->TransformRules())
                out.push_back({Ref<RectTransform>(rt), rt->anchoredPosition()});
            self(self, *c);
        }
    };
    collect(collect, transform());
}

void RectTransform::Restore(std::vector<SavedPlace>& saved, std::size_t from) {
    for (std::size_t i = from; i < saved.size(); ++i) {
        if (RectTransform* rt = saved[i].rect.Get()) {
            rt->anchored_ = saved[i].anchored;
            rt->has_anchored_ = true;
            rt->Place();
        }
    }
    saved.resize(from);
}

// Changes the rect's shape while this rect and every rect below it keep their anchored
// positions (a resized parent moves children anchored to its edges).
template <class Mutate>
void RectTransform::Reshape(Mutate&& mutate) {
    if (!TransformRules()) {
        mutate();
        LayoutChanged();
        return;
    }
    std::vector<SavedPlace>& saved = Saved();
    const std::size_t base = saved.size();
    const glm::vec2 own = anchoredPosition();
    SaveBelow(saved);
    mutate();
    LayoutChanged();
    anchored_ = own;
    has_anchored_ = true;
    Place();
    Restore(saved, base);
}

namespace {
// Where each parent change in progress starts in the saved places (a list in case they nest).
std::vector<std::size_t>& ParentChangeMarks() {
    static std::vector<std::size_t> marks;
    return marks;
}
}  // namespace

// A moved rect sits in a new parent frame, and if that has another size so does the rect (its
// size follows its anchors), which moves the frames below it: everything keeps its anchored
// position across the move, measured before it.
void RectTransform::BeforeParentChange(Transform& moved) {
    std::vector<SavedPlace>& saved = Saved();
    ParentChangeMarks().push_back(saved.size());
    const RectTransform* rt = moved.gameObject().GetComponent<RectTransform>();
    if (!rt) return;
    if (rt->TransformRules()) saved.push_back({Ref<RectTransform>(rt), rt->anchoredPosition()});
    rt->SaveBelow(saved);
}

void RectTransform::AfterParentChange(Transform& moved, bool worldPositionStays) {
    LayoutChanged();
    std::vector<std::size_t>& marks = ParentChangeMarks();
    if (marks.empty()) return;
    const std::size_t from = marks.back();
    marks.pop_back();
    std::vector<SavedPlace>& saved = Saved();
    // A move that keeps the world position leaves the rect where it stands; its anchored
    // position is read back from there.
    if (worldPositionStays && from < saved.size())
        if (const RectTransform* first = saved[from].rect.Get(); first && &first->transform() == &moved)
            saved[from].rect = nullptr;
    Restore(saved, from);
}

void RectTransform::SetSizeDelta(const glm::vec2& s) {
    Reshape([&] { size_delta_ = s; });
}

void RectTransform::SetAnchorMin(const glm::vec2& a) {
    Reshape([&] { anchor_min_ = a; });
}

void RectTransform::SetAnchorMax(const glm::vec2& a) {
    Reshape([&] { anchor_max_ = a; });
}

void RectTransform::SetAnchors(const glm::vec2& min, const glm::vec2& max) {
    Reshape([&] {
        anchor_min_ = min;
        anchor_max_ = max;
    });
}

void RectTransform::SetPivot(const glm::vec2& p) {
    Reshape([&] { pivot_ = p; });
}

void RectTransform::SetSize(const glm::vec2& s) {
    const glm::vec2 span = (anchor_max_ - anchor_min_) * Parent().size;
    SetSizeDelta(s - span);
}

void RectTransform::GetWorldCorners(glm::vec2 (&out)[4]) const {
    const Rect r = rect();
    const glm::mat4& m = transform().localToWorldMatrix();
    const glm::vec2 local[4] = {r.min, {r.min.x, r.max().y}, r.max(), {r.max().x, r.min.y}};
    for (int i = 0; i < 4; ++i) out[i] = glm::vec2(m * glm::vec4(local[i], 0.0f, 1.0f));
}

bool RectTransform::ContainsCanvasPoint(const glm::vec2& p) const {
    const glm::vec3 local = transform().InverseTransformPoint(glm::vec3(p, transform().position().z));
    return rect().Contains(glm::vec2(local));
}

Rect RectOf(const GameObject& go) {
    if (const auto* rt = go.GetComponent<RectTransform>()) return rt->rect();
    return {glm::vec2(-50.0f), glm::vec2(100.0f)};
}

}  // namespace engine::ui
