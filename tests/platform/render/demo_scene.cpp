/*
 * Builds a fixed 3D road scene with a 2D interface on top, and later releases its GPU resources.
 * Build creates meshes and textures through the renderer, records each handle in the Scene, and
 * fills the frame description with draws that refer to those handles. It doesn't draw the frame
 * itself. Destroy frees the recorded handles, so it needs the renderer that created them and must
 * come after the last use of the frame. Only the interface depends on the window size; the 3D
 * content is the same on each call.
 */
#include "demo_scene.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/textures.h"

namespace demo {

using namespace engine::render;

namespace {

// Points are scaled first, then turned about the vertical axis, then moved, because glm appends
// each transform on the right. The scale therefore follows the mesh's own axes, and the position
// is affected by neither of the others.
glm::mat4 At(const glm::vec3& p, float yaw_deg = 0.0f, const glm::vec3& scale = glm::vec3(1.0f)) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
    m = glm::rotate(m, glm::radians(yaw_deg), glm::vec3(0, 1, 0));
    return glm::scale(m, scale);
}

// The road's centre line: straight for a while, then a long bend to the right.
glm::vec3 RoadCentre(float z) {
    // Clamping to zero keeps x at 0 up to z = 30. The square then starts with zero slope, so the
    // bend joins the straight without a kink. At z = 80, bend is 50 and x is 0.012 * 2500 = 30.
    const float bend = z > 30.0f ? (z - 30.0f) : 0.0f;
    return {0.012f * bend * bend, 0.0f, z};
}

}  // namespace

Scene Build(Renderer& r, int width, int height) {
    Scene s;
    // An alias into s, so everything added through f ends up in the returned scene.
    FrameDesc& f = s.frame;
    // Create meshes through this helper, since Destroy frees only the handles stored in s.meshes.
    // The handle is returned by value and can be shared by several draws.
    auto mesh = [&](const MeshData& m) {
        s.meshes.push_back(r.CreateMesh(m));
        return s.meshes.back();
    };
    auto texture = [&](const Image& img, bool repeat = true) {
        TextureOptions o;
        o.repeat = repeat;
        s.textures.push_back(r.CreateTexture(img, o));
        return s.textures.back();
    };
    auto draw = [&](MeshId id, const glm::mat4& model, Material m) { f.meshes.push_back({id, m, model, true}); };

    f.camera.position = {0.0f, 3.6f, -8.0f};
    // The position is set before this call, which is given only the target.
    f.camera.LookAt({0.0f, 1.0f, 6.0f});
    f.camera.fov_y = 60.0f;
    f.sky = {true, {0.25f, 0.52f, 0.92f}, {0.80f, 0.88f, 0.96f}, {0.55f, 0.65f, 0.45f}};
    f.lights.push_back({glm::normalize(glm::vec3(-0.4f, -1.0f, 0.55f)), {1.0f, 0.96f, 0.88f}, 1.05f});
    f.lights.push_back({glm::normalize(glm::vec3(0.5f, -0.3f, -0.6f)), {0.55f, 0.65f, 0.85f}, 0.25f});
    f.ambient_sky = {0.50f, 0.56f, 0.66f};
    f.ambient_ground = {0.32f, 0.34f, 0.26f};
    // The fog colour equals the second sky colour, so distant objects fade into a matching
    // background. Change the two together.
    f.fog = {true, {0.80f, 0.88f, 0.96f}, 35.0f, 150.0f};

    // Ground and road.
    const TextureId grass = texture(MakeNoiseTexture(256, {0.36f, 0.62f, 0.25f, 1.0f}, 0.25f, 4));
    const TextureId asphalt = texture(MakeAsphaltTexture(256, 3));
    Material ground;
    ground.main_texture = grass;
    ground.texture_scale = {60.0f, 60.0f};
    ground.smoothness = 0.05f;
    // The ground lies 0.65 below the road's centre line, which keeps the two surfaces from
    // coinciding. The trees use the same height.
    draw(mesh(BuildPlane({600.0f, 600.0f}, 4)), At({0, -0.65f, 100}), ground);

    std::vector<RibbonSample> samples;
    for (float z = -20.0f; z <= 200.0f; z += 1.0f) {
        // The direction comes from points half a unit either side of z, so it follows the curve.
        // Their z values differ by 1, so the vector is never zero and is fit to normalize.
        const glm::vec3 p = RoadCentre(z), ahead = RoadCentre(z + 0.5f) - RoadCentre(z - 0.5f);
        const glm::vec3 fwd = glm::normalize(ahead);
        // Up cross forward gives the sideways vector: on the straight, where forward is +z, it is
        // +x.
        samples.push_back({p, glm::normalize(glm::cross(glm::vec3(0, 1, 0), fwd)), {0, 1, 0}, 8.0f});
    }
    const RoadMeshes road = BuildRibbon(samples);
    Material asphalt_mat;
    asphalt_mat.main_texture = asphalt;
    asphalt_mat.smoothness = 0.15f;
    draw(mesh(road.surface), glm::mat4(1.0f), asphalt_mat);
    Material plain;
    plain.smoothness = 0.2f;
    draw(mesh(road.sides), glm::mat4(1.0f), plain);

    // The player's car.
    const CarBodyMeshes car = BuildCarBody();
    const glm::mat4 car_at = At({0.0f, 0.0f, 0.0f}, 4.0f);
    Material paint;
    paint.base_color = {0.86f, 0.10f, 0.08f, 1.0f};
    paint.smoothness = 0.75f;
    draw(mesh(car.body), car_at, paint);
    Material glass;
    glass.base_color = {0.22f, 0.30f, 0.40f, 1.0f};
    glass.smoothness = 0.95f;
    glass.main_texture = texture(MakeCrackTexture(256, 7));
    glass.emission = true;
    glass.emission_color = {0.18f, 0.2f, 0.22f};
    draw(mesh(car.glass), car_at, glass);
    draw(mesh(car.trim), car_at, plain);
    const MeshId wheel = mesh(BuildWheel({car.wheel_radius, car.wheel_width}));
    Material rubber;
    rubber.smoothness = 0.35f;
    // Wheel positions are in the car's space, so car_at goes on the left and carries them along
    // with the body. Wheels at negative x get an x scale of -1, which mirrors the one shared mesh
    // for the other side.
    for (const glm::vec3& w : car.wheel_positions) draw(wheel, car_at * At(w, 0.0f, {w.x < 0 ? -1.0f : 1.0f, 1, 1}), rubber);
    // The 4 degree angle and the origin repeat those of car_at; move or turn the car and the
    // shadow must follow.
    f.shadows.push_back({{0.0f, 0.0f, 0.0f}, {1.7f, 3.0f}, 4.0f, 0.7f});

    // A brick wall across the road, in chunks, with one piece knocked out.
    Material brick;
    brick.main_texture = texture(MakeBrickTexture(256, 5));
    brick.smoothness = 0.1f;
    const auto pieces = BuildPieces({7.0f, 2.4f, 0.5f}, 5, 4, 11, 0.5f);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Piece 7 makes the hole; its mesh is never uploaded.
        if (i == 7) continue;
        // Each offset is added to the wall's centre to put the piece back in its place. The height
        // 1.2 is half the wall's 2.4.
        draw(mesh(pieces[i].mesh), At(glm::vec3(0.0f, 1.2f, 22.0f) + pieces[i].offset), brick);
    }
    // Crates, barrels and cones by the road.
    Material wood;
    wood.main_texture = texture(MakeWoodTexture(256, 9));
    const MeshId crate = mesh(BuildBox(glm::vec3(1.1f)));
    // The second crate is stacked: 1.65 is 0.55 plus one crate height of 1.1. Yaw is derived from
    // x, so the crates look scattered yet stay the same on each run; x = -2.6 gives -52 degrees.
    for (const glm::vec3& p : {glm::vec3(-2.6f, 0.55f, 11.0f), glm::vec3(-2.2f, 1.65f, 11.2f), glm::vec3(-1.5f, 0.55f, 11.4f),
                               glm::vec3(2.8f, 0.55f, 15.0f)})
        draw(crate, At(p, p.x * 20.0f), wood);
    const MeshId barrel = mesh(BuildCylinder(0.45f, 1.2f));
    Material orange;
    orange.base_color = {1.0f, 0.45f, 0.05f, 1.0f};
    orange.smoothness = 0.5f;
    // Copied after smoothness is set, so only the colour differs.
    Material blue = orange;
    blue.base_color = {0.1f, 0.35f, 0.9f, 1.0f};
    draw(barrel, At({2.4f, 0.6f, 8.5f}), orange);
    draw(barrel, At({3.1f, 0.6f, 9.4f}), blue);
    draw(barrel, At({1.9f, 0.6f, 30.0f}), orange);
    const MeshId cone = mesh(BuildCone(0.3f, 0.04f, 0.75f, 16));
    for (float z : {5.0f, 8.0f, 11.0f, 14.0f}) draw(cone, At({-4.9f, 0.5f, z}), orange);
    const MeshId ball = mesh(BuildSphere(0.8f));
    Material chrome;
    chrome.base_color = {0.9f, 0.9f, 0.95f, 1.0f};
    chrome.metallic = 1.0f;
    chrome.smoothness = 0.85f;
    draw(ball, At({-2.5f, 0.8f, 26.0f}), chrome);
    const MeshId ramp = mesh(BuildRamp(3.0f, 4.0f, 1.0f));
    Material yellow = orange;
    yellow.base_color = {0.95f, 0.8f, 0.1f, 1.0f};
    draw(ramp, At({1.6f, 0.0f, 40.0f}), yellow);
    // Trees in the distance, fading into the fog.
    const MeshId trunk = mesh(BuildCylinder(0.18f, 1.6f, 8));
    const MeshId crown = mesh(BuildCone(1.3f, 0.0f, 3.2f, 10));
    Material bark;
    bark.base_color = {0.4f, 0.26f, 0.14f, 1.0f};
    Material leaves;
    leaves.base_color = {0.16f, 0.45f, 0.2f, 1.0f};
    for (int i = 0; i < 40; ++i) {
        const float z = 6.0f + static_cast<float>(i) * 5.0f;
        const float side = (i % 2 == 0) ? -1.0f : 1.0f;
        // Trees alternate sides, and the remainder varies their distance from 9 to 13. For i = 1,
        // z is 11 and 7 % 5 is 2, giving x = +11.
        const glm::vec3 base = RoadCentre(z) + glm::vec3(side * (9.0f + static_cast<float>((i * 7) % 5)), -0.65f, 0.0f);
        draw(trunk, At(base + glm::vec3(0, 0.8f, 0)), bark);
        draw(crown, At(base + glm::vec3(0, 3.0f, 0)), leaves);
    }

    // Exhaust smoke.
    for (int i = 0; i < 6; ++i) {
        const float t = static_cast<float>(i);
        // Each later puff is higher, further back, larger and fainter. Opacity falls from 0.7 to
        // 0.25 at the sixth, so adding more than two puffs would take it below zero.
        f.billboards.push_back({{0.5f + 0.15f * t, 0.45f + 0.25f * t, -2.4f - 0.55f * t}, glm::vec2(0.6f + 0.25f * t),
                                {0.85f, 0.85f, 0.87f, 0.7f - 0.09f * t}, {}, t * 30.0f, false});
    }

    // UI, laid out on a 1080x1920 reference and scaled to the window.
    const float k = static_cast<float>(width) / 1080.0f;
    (void)height;
    UiRect panel;
    panel.position = glm::vec2(240, 60) * k;
    panel.size = glm::vec2(600, 64) * k;
    panel.color = {0.05f, 0.05f, 0.08f, 0.75f};
    panel.corner_radius = 32 * k;
    f.ui.AddRect(panel);
    // Starts as a copy of the panel, then is inset by 8 units on each side, hence 16 off the size:
    // 600 by 64 becomes 584 by 48. Each radius is half its height, giving round ends.
    UiRect bar = panel;
    bar.position += glm::vec2(8, 8) * k;
    bar.size -= glm::vec2(16, 16) * k;
    bar.corner_radius = 24 * k;
    bar.color = {0.25f, 0.85f, 0.3f, 1.0f};
    bar.fill = FillMethod::Horizontal;
    bar.fill_amount = 0.72f;
    f.ui.AddRect(bar);
    // Records the full bar, not just its filled part; health carries the 0.72 fraction separately.
    s.health_bar = {bar.position, bar.size};
    s.health = bar.fill_amount;
    UiText level;
    level.position = glm::vec2(0, 140) * k;
    level.size = glm::vec2(1080, 110) * k;
    level.font_size = 84 * k;
    level.bold = true;
    level.outline = 5 * k;
    level.color = {1, 1, 1, 1};
    level.outline_color = {0.1f, 0.1f, 0.2f, 1};
    f.ui.AddText(level, "LEVEL 5");
    s.level_text = {level.position, level.size};
    UiRect coin;
    coin.position = glm::vec2(860, 250) * k;
    coin.size = glm::vec2(70, 70) * k;
    coin.color = {1.0f, 0.8f, 0.1f, 1.0f};
    coin.corner_radius = 35 * k;
    f.ui.AddRect(coin);
    UiText coins;
    coins.position = glm::vec2(600, 250) * k;
    coins.size = glm::vec2(240, 70) * k;
    coins.font_size = 56 * k;
    // Right alignment keeps the digits' end 20 units from the coin, so longer numbers grow to the
    // left.
    coins.h_align = HAlign::Right;
    coins.bold = true;
    coins.outline = 3 * k;
    f.ui.AddText(coins, "1250");
    // Throttle button with a radial charge ring.
    UiRect ring;
    ring.position = glm::vec2(390, 1560) * k;
    ring.size = glm::vec2(300, 300) * k;
    ring.color = {1.0f, 1.0f, 1.0f, 0.9f};
    ring.corner_radius = 150 * k;
    ring.fill = FillMethod::Radial360;
    ring.fill_origin = FillOrigin::Top;
    ring.fill_amount = 0.65f;
    f.ui.AddRect(ring);
    UiRect button;
    // Shares its centre, (540, 1710), with the ring. Being 40 units smaller, it leaves a 20 unit
    // band of ring showing.
    button.position = glm::vec2(410, 1580) * k;
    button.size = glm::vec2(260, 260) * k;
    button.color = {0.95f, 0.35f, 0.1f, 1.0f};
    button.corner_radius = 130 * k;
    f.ui.AddRect(button);
    UiText go;
    go.position = button.position;
    go.size = button.size;
    go.font_size = 90 * k;
    go.bold = true;
    f.ui.AddText(go, "GO");
    UiText hint;
    hint.position = glm::vec2(40, 1440) * k;
    hint.size = glm::vec2(1000, 90) * k;
    hint.font_size = 48 * k;
    hint.color = {1, 1, 1, 0.95f};
    hint.outline = 3 * k;
    f.ui.AddText(hint, "Hold to drive, smash everything!");
    return s;
}

void Destroy(Renderer& r, Scene& scene) {
    for (MeshId id : scene.meshes) r.DestroyMesh(id);
    for (TextureId id : scene.textures) r.DestroyTexture(id);
    // Clearing the lists makes a second call harmless. The frame's draws are left as they are and
    // still name destroyed handles, so it must not be rendered again.
    scene.meshes.clear();
    scene.textures.clear();
}

}  // namespace demo
