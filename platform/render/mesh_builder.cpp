/*
 * Builds triangle meshes on the CPU from a few shape parameters. The builders append vertices to a
 * MeshData and then index them from the vertex count they started at; positions have to go in
 * first, because AddTriangle reads them to settle the winding against an outward direction given
 * by the caller. Larger shapes reuse smaller ones: a wheel is a lathe profile, a cylinder is a
 * cone, wall pieces are boxes, and a car body joins a section loft with quads, panes and boxes.
 * Apart from constants, the one thing kept between calls is the per-thread buffer that normal
 * recalculation sums into.
 */
#include "platform/render/mesh_builder.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_inverse.hpp>

namespace engine::render {
namespace {

constexpr float kPi = glm::pi<float>();

// Pushes to the four vertex arrays together, which keeps them the same length, and returns the new
// vertex's index for the triangles that follow.
std::uint32_t AddVertex(MeshData& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv, const glm::vec4& c) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
    m.colors.push_back(c);
    return static_cast<std::uint32_t>(m.positions.size() - 1);
}

// Adds triangle a, b, c wound so that its face normal agrees with `outward`.
void AddTriangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, const glm::vec3& outward) {
    // Only the sign of the dot product counts, so `outward` need not be unit length or exact. For
    // a = (0,0,0), b = (1,0,0), c = (0,0,1) the cross product is (0,-1,0); with outward +y the dot
    // is -1 and the triangle is stored as a, c, b.
    const glm::vec3 face = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (glm::dot(face, outward) >= 0.0f) m.indices.insert(m.indices.end(), {a, b, c});
    else m.indices.insert(m.indices.end(), {a, c, b});
}

// Quad a, b, c, d given in order around its edge.
void AddQuadIndices(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, const glm::vec3& outward) {
    // Splits along the a-c diagonal. Each half is oriented by itself, so the corners may run
    // either way round, but they must not be given in a crossing order.
    AddTriangle(m, a, b, c, outward);
    AddTriangle(m, a, c, d, outward);
}

// A flat quad with its own four vertices.
void AddQuad(MeshData& m, const std::array<glm::vec3, 4>& p, const glm::vec3& normal, const std::array<glm::vec2, 4>& uv,
             const glm::vec4& color) {
    // Read before the vertices go in, so it is the index of the first of the four.
    const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
    for (int i = 0; i < 4; ++i) AddVertex(m, p[static_cast<std::size_t>(i)], normal, uv[static_cast<std::size_t>(i)], color);
    AddQuadIndices(m, base, base + 1, base + 2, base + 3, normal);
}

// Crosses the two diagonals instead of two edges, which gives one averaged normal for a quad that
// is not quite flat and still works when one edge has shrunk to a point. `hint` picks which of the
// two sides is outward.
glm::vec3 QuadNormal(const std::array<glm::vec3, 4>& p, const glm::vec3& hint) {
    glm::vec3 n = glm::cross(p[2] - p[0], p[3] - p[1]);
    // A quad without area has no direction of its own, so the hint stands in; it must not be zero
    // in that case.
    if (glm::length(n) < 1e-12f) return glm::normalize(hint);
    n = glm::normalize(n);
    return glm::dot(n, hint) < 0.0f ? -n : n;
}

// Corner order matches the around-the-edge order AddQuad expects. BuildBox also turns these 0/1
// values into -1/+1 corner signs.
constexpr std::array<glm::vec2, 4> kQuadUv = {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};

// Repeatable pseudo-random numbers for the chunk cuts.
struct Lcg {
    std::uint32_t state;
    float Next() {
        // Unsigned arithmetic wraps modulo 2^32, so the same starting state gives the same
        // sequence on each platform.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, and divides by 2^24. The result is
        // at least 0 and stays below 1; the low bits of such a generator repeat after short
        // periods and are dropped.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

}  // namespace

Bounds MeshData::bounds() const {
    Bounds b;
    // A mesh without vertices reports a zero-sized box at the origin.
    if (positions.empty()) return b;
    // Starting from a real vertex keeps the origin out of the box when the whole mesh lies away
    // from it.
    b.min = b.max = positions.front();
    for (const auto& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

void MeshData::Append(const MeshData& other, const glm::mat4& transform, const glm::vec4& tint) {
    // Taken before anything is pushed; the source's indices count from 0 and are shifted by this
    // amount.
    const std::uint32_t base = static_cast<std::uint32_t>(positions.size());
    // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2 turns
    // the tangent (1,-1,0) into (2,-1,0) and the normal (1,1,0) into (0.5,1,0), whose dot product
    // is still 0. The transform's 3x3 part must be invertible.
    const glm::mat3 normal_matrix = glm::inverseTranspose(glm::mat3(transform));
    // Empty colours mean white, but the loop below pushes a colour per vertex. Without this fill
    // the new colours would land on the old vertices.
    if (colors.empty() && !positions.empty()) colors.assign(positions.size(), glm::vec4(1.0f));
    for (std::size_t i = 0; i < other.positions.size(); ++i) {
        positions.push_back(glm::vec3(transform * glm::vec4(other.positions[i], 1.0f)));
        // A source with short or empty attribute arrays gets defaults here: normal up, uv zero,
        // colour white before the tint. The target's arrays therefore grow by the same amount.
        normals.push_back(i < other.normals.size() ? glm::normalize(normal_matrix * other.normals[i]) : glm::vec3(0, 1, 0));
        uvs.push_back(i < other.uvs.size() ? other.uvs[i] : glm::vec2(0.0f));
        colors.push_back((i < other.colors.size() ? other.colors[i] : glm::vec4(1.0f)) * tint);
    }
    // A mirroring transform turns the winding inside out; keep faces facing out.
    const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
    // With base 10, the triangle 0, 1, 2 becomes 10, 11, 12, or 10, 12, 11 under a mirroring
    // transform. One or two indices left over at the end are ignored.
    for (std::size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        indices.push_back(base + other.indices[i]);
        indices.push_back(base + other.indices[mirrored ? i + 2 : i + 1]);
        indices.push_back(base + other.indices[mirrored ? i + 1 : i + 2]);
    }
}

void MeshData::Transform(const glm::mat4& transform) {
    // Built in a second mesh because Append reads its source while growing its target. The target
    // starts empty, so the indices keep their values unless a mirroring transform reorders them.
    MeshData moved;
    moved.Append(*this, transform);
    // Append writes white for a mesh without colours; clearing them restores the empty state that
    // means the same.
    if (colors.empty()) moved.colors.clear();
    *this = std::move(moved);
}

void MeshData::SetColor(const glm::vec4& color) {
    // Replaces whatever was there and matches the current vertex count, so vertices added directly
    // afterwards need their own colours.
    colors.assign(positions.size(), color);
}

namespace {
// One buffer per thread, so two threads can recalculate different meshes at once without sharing
// sums.
std::vector<glm::vec3>& NormalSums() {
    static thread_local std::vector<glm::vec3> sums;
    return sums;
}
}  // namespace

// Affects the calling thread's buffer only, so call it on the thread that will do the
// recalculation. Asking for less than is already held changes nothing.
void MeshData::ReserveNormalRecalculation(std::size_t vertices) { NormalSums().reserve(vertices); }

void MeshData::RecalculateNormals() {
    // The sums are made in storage kept between calls (it grows to the largest mesh once, or to
    // what ReserveNormalRecalculation asked for), and the normals are written in place, so a mesh
    // dented and recalculated in a frame allocates nothing. A vertex on no triangle keeps the
    // normal it had.
    std::vector<glm::vec3>& sums = NormalSums();
    // Clears the sums left by the previous mesh while keeping the capacity.
    sums.assign(positions.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const auto a = indices[i], b = indices[i + 1], c = indices[i + 2];
        const glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);  // length = 2 * area
        // Adding the cross product unnormalised is what weights by area: triangles of area 2 and 1
        // add vectors of length 4 and 2. Vertices at the same place but with different indices are
        // summed apart, so hard edges stay hard.
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    }
    // Only entries missing from the array are filled with up; those already there are kept for the
    // test below.
    normals.resize(positions.size(), glm::vec3(0, 1, 0));
    for (std::size_t i = 0; i < normals.size(); ++i) {
        // Also leaves the old normal alone when the faces around a vertex cancel out, where
        // normalizing would divide by zero.
        if (glm::length(sums[i]) > 1e-12f) normals[i] = glm::normalize(sums[i]);
    }
}

MeshData BuildBox(const glm::vec3& size, const glm::vec3& center, float uv_per_metre) {
    struct Face {
        glm::vec3 n, u, v;
    };
    // Each row holds the outward normal and the two directions in which the face's u and v grow.
    // In each row u cross v equals n, so textures are not mirrored when seen from outside.
    static constexpr std::array<Face, 6> kFaces = {{
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    }};
    const glm::vec3 h = size * 0.5f;
    MeshData m;
    for (const Face& f : kFaces) {
        // The dot with an absolute axis picks out one half extent. For size (2,4,6) the +x face
        // gets hn = 1, hu = 3 and hv = 2.
        const float hn = glm::dot(glm::abs(f.n), h), hu = glm::dot(glm::abs(f.u), h), hv = glm::dot(glm::abs(f.v), h);
        std::array<glm::vec3, 4> p{};
        std::array<glm::vec2, 4> uv = kQuadUv;
        for (std::size_t k = 0; k < 4; ++k) {
            const float su = kQuadUv[k].x * 2.0f - 1.0f, sv = kQuadUv[k].y * 2.0f - 1.0f;
            p[k] = center + f.n * hn + f.u * (su * hu) + f.v * (sv * hv);
            // Uses the corner's position including `center`, so boxes built side by side carry on
            // one another's texture. A 2 m face centred on the origin at 0.5 per metre runs from
            // -0.5 to 0.5.
            if (uv_per_metre > 0.0f) uv[k] = glm::vec2(glm::dot(p[k], f.u), glm::dot(p[k], f.v)) * uv_per_metre;
        }
        AddQuad(m, p, f.n, uv, glm::vec4(1.0f));
    }
    return m;
}

MeshData BuildCone(float radius, float top_radius, float height, int segments) {
    // Fewer than three segments would enclose no volume.
    segments = std::max(segments, 3);
    MeshData m;
    const float h = height * 0.5f;
    // Radius lost per unit of height, which is the y part of the side normal for a radial part of
    // 1. Going from radius 1 to 0 over height 2 gives 0.5, and (1, 0.5) is perpendicular to the
    // side's direction (-1, 2). The floor keeps a zero height from dividing by zero.
    const float slope = (radius - top_radius) / std::max(height, 1e-6f);
    // Side, with a duplicated seam column so u runs 0..1.
    const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
    for (int i = 0; i <= segments; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const glm::vec3 dir(std::cos(a), 0.0f, std::sin(a));
        const glm::vec3 n = glm::normalize(glm::vec3(dir.x, slope, dir.z));
        const float u = static_cast<float>(i) / static_cast<float>(segments);
        AddVertex(m, dir * radius + glm::vec3(0, -h, 0), n, {u, 0.0f}, glm::vec4(1.0f));
        AddVertex(m, dir * top_radius + glm::vec3(0, h, 0), n, {u, 1.0f}, glm::vec4(1.0f));
    }
    for (int i = 0; i < segments; ++i) {
        // Each column holds a bottom vertex and then a top one, so a and a + 1 are this column and
        // a + 2 and a + 3 the next.
        const std::uint32_t a = base + static_cast<std::uint32_t>(2 * i);
        const float mid = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
        const glm::vec3 out(std::cos(mid), slope, std::sin(mid));
        // With a pointed top, a + 1 and a + 3 fall on the same spot, so the second triangle of the
        // quad would have no area.
        if (top_radius > 0.0f) AddQuadIndices(m, a, a + 2, a + 3, a + 1, out);
        else AddTriangle(m, a, a + 2, a + 1, out);
    }
    // Caps.
    for (int side = 0; side < 2; ++side) {
        const float r = side == 0 ? radius : top_radius;
        // A pointed end has nothing to close. The other caps get their own vertices with vertical
        // normals, which keeps the rim a hard edge.
        if (r <= 0.0f) continue;
        const glm::vec3 n(0.0f, side == 0 ? -1.0f : 1.0f, 0.0f);
        const float y = side == 0 ? -h : h;
        const std::uint32_t centre = AddVertex(m, {0, y, 0}, n, {0.5f, 0.5f}, glm::vec4(1.0f));
        // The first rim point is repeated at the end, so the fan below can use centre + 2 + i
        // without wrapping.
        for (int i = 0; i <= segments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            AddVertex(m, {std::cos(a) * r, y, std::sin(a) * r}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}, glm::vec4(1.0f));
        }
        for (int i = 0; i < segments; ++i)
            AddTriangle(m, centre, centre + 1 + static_cast<std::uint32_t>(i), centre + 2 + static_cast<std::uint32_t>(i), n);
    }
    return m;
}

MeshData BuildCylinder(float radius, float height, int segments) {
    // Equal radii make the slope 0, so the side normals come out horizontal.
    return BuildCone(radius, radius, height, segments);
}

MeshData BuildSphere(float radius, int rings, int segments) {
    // Two rings are the least that give any triangles: the loops below leave out one triangle per
    // cell at each pole, and with a single ring both would go.
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    MeshData m;
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / static_cast<float>(rings);
        const float phi = v * kPi;  // from the bottom pole
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(segments);
            const float theta = u * 2.0f * kPi;
            const glm::vec3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
            // The unit direction serves as normal and, scaled, as position. The pole rows repeat
            // one point per column so that each copy can carry its own u.
            AddVertex(m, n * radius, n, {u, v}, glm::vec4(1.0f));
        }
    }
    const std::uint32_t row = static_cast<std::uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const std::uint32_t a = static_cast<std::uint32_t>(r) * row + static_cast<std::uint32_t>(s);
            // The sphere is centred on the origin, so the sum of two opposite corners of a cell
            // points outward.
            const glm::vec3 out = m.positions[a] + m.positions[a + row + 1];
            // In the bottom row a and a + 1 are both the pole, and in the top row a + row and a +
            // row + 1 are. Skipping those triangles leaves 2 * segments * (rings - 1), which is
            // 528 for 12 rings and 24 segments.
            if (r > 0) AddTriangle(m, a, a + 1, a + row + 1, out);
            if (r < rings - 1) AddTriangle(m, a, a + row + 1, a + row, out);
        }
    }
    return m;
}

MeshData BuildPlane(const glm::vec2& size, int subdivisions, float uv_tiling) {
    subdivisions = std::max(subdivisions, 1);
    MeshData m;
    // Vertices per side, one more than the cells.
    const int n = subdivisions + 1;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(subdivisions);
            const float v = static_cast<float>(j) / static_cast<float>(subdivisions);
            AddVertex(m, {(u - 0.5f) * size.x, 0.0f, (v - 0.5f) * size.y}, {0, 1, 0}, {u * uv_tiling, v * uv_tiling}, glm::vec4(1.0f));
        }
    }
    for (int j = 0; j < subdivisions; ++j) {
        for (int i = 0; i < subdivisions; ++i) {
            // With 2 subdivisions n is 3, so cell (1,1) starts at vertex 4 and its corners are 4,
            // 5, 8 and 7.
            const std::uint32_t a = static_cast<std::uint32_t>(j * n + i);
            AddQuadIndices(m, a, a + 1, a + 1 + static_cast<std::uint32_t>(n), a + static_cast<std::uint32_t>(n), {0, 1, 0});
        }
    }
    return m;
}

MeshData BuildRamp(float width, float length, float height) {
    MeshData m;
    const float w = width * 0.5f, l = length * 0.5f;
    const glm::vec3 bl(-w, 0, -l), br(w, 0, -l), fl(-w, 0, l), fr(w, 0, l), tl(-w, height, l), tr(w, height, l);
    // Perpendicular to the rising direction (0, height, length). Length 4 and height 3 give (0,
    // 0.8, -0.6).
    const glm::vec3 slope_n = glm::normalize(glm::vec3(0.0f, length, -height));
    AddQuad(m, {bl, br, tr, tl}, slope_n, {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}, glm::vec4(1.0f));
    AddQuad(m, {bl, br, fr, fl}, {0, -1, 0}, kQuadUv, glm::vec4(1.0f));
    AddQuad(m, {fl, fr, tr, tl}, {0, 0, 1}, kQuadUv, glm::vec4(1.0f));
    // The two triangular ends have their own vertices with sideways normals. The low edge at -z
    // has no height and needs no face.
    for (const float sx : {-1.0f, 1.0f}) {
        const glm::vec3 n(sx, 0, 0);
        const std::uint32_t a = AddVertex(m, sx < 0 ? bl : br, n, {0, 0}, glm::vec4(1.0f));
        const std::uint32_t b = AddVertex(m, sx < 0 ? fl : fr, n, {1, 0}, glm::vec4(1.0f));
        const std::uint32_t c = AddVertex(m, sx < 0 ? tl : tr, n, {1, 1}, glm::vec4(1.0f));
        AddTriangle(m, a, b, c, n);
    }
    return m;
}

MeshData BuildLathe(const std::vector<LathePoint>& profile, int segments) {
    segments = std::max(segments, 3);
    MeshData m;
    // Writing k + 1 < size avoids unsigned underflow on an empty profile; fewer than two points
    // give an empty mesh.
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
        const LathePoint& p0 = profile[k];
        const LathePoint& p1 = profile[k + 1];
        const float dx = p1.x - p0.x, dr = p1.radius - p0.radius;
        const float len = std::sqrt(dx * dx + dr * dr);
        // Two equal points have no direction to take a normal from, so the band is left out.
        if (len < 1e-6f) continue;
        // The band's direction (dx, dr) turned a quarter turn. A level band running toward +x
        // gives (0, 1), straight out from the axis; a disc whose radius grows at constant x gives
        // (-1, 0). A profile listed the other way round would turn the normals and faces inward.
        const float nx = -dr / len, nr = dx / len;  // outward when the profile runs from the -x axis round to +x
        const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
        for (int i = 0; i <= segments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float c = std::cos(a), s = std::sin(a);
            const glm::vec3 n(nx, nr * c, nr * s);
            const float u = static_cast<float>(i) / static_cast<float>(segments);
            // Both edges of the band use p0's colour, so colours change sharply between bands and
            // the last point's colour is not used.
            AddVertex(m, {p0.x, p0.radius * c, p0.radius * s}, n, {u, static_cast<float>(k)}, p0.color);
            AddVertex(m, {p1.x, p1.radius * c, p1.radius * s}, n, {u, static_cast<float>(k + 1)}, p0.color);
        }
        for (int i = 0; i < segments; ++i) {
            const std::uint32_t a = base + static_cast<std::uint32_t>(2 * i);
            const float mid = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
            const glm::vec3 out(nx, nr * std::cos(mid), nr * std::sin(mid));
            // Bands that end on the axis collapse one edge: keep only the triangle with area.
            if (p0.radius > 1e-6f) AddTriangle(m, a, a + 2, a + 1, out);
            if (p1.radius > 1e-6f) AddTriangle(m, a + 1, a + 2, a + 3, out);
        }
    }
    return m;
}

MeshData BuildWheel(const WheelDesc& d) {
    // The profile is given by x offsets from the side faces at -w and +w. The tread edges lie 0.06
    // in from each side, so the width must exceed 0.12 for the tread band to run toward +x, as
    // BuildLathe needs. The default 0.26 puts them at -0.07 and 0.07.
    const float R = d.radius, w = d.width * 0.5f;
    // Outer half of the profile, from the hub on the axis out to the tread; the inner half mirrors it.
    const std::vector<LathePoint> half = {
        {0.00f * R, -w + 0.030f, d.hub_color},
        {0.20f * R, -w + 0.030f, d.hub_color},
        {0.24f * R, -w + 0.050f, d.rim_color},
        {0.60f * R, -w + 0.050f, d.rim_color},
        {0.66f * R, -w + 0.010f, d.rim_color},
        {0.70f * R, -w + 0.000f, d.tyre_color},
        {0.90f * R, -w + 0.000f, d.tyre_color},
        {0.98f * R, -w + 0.025f, d.tyre_color},
        {1.00f * R, -w + 0.060f, d.tyre_color},
    };
    std::vector<LathePoint> profile = half;
    // Counts down from the tread to the hub, so the finished profile runs from -x round to +x.
    // Testing before the decrement lets the unsigned index reach 0 and stop.
    for (std::size_t i = half.size(); i-- > 0;) {
        // A band takes the colour of its first point, so the mirrored points take their inner neighbour's.
        const glm::vec4 c = i > 0 ? half[i - 1].color : half[0].color;
        // Mirroring reverses each band, so its colour now has to sit on the other end. The
        // mirrored point at 0.70 R takes the rim colour of the 0.66 R point, just as the original
        // band between them does.
        profile.push_back({half[i].radius, -half[i].x, i + 1 == half.size() ? d.tyre_color : c});
    }
    return BuildLathe(profile, d.segments);
}

namespace {

// One cross-section of a lofted car part: a chamfered box outline at distance z.
struct Section {
    float z, half_width, bottom, top;
};

// The corners are cut by a tenth of the half width. For half width 1 and heights 0 to 1, the flat
// bottom and top reach x = 0.9 and the upright sides run from y = 0.15 to 0.68. The outline is
// convex, which the cap fans in Loft depend on.
std::array<glm::vec2, 8> SectionOutline(const Section& s) {
    const float h = s.top - s.bottom, w = s.half_width;
    // Counter-clockwise seen from the nose: bottom, right side, top, left side.
    return {glm::vec2(-w * 0.90f, s.bottom), glm::vec2(w * 0.90f, s.bottom), glm::vec2(w, s.bottom + 0.15f * h),
            glm::vec2(w, s.bottom + 0.68f * h), glm::vec2(w * 0.90f, s.top), glm::vec2(-w * 0.90f, s.top),
            glm::vec2(-w, s.bottom + 0.68f * h), glm::vec2(-w, s.bottom + 0.15f * h)};
}

// A loft through the sections, each side strip shaded smooth along the length and hard across,
// with flat caps at both ends.
void Loft(MeshData& m, const std::vector<Section>& sections) {
    // Needs at least two sections in order of rising z: ns - 1 is used as a count and a divisor,
    // and the first cap is taken to face -z and the last +z.
    const std::size_t ns = sections.size();
    std::vector<std::array<glm::vec3, 8>> rings(ns);
    for (std::size_t s = 0; s < ns; ++s) {
        const auto o = SectionOutline(sections[s]);
        for (std::size_t k = 0; k < 8; ++k) rings[s][k] = glm::vec3(o[k].x, o[k].y, sections[s].z);
    }
    // Each of the eight strips gets its own vertices, so corners between strips are doubled and
    // keep separate normals.
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t k1 = (k + 1) % 8;
        const glm::vec2 e = glm::vec2(rings[0][k1]) - glm::vec2(rings[0][k]);
        // For the bottom edge e points toward +x, so (e.y, -e.x) points down. The first ring's
        // edge serves the whole strip because the outlines share the same corner layout.
        const glm::vec3 hint = glm::vec3(e.y, -e.x, 0.0f);  // outward for a counter-clockwise outline
        std::vector<glm::vec3> quad_n(ns - 1);
        for (std::size_t s = 0; s + 1 < ns; ++s)
            quad_n[s] = QuadNormal({rings[s][k], rings[s][k1], rings[s + 1][k1], rings[s + 1][k]}, hint);
        const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
        for (std::size_t s = 0; s < ns; ++s) {
            glm::vec3 n(0.0f);
            // Averages the normals of the quads before and after this ring; the end rings have
            // just one neighbour and use it alone.
            if (s > 0) n += quad_n[s - 1];
            if (s + 1 < ns) n += quad_n[s];
            n = glm::normalize(n);
            const float v = static_cast<float>(s) / static_cast<float>(ns - 1);
            AddVertex(m, rings[s][k], n, {0.0f, v}, glm::vec4(1.0f));
            AddVertex(m, rings[s][k1], n, {1.0f, v}, glm::vec4(1.0f));
        }
        for (std::size_t s = 0; s + 1 < ns; ++s) {
            const std::uint32_t a = base + static_cast<std::uint32_t>(2 * s);
            // The vertices are stored in pairs per ring, so the last two are swapped to walk round
            // the quad's edge instead of crossing it.
            AddQuadIndices(m, a, a + 1, a + 3, a + 2, quad_n[s]);
        }
    }
    for (const std::size_t s : {std::size_t{0}, ns - 1}) {
        const glm::vec3 n(0.0f, 0.0f, s == 0 ? -1.0f : 1.0f);
        const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
        for (std::size_t k = 0; k < 8; ++k) AddVertex(m, rings[s][k], n, {rings[s][k].x, rings[s][k].y}, glm::vec4(1.0f));
        // A fan from the first corner: six triangles cover the eight-sided cap.
        for (std::uint32_t k = 1; k + 1 < 8; ++k) AddTriangle(m, base, base + k, base + k + 1, n);
    }
}

// A glass panel slightly proud of a quad face, shrunk toward its centre.
void AddPane(MeshData& glass, const std::array<glm::vec3, 4>& face, const glm::vec3& outward, float shrink) {
    const glm::vec3 centre = (face[0] + face[1] + face[2] + face[3]) * 0.25f;
    const glm::vec3 n = QuadNormal(face, outward);
    std::array<glm::vec3, 4> p{};
    // A shrink of 0.10 moves each corner a tenth of the way to the centre, leaving a pane nine
    // tenths as wide and high. The small lift along the normal keeps the glass and the face behind
    // it from lying in one plane and flickering.
    for (std::size_t i = 0; i < 4; ++i) p[i] = glm::mix(face[i], centre, shrink) + n * 0.012f;
    AddQuad(glass, p, n, kQuadUv, glm::vec4(1.0f));
}

}  // namespace

MeshData BuildLoft(const std::vector<std::vector<glm::vec3>>& rings, bool caps) {
    MeshData m;
    const std::size_t ns = rings.size();
    // Input that cannot form a surface gives back an empty mesh: fewer than two rings, fewer than
    // three points in a ring, or, below, rings of unequal size.
    if (ns < 2 || rings[0].size() < 3) return m;
    const std::size_t nk = rings[0].size();
    for (const auto& r : rings)
        if (r.size() != nk) return m;
    // The loft's axis, for outward hints: from the first ring's centre to the last's.
    auto centre = [&](std::size_t s) {
        glm::vec3 c(0.0f);
        for (const auto& p : rings[s]) c += p;
        return c / static_cast<float>(nk);
    };
    std::vector<glm::vec3> centres(ns);
    for (std::size_t s = 0; s < ns; ++s) centres[s] = centre(s);
    for (std::size_t k = 0; k < nk; ++k) {
        const std::size_t k1 = (k + 1) % nk;
        std::vector<glm::vec3> quad_n(ns - 1);
        for (std::size_t s = 0; s + 1 < ns; ++s) {
            const glm::vec3 mid = (rings[s][k] + rings[s][k1] + rings[s + 1][k] + rings[s + 1][k1]) * 0.25f;
            // Points from the middle of the axis segment to the middle of the strip. That is
            // outward as long as the rings surround their centres.
            const glm::vec3 hint = mid - (centres[s] + centres[s + 1]) * 0.5f;
            quad_n[s] = QuadNormal({rings[s][k], rings[s][k1], rings[s + 1][k1], rings[s + 1][k]}, hint);
        }
        const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
        // u1 uses k + 1 rather than the wrapped k1, so with four points the closing strip runs
        // from 0.75 to 1 and not back to 0.
        const float u0 = static_cast<float>(k) / static_cast<float>(nk), u1 = static_cast<float>(k + 1) / static_cast<float>(nk);
        for (std::size_t s = 0; s < ns; ++s) {
            glm::vec3 n(0.0f);
            if (s > 0) n += quad_n[s - 1];
            if (s + 1 < ns) n += quad_n[s];
            // Neighbouring quads that fold back on each other can cancel out; up is used then, as
            // a zero vector cannot be normalized.
            n = glm::length(n) > 1e-9f ? glm::normalize(n) : glm::vec3(0, 1, 0);
            const float v = static_cast<float>(s) / static_cast<float>(ns - 1);
            AddVertex(m, rings[s][k], n, {u0, v}, glm::vec4(1.0f));
            AddVertex(m, rings[s][k1], n, {u1, v}, glm::vec4(1.0f));
        }
        for (std::size_t s = 0; s + 1 < ns; ++s) {
            const std::uint32_t a = base + static_cast<std::uint32_t>(2 * s);
            AddQuadIndices(m, a, a + 1, a + 3, a + 2, quad_n[s]);
        }
    }
    if (caps) {
        for (const std::size_t s : {std::size_t{0}, ns - 1}) {
            // Each cap faces away from the neighbouring ring, so the loft may run in any
            // direction. Rings with coinciding centres fall back to +z.
            const glm::vec3 axis = s == 0 ? centres[0] - centres[1] : centres[ns - 1] - centres[ns - 2];
            const glm::vec3 n = glm::length(axis) > 1e-9f ? glm::normalize(axis) : glm::vec3(0, 0, 1);
            const std::uint32_t c = AddVertex(m, centres[s], n, {0.5f, 0.5f}, glm::vec4(1.0f));
            const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
            for (std::size_t k = 0; k < nk; ++k) AddVertex(m, rings[s][k], n, {0.5f, 0.5f}, glm::vec4(1.0f));
            // The modulo joins the last ring point to the first, because here the rim is not
            // stored with a repeated point.
            for (std::uint32_t k = 0; k < nk; ++k) AddTriangle(m, c, base + k, base + (k + 1) % static_cast<std::uint32_t>(nk), n);
        }
    }
    return m;
}

CarBodyMeshes BuildCarBody(const CarBodyDesc& d) {
    CarBodyMeshes out;
    const float hw = d.width * 0.5f, L = d.length;
    // Maps a fraction of the length, 0 at the rear and 1 at the nose, to z around the car's
    // middle. With length 4.1, t = 0 gives -2.05 and t = 1 gives 2.05.
    auto z_at = [&](float t) { return (t - 0.5f) * L; };
    const float y0 = d.clearance, belt = d.belt;

    // Lower body: rounded ends, a hood that slopes down to the nose, a trunk at the belt line.
    struct Station {
        float t, w, bottom, top;
    };
    // Listed from rear to nose with rising t, which gives Loft the z order it needs. Here w is a
    // fraction of the half width, while the heights are offsets from the clearance and the belt.
    const std::vector<Station> stations = {
        {0.000f, 0.86f, y0 + 0.12f, belt - 0.10f}, {0.025f, 0.95f, y0 + 0.05f, belt - 0.02f},
        {0.080f, 0.99f, y0 + 0.01f, belt + 0.01f}, {0.200f, 1.00f, y0, belt + 0.01f},
        {0.350f, 1.00f, y0, belt},                 {0.500f, 1.00f, y0, belt},
        {0.650f, 1.00f, y0, belt - 0.01f},         {0.760f, 1.00f, y0, belt - 0.05f},
        {0.880f, 0.99f, y0 + 0.01f, belt - 0.10f}, {0.955f, 0.96f, y0 + 0.04f, belt - 0.15f},
        {1.000f, 0.86f, y0 + 0.10f, belt - 0.22f},
    };
    std::vector<Section> sections;
    for (const auto& s : stations) sections.push_back({z_at(s.t), hw * s.w, s.bottom, s.top});
    Loft(out.body, sections);

    // Cabin: a tapered block from the belt to the roof, the windscreen raked more than the rear
    // window. Its faces are body-coloured frames; the panes sit on them in the glass mesh.
    const float zc0 = z_at(d.cabin_start), zc1 = z_at(d.cabin_end), lc = zc1 - zc0;
    // The roof starts 14 percent of the cabin length in from the rear and ends 34 percent short of
    // the front, which makes the different rakes.
    const float top_z0 = zc0 + 0.14f * lc, top_z1 = zc1 - 0.34f * lc;
    const float bw = hw * 0.92f, tw = hw * 0.76f;
    const float base_y = belt - 0.01f;
    const glm::vec3 b_rl(-bw, base_y, zc0), b_rr(bw, base_y, zc0), b_fl(-bw, base_y, zc1), b_fr(bw, base_y, zc1);
    const glm::vec3 t_rl(-tw, d.height, top_z0), t_rr(tw, d.height, top_z0), t_fl(-tw, d.height, top_z1), t_fr(tw, d.height, top_z1);
    // The four upright faces list two base corners and then the roof corners, with [3] above [0]
    // and [2] above [1]. The side window split below relies on that order.
    const std::array<glm::vec3, 4> windscreen = {b_fl, b_fr, t_fr, t_fl};
    const std::array<glm::vec3, 4> rear_window = {b_rr, b_rl, t_rl, t_rr};
    const std::array<glm::vec3, 4> roof = {t_rl, t_rr, t_fr, t_fl};
    const std::array<glm::vec3, 4> right_side = {b_rr, b_fr, t_fr, t_rr};
    const std::array<glm::vec3, 4> left_side = {b_fl, b_rl, t_rl, t_fl};
    for (const auto& [face, hint] : {std::pair{windscreen, glm::vec3(0, 0.5f, 1)}, std::pair{rear_window, glm::vec3(0, 0.5f, -1)},
                                     std::pair{roof, glm::vec3(0, 1, 0)}, std::pair{right_side, glm::vec3(1, 0, 0)},
                                     std::pair{left_side, glm::vec3(-1, 0, 0)}}) {
        AddQuad(out.body, face, QuadNormal(face, hint), kQuadUv, glm::vec4(1.0f));
    }
    AddPane(out.glass, windscreen, {0, 0.5f, 1}, 0.10f);
    AddPane(out.glass, rear_window, {0, 0.5f, -1}, 0.12f);
    // Two side windows each side, split by the door pillar.
    for (const auto& [side, sign] : {std::pair{right_side, 1.0f}, std::pair{left_side, -1.0f}}) {
        const float split = 0.52f;
        // Cutting the base and roof edges at the same fraction gives two quads that meet on one
        // line. Each pane then shrinks toward its own centre, and the strip of body left between
        // them reads as the pillar.
        const glm::vec3 bottom_mid = glm::mix(side[0], side[1], split), top_mid = glm::mix(side[3], side[2], split);
        AddPane(out.glass, {side[0], bottom_mid, top_mid, side[3]}, {sign, 0, 0}, 0.12f);
        AddPane(out.glass, {bottom_mid, side[1], side[2], top_mid}, {sign, 0, 0}, 0.12f);
    }

    // Trim: bumpers, lights, grille, sills.
    const glm::vec4 bumper(0.16f, 0.16f, 0.17f, 1.0f), head(1.0f, 0.96f, 0.78f, 1.0f), tail(0.85f, 0.05f, 0.04f, 1.0f),
        grille(0.07f, 0.07f, 0.08f, 1.0f);
    auto box = [&](const glm::vec3& size, const glm::vec3& centre, const glm::vec4& colour) {
        // BuildBox gives white vertices, so the tint becomes their colour; the identity transform
        // leaves the box where it was built.
        out.trim.Append(BuildBox(size, centre), glm::mat4(1.0f), colour);
    };
    box({d.width * 0.94f, 0.20f, 0.22f}, {0, y0 + 0.14f, L * 0.5f - 0.05f}, bumper);
    box({d.width * 0.94f, 0.20f, 0.22f}, {0, y0 + 0.16f, -L * 0.5f + 0.05f}, bumper);
    box({d.width * 0.40f, 0.12f, 0.06f}, {0, y0 + 0.33f, L * 0.5f - 0.005f}, grille);
    for (const float sx : {-1.0f, 1.0f}) {
        box({0.30f, 0.11f, 0.06f}, {sx * (hw - 0.28f), y0 + 0.36f, L * 0.5f - 0.02f}, head);
        box({0.30f, 0.11f, 0.06f}, {sx * (hw - 0.26f), belt - 0.19f, -L * 0.5f + 0.01f}, tail);
        // Side sills, between the wheels.
        const float sill0 = z_at(d.rear_axle) + d.wheel_radius + 0.08f, sill1 = z_at(d.front_axle) - d.wheel_radius - 0.08f;
        // Short cars or large wheels can leave no room between the axles. With the defaults the
        // sill runs from z = -0.8 to 0.8.
        if (sill1 > sill0) box({0.05f, 0.10f, sill1 - sill0}, {sx * (hw + 0.005f), y0 + 0.07f, (sill0 + sill1) * 0.5f}, bumper);
    }

    out.wheel_radius = d.wheel_radius;
    out.wheel_width = d.wheel_width;
    // Puts the wheel's outer face 0.05 beyond the body side: with the defaults the centre is at
    // 0.82 and the outer face at 0.95.
    const float wx = hw - d.wheel_width * 0.5f + 0.05f;
    // A centre height equal to the radius makes the wheels touch y = 0.
    out.wheel_positions = {glm::vec3(-wx, d.wheel_radius, z_at(d.front_axle)), glm::vec3(wx, d.wheel_radius, z_at(d.front_axle)),
                           glm::vec3(-wx, d.wheel_radius, z_at(d.rear_axle)), glm::vec3(wx, d.wheel_radius, z_at(d.rear_axle))};
    return out;
}

RoadMeshes BuildRibbon(const std::vector<RibbonSample>& samples, const RoadStyle& st) {
    RoadMeshes out;
    // One sample has no length to span, so both meshes stay empty.
    if (samples.size() < 2) return out;
    std::vector<float> arc(samples.size(), 0.0f);
    // Running distance along straight lines between samples, so a coarsely sampled bend measures
    // slightly short.
    for (std::size_t i = 1; i < samples.size(); ++i) arc[i] = arc[i - 1] + glm::length(samples[i].position - samples[i - 1].position);

    MeshData& s = out.surface;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& p = samples[i];
        // With uv_length 8, a sample 20 m along gets v = 2.5. The floor keeps a zero length from
        // dividing by zero.
        const float v = arc[i] / std::max(st.uv_length, 1e-6f);
        AddVertex(s, p.position - p.right * (p.width * 0.5f), p.up, {0.0f, v}, glm::vec4(1.0f));
        AddVertex(s, p.position + p.right * (p.width * 0.5f), p.up, {1.0f, v}, glm::vec4(1.0f));
    }
    for (std::uint32_t i = 0; i + 1 < samples.size(); ++i) {
        // Sample i owns vertices 2i on the left and 2i + 1 on the right.
        const std::uint32_t a = 2 * i;
        AddQuadIndices(s, a, a + 1, a + 3, a + 2, samples[i].up + samples[i + 1].up);
    }

    // Sides: per segment quads, so kerb stripes change colour on a hard edge.
    MeshData& k = out.sides;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const auto& a = samples[i];
        const auto& b = samples[i + 1];
        // The colour follows the segment's midpoint. With stripe length 1.5, a segment from 2 to 3
        // m has its middle at 2.5, which falls in stripe 1 and takes kerb_color_b. Colours change
        // only at samples, so samples spaced wider than a stripe skip some.
        const bool stripe = static_cast<long>(std::floor((arc[i] + arc[i + 1]) * 0.5f / std::max(st.stripe_length, 1e-3f))) % 2 == 0;
        const glm::vec4 kerb = stripe ? st.kerb_color_a : st.kerb_color_b;
        for (const float side : {-1.0f, 1.0f}) {
            const glm::vec3 ea = a.position + a.right * (side * a.width * 0.5f), eb = b.position + b.right * (side * b.width * 0.5f);
            const glm::vec3 out_a = a.right * side, out_b = b.right * side;
            // Without kerbs the skirt hangs straight from the road edge; with them it starts at
            // the kerb's outer top edge.
            glm::vec3 outer_top_a = ea, outer_top_b = eb;
            if (st.kerbs) {
                const glm::vec3 it_a = ea + a.up * st.kerb_height, it_b = eb + b.up * st.kerb_height;
                outer_top_a = it_a + out_a * st.kerb_width;
                outer_top_b = it_b + out_b * st.kerb_width;
                AddQuad(k, {ea, eb, it_b, it_a}, -glm::normalize(out_a + out_b), kQuadUv, kerb);  // faces the road
                AddQuad(k, {it_a, it_b, outer_top_b, outer_top_a}, glm::normalize(a.up + b.up), kQuadUv, kerb);
            }
            // The kerb height is added back so the skirt ends at the same depth either way: from
            // 0.14 above the road it drops 0.74 and ends 0.6 below.
            const glm::vec3 bottom_a = outer_top_a - a.up * (st.skirt_depth + (st.kerbs ? st.kerb_height : 0.0f));
            const glm::vec3 bottom_b = outer_top_b - b.up * (st.skirt_depth + (st.kerbs ? st.kerb_height : 0.0f));
            // The sum of neighbouring `right` vectors is normalized here, so two samples in a row
            // must not face opposite ways; the same goes for their `up` vectors.
            AddQuad(k, {outer_top_a, outer_top_b, bottom_b, bottom_a}, glm::normalize(out_a + out_b), kQuadUv, st.skirt_color);
        }
        // Underside, between the two skirts.
        const float reach_a = a.width * 0.5f + (st.kerbs ? st.kerb_width : 0.0f), reach_b = b.width * 0.5f + (st.kerbs ? st.kerb_width : 0.0f);
        // Uses the same reach and depth as the skirts, so the underside meets their lower edges.
        const glm::vec3 da = -a.up * st.skirt_depth, db = -b.up * st.skirt_depth;
        AddQuad(k, {a.position - a.right * reach_a + da, a.position + a.right * reach_a + da, b.position + b.right * reach_b + db,
                    b.position - b.right * reach_b + db},
                -glm::normalize(a.up + b.up), kQuadUv, st.skirt_color);
    }
    return out;
}

std::vector<MeshPiece> BuildPieces(const glm::vec3& size, int columns, int rows, std::uint32_t seed, float uv_per_metre) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    std::vector<MeshPiece> pieces;
    // The generator is local and drawn from in a fixed order, so equal arguments give equal
    // pieces.
    Lcg rng{seed * 747796405u + 2891336453u};
    const float cell_w = size.x / static_cast<float>(columns), cell_h = size.y / static_cast<float>(rows);
    for (int r = 0; r < rows; ++r) {
        // Column cuts for this row, shifted half a cell on odd rows and jittered.
        std::vector<float> cuts = {-size.x * 0.5f};
        const float shift = (r % 2 == 1) ? 0.5f : 0.0f;
        // Odd rows take one more cut, starting half a cell in. For a 4 m wall with 4 columns, even
        // rows cut near -1, 0 and 1, and odd rows near -1.5, -0.5, 0.5 and 1.5, making five pieces
        // with short ones at the ends.
        for (int c = 1; c < columns + (shift > 0.0f ? 1 : 0); ++c) {
            // The jitter moves a cut by at most 0.175 of a cell either way.
            float x = -size.x * 0.5f + (static_cast<float>(c) - shift) * cell_w + (rng.Next() - 0.5f) * 0.35f * cell_w;
            // Keeps at least 0.15 of a cell between this cut and both the previous one and the
            // wall's end, so jitter cannot make slivers or put cuts out of order.
            x = std::clamp(x, cuts.back() + 0.15f * cell_w, size.x * 0.5f - 0.15f * cell_w);
            if (x > cuts.back() + 1e-4f && x < size.x * 0.5f - 1e-4f) cuts.push_back(x);
        }
        cuts.push_back(size.x * 0.5f);
        const float y_mid = -size.y * 0.5f + (static_cast<float>(r) + 0.5f) * cell_h;
        // Each piece spans two neighbouring cuts, so a row fills the full width without gaps or
        // overlaps.
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            MeshPiece p;
            p.size = {cuts[c + 1] - cuts[c], cell_h, size.z};
            p.offset = {(cuts[c] + cuts[c + 1]) * 0.5f, y_mid, 0.0f};
            p.mesh = BuildBox(p.size, p.offset, uv_per_metre);  // built in place so tiled uvs run on across pieces
            // Moves only the positions back around the piece's own origin; the uvs keep the values
            // they got in place. Adding `offset` puts the piece back in the wall.
            for (auto& pos : p.mesh.positions) pos -= p.offset;
            pieces.push_back(std::move(p));
        }
    }
    return pieces;
}

}  // namespace engine::render
