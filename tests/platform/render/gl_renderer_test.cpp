// Renders small known frames offscreen (SDL's offscreen driver, software GL) and checks pixels.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "demo_scene.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/png.h"
#include "platform/render/text.h"
#include "platform/render/textures.h"
#include "platform/render/window.h"

namespace {

using namespace engine::render;

constexpr int kWidth = 180;
constexpr int kHeight = 320;

// Holds one hidden window and one renderer for a whole suite, since the static pointers are made
// before its first test and deleted after its last. What a test leaves in the renderer, such as
// glyphs in the atlas or its size, is therefore still there for the next one; SetUp restores the
// size and TearDown removes the meshes. Without a window or renderer the tests skip with the
// reason that creation gave.
class GlRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WindowDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.hidden = true;
        desc.offscreen = true;
        desc.vsync = false;
        desc.msaa_samples = 0;
        desc.resizable = false;
        // release() takes the object out of its smart pointer, so from here the fixture owns it
        // and TearDownTestSuite has to delete it.
        window_ = Window::Create(desc, &skip_reason_).release();
        if (!window_) return;
        const glm::ivec2 px = window_->drawable_size();
        renderer_ = GlRenderer::Create(px.x, px.y, &skip_reason_).release();
    }
    static void TearDownTestSuite() {
        // The renderer goes first, while the window it was created under still exists. Both
        // pointers are reset because GlFill inherits these statics and its suite runs
        // SetUpTestSuite again.
        delete renderer_;
        renderer_ = nullptr;
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!renderer_) GTEST_SKIP() << "no offscreen OpenGL 3.3: " << skip_reason_;
        // SampleGameFrame can leave the renderer at 540 by 960, so every test begins by going back
        // to the small size.
        renderer_->Resize(kWidth, kHeight);
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a skipped SetUp too; renderer_ is null then, but the list
        // is empty, so nothing is called through it.
        for (MeshId id : meshes_) renderer_->DestroyMesh(id);
    }

    // A frame looking down +z from the origin, flat sky, one light from behind the camera.
    static FrameDesc BaseFrame() {
        FrameDesc f;
        f.sky.enabled = false;
        // A blue of 0.2 reads back as 0.2 * 255 = 51, the (0, 0, 51) that the tests take for
        // untouched background.
        f.clear_color = {0.0f, 0.0f, 0.2f};
        f.lights.push_back({{0.0f, -0.3f, 1.0f}, {1, 1, 1}, 1.0f});
        return f;
    }
    MeshId Mesh(const MeshData& m) {
        // Remembering the id here is what lets TearDown destroy the mesh; one made straight
        // through the renderer would outlive its test.
        meshes_.push_back(renderer_->CreateMesh(m));
        return meshes_.back();
    }
    static Image Frame(const FrameDesc& f) {
        renderer_->Render(f);
        Image img;
        EXPECT_TRUE(renderer_->ReadPixels(img));
        return img;
    }
    static Material Colour(const glm::vec4& c) {
        Material m;
        m.base_color = c;
        // Unlit, so lights and shading do not change the colour and a test can work out the pixel
        // from base_color, plus fog or blending where it uses them.
        m.unlit = true;
        return m;
    }
    static glm::mat4 At(const glm::vec3& p, const glm::vec3& scale = glm::vec3(1.0f)) {
        return glm::scale(glm::translate(glm::mat4(1.0f), p), scale);
    }

    static inline Window* window_ = nullptr;
    static inline GlRenderer* renderer_ = nullptr;
    static inline std::string skip_reason_;
    std::vector<MeshId> meshes_;
};

bool Reddish(Rgba8 c) { return c.r > 140 && c.g < 90 && c.b < 90; }
// Adds up the three colour differences and leaves alpha out, so a limit of 6 is shared by red,
// green and blue.
int Diff(Rgba8 a, Rgba8 b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST_F(GlRender, LitRedBoxFillsTheCentreAndUiTextMarksItsRect) {
    FrameDesc f = BaseFrame();
    Material red;
    red.base_color = {0.9f, 0.1f, 0.1f, 1.0f};
    f.meshes.push_back({Mesh(BuildBox(glm::vec3(2.0f))), red, At({0, 0, 5}), true});
    UiRect panel;
    panel.position = {10, 10};
    panel.size = {160, 50};
    panel.color = {1, 1, 1, 1};
    f.ui.AddRect(panel);
    UiText label;
    label.position = panel.position;
    label.size = panel.size;
    label.font_size = 30;
    label.color = {0, 0, 0, 1};
    f.ui.AddText(label, "SMASH");
    const Image img = Frame(f);

    const Rgba8 centre = img.At(kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Reddish(centre)) << int(centre.r) << "," << int(centre.g) << "," << int(centre.b);
    EXPECT_EQ(img.At(kWidth / 2, kHeight - 5), (Rgba8{0, 0, 51, 255})) << "the clear colour round the box";
    // Each of the panel's 160 * 50 = 8000 pixels is counted once, as dark when its red is below
    // 100 and as white otherwise.
    int dark = 0, white = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 170; ++x) (img.At(x, y).r < 100 ? dark : white)++;
    EXPECT_GT(dark, 150) << "glyph pixels in the panel";
    EXPECT_GT(white, dark) << "the panel itself";
    EXPECT_EQ(renderer_->stats().ui_texts, 1);
}

TEST_F(GlRender, FogTurnsDistantMeshesToTheFogColour) {
    FrameDesc f = BaseFrame();
    f.fog = {true, {0.2f, 0.8f, 0.4f}, 10.0f, 60.0f};
    Material red = Colour({1, 0, 0, 1});
    const MeshId box = Mesh(BuildBox(glm::vec3(1.0f)));
    f.meshes.push_back({box, red, At({0, 0, 120}, glm::vec3(40.0f)), true});  // beyond the fog's end
    f.meshes.push_back({box, red, At({-0.8f, 0, 5}), true});                   // before its start
    f.meshes.push_back({box, red, At({1.5f, 0, 35}, glm::vec3(4.0f)), true});  // half way in
    // The far box reaches from z 100 to 140, which has to be inside the clip range to be drawn at
    // all.
    f.camera.far_clip = 500.0f;
    const Image img = Frame(f);
    const Rgba8 far = img.At(kWidth / 2, kHeight / 2 - 40), near = img.At(kWidth / 2 - 40, kHeight / 2);
    EXPECT_LE(Diff(far, ToRgba8({0.2f, 0.8f, 0.4f, 1.0f})), 6);
    EXPECT_LE(Diff(near, Rgba8{255, 0, 0, 255}), 6);
    // Projects the middle of the front face, at 35 - 2 = 33. That is (33 - 10) / 50 = 0.46 of the
    // way into the fog; a linear mix gives a red of about 161 and a green of about 94, inside the
    // limits below.
    const glm::vec3 mid = WorldToScreen(f.camera, {kWidth, kHeight}, {1.5f, 0, 33});
    const Rgba8 half = img.At(static_cast<int>(mid.x), static_cast<int>(mid.y));
    EXPECT_GT(half.r, 100);
    EXPECT_GT(half.g, 80);
    EXPECT_LT(half.r, 200);
}

// One way of filling a UI rect, with a point that must show its colour and one that must show the
// background. Points have y growing downwards, as on screen.
struct FillCase {
    const char* name;
    FillMethod method;
    FillOrigin origin;
    float amount;
    bool clockwise;
    glm::vec2 filled;  // points inside the 100x100 rect, 0..1
    glm::vec2 empty;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the one of GlRender.
class GlFill : public GlRender, public ::testing::WithParamInterface<FillCase> {};

TEST_P(GlFill, FillsTheRightPartOfTheRect) {
    const FillCase& c = GetParam();
    FrameDesc f = BaseFrame();
    UiRect r;
    r.position = {40, 100};
    r.size = {100, 100};
    r.color = {1, 1, 0, 1};
    r.fill = c.method;
    r.fill_origin = c.origin;
    r.fill_amount = c.amount;
    r.fill_clockwise = c.clockwise;
    f.ui.AddRect(r);
    const Image img = Frame(f);
    // Turns a point of the rect into a pixel: (0.2, 0.5) becomes column 40 + 20 = 60 and row 100 +
    // 50 = 150.
    auto at = [&](glm::vec2 p) { return img.At(40 + static_cast<int>(p.x * 100), 100 + static_cast<int>(p.y * 100)); };
    EXPECT_EQ(at(c.filled), (Rgba8{255, 255, 0, 255}));
    EXPECT_EQ(at(c.empty), (Rgba8{0, 0, 51, 255}));
}

// The two points of each case lie on either side of the fill's edge. A quarter filled from the
// right covers x from 0.75 on, so 0.8 is filled and 0.7 is not. Clockwise from the bottom runs
// through the lower left, upper left and upper right quarters; 0.74 of the turn is 266 degrees,
// which stops just short of the lower right one. The lambda turns each case's name into the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Methods, GlFill,
    ::testing::Values(FillCase{"HorizontalFromLeft", FillMethod::Horizontal, FillOrigin::Left, 0.25f, true, {0.2f, 0.5f}, {0.3f, 0.5f}},
                      FillCase{"HorizontalFromRight", FillMethod::Horizontal, FillOrigin::Right, 0.25f, true, {0.8f, 0.5f}, {0.7f, 0.5f}},
                      FillCase{"VerticalFromBottom", FillMethod::Vertical, FillOrigin::Bottom, 0.4f, true, {0.5f, 0.7f}, {0.5f, 0.5f}},
                      FillCase{"VerticalFromTop", FillMethod::Vertical, FillOrigin::Top, 0.4f, true, {0.5f, 0.3f}, {0.5f, 0.5f}},
                      FillCase{"RadialClockwiseFromTop", FillMethod::Radial360, FillOrigin::Top, 0.25f, true, {0.7f, 0.3f}, {0.3f, 0.3f}},
                      FillCase{"RadialAnticlockwiseFromTop", FillMethod::Radial360, FillOrigin::Top, 0.25f, false, {0.3f, 0.3f}, {0.7f, 0.3f}},
                      FillCase{"RadialThreeQuartersFromBottom", FillMethod::Radial360, FillOrigin::Bottom, 0.74f, true, {0.7f, 0.3f}, {0.7f, 0.7f}}),
    [](const ::testing::TestParamInfo<FillCase>& param) { return std::string(param.param.name); });

TEST_F(GlRender, RotatedRectTurnsAboutItsPivot) {
    // A needle pointing up from its bottom centre, turned 90 degrees anticlockwise: it points left.
    FrameDesc f = BaseFrame();
    UiRect needle;
    needle.position = {85, 100};
    needle.size = {10, 60};
    // The pivot is a fraction of the rect with y down, so it sits at (85 + 5, 100 + 60) = (90,
    // 160). Turned, the needle covers columns 30 to 90 around row 160.
    needle.pivot = {0.5f, 1.0f};
    needle.rotation = 90.0f;
    needle.color = {1, 1, 1, 1};
    f.ui.AddRect(needle);
    const Image img = Frame(f);
    EXPECT_EQ(img.At(60, 160), (Rgba8{255, 255, 255, 255})) << "left of the pivot";
    EXPECT_EQ(img.At(90, 130), (Rgba8{0, 0, 51, 255})) << "where it pointed before turning";
}

TEST_F(GlRender, MirroredModelsAndBlendedMeshesDraw) {
    FrameDesc f = BaseFrame();
    const MeshId box = Mesh(BuildBox(glm::vec3(2.0f)));
    // A scale of -1 in x reverses the order in which each triangle's corners appear, so face
    // culling has to allow for it.
    f.meshes.push_back({box, Colour({1, 0, 0, 1}), At({0, 0, 8}, {-1, 1, 1}), true});
    // The small box stands nearer and covers just the middle: half blue over full red gives 128 of
    // each, while 30 pixels to the left only the red one is seen.
    f.meshes.push_back({box, Colour({0, 0, 1, 0.5f}), At({0, 0, 4}, glm::vec3(0.25f)), true});
    const Image img = Frame(f);
    const Rgba8 edge = img.At(kWidth / 2 - 30, kHeight / 2), centre = img.At(kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Reddish(edge)) << "the mirrored box keeps its outward faces";
    EXPECT_NEAR(centre.r, 128, 8);
    EXPECT_NEAR(centre.b, 128, 8);
}

TEST_F(GlRender, CullsWhatIsBehindTheCameraAndUpdatesMeshes) {
    FrameDesc f = BaseFrame();
    const MeshId box = Mesh(BuildBox(glm::vec3(2.0f)));
    f.meshes.push_back({box, Colour({1, 0, 0, 1}), At({0, 0, 5}), true});
    f.meshes.push_back({box, Colour({1, 0, 0, 1}), At({0, 0, -5}), true});
    Image img = Frame(f);
    EXPECT_EQ(renderer_->stats().meshes_drawn, 1);
    EXPECT_EQ(renderer_->stats().meshes_culled, 1);
    EXPECT_TRUE(Reddish(img.At(kWidth / 2, kHeight / 2)));

    ASSERT_TRUE(renderer_->UpdateMesh(box, BuildBox(glm::vec3(2.0f), {0, 50, 0})));  // moved out of sight
    img = Frame(f);
    EXPECT_EQ(img.At(kWidth / 2, kHeight / 2), (Rgba8{0, 0, 51, 255}));
    EXPECT_FALSE(renderer_->UpdateMesh(MeshId{999999}, BuildBox(glm::vec3(1.0f))));
}

// A line of text is quads from the glyph atlas: a new string rasterises only the glyphs it is
// the first to show, none after the warm-up filled its size in. A wrapped block is rasterised
// whole, once while it stays the same.
TEST_F(GlRender, TextGlyphsAreRasterisedOnceAndWrappedTextOnceAWhole) {
    FrameDesc f = BaseFrame();
    UiText t;
    t.position = {0, 0};
    t.size = {180, 40};
    // The atlas outlives a test, so the count of 4 below needs a size at which no earlier test has
    // drawn these digits; the label in the first test is at 30.
    t.font_size = 23;
    f.ui.AddText(t, "1250");
    renderer_->Render(f);
    EXPECT_EQ(renderer_->stats().glyphs_rasterised, 4);
    EXPECT_EQ(renderer_->stats().text_rasterised, 0);
    renderer_->Render(f);
    EXPECT_EQ(renderer_->stats().glyphs_rasterised, 0);
    f.ui.Clear();
    f.ui.AddText(t, "1300");
    renderer_->Render(f);
    EXPECT_EQ(renderer_->stats().glyphs_rasterised, 1) << "only the 3 is new";

    // The frame still holds text of size 23, and that is the size the warm-up fills in.
    renderer_->WarmUp(f);
    f.ui.Clear();
    f.ui.AddText(t, "x9876 Go!");
    renderer_->Render(f);
    EXPECT_EQ(renderer_->stats().glyphs_rasterised, 0) << "the warm-up filled the size's printable ASCII in";

    t.wrap = true;
    f.ui.Clear();
    f.ui.AddText(t, "Hold to drive");
    renderer_->Render(f);
    EXPECT_EQ(renderer_->stats().text_rasterised, 1);
    renderer_->Render(f);
    EXPECT_EQ(renderer_->stats().text_rasterised, 0);
}

// Text drawn from the atlas looks like the font engine's image of the whole line composed over
// the background (fill over outline, premultiplied), and a character the atlas cannot hold
// still draws, through the whole line's image.
TEST_F(GlRender, AtlasTextMatchesTheWholeLineImage) {
    const glm::vec3 clear(0.0f, 0.0f, 0.2f);
    const glm::vec4 fill(1.0f, 0.9f, 0.2f, 1.0f), outline(0.1f, 0.0f, 0.3f, 1.0f);
    struct Line {
        const char* text;
        float size, outline;
        bool bold;
    };
    for (const Line& l : {Line{"REWARD 950", 20, 3, true}, Line{"AVA Towel, jig", 19, 0, false}, Line{"x2 %!", 41, 2, false}}) {
        SCOPED_TRACE(l.text);
        FrameDesc f = BaseFrame();
        UiText t;
        // The fractions are there to be dropped: the comparison below expects the text to start at
        // the whole pixel (6, 100).
        t.position = {6.4f, 100.3f};
        t.size = {170, 60};
        t.font_size = l.size;
        t.outline = l.outline;
        t.bold = l.bold;
        t.color = fill;
        t.outline_color = outline;
        t.h_align = HAlign::Left;
        t.v_align = VAlign::Top;
        f.ui.AddText(t, l.text);
        const Image shot = Frame(f);
        EXPECT_EQ(renderer_->stats().text_rasterised, 0) << "drawn from the atlas";

        FontLibrary fonts;
        TextStyle st;
        st.size = static_cast<int>(l.size);
        st.bold = l.bold;
        st.outline = static_cast<int>(l.outline);
        Image whole;
        ASSERT_TRUE(fonts.Rasterise(l.text, st, whole));
        ASSERT_LE(whole.width + 6, kWidth);
        // The outline widens the image on every side, so with an outline of 3 its corner belongs
        // at (3, 97).
        const int ox = 6 - st.outline, oy = 100 - st.outline;
        int ink = 0, off = 0;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                // Red holds how much of the pixel the fill covers and green the outline. The
                // outline only shows where the fill leaves room: with fc 0.5 and oc 1, a is 1 and
                // the pixel is half fill, half outline and no background.
                const float fc = whole.At(x, y).r / 255.0f, oc = whole.At(x, y).g / 255.0f;
                const float a = fc + oc * (1.0f - fc);
                const glm::vec3 want = glm::vec3(fill) * fc + glm::vec3(outline) * oc * (1.0f - fc) + clear * (1.0f - a);
                const Rgba8 got = shot.At(ox + x, oy + y);
                ink += a > 0.0f;
                const float d = std::max({std::abs(got.r / 255.0f - want.r), std::abs(got.g / 255.0f - want.g), std::abs(got.b / 255.0f - want.b)});
                // A pixel is off when any channel is more than 3 levels of 255 away, which leaves
                // room for rounding; one in a hundred inked pixels may be.
                off += d > 3.0f / 255.0f;
            }
        EXPECT_GT(ink, 100);
        EXPECT_LE(off, ink / 100) << off << " of " << ink << " pixels differ";
    }

    FrameDesc f = BaseFrame();
    UiText t;
    t.position = {0, 0};
    t.size = {180, 60};
    t.font_size = 30;
    f.ui.AddText(t, "A\u4e2dB");  // a character the font lacks: drawn as its missing-glyph box
    const Image shot = Frame(f);
    EXPECT_EQ(renderer_->stats().text_rasterised, 1);
    int lit = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < kWidth; ++x) lit += shot.At(x, y).r > 128;
    EXPECT_GT(lit, 50);
}

TEST_F(GlRender, ScreenshotHoldsTheRenderedPixels) {
    FrameDesc f = BaseFrame();
    f.sky.enabled = true;
    const Image rendered = Frame(f);
    // The process id keeps test runs going on at the same time from writing the same file.
    const auto path = std::filesystem::temp_directory_path() / ("render_shot_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(renderer_->Screenshot(path.string(), &error)) << error;
    Image back;
    ASSERT_TRUE(ReadPng(path.string(), back, &error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(back.width, kWidth);
    EXPECT_EQ(back.height, kHeight);
    EXPECT_EQ(back.rgba, rendered.rgba);
    EXPECT_GT(rendered.At(kWidth / 2, 2).b, rendered.At(kWidth / 2, 2).r) << "the sky is blue above";
}

TEST_F(GlRender, EmissionKeywordLightsTheMainTextureInTheDark) {
    FrameDesc f = BaseFrame();
    f.lights.clear();
    // With no lights and no ambient, whatever shows on the box must come from its emission.
    f.ambient_sky = f.ambient_ground = glm::vec3(0.0f);
    const TextureId checker = renderer_->CreateTexture(MakeCheckerTexture(64, 2, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}));
    Material glass;
    glass.main_texture = checker;
    glass.emission_color = {0.0f, 0.8f, 0.0f};
    f.meshes.push_back({Mesh(BuildBox({4, 4, 0.1f})), glass, At({0, 0, 5}), true});
    const auto sample = [&](const Image& img) {
        // One point in each checker cell along a row through the middle of the box's face.
        return std::pair(img.At(kWidth / 2 - 30, kHeight / 2 - 30), img.At(kWidth / 2 + 30, kHeight / 2 - 30));
    };
    auto [a_off, b_off] = sample(Frame(f));
    EXPECT_LE(a_off.g + b_off.g, 2) << "unlit and not emissive: black";
    f.meshes.back().material.emission = true;
    auto [a_on, b_on] = sample(Frame(f));
    // Taking the larger and the smaller green avoids assuming which point falls on a white check:
    // 0.8 * 255 = 204 there, and half of it, 102, on the grey.
    EXPECT_NEAR(std::max(a_on.g, b_on.g), 204, 3) << "the emission colour where the texture is white";
    EXPECT_NEAR(std::min(a_on.g, b_on.g), 102, 3) << "and half of it on the grey cells";
    EXPECT_LE(a_on.r + a_on.b + b_on.r + b_on.b, 4);
    // TearDown only knows about meshes, so the texture is destroyed by hand.
    renderer_->DestroyTexture(checker);
}

TEST_F(GlRender, BlobShadowDarkensTheGroundUnderIt) {
    FrameDesc f = BaseFrame();
    f.camera.position = {0, 10, 0};
    // Not quite straight down: a view exactly along the up axis would leave the camera's sideways
    // direction undefined.
    f.camera.LookAt({0, 0, 0.01f});
    f.meshes.push_back({Mesh(BuildPlane({40, 40})), Colour({1, 1, 1, 1}), glm::mat4(1.0f), true});
    f.shadows.push_back({{2.0f, 0.0f, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.8f});
    const Image img = Frame(f);
    const glm::vec3 at = WorldToScreen(f.camera, {kWidth, kHeight}, {2, 0, 0});
    const glm::vec3 away = WorldToScreen(f.camera, {kWidth, kHeight}, {-2, 0, 0});
    EXPECT_NEAR(img.At(static_cast<int>(at.x), static_cast<int>(at.y)).r, 51, 4) << "80% darker at the centre";
    EXPECT_EQ(img.At(static_cast<int>(away.x), static_cast<int>(away.y)).r, 255);
    EXPECT_EQ(renderer_->stats().shadows, 1);
}

TEST_F(GlRender, TheSameFrameTwiceGivesTheSamePixels) {
    // Catches GL state left over from one frame changing the next, also from the warm-up a
    // scene load draws unseen (every mesh, pass, blend mode and kind of texture) in between:
    // it changes neither the next frame's pixels and stats nor what was last shown.
    renderer_->Resize(kWidth, kHeight);
    demo::Scene scene = demo::Build(*renderer_, kWidth, kHeight);
    const Image first = Frame(scene.frame);
    const RenderStats stats = renderer_->stats();
    const Image second = Frame(scene.frame);
    renderer_->WarmUp(scene.frame);
    Image shown;
    // Read without rendering again after the warm-up, so it must still be the second frame.
    ASSERT_TRUE(renderer_->ReadPixels(shown));
    EXPECT_EQ(renderer_->stats().draw_calls, stats.draw_calls);
    const Image third = Frame(scene.frame);
    demo::Destroy(*renderer_, scene);
    EXPECT_TRUE(first.rgba == second.rgba);
    EXPECT_TRUE(shown.rgba == second.rgba) << "the warm-up is never what a screenshot reads";
    EXPECT_TRUE(third.rgba == second.rgba);
    EXPECT_EQ(renderer_->stats().meshes_culled, stats.meshes_culled);
}

// A text the warm-up drew (a panel hidden when the scene loaded) is still ready when its panel
// shows, however long the level took; the next scene's warm-up lets it age out again.
TEST_F(GlRender, TextsOfTheWarmUpWaitForTheirPanel) {
    FrameDesc panel = BaseFrame();
    UiText label;
    label.position = {10.0f, 100.0f};
    label.size = {160.0f, 60.0f};
    label.font_size = 30.0f;
    label.bold = true;
    label.outline = 2.0f;
    label.wrap = true;  // drawn as a whole block, kept in the text cache
    panel.ui.AddText(label, "WELL DONE");
    const FrameDesc empty = BaseFrame();

    renderer_->WarmUp(panel);
    for (int i = 0; i < 400; ++i) renderer_->Render(empty);  // longer than an unused text is kept
    const Image shown = Frame(panel);
    EXPECT_EQ(renderer_->stats().text_rasterised, 0) << "made again in the frame its panel shows";
    int white = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 0; x < kWidth; ++x) white += shown.At(x, y) == Rgba8{255, 255, 255, 255};
    EXPECT_GT(white, 20) << "the warmed text is drawn";
    EXPECT_TRUE(Frame(panel).rgba == shown.rgba);

    // Warming up without the panel ends the hold on its text, so another 400 unused frames are
    // enough to drop it and the next draw has to make it again.
    renderer_->WarmUp(empty);
    for (int i = 0; i < 400; ++i) renderer_->Render(empty);
    Frame(panel);
    EXPECT_EQ(renderer_->stats().text_rasterised, 1) << "kept past the next scene's warm-up";
}

// The sample game frame: checks what a player would notice, and writes it out for a look when
// CARSMASH_DEMO_PNG names a file.
TEST_F(GlRender, SampleGameFrame) {
    const char* out = std::getenv("CARSMASH_DEMO_PNG");
    const int w = out ? 540 : kWidth, h = out ? 960 : kHeight;
    renderer_->Resize(w, h);
    demo::Scene scene = demo::Build(*renderer_, w, h);
    const Image img = Frame(scene.frame);
    const RenderStats stats = renderer_->stats();
    if (out) {
        std::string error;
        EXPECT_TRUE(WritePng(out, img, &error)) << error;
    }
    // The scene's meshes and textures were not made through the fixture's Mesh, so TearDown would
    // not remove them.
    demo::Destroy(*renderer_, scene);

    EXPECT_GT(stats.meshes_drawn, 50);
    EXPECT_GT(stats.meshes_culled, 0);
    // The bar is filled to its health and no further.
    const glm::vec4 bar = scene.health_bar;
    const int y = static_cast<int>(bar.y + bar.w * 0.5f);
    // Both samples are a tenth of the bar's width away from the end of the fill, so the scene's
    // health has to lie between 0.1 and 0.9 for them to fall on the bar.
    const Rgba8 inside = img.At(static_cast<int>(bar.x + bar.z * (scene.health - 0.1f)), y);
    const Rgba8 beyond = img.At(static_cast<int>(bar.x + bar.z * (scene.health + 0.1f)), y);
    EXPECT_GT(inside.g, 150);
    EXPECT_LT(beyond.g, 150);
    // The level label has white glyphs.
    int white = 0;
    // Searches the full width over the rows of the label's rect; only pure white counts.
    for (int py = static_cast<int>(scene.level_text.y); py < static_cast<int>(scene.level_text.y + scene.level_text.w); ++py)
        for (int px = 0; px < w; ++px) white += img.At(px, py) == Rgba8{255, 255, 255, 255};
    EXPECT_GT(white, 20);
}

}  // namespace
