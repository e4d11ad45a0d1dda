/*
 * Draws a FrameDesc with OpenGL into an offscreen target and copies it to the window when asked.
 * Create links the programs and makes the shared buffers. Render then draws sky, opaque meshes,
 * shadows, transparent meshes, billboards and UI in that order, since the blended passes need what
 * lies behind them. The passes share scratch lists and GL state in State, and each puts back the
 * state it changes. WarmUp runs the same Render with nothing reaching the targets, and ReadPixels
 * reads the last frame drawn.
 */
#include "platform/render/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/render/gl_renderer_state.h"
#include "platform/render/gl_shaders.h"

namespace engine::render {

// ---- frame ------------------------------------------------------------------------------------

namespace {

using Planes = std::array<glm::vec4, 6>;

// A point is inside when -w <= x, y, z <= w in clip space, so each plane is the matrix's last row
// plus or minus another. GLM stores columns first, hence m[column][row]. The planes face inward.
Planes FrustumPlanes(const glm::mat4& m) {
    auto row = [&m](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Planes p = {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    // Unit normals make the plane test a true distance, which SphereVisible compares with a
    // radius.
    for (auto& plane : p) plane /= glm::length(glm::vec3(plane));
    return p;
}

// Rejects a sphere only when it lies wholly behind one plane: at distance -3, radius 2 is out and
// radius 4 stays. Near the frustum's corners a sphere outside may still pass, which costs a draw
// but loses nothing. A NaN distance fails the comparison and counts as visible.
bool SphereVisible(const Planes& planes, const glm::vec3& c, float r) {
    for (const auto& p : planes)
        if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
}

// The longest of the matrix's three axis columns, by which a mesh's radius grows: a scale of (1,
// 2, 3) gives 3.
float MaxScale(const glm::mat4& m) {
    return std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                               glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

}  // namespace

// Expects depth testing and depth writes off, as Render sets them, so the sky covers the target
// without blocking what follows.
void GlRenderer::State::DrawSky(const FrameDesc& f, const glm::mat4& inv_view_proj) {
    glUseProgram(sky.id);
    glUniformMatrix4fv(sky.inv_view_proj, 1, GL_FALSE, glm::value_ptr(inv_view_proj));
    glUniform3fv(sky.zenith, 1, glm::value_ptr(f.sky.zenith));
    glUniform3fv(sky.horizon, 1, glm::value_ptr(f.sky.horizon));
    glUniform3fv(sky.ground, 1, glm::value_ptr(f.sky.ground));
    // Without a light the sun's colour is black and the direction only a valid placeholder.
    glm::vec3 sun_dir(0, 1, 0), sun_color(0.0f);
    if (!f.lights.empty()) {
        // Lights store the way they travel; the shader gets the direction towards the sun.
        sun_dir = -glm::normalize(f.lights[0].direction);
        sun_color = f.lights[0].color * f.lights[0].intensity;
    }
    glUniform3fv(sky.sun_dir, 1, glm::value_ptr(sun_dir));
    glUniform3fv(sky.sun_color, 1, glm::value_ptr(sun_color));
    // Three vertices without attributes, but core GL still needs a vertex array bound to draw.
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.draw_calls;
}

// Holds each material value DrawMeshes sets as a uniform, apart from the texture, which is in the
// coarse key. A run is drawn with its first draw's material, so a new Material field that reaches
// the shader must be added here, or differing draws would merge.
std::array<float, 15> GlRenderer::State::MaterialKey(const Material& m) {
    return {m.base_color.r,      m.base_color.g,      m.base_color.b,   m.base_color.a,       m.texture_scale.x,
            m.texture_scale.y,   m.texture_offset.x,  m.texture_offset.y, m.emission ? 1.0f : 0.0f, m.emission_color.r,
            m.emission_color.g,  m.emission_color.b,  m.smoothness,     m.metallic,           m.unlit ? 1.0f : 0.0f};
}

// Needs the mesh's vertex array bound. Neither GL 3.3 nor ES 3.0 can start an instanced draw at a
// later instance, so the pointers are moved instead: a run starting at instance 10 reads from byte
// 10 * sizeof(MeshInstance).
void GlRenderer::State::PointInstances(std::size_t first) {
    // The bound mesh's instance attributes read from this run's place in the instance buffer.
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    const std::size_t base = first * sizeof(MeshInstance);
    // A matrix attribute takes one location per column: 4 to 7 for the model, 8 to 10 for the
    // normal matrix.
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                              reinterpret_cast<const void*>(base + offsetof(MeshInstance, model) + c * sizeof(glm::vec4)));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                              reinterpret_cast<const void*>(base + offsetof(MeshInstance, normal) + c * sizeof(glm::vec3)));
}

// Draws one half of the frame's meshes, opaque or transparent. It picks the visible draws into
// order, gives them sort keys, merges equal neighbours into runs and draws each run with one
// instanced call. The caller sets blending and depth writes.
void GlRenderer::State::DrawMeshes(const FrameDesc& f, const glm::mat4& view, const glm::mat4& view_proj, bool transparent) {
    const Planes planes = FrustumPlanes(view_proj);
    order.clear();
    for (std::size_t i = 0; i < f.meshes.size(); ++i) {
        const MeshDraw& d = f.meshes[i];
        // An alpha of 0.999 or more counts as opaque, so each draw belongs to exactly one of the
        // two passes.
        if ((d.material.base_color.a < 0.999f) != transparent) continue;
        auto it = meshes.find(d.mesh.value);
        // Ids that name no live mesh are passed over, so a frame may still hold a destroyed one.
        if (it == meshes.end()) continue;
        const glm::vec3 centre = glm::vec3(d.model * glm::vec4(it->second.centre, 1.0f));
        // The sphere is tested in world space, its radius grown by the largest scale. WarmUp sets
        // draw_all so that its tiny samples are not culled.
        if (!draw_all && !SphereVisible(planes, centre, it->second.radius * MaxScale(d.model))) {
            ++stats.meshes_culled;
            continue;
        }
        // Positive in front of the camera, since eye space looks down -z. Negated below, depths 20
        // and 5 sort as -20 and -5, farthest first.
        const float depth = -(view * glm::vec4(centre, 1.0f)).z;
        order.emplace_back(transparent && std::isfinite(depth) ? -depth : 0.0f, i);  // a NaN would break the sort
    }
    // Equal depths keep the frame's order. A plain sort with the index as the tie-break gives the
    // order a stable sort gives, without the buffer std::stable_sort allocates on every call.
    if (transparent) std::sort(order.begin(), order.end());
    if (order.empty()) return;

    glUseProgram(mesh.id);
    glUniformMatrix4fv(mesh.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3fv(mesh.cam_pos, 1, glm::value_ptr(f.camera.position));
    const int light_count = static_cast<int>(std::min<std::size_t>(4, f.lights.size()));
    // All four slots are uploaded, so the unused ones are zeroed.
    std::array<glm::vec3, 4> dirs{}, colors{};
    for (int i = 0; i < light_count; ++i) {
        const auto& l = f.lights[static_cast<std::size_t>(i)];
        dirs[static_cast<std::size_t>(i)] = -glm::normalize(l.direction);
        colors[static_cast<std::size_t>(i)] = l.color * l.intensity;
    }
    glUniform1i(mesh.light_count, light_count);
    glUniform3fv(mesh.light_dir, 4, glm::value_ptr(dirs[0]));
    glUniform3fv(mesh.light_color, 4, glm::value_ptr(colors[0]));
    glUniform3fv(mesh.amb_sky, 1, glm::value_ptr(f.ambient_sky));
    glUniform3fv(mesh.amb_ground, 1, glm::value_ptr(f.ambient_ground));
    SetFog(mesh.fog, mesh.fog_color, f.fog);
    glActiveTexture(GL_TEXTURE0);

    // Opaque draws are grouped by mesh and material so each group is one instanced call; the
    // transparent ones keep their back-to-front order (runs of equal neighbours still merge).
    keyed.clear();
    for (const auto& [depth, index] : order) {
        const MeshDraw& d = f.meshes[index];
        // A negative determinant means the matrix mirrors the mesh, which turns its triangles'
        // winding round.
        const bool flip = glm::determinant(glm::mat3(d.model)) < 0.0f;
        // The texture id lies in bits 1 to 32 with the mesh id above it, so sorting groups by
        // mesh, then texture, then winding. Mesh 3 with texture 5, mirrored, gives (3 << 33) | 11.
        keyed.push_back({(std::uint64_t(d.mesh.value) << 33) | (std::uint64_t(d.material.main_texture.value) << 1) |
                             (flip ? 1u : 0u),
                         MaterialKey(d.material), index, flip});
    }
    if (!transparent) {
        std::sort(keyed.begin(), keyed.end(), [](const KeyedDraw& a, const KeyedDraw& b) {
            if (a.coarse != b.coarse) return a.coarse < b.coarse;
            if (a.material != b.material) return a.material < b.material;
            return a.index < b.index;  // the frame's order within a group, as a stable sort keeps it
        });
    }
    instances.clear();
    runs.clear();
    const KeyedDraw* previous = nullptr;
    for (const KeyedDraw& k : keyed) {
        const MeshDraw& d = f.meshes[k.index];
        // Starts a run where either key changes; its first instance is the one about to be pushed.
        // Keys A A B give runs (first 0, count 2) and (first 2, count 1).
        if (!previous || previous->coarse != k.coarse || previous->material != k.material)
            runs.push_back({k.index, instances.size(), 0, k.mirrored});
        previous = &k;
        ++runs.back().count;
        // The inverse transpose keeps normals perpendicular to the surface under uneven scale,
        // where the model matrix itself would tilt them.
        instances.push_back({d.model, glm::inverseTranspose(glm::mat3(d.model))});
    }
    // One upload holds the instances of every run, in the order the runs were counted.
    Stream(instance_vbo, instance_capacity, instances);

    for (const MeshRun& run : runs) {
        const MeshDraw& d = f.meshes[run.draw];
        // Cannot miss, because the selection above took only ids found in this map.
        const GpuMesh& gm = meshes.at(d.mesh.value);
        const Material& m = d.material;
        // A mirrored model matrix flips the winding; the game's frame is mirrored already.
        glFrontFace(run.mirrored ? GL_CCW : GL_CW);
        glUniform4f(mesh.uv_st, m.texture_scale.x, m.texture_scale.y, m.texture_offset.x, m.texture_offset.y);
        glUniform4fv(mesh.base, 1, glm::value_ptr(m.base_color));
        const glm::vec3 emission = m.emission ? m.emission_color : glm::vec3(0.0f);
        glUniform3fv(mesh.emission, 1, glm::value_ptr(emission));
        glUniform1i(mesh.unlit, m.unlit ? 1 : 0);
        glUniform2f(mesh.surface, std::clamp(m.metallic, 0.0f, 1.0f), std::clamp(m.smoothness, 0.0f, 1.0f));
        // A material without a texture gets the white one, which leaves its base colour unchanged.
        glBindTexture(GL_TEXTURE_2D, TextureFor(m.main_texture, white_tex));
        glBindVertexArray(gm.vao);
        PointInstances(run.first);
        glDrawElementsInstanced(GL_TRIANGLES, gm.index_count, GL_UNSIGNED_INT, nullptr, run.count);
        ++stats.draw_calls;
        stats.meshes_drawn += run.count;
        stats.triangles += gm.index_count / 3 * run.count;
    }
    // Leaves the winding as Render set it, whatever the last run used.
    glFrontFace(GL_CW);
}

// Lays one flat quad per shadow on the ground and draws them all in a single call. It ends with
// blending off, so Render turns it on again before the transparent meshes.
void GlRenderer::State::DrawShadows(const FrameDesc& f, const glm::mat4& view_proj) {
    if (f.shadows.empty()) return;
    fx_vertices.clear();
    for (const BlobShadow& s : f.shadows) {
        const float yaw = glm::radians(s.yaw);
        // Yaw 0 points along +z and yaw 90 along +x, with across at right angles in the ground
        // plane.
        const glm::vec3 along(std::sin(yaw), 0.0f, std::cos(yaw)), across(std::cos(yaw), 0.0f, -std::sin(yaw));
        // The small lift, together with the polygon offset below, keeps the quad from flickering
        // against the ground it lies on.
        const glm::vec3 c = s.position + glm::vec3(0.0f, 0.03f, 0.0f);
        // Half extents: a radius of (1, 2) makes a quad 2 wide and 4 long.
        const glm::vec3 a = across * s.radius.x, b = along * s.radius.y;
        const glm::vec4 col(0.0f, 0.0f, 0.0f, std::clamp(s.strength, 0.0f, 1.0f));
        const FxVertex q[4] = {{c - a - b, {0, 0}, col}, {c + a - b, {1, 0}, col}, {c + a + b, {1, 1}, col}, {c - a + b, {0, 1}, col}};
        for (int k : {0, 1, 2, 0, 2, 3}) fx_vertices.push_back(q[k]);
    }
    stats.shadows = static_cast<int>(f.shadows.size());
    Stream(fx_vbo, fx_capacity, fx_vertices);
    glUseProgram(fx.id);
    glUniformMatrix4fv(fx.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3fv(fx.cam_pos, 1, glm::value_ptr(f.camera.position));
    SetFog(fx.fog, fx.fog_color, f.fog);
    glUniform1i(fx.mode, 2);
    glBindTexture(GL_TEXTURE_2D, white_tex);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Shadows are tested against depth but do not write it, so overlapping ones blend and do not
    // cut each other out.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative values pull the quad towards the viewer in depth.
    glPolygonOffset(-2.0f, -4.0f);
    glBindVertexArray(fx_vao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(fx_vertices.size()));
    ++stats.draw_calls;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

// Sorts the billboards far to near, builds all their quads in one buffer in that order, and draws
// it in stretches that share texture and blend mode.
void GlRenderer::State::DrawBillboards(const FrameDesc& f, const glm::mat4& view, const glm::mat4& view_proj) {
    if (f.billboards.empty()) return;
    order.clear();
    for (std::size_t i = 0; i < f.billboards.size(); ++i) {
        const float z = (view * glm::vec4(f.billboards[i].position, 1.0f)).z;  // most negative (farthest) first
        order.emplace_back(std::isfinite(z) ? z : 0.0f, i);                     // a NaN would break the sort
    }
    std::sort(order.begin(), order.end());  // equal depths in the frame's order (the index breaks ties)

    // Normalised because mat3_cast gives a pure rotation only for a unit quaternion. The camera's
    // right and up span the screen plane, so quads built on them face the viewer.
    const glm::mat3 cam = glm::mat3_cast(glm::normalize(f.camera.rotation));
    const glm::vec3 right = cam * glm::vec3(1, 0, 0), up = cam * glm::vec3(0, 1, 0);
    fx_vertices.clear();
    for (const auto& [depth, i] : order) {
        const Billboard& b = f.billboards[i];
        const float r = glm::radians(b.rotation);
        // Half the width along the turned right axis. At 90 degrees rx points up and ry to the
        // left, so the quad turns counter-clockwise on screen.
        const glm::vec3 rx = (right * std::cos(r) + up * std::sin(r)) * (b.size.x * 0.5f);
        const glm::vec3 ry = (up * std::cos(r) - right * std::sin(r)) * (b.size.y * 0.5f);
        // v is 0 at the quad's upper edge, the way images are stored top row first.
        const FxVertex q[4] = {{b.position - rx - ry, {0, 1}, b.color}, {b.position + rx - ry, {1, 1}, b.color},
                               {b.position + rx + ry, {1, 0}, b.color}, {b.position - rx + ry, {0, 0}, b.color}};
        for (int k : {0, 1, 2, 0, 2, 3}) fx_vertices.push_back(q[k]);
    }
    stats.billboards = static_cast<int>(f.billboards.size());
    Stream(fx_vbo, fx_capacity, fx_vertices);
    glUseProgram(fx.id);
    glUniformMatrix4fv(fx.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3fv(fx.cam_pos, 1, glm::value_ptr(f.camera.position));
    SetFog(fx.fog, fx.fog_color, f.fog);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(fx_vao);
    // Runs of the same texture and blend mode, in back-to-front order.
    std::size_t start = 0;
    // Only neighbours merge, since reordering would break the blending: textures A A B A make
    // three draws.
    while (start < order.size()) {
        const Billboard& first = f.billboards[order[start].second];
        std::size_t end = start + 1;
        while (end < order.size()) {
            const Billboard& b = f.billboards[order[end].second];
            if (b.texture != first.texture || b.additive != first.additive) break;
            ++end;
        }
        glUniform1i(fx.mode, first.additive ? 1 : 0);
        // Additive quads add their colour scaled by alpha to what is there, so they only brighten
        // it.
        if (first.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, TextureFor(first.texture, disc_tex));
        // Six vertices per quad, in sorted order: a run of one at position 2 draws 6 vertices from
        // vertex 12.
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 6), static_cast<GLsizei>((end - start) * 6));
        ++stats.draw_calls;
        start = end;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

// ---- public -----------------------------------------------------------------------------------

GlRenderer::GlRenderer() : s_(std::make_unique<State>()) {}

// Needs a current GL context. Returns null on failure, with the reason in error when the caller
// passed one. Once the renderer object exists, a failure destroys it, and its destructor deletes
// what was made so far.
std::unique_ptr<GlRenderer> GlRenderer::Create(int width, int height, std::string* error, const GlRendererOptions& options) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (std::string why; !gl::ContextUsable(why)) return fail(why);
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    State& s = *r->s_;
    std::string why;
    s.mesh.id = LinkProgram(kMeshVs, kMeshFs, why);
    // Each program is linked only if the one before it was, so why keeps the first failure's
    // message and the test of ui.id covers all four.
    if (s.mesh.id) s.sky.id = LinkProgram(kSkyVs, kSkyFs, why);
    if (s.sky.id) s.fx.id = LinkProgram(kFxVs, kFxFs, why);
    if (s.fx.id) s.ui.id = LinkProgram(kUiVs, kUiFs, why);
    if (!s.ui.id) return fail(why);

    // A uniform the linker dropped gives -1, which glUniform calls ignore.
    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    auto& m = s.mesh;
    m.view_proj = loc(m.id, "u_view_proj");
    m.uv_st = loc(m.id, "u_uv_st");
    m.base = loc(m.id, "u_base");
    m.emission = loc(m.id, "u_emission");
    m.unlit = loc(m.id, "u_unlit");
    m.surface = loc(m.id, "u_surface");
    m.cam_pos = loc(m.id, "u_cam_pos");
    m.light_count = loc(m.id, "u_light_count");
    m.light_dir = loc(m.id, "u_light_dir");
    m.light_color = loc(m.id, "u_light_color");
    m.amb_sky = loc(m.id, "u_amb_sky");
    m.amb_ground = loc(m.id, "u_amb_ground");
    m.fog = loc(m.id, "u_fog");
    m.fog_color = loc(m.id, "u_fog_color");
    m.tex = loc(m.id, "u_tex");
    auto& k = s.sky;
    k.inv_view_proj = loc(k.id, "u_inv_view_proj");
    k.zenith = loc(k.id, "u_zenith");
    k.horizon = loc(k.id, "u_horizon");
    k.ground = loc(k.id, "u_ground");
    k.sun_dir = loc(k.id, "u_sun_dir");
    k.sun_color = loc(k.id, "u_sun_color");
    auto& f = s.fx;
    f.view_proj = loc(f.id, "u_view_proj");
    f.mode = loc(f.id, "u_mode");
    f.cam_pos = loc(f.id, "u_cam_pos");
    f.fog = loc(f.id, "u_fog");
    f.fog_color = loc(f.id, "u_fog_color");
    f.tex = loc(f.id, "u_tex");
    s.ui.viewport = loc(s.ui.id, "u_viewport");
    s.ui.tex = loc(s.ui.id, "u_tex");
    // The programs that sample a texture read unit 0, the one Render makes active. A uniform
    // belongs to the program in use, hence the glUseProgram first.
    for (GLuint p : {s.mesh.id, s.fx.id, s.ui.id}) {
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "u_tex"), 0);
    }

    // Anisotropic filtering, except on software rasterisers, where it costs a hundredfold.
    const auto* gl_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string device = gl_renderer ? gl_renderer : "";
    const bool software = device.find("llvmpipe") != std::string::npos || device.find("softpipe") != std::string::npos ||
                          device.find("swrast") != std::string::npos;
    if (options.anisotropy > 1 && !software &&
        (gl::HasExtension("GL_EXT_texture_filter_anisotropic") || gl::HasExtension("GL_ARB_texture_filter_anisotropic"))) {
        // The limit may only be queried where the extension exists. The lower of the driver's
        // limit and the option wins: 16 and 8 give 8.
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &s.max_anisotropy);
        s.max_anisotropy = std::min(s.max_anisotropy, static_cast<float>(options.anisotropy));
    }

    TextureOptions plain;
    plain.repeat = false;
    plain.mipmaps = false;
    // One white texel, so multiplying by it changes nothing.
    s.white_tex = s.MakeTexture(Image(1, 1, Rgba8{255, 255, 255, 255}), plain);
    TextureOptions soft;
    soft.repeat = false;
    s.disc_tex = s.MakeTexture([] {
        Image img(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Measured from the middle of the 64 texel square, between texels 31 and 32, so
                // the disc is symmetrical.
                const float d = glm::length(glm::vec2(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f)) / 32.0f;
                const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                // A smoothstep from the centre outward: d = 0.5 gives a = 0.5 and alpha 127. It
                // reaches 0 at the border, so clamping smears no edge.
                img.Set(x, y, Rgba8{255, 255, 255, static_cast<std::uint8_t>(a * a * (3.0f - 2.0f * a) * 255.0f)});
            }
        return img;
    }(), soft);

    glGenVertexArrays(1, &s.empty_vao);
    glGenVertexArrays(1, &s.fx_vao);
    glGenBuffers(1, &s.fx_vbo);
    glGenBuffers(1, &s.instance_vbo);
    // The vertex array remembers the buffer bound when each attribute is set, so later draws only
    // bind the array.
    glBindVertexArray(s.fx_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.fx_vbo);
    SetupAttribute(0, 3, GL_FLOAT, false, sizeof(FxVertex), offsetof(FxVertex, pos));
    SetupAttribute(1, 2, GL_FLOAT, false, sizeof(FxVertex), offsetof(FxVertex, uv));
    SetupAttribute(2, 4, GL_FLOAT, false, sizeof(FxVertex), offsetof(FxVertex, color));
    glGenVertexArrays(1, &s.ui_vao);
    glGenBuffers(1, &s.ui_vbo);
    glBindVertexArray(s.ui_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.ui_vbo);
    SetupAttribute(0, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, pos));
    SetupAttribute(1, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, uv));
    SetupAttribute(2, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, local));
    SetupAttribute(3, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, color));
    SetupAttribute(4, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, color2));
    SetupAttribute(5, 3, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, size_radius));
    SetupAttribute(6, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, fill));
    SetupAttribute(7, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, clip));
    glBindVertexArray(0);
    // Room for a busy frame's particles and UI from the start, so they never grow in a frame.
    for (auto [vbo, capacity] : {std::pair{s.fx_vbo, &s.fx_capacity}, std::pair{s.ui_vbo, &s.ui_capacity}}) {
        *capacity = std::size_t{256} * 1024;
        // Allocates 256 KiB without filling it. The recorded capacity must match what is allocated
        // here.
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(*capacity), nullptr, GL_STREAM_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // At least 1 pixel each way, so the targets can be made and the aspect ratio never divides by
    // zero.
    s.size = {std::max(width, 1), std::max(height, 1)};
    s.options = options;
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    s.targets.samples = std::clamp(options.msaa_samples, 0, static_cast<int>(max_samples));
    // A single sample smooths nothing, so it takes the plain path without a resolve.
    if (s.targets.samples == 1) s.targets.samples = 0;
    if (!s.targets.Ensure(s.size)) return fail("cannot make a render target of " + std::to_string(s.size.x) + "x" + std::to_string(s.size.y));
    // Picks up an error left by the calls above, most of which report nothing themselves.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return fail("GL error " + std::to_string(e) + " while setting up");
    return r;
}

// The context that made these objects must still be current, as the deletions go to whichever one
// is.
GlRenderer::~GlRenderer() {
    State& s = *s_;
    for (auto& [id, m] : s.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    for (auto& [id, t] : s.textures) glDeleteTextures(1, &t.tex);
    for (auto& [key, t] : s.text_cache) glDeleteTextures(1, &t.tex);
    s.atlas.Release();
    glDeleteTextures(1, &s.white_tex);
    glDeleteTextures(1, &s.disc_tex);
    glDeleteVertexArrays(1, &s.empty_vao);
    glDeleteVertexArrays(1, &s.fx_vao);
    glDeleteVertexArrays(1, &s.ui_vao);
    glDeleteBuffers(1, &s.fx_vbo);
    glDeleteBuffers(1, &s.instance_vbo);
    glDeleteBuffers(1, &s.ui_vbo);
    for (GLuint p : {s.mesh.id, s.sky.id, s.fx.id, s.ui.id}) glDeleteProgram(p);
    s.targets.Release();
}

// Returns the empty id for data ValidMesh refuses. The mesh gets its own vertex array, which
// records both buffers and the attribute layout.
MeshId GlRenderer::CreateMesh(const MeshData& data) {
    if (!ValidMesh(data)) return {};
    State& s = *s_;
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    PackVertices(data, s.packed);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.packed.size() * sizeof(MeshVertex)), s.packed.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)), data.indices.data(),
                 GL_STATIC_DRAW);
    SetupAttribute(0, 3, GL_FLOAT, false, sizeof(MeshVertex), offsetof(MeshVertex, pos));
    SetupAttribute(1, 3, GL_FLOAT, false, sizeof(MeshVertex), offsetof(MeshVertex, normal));
    SetupAttribute(2, 2, GL_FLOAT, false, sizeof(MeshVertex), offsetof(MeshVertex, uv));
    // Normalised, so bytes 0 to 255 reach the shader as 0 to 1.
    SetupAttribute(3, 4, GL_UNSIGNED_BYTE, true, sizeof(MeshVertex), offsetof(MeshVertex, color));
    for (GLuint a = 4; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        // Attributes 4 to 10 advance once per instance, not once per vertex.
        glVertexAttribDivisor(a, 1);
    }
    // Ties these attributes to the shared instance buffer; DrawMeshes moves them to each run's
    // start.
    s.PointInstances(0);
    // Unbound before any other element buffer is bound, since that binding is part of the vertex
    // array.
    glBindVertexArray(0);
    m.index_count = static_cast<GLsizei>(data.indices.size());
    m.vertex_count = data.positions.size();
    BoundingSphere(data, m.centre, m.radius);
    // Meshes and textures draw from one counter, so no number names both a mesh and a texture.
    const MeshId id{s.next_id++};
    s.meshes.emplace(id.value, m);
    return id;
}

// Replaces a mesh's data under the same id. An unknown id or invalid data returns false and leaves
// the old mesh as it was.
bool GlRenderer::UpdateMesh(MeshId id, const MeshData& data) {
    State& s = *s_;
    auto it = s.meshes.find(id.value);
    if (it == s.meshes.end() || !ValidMesh(data)) return false;
    GpuMesh& m = it->second;
    PackVertices(data, s.packed);
    // Comes first because the element buffer written below is the one this vertex array holds.
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    const auto vbytes = static_cast<GLsizeiptr>(s.packed.size() * sizeof(MeshVertex));
    // The same vertex count rewrites the storage in place; another count allocates anew. The
    // attribute layout names the buffer, not its storage, so it holds either way.
    if (data.positions.size() == m.vertex_count) glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, s.packed.data());
    else glBufferData(GL_ARRAY_BUFFER, vbytes, s.packed.data(), GL_DYNAMIC_DRAW);
    const auto ibytes = static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t));
    if (static_cast<GLsizei>(data.indices.size()) == m.index_count) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, data.indices.data());
    else glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, data.indices.data(), GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
    m.vertex_count = data.positions.size();
    m.index_count = static_cast<GLsizei>(data.indices.size());
    // Culling uses this sphere, so a stale one would hide a mesh that has grown or moved.
    BoundingSphere(data, m.centre, m.radius);
    return true;
}

void GlRenderer::DestroyMesh(MeshId id) {
    auto it = s_->meshes.find(id.value);
    if (it == s_->meshes.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    s_->meshes.erase(it);
}

TextureId GlRenderer::CreateTexture(const Image& image, const TextureOptions& options) {
    // The pixel buffer must match the dimensions at 4 bytes a pixel: 2x2 needs 16.
    if (image.empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) return {};
    const TextureId id{s_->next_id++};
    // The options are stored with the texture, because UpdateTexture uploads with them again.
    s_->textures.emplace(id.value, GpuTexture{s_->MakeTexture(image, options), image.width, image.height, options});
    return id;
}

bool GlRenderer::UpdateTexture(TextureId id, const Image& image) {
    auto it = s_->textures.find(id.value);
    if (it == s_->textures.end() || image.empty()) return false;
    s_->Upload(it->second.tex, image, it->second.options);
    // The size may change with the image, and WarmUp sorts textures by their sides.
    it->second.width = image.width;
    it->second.height = image.height;
    return true;
}

void GlRenderer::DestroyTexture(TextureId id) {
    auto it = s_->textures.find(id.value);
    if (it == s_->textures.end()) return;
    glDeleteTextures(1, &it->second.tex);
    s_->textures.erase(it);
}

// Only notes the size. The targets are rebuilt by the next Render, so until then ReadPixels still
// returns the last frame at its own size.
void GlRenderer::Resize(int width, int height) {
    s_->size = {std::max(width, 1), std::max(height, 1)};
}

glm::ivec2 GlRenderer::size() const {
    return s_->size;
}

const RenderStats& GlRenderer::stats() const {
    return s_->stats;
}

glm::vec2 GlRenderer::MeasureText(std::string_view utf8, float font_size, bool bold, float wrap_width) {
    TextStyle st;
    // Text has whole pixel sizes, at least 1: 15.6 measures as 16 and 0.2 as 1.
    st.size = std::max(1, static_cast<int>(std::lround(font_size)));
    st.bold = bold;
    st.wrap_width = static_cast<int>(std::lround(wrap_width));
    return s_->fonts.Measure(utf8, st);
}

// Draws one frame from start to end, setting the GL state each pass expects. Without a render
// target it gives up before drawing.
void GlRenderer::Render(const FrameDesc& f) {
    State& s = *s_;
    s.stats = {};
    ++s.frame;
    if (!s.targets.Ensure(s.size)) {
        if (!s.reported_error) log::Error("render: no render target of {}x{}", s.size.x, s.size.y);
        // One flag serves this error and the GL error below, so the log gets a single line and not
        // one per frame.
        s.reported_error = true;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.targets.samples > 0 ? s.targets.fbo_ms : s.targets.fbo);
    glViewport(0, 0, s.size.x, s.size.y);
    // glClear obeys the depth mask, so with writes off the old depth would remain.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    const glm::vec3 clear = f.sky.enabled ? f.sky.horizon : f.clear_color;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const float aspect = static_cast<float>(s.size.x) / static_cast<float>(s.size.y);
    const glm::mat4 view = f.camera.View();
    const glm::mat4 view_proj = f.camera.Projection(aspect) * view;
    glActiveTexture(GL_TEXTURE0);

    if (f.sky.enabled) {
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        s.DrawSky(f, glm::inverse(view_proj));
        glDepthMask(GL_TRUE);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The z mirror in Camera::View reverses the winding on screen, so front faces are clockwise
    // here.
    glFrontFace(GL_CW);

    s.DrawMeshes(f, view, view_proj, false);
    s.DrawShadows(f, view_proj);
    // DrawShadows has just switched blending off. Depth writes go off as well, so one transparent
    // mesh does not hide another, while the opaque ones still cover them.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    s.DrawMeshes(f, view, view_proj, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    s.DrawBillboards(f, view, view_proj);
    s.DrawUi(f.ui);

    glBindVertexArray(0);
    // Resolves the samples into the plain target, which both the window copy and ReadPixels read.
    if (s.targets.samples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.targets.fbo_ms);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.targets.fbo);
        glBlitFramebuffer(0, 0, s.size.x, s.size.y, 0, 0, s.size.x, s.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (s.options.present) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.targets.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, s.size.x, s.size.y, 0, 0, s.size.x, s.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // After the UI is drawn, so the texts this frame used have been touched.
    s.EvictTexts();
    s.stats.meshes_alive = static_cast<int>(s.meshes.size());
    s.stats.textures_alive = static_cast<int>(s.textures.size());
    s.has_frame = true;
    if (GLenum e = glGetError(); e != GL_NO_ERROR && !s.reported_error) {
        log::Error("render: GL error 0x{:x} in a frame", static_cast<unsigned>(e));
        s.reported_error = true;
    }
}

// Draws a made-up frame of small samples through Render while its output is masked off, so the
// driver's first-use work happens now. Meshes and UI come from the scene, and the samples add the
// texture kinds, blend modes and windings it may lack.
void GlRenderer::WarmUp(const FrameDesc& scene) {
    State& s = *s_;
    FrameDesc& f = s.warm;
    f.Clear();
    f.camera = scene.camera;
    f.clear_color = scene.clear_color;
    f.sky = scene.sky;
    // The sky's program is warmed even when the scene clears to a plain colour.
    f.sky.enabled = true;
    f.lights = scene.lights;
    f.ambient_sky = scene.ambient_sky;
    f.ambient_ground = scene.ambient_ground;
    f.fog = scene.fog;
    f.meshes = scene.meshes;
    for (const auto& item : scene.ui.items()) {
        if (item.kind == UiDrawList::Kind::Rect) {
            f.ui.AddRect(scene.ui.rects()[item.index]);
        } else {
            const auto& t = scene.ui.texts()[item.index];
            f.ui.AddText(t.text, scene.ui.TextOf(t));
        }
    }

    // The driver builds a program's code per sampler state and texture size class (wrap,
    // filtering, mipmaps, power-of-two sides), per blend mode and per winding: one draw of each
    // kind of texture the renderer holds, in each pass, covers what later frames can ask for.
    std::vector<TextureId> kinds{TextureId{}};
    std::vector<unsigned> seen;
    for (const auto& [id, t] : s.textures) {
        auto pot = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
        // Textures with equal keys count as one kind. Repeating with mipmaps at 256x100 gives 1 +
        // 2 + 8 = 11, as only the width is a power of two.
        const unsigned key = (t.options.repeat ? 1u : 0u) | (t.options.mipmaps ? 2u : 0u) | (t.options.nearest ? 4u : 0u) |
                             (pot(t.width) ? 8u : 0u) | (pot(t.height) ? 16u : 0u);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        kinds.push_back(TextureId{id});
    }
    std::sort(kinds.begin() + 1, kinds.end(), [](TextureId a, TextureId b) { return a.value < b.value; });
    MeshId sample = !scene.meshes.empty() ? scene.meshes.front().mesh : MeshId{};
    // A scene without meshes borrows any mesh the renderer holds; with none at all the mesh
    // samples are left out.
    if (!sample && !s.meshes.empty()) sample = MeshId{s.meshes.begin()->first};
    const glm::vec3 ahead = scene.camera.position + glm::normalize(scene.camera.rotation) * glm::vec3(0, 0, 2);
    // Each kind adds three mesh draws, two billboards and one rect, so four kinds of texture plus
    // the empty one make 15, 10 and 5.
    for (TextureId t : kinds) {
        if (sample) {
            MeshDraw d;
            d.mesh = sample;
            d.material.main_texture = t;
            d.model = glm::scale(glm::translate(glm::mat4(1.0f), ahead), glm::vec3(0.01f));
            f.meshes.push_back(d);
            d.model = glm::scale(d.model, glm::vec3(-1, 1, 1));  // mirrored: the other winding
            f.meshes.push_back(d);
            d.material.base_color.a = 0.5f;  // the blended pass
            f.meshes.push_back(d);
        }
        Billboard b;
        b.position = ahead;
        b.size = glm::vec2(0.01f);
        b.texture = t;
        f.billboards.push_back(b);
        b.additive = true;
        f.billboards.push_back(b);
        UiRect r;
        r.size = glm::vec2(1.0f);
        r.texture = t;
        f.ui.AddRect(r);
    }
    f.shadows.push_back(BlobShadow{ahead, glm::vec2(0.01f), 0.0f, 0.5f});
    // A line from the glyph atlas (the small size of banners and labels) and a wrapped block
    // drawn whole: the two kinds of texture texts are drawn from.
    UiText text;
    text.size = glm::vec2(64.0f);
    text.font_size = 16.0f;
    f.ui.AddText(text, "0");
    text.wrap = true;
    f.ui.AddText(text, "0");

    // An empty scissor box: the driver sets every draw up as usual, but nothing reaches the
    // targets, so the last frame drawn is still the one a screenshot reads.
    const RenderStats stats = s.stats;
    const bool had_frame = s.has_frame;
    for (auto& [key, cached] : s.text_cache) cached.warmed = false;  // the last scene's texts age as usual
    s.warming = true;
    s.draw_all = true;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    Render(f);
    glDisable(GL_SCISSOR_TEST);
    s.draw_all = false;
    s.warming = false;
    // Waits until the GPU is done, so the cost falls into loading and not into the first visible
    // frame.
    glFinish();
    s.stats = stats;
    // Restored because Render sets it: without an earlier frame the targets hold nothing for
    // ReadPixels to return.
    s.has_frame = had_frame;
}

// Copies the last frame from the resolved target, top row first. Returns false before the first
// frame and on a GL error, including one still pending from earlier calls.
bool GlRenderer::ReadPixels(Image& out) {
    State& s = *s_;
    if (!s.has_frame || !s.targets.fbo) return false;
    const glm::ivec2 sz = s.targets.size;  // the size the last frame was drawn at
    out = Image(sz.x, sz.y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.targets.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, sz.x, sz.y, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) return false;
    // GL returns rows from the bottom up; Image keeps the top row first.
    out.FlipVertical();
    // Blending lowers the target's alpha too: a draw at 0.5 over 1 leaves 0.75, or 191. The
    // picture itself is meant to be opaque.
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

}  // namespace engine::render
