#pragma once
// The UI's coordinate system: canvases and the rect layout of the objects inside them.
//
// Every canvas is laid out in one portrait resolution, CanvasSize() canvas units (x right, y up,
// origin at the bottom-left corner): 1080 x 1920, taller on a taller phone. The whole of it is
// scaled uniformly to fit the window and centred there; on a window wider than 9:16 the bands
// left over beside the canvas show the scene, or the canvas's background colour if it has one.
//
// A UI object's Transform stays the truth for where it is, so tweens that move transforms move
// UI too: world positions of UI objects are canvas units. A RectTransform adds the usual rect
// model on top: anchors (fractions of the parent's rect), a pivot (fraction of its own rect, the
// point its transform's position sits at), an anchored position (of the pivot, from the anchor
// reference point) and a size delta (size beyond the anchors' span). The rect writes its
// transform's local x, y from the anchors as its content loads (so objects that start hidden
// have their places too), whenever a setter changes them and when the object moves to another
// parent, and reads its anchored position back from the transform; its size is computed from
// the fields whenever it is asked for.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace engine::ui {

inline constexpr glm::vec2 kReferenceSize{1080.0f, 1920.0f};  // canvas units, portrait

// The canvas the screens are laid out in: kReferenceSize, grown taller on a screen narrower than
// 9:16 (a 9:21 phone gets 1080 x 2520), so full-screen panels cover the whole screen and what is
// anchored to an edge sits at that edge. Set once, before any content loads; a wider screen
// keeps 1080 x 1920 with bands at the sides.
glm::vec2 CanvasSize();
void FitCanvasToScreen(const glm::vec2& pixels);

// Where the canvas lands in a window of `viewport` pixels.
struct CanvasFit {
    float scale = 1.0f;      // pixels per canvas unit
    glm::vec2 origin{0.0f};  // pixel of the canvas's top-left corner (pixels run from the top-left, y down)
    glm::vec2 size{0.0f};    // pixels the canvas covers
};
CanvasFit FitCanvas(const glm::vec2& viewport);
glm::vec2 CanvasToScreen(const glm::vec2& canvas, const glm::vec2& viewport);  // canvas units -> pixel
glm::vec2 ScreenToCanvas(const glm::vec2& pixel, const glm::vec2& viewport);   // pixel -> canvas units

// The root of a UI tree. A root canvas (one with no canvas above it) places its object at the
// centre of the reference rect, unrotated and unscaled, so the world positions below it are
// canvas units. Canvases are drawn by sort order, then in the order they were created; a canvas
// nested in another is drawn as part of it.
class Canvas : public Component {
    ENGINE_COMPONENT(Canvas, Component)
public:
    int sortOrder = 0;
    Color backgroundColor{0.0f};  // fills the bands beside the canvas; alpha 0: leave them to the scene

    void Fields(FieldVisitor& v) override;  // a root canvas takes its pose as it loads
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    Canvas();
    ~Canvas() override;
    bool isRootCanvas() const;  // no canvas on any object above (kept until the layout changes)
    // Every enabled canvas of every live engine (the UI system picks its own).
    static const std::vector<Ref<Canvas>>& Enabled();

private:
    void PlaceRoot();  // a root canvas: at the reference rect's centre, one world unit a canvas unit
    mutable std::uint64_t root_generation_ = 0;
    mutable bool root_ = true;
};

// Rect sizes and the root-canvas test depend only on anchors, size deltas, pivots and who is
// whose parent (with a rect or canvas on it). Each of those changes moves the layout
// generation on; until it moves, rects answer from what they worked out last, so a frame in
// which nothing of the layout changed walks no parents.
std::uint64_t LayoutGeneration();
void LayoutChanged();

// An axis-aligned rect in an object's local space: min corner relative to the pivot, and size.
struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 max() const { return min + size; }
    glm::vec2 center() const { return min + size * 0.5f; }
    bool Contains(const glm::vec2& p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
    }
};

class RectTransform : public Component {
    ENGINE_COMPONENT(RectTransform, Component)
public:
    RectTransform();
    ~RectTransform() override;
    void Fields(FieldVisitor& v) override;  // loading places the transform from the anchors
    void Awake() override;                  // places it if nothing has yet

    const glm::vec2& anchorMin() const { return anchor_min_; }
    const glm::vec2& anchorMax() const { return anchor_max_; }
    const glm::vec2& pivot() const { return pivot_; }
    const glm::vec2& sizeDelta() const { return size_delta_; }
    glm::vec2 anchoredPosition() const;  // read back from the transform's local position
    glm::vec2 size() const;              // the rect's width and height in its own units
    Rect rect() const;                   // local rect: min corner relative to the pivot, and size

    // Setters re-place this object and the rects below it, which keep their anchored positions.
    // Moving the object to another parent (Transform::SetParent) re-places the rects below it the
    // same way, and the object itself too unless the move keeps its world position.
    void SetAnchoredPosition(const glm::vec2& p);
    void SetSizeDelta(const glm::vec2& s);
    void SetAnchorMin(const glm::vec2& a);
    void SetAnchorMax(const glm::vec2& a);
    void SetAnchors(const glm::vec2& min, const glm::vec2& max);
    void SetPivot(const glm::vec2& p);
    void SetSize(const glm::vec2& s);  // the size delta that gives this size under the current anchors

    // The rect's corners in canvas units: bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(glm::vec2 (&out)[4]) const;
    bool ContainsCanvasPoint(const glm::vec2& p) const;

private:
    struct ParentFrame {
        glm::vec2 size;
        glm::vec2 pivot;
    };
    ParentFrame Parent() const;
    bool IsRootCanvasRect() const;
    glm::vec2 AnchorReference() const;  // where an anchored position of zero puts the pivot
    void Place();                       // local x, y from the anchored position
    bool TransformRules() const { return placed_ || !has_anchored_; }
    template <class Mutate>
    void Reshape(Mutate&& mutate);

    // Anchored positions kept across a change that moves the frames they are measured in.
    struct SavedPlace {
        Ref<RectTransform> rect;
        glm::vec2 anchored;
    };
    static std::vector<SavedPlace>& Saved();  // scratch kept between changes: no allocation once warm
    void SaveBelow(std::vector<SavedPlace>& out) const;  // every placed rect below this object
    static void Restore(std::vector<SavedPlace>& saved, std::size_t from);  // re-place, then drop them
    static void BeforeParentChange(Transform& moved);
    static void AfterParentChange(Transform& moved, bool worldPositionStays);

    glm::vec2 anchor_min_{0.5f};
    glm::vec2 anchor_max_{0.5f};
    glm::vec2 pivot_{0.5f};
    glm::vec2 size_delta_{100.0f, 100.0f};
    glm::vec2 anchored_{0.0f};    // as loaded, until the transform takes over
    bool has_anchored_ = false;   // content gave one: it places the transform when the rect wakes
    bool placed_ = false;         // woke (or was placed by a setter): the transform rules from now on
    // Worked out at layout generation `generation`.
    struct Layout {
        std::uint64_t generation = 0;
        glm::vec2 size{0.0f};
        bool rootRect = false;
    };
    const Layout& CurrentLayout() const;
    mutable Layout layout_;
};

// The rect of an object for drawing and hit tests: its RectTransform's, or a 100 x 100 square
// centred on the transform for objects without one.
Rect RectOf(const GameObject& go);

}  // namespace engine::ui
