/*
 * Builds canvases from JSON documents, reads world positions, sizes and corners back, and compares
 * them with values worked out by hand on a 1080 x 1920 canvas whose origin is at the bottom left.
 * The fixture's Build turns a document into live objects, and the tests then resize, move, hide or
 * reparent those and read the result, mostly without stepping a frame, so layout has to be up to
 * date as soon as a setter returns. The last two tests cover the step from canvas units to
 * viewport pixels, where y runs downwards, and the bands left when the proportions differ.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/ui/ui_system.h"

namespace {

using engine::GameObject;
using engine::ui::RectTransform;
using nlohmann::json;

// The UI system is set up on the engine in the constructor, before a test can build a document,
// because the documents name UI components such as Canvas and RectTransform.
struct LayoutFixture : ::testing::Test {
    engine::Engine engine{{}};
    engine::ui::UiSystem ui;
    LayoutFixture() { engine::ui::SetupUi(engine, ui); }

    // Returns the first root of the document, or null when nothing was created, which is why
    // callers assert on the pointer before using it. The error text is streamed only when the
    // expectation fails, so front() is not reached on an empty list.
    GameObject* Build(const json& doc) {
        auto roots = engine.content().InstantiateJson(doc, engine.activeScene(), nullptr);
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        return roots.empty() ? nullptr : roots.front();
    }
    // The children must come as a JSON array. The extra braces around the Canvas component matter
    // too: nlohmann::json reads a list of string-first pairs as an object, and one more level is
    // needed to make "components" an array holding that object.
    static json Canvas(json children) {
        return {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", std::move(children)}};
    }
};

// The three expected values depend on each other: bottomLeft is position minus pivot times size.
// For the bottom-right corner case that is (1070, 10) - (1, 0) x (100, 50) = (970, 10).
struct RectCase {
    const char* name;
    json rect;
    glm::vec2 position;  // world position of the pivot, canvas units
    glm::vec2 size;
    glm::vec2 bottomLeft;
};

TEST_F(LayoutFixture, AnchorsPivotAndSizePlaceTheRectInCanvasUnits) {
    // A row's pivot lands at the anchor point plus anchoredPosition: top-left is (0, 1920) + (20,
    // -30) = (20, 1890). Where the anchors are apart, sizeDelta is added to the span between them,
    // so the margins row gets 1080 - 40 = 1040 by 1920 - 80 = 1840. The last row names no anchors
    // and expects the canvas centre, (540, 960).
    const RectCase cases[] = {
        {"top-left corner", {{"anchorMin", {0, 1}}, {"anchorMax", {0, 1}}, {"pivot", {0, 1}},
                             {"anchoredPosition", {20, -30}}, {"sizeDelta", {200, 100}}},
         {20, 1890}, {200, 100}, {20, 1790}},
        {"bottom-right corner", {{"anchorMin", {1, 0}}, {"anchorMax", {1, 0}}, {"pivot", {1, 0}},
                                 {"anchoredPosition", {-10, 10}}, {"sizeDelta", {100, 50}}},
         {1070, 10}, {100, 50}, {970, 10}},
        {"stretched with margins", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {-40, -80}}},
         {540, 960}, {1040, 1840}, {20, 40}},
        {"stretched across the bottom", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 0}}, {"pivot", {0.5, 0}},
                                         {"anchoredPosition", {0, 100}}, {"sizeDelta", {0, 200}}},
         {540, 100}, {1080, 200}, {0, 100}},
        {"centre with an off-centre pivot", {{"pivot", {1, 0}}, {"sizeDelta", {100, 60}}}, {540, 960}, {100, 60}, {440, 960}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so the row is copied before the type is added; the rows themselves
        // hold nothing but layout fields.
        json rt = c.rect;
        rt["type"] = "RectTransform";
        GameObject* canvas = Build(Canvas({{{"name", "Box"}, {"components", {rt}}}}));
        ASSERT_NE(canvas, nullptr);
        GameObject& box = canvas->transform().GetChild(0)->gameObject();
        const auto* r = box.GetComponent<RectTransform>();
        EXPECT_NEAR(box.transform().position().x, c.position.x, 1e-3f);
        EXPECT_NEAR(box.transform().position().y, c.position.y, 1e-3f);
        EXPECT_NEAR(r->size().x, c.size.x, 1e-3f);
        EXPECT_NEAR(r->size().y, c.size.y, 1e-3f);
        // The first corner is the bottom-left one. Checking it as well as the pivot shows that
        // size and pivot are combined correctly, which position and size alone would not.
        glm::vec2 corners[4];
        r->GetWorldCorners(corners);
        EXPECT_NEAR(corners[0].x, c.bottomLeft.x, 1e-3f);
        EXPECT_NEAR(corners[0].y, c.bottomLeft.y, 1e-3f);
        // The canvas is destroyed and a frame stepped before the next row builds another one of
        // the same name in the same scene.
        engine.Destroy(canvas);
        engine.StepFrame();
    }
}

// The anchors decide how a child follows its parent: Close is pinned to the middle of the panel's
// right edge and should move with it, while Fill is stretched between the corners and should
// change size. The second half goes the other way, from a moved transform back to the anchored
// position.
TEST_F(LayoutFixture, ResizingAParentKeepsChildrenOnTheirAnchorsAndTheTransformStaysTheTruth) {
    GameObject* canvas = Build(Canvas({{{"name", "Panel"},
                                        {"components", {{{"type", "RectTransform"}, {"sizeDelta", {400, 200}}}}},
                                        {"children", {{{"name", "Close"},
                                                       {"components", {{{"type", "RectTransform"}, {"anchorMin", {1, 0.5}},
                                                                        {"anchorMax", {1, 0.5}}, {"pivot", {1, 0.5}},
                                                                        {"anchoredPosition", {-10, 0}}, {"sizeDelta", {50, 50}}}}}},
                                                      {{"name", "Fill"},
                                                       {"components", {{{"type", "RectTransform"}, {"anchorMin", {0, 0}},
                                                                        {"anchorMax", {1, 1}}, {"sizeDelta", {-20, -20}}}}}}}}}}));
    ASSERT_NE(canvas, nullptr);
    engine::Transform* panel = canvas->transform().Find("Panel");
    engine::Transform* close = canvas->transform().Find("Panel/Close");
    auto* fill = canvas->transform().Find("Panel/Fill")->gameObject().GetComponent<RectTransform>();
    // The panel is 400 wide around x 540, so its right edge is at 740 and the pivot of Close sits
    // 10 inside it, at 730.
    EXPECT_FLOAT_EQ(close->position().x, 540 + 200 - 10);

    // No frame is stepped between this and the reads below, so the setter itself has to bring the
    // children up to date. The right edge moves to 840, Close to 830, and Fill becomes 600 - 20 =
    // 580 wide.
    panel->gameObject().GetComponent<RectTransform>()->SetSizeDelta({600, 200});
    EXPECT_FLOAT_EQ(close->position().x, 540 + 300 - 10);
    EXPECT_FLOAT_EQ(fill->size().x, 580);

    // A tween moves the transform: the anchored position reads the move back.
    close->SetLocalPosition(close->localPosition() + glm::vec3(-40, 5, 0));
    // The anchored position was (-10, 0) and the transform moved by (-40, 5), so (-50, 5) must
    // come back. A stored copy of the loaded value would still say (-10, 0).
    const glm::vec2 anchored = close->gameObject().GetComponent<RectTransform>()->anchoredPosition();
    EXPECT_FLOAT_EQ(anchored.x, -50);
    EXPECT_FLOAT_EQ(anchored.y, 5);
}

// The document gives a transform position and leaves anchoredPosition out, so a default of zero
// must not overwrite the position. From the canvas centre the coin lands at 540 - 100 = 440 and
// 960 + 250 = 1210, and the anchored position reads the same offset back.
TEST_F(LayoutFixture, WithoutAnAnchoredPositionTheTransformPositionStands) {
    GameObject* canvas = Build(Canvas({{{"name", "Coin"},
                                        {"transform", {{"position", {-100, 250, 0}}}},
                                        {"components", {{{"type", "RectTransform"}, {"sizeDelta", {80, 80}}}}}}}));
    ASSERT_NE(canvas, nullptr);
    const engine::Transform* coin = canvas->transform().Find("Coin");
    EXPECT_FLOAT_EQ(coin->position().x, 440);
    EXPECT_FLOAT_EQ(coin->position().y, 1210);
    EXPECT_FLOAT_EQ(coin->gameObject().GetComponent<RectTransform>()->anchoredPosition().y, 250);
}

// A panel at the top of the canvas with a button in its bottom-right corner, and a label
// stretched over the button.
json PanelWithButton(bool panelActive, bool buttonActive) {
    // Each flag is written on its own object, so the panel and the button can be hidden
    // independently. The label has no flag and is hidden only through its ancestors. Its size is
    // the button's less 20 each way, 280 x 100, and it shares the button's centre.
    return {{"name", "Panel"},
            {"active", panelActive},
            {"components", {{{"type", "RectTransform"}, {"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}},
                             {"anchoredPosition", {0, -100}}, {"sizeDelta", {-80, 600}}}}},
            {"children", {{{"name", "Watch"},
                           {"active", buttonActive},
                           {"components", {{{"type", "RectTransform"}, {"anchorMin", {1, 0}}, {"anchorMax", {1, 0}},
                                            {"pivot", {1, 0}}, {"anchoredPosition", {-20, 30}}, {"sizeDelta", {300, 120}}}}},
                           {"children", {{{"name", "Label"},
                                          {"components", {{{"type", "RectTransform"}, {"anchorMin", {0, 0}},
                                                           {"anchorMax", {1, 1}}, {"anchoredPosition", {0, 0}},
                                                           {"sizeDelta", {-20, -20}}}}}}}}}}}};
}

// Hides a different level of the hierarchy in each case and expects the same numbers every time.
// The first check runs before any frame has been stepped and before anything hidden was shown, so
// layout cannot wait for activation.
TEST_F(LayoutFixture, HiddenObjectsAreLaidOutBeforeTheyAreFirstShown) {
    // Panel: 1000 wide from x 40, top edge at 1820, so its bottom at 1220; the button's
    // bottom-right corner 20 in and 30 up from the panel's.
    const glm::vec2 watchBottomLeft{1040 - 20 - 300, 1220 + 30};
    // The label is stretched evenly over the 300 x 120 button, so its centre is half of that from
    // the button's corner: (720, 1250) + (150, 60) = (870, 1310).
    const glm::vec2 labelCentre = watchBottomLeft + glm::vec2(150, 60);
    struct Case {
        const char* name;
        bool canvasActive, panelActive, buttonActive;
    };
    const Case cases[] = {
        {"shown", true, true, true},
        {"in a hidden panel", true, false, true},
        {"hidden itself", true, true, false},
        {"in a hidden canvas", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = Canvas({PanelWithButton(c.panelActive, c.buttonActive)});
        // The canvas helper writes no active flag, so the root's is set on the finished document.
        doc["active"] = c.canvasActive;
        GameObject* canvas = Build(doc);
        ASSERT_NE(canvas, nullptr);
        engine::Transform* watch = canvas->transform().Find("Panel/Watch");
        engine::Transform* label = canvas->transform().Find("Panel/Watch/Label");
        // Captures by reference and reads the live objects on each call, so the same expectations
        // can be run after loading, after the resizes and after everything is shown.
        auto check = [&] {
            glm::vec2 corners[4];
            watch->gameObject().GetComponent<RectTransform>()->GetWorldCorners(corners);
            EXPECT_NEAR(corners[0].x, watchBottomLeft.x, 1e-3f);
            EXPECT_NEAR(corners[0].y, watchBottomLeft.y, 1e-3f);
            EXPECT_NEAR(watch->position().x, watchBottomLeft.x + 300, 1e-3f);  // the pivot
            EXPECT_NEAR(watch->position().y, watchBottomLeft.y, 1e-3f);
            EXPECT_NEAR(label->position().x, labelCentre.x, 1e-3f);
            EXPECT_NEAR(label->position().y, labelCentre.y, 1e-3f);
            // World positions could be right while the anchored values had been rewritten on the
            // way, so the (-20, 30) from the document is checked as well.
            const glm::vec2 anchored = watch->gameObject().GetComponent<RectTransform>()->anchoredPosition();
            EXPECT_NEAR(anchored.x, -20, 1e-3f);
            EXPECT_NEAR(anchored.y, 30, 1e-3f);
        };
        check();
        // Resized while hidden, the panel still carries the button on its corner.
        auto* panel = canvas->transform().Find("Panel")->gameObject().GetComponent<RectTransform>();
        // The panel hangs from its top edge, so its bottom goes from 1220 down to 1120 and back to
        // 1220. A button that followed only one of the two steps would end up 100 units off.
        panel->SetSizeDelta({-80, 700});
        panel->SetSizeDelta({-80, 600});
        check();
        // Showing everything changes nothing.
        canvas->SetActive(true);
        // Some of these objects are active already, depending on the case; switching them on again
        // must not disturb the layout either.
        canvas->transform().Find("Panel")->gameObject().SetActive(true);
        watch->gameObject().SetActive(true);
        engine.StepFrame();
        check();
        engine.Destroy(canvas);
        engine.StepFrame();
    }
}

// A highlight frame around one car button, moved onto another of a different size.
TEST_F(LayoutFixture, ReparentedRectTakesItsLayoutFromTheNewParentChildrenIncluded) {
    // Without anchors in the document the rect is placed from its parent's centre, so pos is an
    // offset from there: (-200, 0) on the canvas gives (340, 960).
    auto button = [](const char* name, glm::vec2 pos, glm::vec2 size, json children) {
        return json{{"name", name},
                    {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}},
                                     {"sizeDelta", {size.x, size.y}}}}},
                    {"children", std::move(children)}};
    };
    // Stretched with a positive sizeDelta, the frame stands out 10 units on each side of whatever
    // holds it: 220 x 120 around Car0, 420 x 320 around Car5. Tick hangs from the frame's
    // top-right corner and Glow stretches with it, so the two children cover a pinned and a
    // stretched layout.
    const json frame = {
        {"name", "Frame"},
        {"components", {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {20, 20}}}}},
        {"children", {{{"name", "Tick"},
                       {"components", {{{"type", "RectTransform"}, {"anchorMin", {1, 1}}, {"anchorMax", {1, 1}},
                                        {"pivot", {1, 1}}, {"anchoredPosition", {-5, -5}}, {"sizeDelta", {30, 30}}}}}},
                      {{"name", "Glow"},
                       {"components", {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}},
                                        {"sizeDelta", {-10, -10}}}}}}}}};
    // Car0 200 x 100 centred at (340, 960); Car5 400 x 300 centred at (790, 1260), in a hidden row.
    const json doc = Canvas({button("Car0", {-200, 0}, {200, 100}, {frame}),
                             {{"name", "Vip"},
                              {"active", false},
                              {"components", {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}},
                                               {"sizeDelta", {0, 0}}}}},
                              {"children", {button("Car5", {250, 300}, {400, 300}, json::array())}}}});
    struct Case {
        const char* name;
        bool worldPositionStays;
        glm::vec2 framePosition;  // the frame's pivot, its centre, after the move
    };
    // The flag decides where the frame goes, not how large it is. With false its zero anchored
    // position is kept and puts it on Car5's centre, 540 + 250 and 960 + 300; with true it stays
    // at Car0's centre. Both cases expect the size to come from Car5.
    const Case cases[] = {
        {"keeping its anchored position", false, {790, 1260}},
        {"keeping its world position", true, {340, 960}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* canvas = Build(doc);
        ASSERT_NE(canvas, nullptr);
        engine::Transform* car0 = canvas->transform().Find("Car0");
        engine::Transform* car5 = canvas->transform().Find("Vip/Car5");
        engine::Transform* f = canvas->transform().Find("Car0/Frame");
        const auto* frameRect = f->gameObject().GetComponent<RectTransform>();
        EXPECT_NEAR(frameRect->size().x, 220, 1e-3f);
        EXPECT_NEAR(f->Find("Tick")->position().x, 340 + 110 - 5, 1e-3f);

        // Car5 is in an inactive row and no frame is stepped before the checks, so the new layout
        // has to be worked out within SetParent, for hidden parents too.
        f->SetParent(car5, c.worldPositionStays);
        EXPECT_NEAR(frameRect->size().x, 420, 1e-3f);
        EXPECT_NEAR(frameRect->size().y, 320, 1e-3f);
        EXPECT_NEAR(f->position().x, c.framePosition.x, 1e-3f);
        EXPECT_NEAR(f->position().y, c.framePosition.y, 1e-3f);
        // The children keep their anchored positions in the frame's new size.
        const engine::Transform* tick = f->Find("Tick");
        // Half of the new 420 x 320 size, less the 5 units of inset: with the frame at (790, 1260)
        // the tick's pivot is at (995, 1415).
        EXPECT_NEAR(tick->position().x, c.framePosition.x + 210 - 5, 1e-3f);
        EXPECT_NEAR(tick->position().y, c.framePosition.y + 160 - 5, 1e-3f);
        glm::vec2 glow[4];
        f->Find("Glow")->gameObject().GetComponent<RectTransform>()->GetWorldCorners(glow);
        // Glow is 10 smaller than the frame, 410 x 310, so its edges lie 205 and 155 from the
        // centre. Corner 0 is the bottom left and corner 2 the top right.
        EXPECT_NEAR(glow[0].x, c.framePosition.x - 205, 1e-3f);
        EXPECT_NEAR(glow[2].y, c.framePosition.y + 155, 1e-3f);

        // And back again: the frame fits Car0 as it did when it loaded.
        f->SetParent(car0, false);
        // In the world-position case the frame sat at (-450, -300) from Car5's centre, and moving
        // back with false keeps that offset. Zeroing it puts the frame on Car0's centre in both
        // cases, so one set of numbers serves.
        f->SetLocalPosition({0, 0, 0});
        EXPECT_NEAR(frameRect->size().x, 220, 1e-3f);
        EXPECT_NEAR(f->Find("Tick")->position().x, 340 + 110 - 5, 1e-3f);
        EXPECT_NEAR(f->Find("Tick")->position().y, 960 + 60 - 5, 1e-3f);
        engine.Destroy(canvas);
        engine.StepFrame();
    }
}

// Laying the label out afresh from its anchors would wipe out the nudge it is given here, which
// makes the nudge a detector for layout passes that reach too far.
TEST_F(LayoutFixture, ReparentingLeavesEverythingOutsideTheMovedRectAlone) {
    GameObject* canvas = Build(Canvas({PanelWithButton(true, true),
                                       {{"name", "Spare"},
                                        {"components", {{{"type", "RectTransform"}, {"sizeDelta", {50, 50}}}}}}}));
    ASSERT_NE(canvas, nullptr);
    engine::Transform* label = canvas->transform().Find("Panel/Watch/Label");
    engine::Transform* watch = canvas->transform().Find("Panel/Watch");
    // A tween has nudged the label off its anchors; a plain (non-rect) object moves about.
    label->SetLocalPosition(label->localPosition() + glm::vec3(7, 3, 0));
    const glm::vec3 labelAt = label->position(), watchAt = watch->position();
    GameObject& plain = engine.CreateObject("Effect");
    // The plain object goes in and out of the button with both values of the flag, then a real
    // rect joins it as the label's sibling. Neither may cause the button or its existing child to
    // be laid out again.
    plain.transform().SetParent(watch, false);
    plain.transform().SetParent(&canvas->transform(), true);
    canvas->transform().Find("Spare")->SetParent(watch, false);
    // Compared exactly rather than within a tolerance: nothing should have written these positions
    // at all.
    EXPECT_EQ(label->position(), labelAt);
    EXPECT_EQ(watch->position(), watchAt);
    // Reading the fields back (as the scenario driver does) shows the nudge and moves nothing.
    struct Probe final : engine::NullFieldVisitor {
        // Starts at a value that matches neither expected number, so a field that is never visited
        // fails the checks below.
        glm::vec2 anchored{-1.0f};
        void Value(std::string_view name, glm::vec2& v) override {
            if (name == "anchoredPosition") anchored = v;
        }
    } probe;
    label->gameObject().GetComponent<RectTransform>()->Fields(probe);
    EXPECT_NEAR(probe.anchored.x, 7, 1e-3f);
    EXPECT_NEAR(probe.anchored.y, 3, 1e-3f);
    EXPECT_EQ(label->position(), labelAt);
    // A rect moved out of any canvas is laid out as in a bare reference canvas.
    canvas->transform().Find("Panel/Watch/Spare")->SetParent(nullptr, false);
    // With no parent the rect is a root of the scene, so its path is its bare name.
    const GameObject* spare = engine.activeScene().FindPath("Spare");
    ASSERT_NE(spare, nullptr);
    EXPECT_NEAR(spare->transform().position().x, 540, 1e-3f);
    EXPECT_NEAR(spare->transform().position().y, 960, 1e-3f);
    EXPECT_EQ(label->position(), labelAt);
}

// The scale is the smaller of width / 1080 and height / 1920, and what is left over is split
// evenly between two sides. For 1920 x 1080 that is 0.5625, a canvas 607.5 px wide and bands of
// (1920 - 607.5) / 2 = 656.25 px. Canvas y runs up and pixel y down, so canvas (0, 0) lands on the
// bottom row.
TEST(CanvasFit, PortraitReferenceIsScaledUniformlyAndCentred) {
    struct Case {
        glm::vec2 viewport, canvas, pixel;
    };
    const Case cases[] = {
        {{540, 960}, {0, 0}, {0, 960}},           // exact fit at half size: bottom-left of the canvas
        {{540, 960}, {1080, 1920}, {540, 0}},
        {{1920, 1080}, {0, 0}, {656.25f, 1080}},  // landscape: 0.5625 px a unit, bands left and right
        {{1920, 1080}, {540, 960}, {960, 540}},
        {{1080, 2400}, {1080, 1920}, {1080, 240}},  // taller than 9:16: bands above and below
    };
    for (const Case& c : cases) {
        const glm::vec2 px = engine::ui::CanvasToScreen(c.canvas, c.viewport);
        EXPECT_NEAR(px.x, c.pixel.x, 1e-3f);
        EXPECT_NEAR(px.y, c.pixel.y, 1e-3f);
        // Takes the computed pixel, not the one in the table, so this tests that the two
        // conversions undo each other.
        const glm::vec2 back = engine::ui::ScreenToCanvas(px, c.viewport);
        EXPECT_NEAR(back.x, c.canvas.x, 1e-3f);
        EXPECT_NEAR(back.y, c.canvas.y, 1e-3f);
    }
}

TEST_F(LayoutFixture, CanvasBackgroundFillsOnlyTheBandsBesideIt) {
    Build({{"name", "Canvas"}, {"components", {{{"type", "Canvas"}, {"backgroundColor", {0, 0, 0, 1}}}}}});
    engine::render::UiDrawList list;
    ui.BuildDrawList(list, {1920, 1080});
    // An assert, since the lines below index both rects. The canvas has no children, so the bands
    // are all there is to draw.
    ASSERT_EQ(list.rects().size(), 2u);
    EXPECT_NEAR(list.rects()[0].size.x, 656.25f, 1e-3f);
    // The second band begins where the 607.5 px wide canvas ends, at 1263.75, and fills the rest
    // up to 1920.
    EXPECT_NEAR(list.rects()[1].position.x, 656.25f + 607.5f, 1e-3f);
    // Emptied first so that the check below concerns the second viewport alone; 540 x 960 has the
    // canvas's own proportions and leaves no bands.
    list.Clear();
    ui.BuildDrawList(list, {540, 960});
    EXPECT_TRUE(list.empty());
}

}  // namespace
