#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/ui/ui_system.h"

namespace {

using engine::GameObject;
using engine::ui::RectTransform;
using nlohmann::json;

struct LayoutFixture : ::testing::Test {
    engine::Engine engine{{}};
    engine::ui::UiSystem ui;
    LayoutFixture() { engine::ui::SetupUi(engine, ui); }

    GameObject* Build(const json& doc) {
        auto roots = engine.content().InstantiateJson(doc, engine.activeScene(), nullptr);
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        return roots.empty() ? nullptr : roots.front();
    }
    static json Canvas(json children) {
        return {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", std::move(children)}};
    }
};

struct RectCase {
    const char* name;
    json rect;
    glm::vec2 position;  // world position of the pivot, canvas units
    glm::vec2 size;
    glm::vec2 bottomLeft;
};

TEST_F(LayoutFixture, AnchorsPivotAndSizePlaceTheRectInCanvasUnits) {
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
        glm::vec2 corners[4];
        r->GetWorldCorners(corners);
        EXPECT_NEAR(corners[0].x, c.bottomLeft.x, 1e-3f);
        EXPECT_NEAR(corners[0].y, c.bottomLeft.y, 1e-3f);
        engine.Destroy(canvas);
        engine.StepFrame();
    }
}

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
    EXPECT_FLOAT_EQ(close->position().x, 540 + 200 - 10);

    panel->gameObject().GetComponent<RectTransform>()->SetSizeDelta({600, 200});
    EXPECT_FLOAT_EQ(close->position().x, 540 + 300 - 10);
    EXPECT_FLOAT_EQ(fill->size().x, 580);

    // A tween moves the transform: the anchored position reads the move back.
    close->SetLocalPosition(close->localPosition() + glm::vec3(-40, 5, 0));
    const glm::vec2 anchored = close->gameObject().GetComponent<RectTransform>()->anchoredPosition();
    EXPECT_FLOAT_EQ(anchored.x, -50);
    EXPECT_FLOAT_EQ(anchored.y, 5);
}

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
        const glm::vec2 back = engine::ui::ScreenToCanvas(px, c.viewport);
        EXPECT_NEAR(back.x, c.canvas.x, 1e-3f);
        EXPECT_NEAR(back.y, c.canvas.y, 1e-3f);
    }
}

TEST_F(LayoutFixture, CanvasBackgroundFillsOnlyTheBandsBesideIt) {
    Build({{"name", "Canvas"}, {"components", {{{"type", "Canvas"}, {"backgroundColor", {0, 0, 0, 1}}}}}});
    engine::render::UiDrawList list;
    ui.BuildDrawList(list, {1920, 1080});
    ASSERT_EQ(list.rects().size(), 2u);
    EXPECT_NEAR(list.rects()[0].size.x, 656.25f, 1e-3f);
    EXPECT_NEAR(list.rects()[1].position.x, 656.25f + 607.5f, 1e-3f);
    list.Clear();
    ui.BuildDrawList(list, {540, 960});
    EXPECT_TRUE(list.empty());
}

}  // namespace
