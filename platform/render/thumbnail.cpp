/*
 * Draws meshes into an image on the CPU in three passes. The first turns the vertices into view
 * space and grows a box around them, the second fills triangles into depth and colour buffers of
 * samples, and the third averages the samples into pixels. The box has to be complete before
 * drawing starts, because scale and centre come from all parts together. Positions are rotated for
 * the viewer while normals stay in model space, where the light is given.
 */
#include "platform/render/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine::render {

Image RenderThumbnail(const std::vector<ThumbnailPart>& parts, const ThumbnailView& view) {
    const int ss = std::max(1, view.supersample);
    // W and H count samples, not pixels: 256 x 128 at 3 samples per axis gives buffers of 768 x
    // 384.
    const int W = std::max(1, view.width) * ss, H = std::max(1, view.height) * ss;
    // The viewer sits on +z (screen x right, y up, depth toward the viewer): the model turns by
    // yaw about y, its nose toward the viewer's right, and tips its top toward the viewer by pitch.
    glm::mat4 rot = glm::rotate(glm::mat4(1.0f), glm::radians(view.pitch), glm::vec3(1, 0, 0));
    // The yaw is multiplied on the right, so it acts on a vertex first and the pitch then tips the
    // turned model. Swapping the two would tilt the yaw axis.
    rot = glm::rotate(rot, glm::radians(view.yaw), glm::vec3(0, 1, 0));

    struct Vtx {
        glm::vec3 p;  // view space
        glm::vec3 n;  // model space
        glm::vec4 c;
    };
    // One entry per part, left empty where there is no mesh, so verts[k] keeps matching parts[k]
    // in the drawing loop.
    std::vector<std::vector<Vtx>> verts(parts.size());
    // The box starts inside out, so the first vertex sets both corners, and lo.x > hi.x later
    // means that there was no vertex.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const ThumbnailPart& part = parts[k];
        if (!part.mesh) continue;
        // The inverse transpose keeps normals perpendicular to their surface when the part is
        // scaled unevenly.
        const glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(part.transform));
        const MeshData& m = *part.mesh;
        verts[k].reserve(m.positions.size());
        for (std::size_t i = 0; i < m.positions.size(); ++i) {
            const glm::vec3 world = glm::vec3(part.transform * glm::vec4(m.positions[i], 1.0f));
            const glm::vec3 p = glm::vec3(rot * glm::vec4(world, 1.0f));
            // Normals and colours may be shorter than positions: a missing normal points up, and a
            // missing colour counts as white.
            glm::vec3 n = i < m.normals.size() ? normalMat * m.normals[i] : glm::vec3(0, 1, 0);
            if (glm::length(n) > 1e-6f) n = glm::normalize(n);
            const glm::vec4 c = (i < m.colors.size() ? m.colors[i] : glm::vec4(1.0f)) * part.color;
            verts[k].push_back({p, n, c});
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    Image out(view.width, view.height);
    if (lo.x > hi.x) return out;

    // Fit the model's view-space box into the picture, keeping its proportions.
    const float usableW = W * (1.0f - 2.0f * view.margin), usableH = H * (1.0f - 2.0f * view.margin);
    // The tighter axis decides. With 768 x 384 samples and a margin of 0.06, a box 4 wide and 1.5
    // high gives min(675.84 / 4, 337.92 / 1.5) = 168.96. The floor of 1e-6 avoids a division by
    // zero for a flat box.
    const float scale = std::min(usableW / std::max(hi.x - lo.x, 1e-6f), usableH / std::max(hi.y - lo.y, 1e-6f));
    const glm::vec2 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    auto toScreen = [&](const glm::vec3& p) {
        // Image rows grow downward, so y is flipped; z passes through unscaled for the depth test.
        return glm::vec3(W * 0.5f + (p.x - centre.x) * scale, H * 0.5f - (p.y - centre.y) * scale, p.z);
    };

    std::vector<float> depth(static_cast<std::size_t>(W) * H, -std::numeric_limits<float>::max());
    std::vector<glm::vec4> colour(static_cast<std::size_t>(W) * H, glm::vec4(0.0f));
    const glm::vec3 light = glm::normalize(view.light);
    // The view direction is turned back into model space, to be compared with normals and light
    // there.
    const glm::vec3 toViewer = glm::vec3(glm::inverse(rot) * glm::vec4(0, 0, 1, 0));
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!parts[k].mesh) continue;
        const auto& idx = parts[k].mesh->indices;
        const auto& vs = verts[k];
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
            // An index beyond the vertices drops its triangle only.
            if (idx[t] >= vs.size() || idx[t + 1] >= vs.size() || idx[t + 2] >= vs.size()) continue;
            const Vtx* v[3] = {&vs[idx[t]], &vs[idx[t + 1]], &vs[idx[t + 2]]};
            const glm::vec3 s0 = toScreen(v[0]->p), s1 = toScreen(v[1]->p), s2 = toScreen(v[2]->p);
            // Twice the signed area. Dividing the weights by it makes them positive inside for
            // either winding, so triangles facing away are drawn too. For (0,0), (4,0), (0,4) the
            // area is 16, and the sample at (0.5,0.5) gets 12/16, 2/16 and 2/16, which add up to
            // 1.
            const float area = (s1.x - s0.x) * (s2.y - s0.y) - (s1.y - s0.y) * (s2.x - s0.x);
            if (std::fabs(area) < 1e-9f) continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({s0.x, s1.x, s2.x}))));
            const int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({s0.x, s1.x, s2.x}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({s0.y, s1.y, s2.y}))));
            const int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({s0.y, s1.y, s2.y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float px = x + 0.5f, py = y + 0.5f;
                    float w0 = (s1.x - px) * (s2.y - py) - (s1.y - py) * (s2.x - px);
                    float w1 = (s2.x - px) * (s0.y - py) - (s2.y - py) * (s0.x - px);
                    float w2 = (s0.x - px) * (s1.y - py) - (s0.y - py) * (s1.x - px);
                    w0 /= area;
                    w1 /= area;
                    w2 /= area;
                    if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
                    const float z = w0 * s0.z + w1 * s1.z + w2 * s2.z;
                    const std::size_t at = static_cast<std::size_t>(y) * W + x;
                    // Larger z is nearer; on a tie the triangle drawn first stays.
                    if (z <= depth[at]) continue;
                    depth[at] = z;
                    glm::vec3 n = w0 * v[0]->n + w1 * v[1]->n + w2 * v[2]->n;
                    if (glm::length(n) > 1e-6f) n = glm::normalize(n);
                    if (glm::dot(n, toViewer) < 0.0f) n = -n;  // a face seen from behind
                    const glm::vec4 c = w0 * v[0]->c + w1 * v[1]->c + w2 * v[2]->c;
                    const float diffuse = std::max(0.0f, glm::dot(n, light));
                    const float sky = 0.5f + 0.5f * n.y;
                    const glm::vec3 h = glm::normalize(light + toViewer);
                    const float specular = std::pow(std::max(0.0f, glm::dot(n, h)), 24.0f) * 0.35f;
                    const glm::vec3 lit = glm::vec3(c) * (0.34f + 0.18f * sky + 0.62f * diffuse) + glm::vec3(specular);
                    // The light factors can reach 1.14 before the highlight is added, hence the
                    // cap. Alpha is set to 1 whatever the vertex alpha, since the averaging below
                    // counts covered samples by it.
                    colour[at] = glm::vec4(glm::min(lit, glm::vec3(1.0f)), 1.0f);
                }
        }
    }
    // Average each pixel's samples; alpha is the share of samples the model covers.
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            glm::vec4 sum(0.0f);
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) sum += colour[static_cast<std::size_t>(y * ss + sy) * W + (x * ss + sx)];
            const float a = sum.a / static_cast<float>(ss * ss);
            // Dividing by the covered samples only keeps edges from darkening toward the empty
            // background. With 4 of 9 samples covered, the colour is the mean of those 4 and alpha
            // is 4/9.
            const glm::vec3 rgb = sum.a > 0.0f ? glm::vec3(sum) / sum.a : glm::vec3(0.0f);
            out.Set(x, y, ToRgba8(glm::vec4(rgb, a)));
        }
    return out;
}

}  // namespace engine::render
