/*
 * Drives the UI system as a player or a script would and checks what comes out: draw lists, button
 * clicks, bindings, slider values and fitted text sizes. Most tests build a canvas from JSON
 * through the fixture, act on it by pointer, by Tap or by the Enter and Escape entry points, and
 * then read counters or component state. Documents place things in canvas units of 1080 x 1920,
 * while the pointer calls and draw lists use pixels of a 540 x 960 viewport, so sizes halve and y
 * flips between the two. A few tests need no engine and call the parser, the sprite table or a
 * Text directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/sprites.h"
#include "platform/ui/ui_system.h"

namespace {

using engine::GameObject;
using engine::render::UiDrawList;
using engine::ui::Button;
using engine::ui::Image;
using nlohmann::json;

// A component with operations for buttons to call.
class Shop : public engine::Component {
    ENGINE_COMPONENT(Shop, engine::Component)
public:
    int buys = 0;
    std::vector<int> selected;
    void Buy() { ++buys; }
    void Select(int car) { selected.push_back(car); }
    // Bindings find operations by the names given here, so "Shop.Select(3)" depends on the
    // "Select" entry, not on the C++ name. The written argument reaches Select as an int.
    static void Methods(engine::MethodTable& t) {
        t.Add("Buy", &Shop::Buy);
        t.Add("Select", &Shop::Select);
    }
};

// Gives the JSON of a RectTransform component, not of an object. It names no anchors, so pos
// counts from the parent's centre.
json Rect(glm::vec2 pos, glm::vec2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}

// The order of the components is relied on: tests that set isDefault or isCancel reach the Button
// as ["components"][2]. Each button is 300 x 120 canvas units and carries an Image, which serves
// as its target graphic for the colour checks.
json ButtonObject(const char* name, glm::vec2 pos, json bindings = json::array()) {
    return {{"name", name},
            {"components", {Rect(pos, {300, 120}), {{"type", "Image"}, {"sprite", "button"}},
                            {{"type", "Button"}, {"onClick", std::move(bindings)}}}}};
}

// A pad held down while its flag is set: what an on-screen pedal reports.
class HoldPad : public engine::ui::PointerHandler {
    ENGINE_COMPONENT(HoldPad, engine::ui::PointerHandler)
public:
    // Set directly by the test in place of real pointer input.
    bool down = false;
    bool held() const override { return down; }
};

struct UiFixture : ::testing::Test {
    engine::Engine engine{{}};
    engine::ui::UiSystem ui;
    const glm::vec2 viewport{540, 960};  // half the reference size: 0.5 px a canvas unit

    // The test components are registered here because a document that names "Shop" or "HoldPad"
    // can be built only once the registry knows the type. The viewport is set for pointer input;
    // BuildDrawList is handed its own.
    UiFixture() {
        engine::ui::SetupUi(engine, ui);
        engine.registry().Register<Shop>();
        engine.registry().Register<HoldPad>();
        ui.SetViewport(viewport);
    }
    // Expects a document without errors, so tests of faulty content call InstantiateJson
    // themselves.
    GameObject* Build(const json& doc) {
        auto roots = engine.content().InstantiateJson(doc, engine.activeScene(), nullptr);
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        return roots.empty() ? nullptr : roots.front();
    }
    // The path is relative to root and must name an existing object, since the result of Find is
    // used at once. Inactive objects are found as well, which lets tests switch a button off and
    // still reach it.
    Button* ButtonAt(GameObject* root, const char* path) {
        return root->transform().Find(path)->gameObject().GetComponent<Button>();
    }
    // A press and release at a point in canvas units.
    void Click(glm::vec2 canvas, int pointer = 0) {
        // Pointer calls take pixels with y downwards: the canvas centre (540, 960) becomes (270,
        // 480).
        const glm::vec2 px = engine::ui::CanvasToScreen(canvas, viewport);
        ui.PointerDown(pointer, px);
        ui.PointerUp(pointer, px);
    }
};

// Overlay is built first but has the higher sort order, so its cover must come out last; within
// Hud the order is that of the children. The inactive child must leave no item at all.
TEST_F(UiFixture, DrawListFollowsHierarchyAndSortOrderWithFillsRotationAndScale) {
    Build({{"name", "Overlay"},
           {"components", {{{"type", "Canvas"}, {"sortOrder", 5}}}},
           {"children", {{{"name", "Cover"}, {"components", {Rect({0, 0}, {100, 100}), {{"type", "Image"}}}}}}}});
    Build({{"name", "Hud"},
           {"components", {{{"type", "Canvas"}}}},
           {"children",
            {{{"name", "Bar"},
              {"components", {Rect({0, 500}, {600, 40}),
                              {{"type", "Image"}, {"sprite", "bar_fill"}, {"fillMethod", "horizontal"}, {"fillAmount", 0.25}}}}},
             {{"name", "Needle"},
              {"transform", {{"rotation", {0, 0, 30}}, {"scale", {2, 2, 1}}}},
              {"components", {{{"type", "RectTransform"}, {"pivot", {0.5, 0}}, {"sizeDelta", {20, 200}}},
                              {{"type", "Image"}, {"sprite", "needle"}}}}},
             {{"name", "Hidden"}, {"active", false}, {"components", {Rect({0, 0}, {10, 10}), {{"type", "Image"}}}}},
             {{"name", "Label"},
              {"components", {Rect({0, -300}, {500, 100}), {{"type", "Text"}, {"text", "LEVEL 5"}, {"fontSize", 60}}}}}}}});
    UiDrawList list;
    ui.BuildDrawList(list, viewport);

    // Hud first (sort order 0): bar, needle, label; then the overlay's cover on top.
    ASSERT_EQ(list.items().size(), 4u);
    // The items list holds the overall drawing order, while rects and texts are each numbered on
    // their own. That is why the label is item 2 but text 0, and the cover item 3 but rect 2.
    EXPECT_EQ(list.items()[2].kind, UiDrawList::Kind::Text);
    const auto& bar = list.rects()[0];
    EXPECT_EQ(bar.fill, engine::render::FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(bar.fill_amount, 0.25f);
    EXPECT_FLOAT_EQ(bar.size.x, 300);   // 600 units at half scale
    EXPECT_FLOAT_EQ(bar.position.y, 220);  // its top edge at canvas y 1480: (1920 - 1480) x 0.5 px
    EXPECT_GT(bar.corner_radius, 0.0f);  // a pill, drawn without a texture
    EXPECT_FALSE(bar.texture);

    const auto& needle = list.rects()[1];
    EXPECT_NEAR(needle.rotation, 30.0f, 1e-3f);
    EXPECT_NEAR(needle.size.x, 20.0f, 1e-3f);   // 20 units x scale 2 x 0.5 px
    EXPECT_NEAR(needle.size.y, 200.0f, 1e-3f);
    EXPECT_EQ(needle.pivot, glm::vec2(0.5f, 1.0f));  // the bottom middle, in top-left terms
    // The list stores the top-left corner of the unrotated rect, here (260, 280). Adding pivot
    // times size, (10, 200), gives back the point the needle turns about, the centre of the
    // viewport.
    EXPECT_NEAR(needle.position.x + needle.pivot.x * needle.size.x, 270.0f, 1e-3f);  // pivot on the centre
    EXPECT_NEAR(needle.position.y + needle.pivot.y * needle.size.y, 480.0f, 1e-3f);
    // For a sprite with a picture the texture value is the sprite's own id.
    EXPECT_EQ(needle.texture.value, engine::ui::Sprites::Find("needle"));

    const auto& label = list.texts()[0];
    EXPECT_EQ(list.TextOf(label), "LEVEL 5");
    // Font sizes are scaled like lengths: 60 units at 0.5 px each.
    EXPECT_FLOAT_EQ(label.text.font_size, 30.0f);
    EXPECT_FLOAT_EQ(list.rects()[2].size.x, 50.0f);  // the overlay's cover, last
}

TEST_F(UiFixture, PressesGoToTheTopMostButtonAndBlockedOrHiddenOnesDoNothing) {
    GameObject* root = Build({{"name", "Canvas"},
                              {"components", {{{"type", "Canvas"}}}},
                              {"children", {ButtonObject("Back", {0, 0}), ButtonObject("Front", {100, 0})}}});
    Button* back = ButtonAt(root, "Back");
    Button* front = ButtonAt(root, "Front");
    int backClicks = 0, frontClicks = 0;
    back->onClick.AddListener([&] { ++backClicks; });
    front->onClick.AddListener([&] { ++frontClicks; });
    // Back covers x 390 to 690 and Front 490 to 790, so 590 lies in both and 420 only in Back.
    // Front is the later child and therefore on top.
    const glm::vec2 overlap{540 + 50, 960}, backOnly{540 - 120, 960};

    Click(overlap);
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 0);

    front->SetInteractable(false);  // still covers the back button, but ignores the press
    Click(overlap);
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 0);
    // Tap presses a button without a pointer but obeys the same conditions, and returns whether
    // the press took effect.
    EXPECT_FALSE(engine::ui::Tap(*front));
    EXPECT_EQ(front->targetGraphic->DrawColor(), front->disabledColor);

    front->gameObject().SetActive(false);  // hidden: the back button is reachable again
    Click(overlap);
    EXPECT_EQ(backClicks, 1);

    // A press that leaves the button before the release is no click.
    ui.PointerDown(1, engine::ui::CanvasToScreen(backOnly, viewport));
    EXPECT_TRUE(back->isPressed());
    EXPECT_EQ(back->targetGraphic->DrawColor(), back->pressedColor);
    // The point (100, 100) is outside both buttons. Leaving cancels the press at once, so the
    // release that follows has nothing left to click and the count stays at 1.
    ui.PointerMove(1, engine::ui::CanvasToScreen({100, 100}, viewport));
    EXPECT_FALSE(back->isPressed());
    ui.PointerUp(1, engine::ui::CanvasToScreen({100, 100}, viewport));
    EXPECT_EQ(backClicks, 1);

    // A switched-off button component takes no taps.
    back->SetEnabled(false);
    EXPECT_FALSE(engine::ui::Tap(*back));
    back->SetEnabled(true);
    EXPECT_TRUE(engine::ui::Tap(*back));
    // One click through the pointer and one tap; the tap on the switched-off component added
    // nothing.
    EXPECT_EQ(backClicks, 2);
}

// Two Shops exist, one on Store and one on Canvas/Panel, so each check shows not only that a
// binding ran but which of the two it reached.
TEST_F(UiFixture, BindingsCallTheOperationOnTheLiveComponent) {
    Build({{"name", "Store"}, {"components", {{{"type", "Shop"}}}}});
    GameObject* canvas = Build(
        {{"name", "Canvas"},
         {"components", {{{"type", "Canvas"}}}},
         {"children", {ButtonObject("Buy", {0, 0}, {"Shop.Buy", "Shop.Select(3)"}),
                       ButtonObject("Other", {0, 300}, {"Canvas/Panel:Shop.Buy"}),
                       {{"name", "Panel"},
                        {"components", {{{"type", "Shop"}}}},
                        {"children", {ButtonObject("Own", {0, -300}, {"Shop.Select(7)"})}}}}}});
    auto* store = engine.Find("Store")->GetComponent<Shop>();
    auto* panelShop = engine.Find("Canvas/Panel")->GetComponent<Shop>();

    // One tap runs both bindings of the button. Neither the button nor the canvas above it has a
    // Shop, so the search goes on into the scene and is expected to end at Store.
    EXPECT_TRUE(engine::ui::Tap(*ButtonAt(canvas, "Buy")));
    EXPECT_EQ(store->buys, 1);
    EXPECT_EQ(store->selected, std::vector<int>{3});

    Click({540, 1260});  // "Other", through the pointer: the object named by its path
    EXPECT_EQ(panelShop->buys, 1);
    EXPECT_EQ(store->buys, 1);

    // Without a path, the class on the button's own branch wins over another in the scene.
    EXPECT_TRUE(engine::ui::Tap(*ButtonAt(canvas, "Panel/Own")));
    EXPECT_EQ(panelShop->selected, std::vector<int>{7});

    std::vector<std::string> log;
    // The capture points at a local vector, so it has to be taken off again before the test ends.
    // The checks in between are EXPECTs, which do not return early and skip that.
    engine::log::SetCapture(&log);
    // The first is well formed but names a type that is not there, the second does not parse. Both
    // must return false and log one message each, hence two lines.
    EXPECT_FALSE(engine::ui::CallBinding("Garage.Buy", nullptr));
    EXPECT_FALSE(engine::ui::CallBinding("not a binding", nullptr));
    engine::log::SetCapture(nullptr);
    EXPECT_EQ(log.size(), 2u);
}

TEST(Bindings, ParseTheWrittenForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* path;
        const char* type;
        const char* op;
        const char* arg;
    };
    // The form is an optional path and colon, then type, dot and operation, then an optional
    // argument in parentheses. The argument stays text, "3" and not a number. The last three rows
    // fail for a missing operation, an unclosed parenthesis and an empty path before the colon.
    const Case cases[] = {
        {"GameManager.Next", true, "", "GameManager", "Next", ""},
        {"CarStore.SelectCars(3)", true, "", "CarStore", "SelectCars", "3"},
        {"Canvas/Shop:CarStore.BuyCar", true, "Canvas/Shop", "CarStore", "BuyCar", ""},
        {"GameManager", false, "", "", "", ""},
        {"GameManager.Next(", false, "", "", "", ""},
        {":GameManager.Next", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        engine::ui::Binding b;
        EXPECT_EQ(engine::ui::ParseBinding(c.text, b), c.ok) << c.text;
        // After a failed parse the fields are not looked at; nothing here promises what they hold.
        if (!c.ok) continue;
        EXPECT_EQ(b.path, c.path);
        EXPECT_EQ(b.type, c.type);
        EXPECT_EQ(b.op, c.op);
        EXPECT_EQ(b.arg, c.arg);
    }
}

// Enter goes to the focused button if there is one and otherwise to the default one. Submit
// returns whether a button was pressed.
TEST_F(UiFixture, EnterPressesTheFocusedOrDefaultButtonAndEscapeRaisesTheHook) {
    json next = ButtonObject("Next", {0, 0});
    next["components"][2]["isDefault"] = true;
    GameObject* root = Build({{"name", "Canvas"},
                              {"components", {{{"type", "Canvas"}}}},
                              {"children", {next, ButtonObject("Retry", {0, 300})}}});
    int nexts = 0, retries = 0, escapes = 0;
    ButtonAt(root, "Next")->onClick.AddListener([&] { ++nexts; });
    ButtonAt(root, "Retry")->onClick.AddListener([&] { ++retries; });
    ui.onEscape.AddListener([&] { ++escapes; });

    // Nothing has the focus yet, so the press falls to Next, which is marked as the default.
    EXPECT_TRUE(ui.Submit());
    EXPECT_EQ(nexts, 1);
    ui.SetFocus(ButtonAt(root, "Retry"));
    EXPECT_TRUE(ui.Submit());
    EXPECT_EQ(retries, 1);
    // Retry keeps the focus but cannot be pressed, and the default button is hidden, so Submit has
    // nowhere left to go.
    ButtonAt(root, "Retry")->SetInteractable(false);
    ButtonAt(root, "Next")->gameObject().SetActive(false);
    EXPECT_FALSE(ui.Submit());
    // No button here is marked isCancel, so Escape reaches the hook instead.
    ui.Cancel();
    EXPECT_EQ(escapes, 1);
}

// Escape presses the close button of the panel on top: a later canvas child over an earlier one,
// a hidden panel's never.
TEST_F(UiFixture, EscapePressesTheTopMostCloseButton) {
    json under = ButtonObject("CloseUnder", {0, 0});
    json over = ButtonObject("CloseOver", {0, 300});
    json hidden = ButtonObject("CloseHidden", {0, 600});
    // Loops over pointers so that the flag lands in the three documents themselves, and does so
    // before they are copied into the canvas below.
    for (json* b : {&under, &over, &hidden}) (*b)["components"][2]["isCancel"] = true;
    GameObject* root = Build({{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {under, over, hidden}}});
    int u = 0, o = 0, h = 0;
    ButtonAt(root, "CloseUnder")->onClick.AddListener([&] { ++u; });
    ButtonAt(root, "CloseOver")->onClick.AddListener([&] { ++o; });
    ButtonAt(root, "CloseHidden")->onClick.AddListener([&] { ++h; });
    // This is the last child and would be on top if it were active, so the first Cancel also shows
    // that hidden buttons are passed over.
    ButtonAt(root, "CloseHidden")->gameObject().SetActive(false);
    EXPECT_TRUE(ui.Cancel());
    EXPECT_EQ(o, 1);
    ButtonAt(root, "CloseOver")->gameObject().SetActive(false);  // that panel closed
    EXPECT_TRUE(ui.Cancel());
    EXPECT_EQ(u, 1);
    // The one close button still visible cannot be pressed now. Cancel must report false rather
    // than fall back to a hidden one.
    ButtonAt(root, "CloseUnder")->SetInteractable(false);
    EXPECT_FALSE(ui.Cancel());
    EXPECT_EQ(h, 0);
}

TEST_F(UiFixture, SliderClampsRoundsAndFollowsThePointer) {
    // The slider runs from 0 to 10 and is 1000 units wide around x 540, so it spans x 40 to 1040.
    // The path "./Fill" starts from the slider's own object.
    GameObject* root = Build(
        {{"name", "Canvas"},
         {"components", {{{"type", "Canvas"}}}},
         {"children", {{{"name", "Slider"},
                        {"components", {Rect({0, 0}, {1000, 50}), {{"type", "Image"}},
                                        {{"type", "Slider"}, {"maxValue", 10}, {"fillRect", "./Fill"}}}},
                        {"children", {{{"name", "Fill"}, {"components", {{{"type", "RectTransform"}, {"sizeDelta", {0, 0}}}}}}}}}}}});
    auto* slider = root->transform().Find("Slider")->gameObject().GetComponent<engine::ui::Slider>();
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });

    struct Case {
        bool whole;
        float set, expect;
    };
    // The value goes 0, 3.6, 4, 0, 10, 7. Each row differs from the one before, so five calls give
    // five notices, including those where the value was clamped or rounded. The last row leaves
    // whole numbers on at 7, and the checks below build on that.
    const Case cases[] = {{false, 3.6f, 3.6f}, {true, 3.6f, 4.0f}, {true, -2.0f, 0.0f}, {false, 12.0f, 10.0f}, {true, 7.4f, 7.0f}};
    for (const Case& c : cases) {
        slider->wholeNumbers = c.whole;
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.expect);
    }
    EXPECT_EQ(changes.size(), 5u);
    slider->SetValue(7.0f);  // no change, no notice
    EXPECT_EQ(changes.size(), 5u);
    const auto* fill = root->transform().Find("Slider/Fill")->gameObject().GetComponent<engine::ui::RectTransform>();
    // The slider moves the fill by its anchor: 7 of 10 gives 0.7, and with a zero sizeDelta the
    // width is 0.7 x 1000.
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.7f);
    EXPECT_FLOAT_EQ(fill->size().x, 700.0f);

    // A press a quarter of the way along, then a drag past the end.
    ui.PointerDown(0, engine::ui::CanvasToScreen({40 + 250, 960}, viewport));
    EXPECT_FLOAT_EQ(slider->value(), 3.0f);  // 2.5, rounded
    // The slider covers y 935 to 985, so this point is off it both ways. The pointer that pressed
    // it keeps control until release, and the value stops at the maximum.
    ui.PointerMove(0, engine::ui::CanvasToScreen({1070, 900}, viewport));
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
    ui.PointerUp(0, engine::ui::CanvasToScreen({1070, 900}, viewport));
}

TEST_F(UiFixture, ContentNamesOfSpritesAndModesAreChecked) {
    // The errors are intended, so logging is silenced for the load alone and switched back on
    // straight after.
    engine::log::SetQuiet(true);
    engine.content().InstantiateJson(
        {{"name", "Canvas"},
         {"components", {{{"type", "Canvas"}}}},
         {"children", {{{"name", "Bad"},
                        {"components", {{{"type", "Image"}, {"sprite", "no_such_sprite"}, {"fillMethod", "diagonal"}},
                                        {{"type", "Text"}, {"hAlign", "middle"}}}}}}}},
        engine.activeScene(), nullptr);
    engine::log::SetQuiet(false);
    std::vector<std::string> fields;
    for (const auto& e : engine.content().errors()) fields.push_back(e.field);
    // Loading carries on after a bad value: three mistakes in two components are all recorded, in
    // the order they were met, each as component and field.
    EXPECT_EQ(fields, (std::vector<std::string>{"Image.sprite", "Image.fillMethod", "Text.hAlign"}));
}

// A sprite is either a shape, drawn without a texture, or a picture whose texture leads to an
// image. The loop holds each registered name to one of the two.
TEST(Sprites, EveryNameIsAShapeOrAPictureWithTheTextureConvention) {
    const auto names = engine::ui::Sprites::Names();
    for (const char* needed : {"white", "coin", "needle", "dial", "lock", "gift", "throttle", "brake", "ad"})
        EXPECT_NE(engine::ui::Sprites::Find(needed), 0u) << needed;
    for (const std::string& name : names) {
        const engine::ui::SpriteId id = engine::ui::Sprites::Find(name);
        const auto* info = engine::ui::Sprites::Info(id);
        ASSERT_NE(info, nullptr);
        const engine::render::TextureId tex = engine::ui::Sprites::TextureOf(id);
        if (info->shape) {
            EXPECT_FALSE(tex) << name;
            continue;
        }
        const engine::render::Image* img = engine::ui::Sprites::ImageForTexture(tex.value);
        ASSERT_NE(img, nullptr) << name;
        EXPECT_EQ(img->width, info->pixels.x);
        int opaque = 0;
        // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 visits the
        // alpha values. Each comparison adds 1 or 0.
        for (std::size_t i = 3; i < img->rgba.size(); i += 4) opaque += img->rgba[i] > 200;
        // More than a twentieth of the pixels must be nearly opaque; a 64 x 64 picture would need
        // over 204.
        EXPECT_GT(opaque, img->width * img->height / 20) << name << " is almost empty";
    }
}

// The warm-up's list: the texts of switched-off panels, as they will show (their size, and
// opaque though faded out now), and nothing that shows already or never can.
TEST_F(UiFixture, HiddenTextsAreListedForTheWarmUpAsTheyWillShow) {
    const json title = {{"name", "Title"},
                        {"components", {Rect({0, 300}, {500, 100}),
                                        {{"type", "Text"}, {"text", "LEVEL 1 DONE"}, {"fontSize", 60}, {"color", {1, 1, 1, 0}}}}}};
    // Disabled by its own component, so showing the panel would not bring this text up. It must be
    // left out, unlike the title, which is hidden only by its panel.
    const json off = {{"name", "Off"},
                      {"components", {Rect({0, 0}, {500, 100}), {{"type", "Text"}, {"text", "NEVER"}, {"enabled", false}}}}};
    const json shown = {{"name", "Shown"}, {"components", {Rect({0, 0}, {500, 100}), {{"type", "Text"}, {"text", "LEVEL 1"}}}}};
    const json panel = {{"name", "WinPanel"}, {"active", false}, {"children", {title, off}}};
    Build({{"name", "Hud"}, {"components", {{{"type", "Canvas"}}}}, {"children", {shown, panel}}});
    engine::render::FrameDesc frame;
    ui.ContributeHidden(frame, viewport);
    ASSERT_EQ(frame.ui.texts().size(), 1u);
    // The title has alpha 0 in the document. A warm-up drawing it like that would show nothing, so
    // the listed copy must have some alpha, and the size in pixels it will have on screen.
    const auto& drawn = frame.ui.texts()[0];
    EXPECT_EQ(frame.ui.TextOf(drawn), "LEVEL 1 DONE");
    EXPECT_FLOAT_EQ(drawn.text.font_size, 30.0f);
    EXPECT_GT(drawn.text.color.a, 0.0f);
}

TEST_F(UiFixture, HeadlessQueriesReadTextsAndFills) {
    GameObject* root = Build({{"name", "Canvas"},
                              {"components", {{{"type", "Canvas"}}}},
                              {"children", {{{"name", "Health"}, {"components", {{{"type", "Image"}, {"fillAmount", 0.4}}}}},
                                            {{"name", "Title"}, {"children", {{{"name", "Text"}, {"active", false},
                                                                               {"components", {{{"type", "Text"}, {"text", "WIN"}}}}}}}}}}});
    auto* health = root->transform().Find("Health")->gameObject().GetComponent<Image>();
    health->SetFillAmount(1.7f);  // fills never pass full or empty
    EXPECT_EQ(engine::ui::ReadFillAmount(health->gameObject()), 1.0f);
    health->SetFillAmount(-0.2f);
    EXPECT_EQ(engine::ui::ReadFillAmount(health->gameObject()), 0.0f);
    // The root has no Image, and that has to differ from an Image with an empty fill: no value
    // rather than 0.
    EXPECT_FALSE(engine::ui::ReadFillAmount(*root).has_value());
    // Title has no Text itself; the one found is on its child, which is inactive. Null is ruled
    // out here before the result is dereferenced below.
    ASSERT_NE(engine::ui::ReadText(root->transform().Find("Title")->gameObject()), nullptr);
    EXPECT_EQ(*engine::ui::ReadText(root->transform().Find("Title")->gameObject()), "WIN");
}

TEST_F(UiFixture, AShownWhileCanvasFollowsItsPanelsAndStepsAsideWhileItsPadIsHeld) {
    auto object = [](const char* name, json components = json::array()) {
        return json{{"name", name}, {"components", std::move(components)}};
    };
    // The three lists name objects by their path from the scene root. The canvas is to show while
    // Panel is active, Cover is hidden and Pad is not held.
    GameObject* root = Build({{"name", "Root"},
                              {"children", {object("Panel"), object("Cover"), object("Pad", {{{"type", "HoldPad"}}}),
                                            object("Hint", {{{"type", "Canvas"}},
                                                            {{"type", "CanvasShownWhile"},
                                                             {"whileActive", {"Root/Panel"}},
                                                             {"whileHidden", {"Root/Cover"}},
                                                             {"whileReleased", {"Root/Pad"}}}})}}});
    auto child = [&](const char* path) { return &root->transform().Find(path)->gameObject(); };
    auto* hint = child("Hint")->GetComponent<engine::ui::Canvas>();
    auto* pad = child("Pad")->GetComponent<HoldPad>();
    ASSERT_TRUE(hint && pad);
    struct Case {
        bool panel, cover, held, shown;
    };
    // The first row meets all three conditions, each of the next three breaks exactly one, and the
    // last meets them all again to show that the canvas comes back.
    for (const Case& c : {Case{true, false, false, true}, Case{false, false, false, false}, Case{true, true, false, false},
                          Case{true, false, true, false}, Case{true, false, false, true}}) {
        child("Panel")->SetActive(c.panel);
        child("Cover")->SetActive(c.cover);
        pad->down = c.held;
        // The conditions are changed from outside, and a frame is run for the canvas to take them
        // up before it is read.
        engine.StepFrame();
        // What is switched is the Canvas component, not its object, so enabled() is the thing to
        // read.
        EXPECT_EQ(hint->enabled(), c.shown) << "panel " << c.panel << ", cover " << c.cover << ", held " << c.held;
    }
}

}  // namespace

namespace {

// A best-fit number that counts up keeps one size while its length stays the same (no size
// jumping with the digits, no measuring on every change), and a longer number never gets a
// larger size.
TEST(TextFit, ANumberKeepsItsSizeWhileItsDigitsChange) {
    // Works without an engine or a canvas: the box is passed in by hand.
    engine::ui::Text text;
    text.fontSize = 80.0f;
    text.bestFit = true;
    const glm::vec2 box(150.0f, 60.0f);
    text.SetText("1111");
    const float ones = text.FittedFontSize(box);
    // Eights are usually wider than ones, so a size measured from the actual digits could differ
    // here. The comparison is exact, as a counter must not shift even slightly.
    text.SetText("8888");
    EXPECT_EQ(text.FittedFontSize(box), ones);
    text.SetText("1234");
    EXPECT_EQ(text.FittedFontSize(box), ones);
    EXPECT_LT(ones, 80.0f);  // the box is too narrow for the full size
    // Twice the digits in the same box may shrink the text but must not enlarge it.
    text.SetText("12345678");
    EXPECT_LE(text.FittedFontSize(box), ones);
    // A short text that is not a plain number, set after the long one: it must not be stuck with
    // the smaller size found for eight digits.
    text.SetText("x1");
    EXPECT_GE(text.FittedFontSize(box), ones);
}

}  // namespace
