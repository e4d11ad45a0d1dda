/*
 * Checks what can be tested without drawing through OpenGL: how a camera maps world points to
 * pixels, how the UI draw list stores its items, and what the null renderer hands out, refuses and
 * counts. The procedural textures are judged by counting and comparing pixels, since no reference
 * images are used. Each test builds its own objects and does not depend on the others. The last
 * one skips itself unless SDL_VIDEODRIVER is offscreen.
 */
#include <cstdlib>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/null_renderer.h"
#include "platform/render/textures.h"
#include "platform/render/window.h"

namespace {

using namespace engine::render;

TEST(Camera, SeesTheGameFrameTheWayTheGameAuthorsIt) {
    // x right, y up, z forward: from the origin looking down +z, +x is on the right of the screen.
    Camera cam;
    const glm::vec2 vp(540, 960);
    // The result is a pixel position in x and y and the depth along the view in z, so a point dead
    // ahead lands on half of 540 by 960 at depth 10.
    const glm::vec3 centre = WorldToScreen(cam, vp, {0, 0, 10});
    EXPECT_NEAR(centre.x, 270.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 480.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-3f);
    EXPECT_GT(WorldToScreen(cam, vp, {1, 0, 10}).x, 270.0f);
    // Rows count downwards from the top, so a point higher in the world has a smaller y.
    EXPECT_LT(WorldToScreen(cam, vp, {0, 1, 10}).y, 480.0f);
    EXPECT_LT(WorldToScreen(cam, vp, {0, 0, -10}).z, 0.0f) << "behind the camera";

    // Turned to look along +x, a point ahead is centred and +z is now on the left.
    cam.position = {2, 1, 0};
    cam.LookAt({12, 1, 0});
    EXPECT_NEAR(WorldToScreen(cam, vp, {12, 1, 0}).x, 270.0f, 1e-2f);
    EXPECT_LT(WorldToScreen(cam, vp, {12, 1, 3}).x, 270.0f);
    // The field of view is vertical: a point at the top edge's angle lands on row 0.
    cam = Camera{};
    // Half of 90 degrees is 45, whose tangent is 1, so a point 10 up and 10 ahead lies right on
    // the upper edge.
    cam.fov_y = 90.0f;
    EXPECT_NEAR(WorldToScreen(cam, vp, {0, 10, 10}).y, 0.0f, 1e-2f);
}

TEST(UiDrawList, KeepsDrawingOrderAndTheTexts) {
    UiDrawList ui;
    UiRect r;
    r.size = {10, 10};
    UiText t;
    ui.AddRect(r);
    ui.AddText(t, "LEVEL 5");
    ui.AddRect(r);
    ui.AddText(t, "");
    ui.AddText(t, "1250");
    ASSERT_EQ(ui.items().size(), 5u);
    EXPECT_EQ(ui.items()[1].kind, UiDrawList::Kind::Text);
    EXPECT_EQ(ui.items()[2].kind, UiDrawList::Kind::Rect);
    // An index counts within its own kind: item 2 is the second rect, hence 1, though a text
    // stands between them.
    EXPECT_EQ(ui.items()[2].index, 1u);
    EXPECT_EQ(ui.TextOf(ui.texts()[0]), "LEVEL 5");
    EXPECT_EQ(ui.TextOf(ui.texts()[1]), "");
    EXPECT_EQ(ui.TextOf(ui.texts()[2]), "1250");
    ui.Clear();
    EXPECT_TRUE(ui.empty());
    ui.AddText(t, "again");
    EXPECT_EQ(ui.TextOf(ui.texts()[0]), "again");
}

TEST(NullRenderer, HandsOutIdsAndCountsWhatAFrameWouldDraw) {
    NullRenderer r;
    const MeshId box = r.CreateMesh(BuildBox(glm::vec3(1.0f)));
    const MeshId ball = r.CreateMesh(BuildSphere(1.0f, 4, 8));
    ASSERT_TRUE(box);
    ASSERT_TRUE(ball);
    EXPECT_NE(box, ball);
    MeshData broken = BuildBox(glm::vec3(1.0f));
    broken.indices.push_back(1000);
    EXPECT_FALSE(r.CreateMesh(broken)) << "an index past the vertices";
    EXPECT_FALSE(r.CreateMesh(MeshData{}));
    // A refused update must leave the old mesh in place, which the box's 12 triangles counted
    // below depend on.
    EXPECT_FALSE(r.UpdateMesh(box, broken));
    const TextureId tex = r.CreateTexture(MakeCheckerTexture(8, 2, {1, 1, 1, 1}, {0, 0, 0, 1}));
    EXPECT_TRUE(tex);
    EXPECT_FALSE(r.CreateTexture(Image{}));

    FrameDesc f;
    f.meshes.push_back({box, {}, glm::mat4(1.0f), true});
    f.meshes.push_back({ball, {}, glm::mat4(1.0f), true});
    f.meshes.push_back({MeshId{12345}, {}, glm::mat4(1.0f), true});  // unknown ids draw nothing
    f.billboards.resize(3);
    f.ui.AddRect({});
    f.ui.AddText({}, "hi");
    r.Render(f);
    EXPECT_EQ(r.stats().meshes_drawn, 2);
    EXPECT_EQ(r.stats().triangles, 12 + static_cast<long long>(BuildSphere(1.0f, 4, 8).triangleCount()));
    EXPECT_EQ(r.stats().billboards, 3);
    EXPECT_EQ(r.stats().ui_rects, 1);
    EXPECT_EQ(r.stats().ui_texts, 1);
    EXPECT_EQ(r.stats().meshes_alive, 2);

    r.DestroyMesh(ball);
    EXPECT_FALSE(r.HasMesh(ball));
    // The frame still names the destroyed ball, which now counts as an unknown id and is passed
    // over.
    r.Render(f);
    EXPECT_EQ(r.stats().meshes_drawn, 1);
    Image img;
    EXPECT_FALSE(r.ReadPixels(img));
    std::string error;
    EXPECT_FALSE(r.Screenshot("/tmp/never-written.png", &error));
    EXPECT_NE(error.find("null"), std::string::npos);
}

TEST(NullRenderer, MeasuresTextWithTheSystemFont) {
    NullRenderer r;
    const glm::vec2 small = r.MeasureText("LEVEL 5", 20), big = r.MeasureText("LEVEL 5", 40);
    EXPECT_GT(small.x, 0.0f);
    EXPECT_NEAR(big.x / small.x, 2.0f, 0.25f);
    EXPECT_GT(r.MeasureText("LEVEL 55", 20).x, small.x);
    EXPECT_GE(r.MeasureText("LEVEL 5", 20, true).x, small.x) << "bold is no narrower";
    const glm::vec2 wrapped = r.MeasureText("Hold to drive, smash everything!", 20, false, 120.0f);
    EXPECT_LE(wrapped.x, 120.0f);
    EXPECT_GT(wrapped.y, 1.8f * small.y) << "wrapped onto more lines";
}

TEST(Textures, AreRepeatableAndShowWhatTheyAreFor) {
    const Image a = MakeCrackTexture(128, 3), b = MakeCrackTexture(128, 3), c = MakeCrackTexture(128, 4);
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_NE(a.rgba, c.rgba);
    // Bright pixels stand for cracks: of the 16384 in the image, more than 327 and fewer than 5461
    // must pass the threshold.
    int cracks = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) cracks += a.At(x, y).r > 230;
    EXPECT_GT(cracks, 128 * 128 / 50);
    EXPECT_LT(cracks, 128 * 128 / 3) << "mostly whole glass";

    const Image checker = MakeCheckerTexture(64, 4, {1, 1, 1, 1}, {0, 0, 0, 1});
    // Four checks across 64 pixels are 16 each, so one step right changes the colour and a further
    // step down changes it back.
    EXPECT_EQ(checker.At(0, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(checker.At(16, 0), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(checker.At(16, 16), (Rgba8{255, 255, 255, 255}));

    // Tileable noise: the left column continues from the right one.
    const Image grass = MakeNoiseTexture(64, {0.3f, 0.6f, 0.2f, 1}, 0.3f, 2);
    int seam = 0, inner = 0;
    for (int y = 0; y < 64; ++y) {
        seam += std::abs(grass.At(0, y).g - grass.At(63, y).g);
        inner += std::abs(grass.At(31, y).g - grass.At(32, y).g);
    }
    // Columns 0 and 63 meet when the image repeats, so their difference may not be far above that
    // of two neighbours in the middle; the extra 4 levels a row keep a very smooth middle from
    // failing it.
    EXPECT_LT(seam, inner * 3 + 64 * 4);
}

TEST(Window, NoDisplayUnderTheOffscreenDriver) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "offscreen") GTEST_SKIP() << "needs SDL_VIDEODRIVER=offscreen";
    EXPECT_FALSE(DisplayAvailable());
}

}  // namespace
