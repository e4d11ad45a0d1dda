#pragma once
// Procedural meshes: everything the game draws is built here, so the repository holds no model
// files. Axes follow the game: x right, y up, z forward. Triangles wind so that
// cross(b - a, c - a) points out of the surface, the same way as the vertex normals.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine::render {

struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
};

struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colors;  // per vertex; empty means white
    std::vector<std::uint32_t> indices;  // triangle list

    std::size_t vertexCount() const { return positions.size(); }
    std::size_t triangleCount() const { return indices.size() / 3; }
    bool empty() const { return positions.empty() || indices.empty(); }
    Bounds bounds() const;

    // Appends other, moved by transform (normals by its inverse transpose) and tinted.
    void Append(const MeshData& other, const glm::mat4& transform = glm::mat4(1.0f), const glm::vec4& tint = glm::vec4(1.0f));
    void Transform(const glm::mat4& transform);
    void SetColor(const glm::vec4& color);  // fills the per-vertex colours
    void RecalculateNormals();  // smooth normals, weighted by triangle area
    // Grows the storage RecalculateNormals sums into (kept per thread between calls) to this many
    // vertices, so recalculating a mesh that size later, inside a frame, allocates nothing.
    static void ReserveNormalRecalculation(std::size_t vertices);
};

// A box of the given size around center, 24 vertices with hard edges. uv_per_metre 0 maps each
// face to 0..1; a positive value tiles the texture by world size.
MeshData BuildBox(const glm::vec3& size, const glm::vec3& center = glm::vec3(0.0f), float uv_per_metre = 0.0f);

// A capped cylinder along y, centred on the origin (barrels, posts, pipes).
MeshData BuildCylinder(float radius, float height, int segments = 24);

// A cone along y from radius at the bottom to top_radius at the top (traffic cones, bottles).
MeshData BuildCone(float radius, float top_radius, float height, int segments = 24);

MeshData BuildSphere(float radius, int rings = 12, int segments = 24);

// A flat ground square in the xz plane facing +y, uv tiled uv_tiling times over it.
MeshData BuildPlane(const glm::vec2& size, int subdivisions = 1, float uv_tiling = 1.0f);

// A wedge: rises from y = 0 at z = -length/2 to y = height at z = +length/2.
MeshData BuildRamp(float width, float length, float height);

// A solid of revolution about the x axis from a profile of (radius, x) points, each band
// between two points shaded flat across and smooth around. Vertex colours per band.
struct LathePoint {
    float radius;
    float x;
    glm::vec4 color{1.0f};
};
MeshData BuildLathe(const std::vector<LathePoint>& profile, int segments = 24);

// A wheel on the x axis: a dark tyre with rounded shoulders, a light rim and a hub.
struct WheelDesc {
    float radius = 0.36f;
    float width = 0.26f;
    glm::vec4 tyre_color{0.09f, 0.09f, 0.10f, 1.0f};
    glm::vec4 rim_color{0.78f, 0.80f, 0.83f, 1.0f};
    glm::vec4 hub_color{0.35f, 0.36f, 0.38f, 1.0f};
    int segments = 24;
};
MeshData BuildWheel(const WheelDesc& desc = {});

// A car, nose toward +z, wheels on the ground at y = 0. The body mesh is white (the material
// gives the paint) and dense enough to dent; glass is its own mesh so it can crack; trim
// carries its own vertex colours (bumpers, lights, grille) and is drawn with a white material.
struct CarBodyDesc {
    float length = 4.1f;
    float width = 1.8f;
    float height = 1.45f;  // to the roof
    float clearance = 0.28f;
    float belt = 0.82f;    // height of the window sills
    float cabin_start = 0.22f;  // cabin along the length, 0 = rear, 1 = nose
    float cabin_end = 0.68f;
    float wheel_radius = 0.35f;
    float wheel_width = 0.26f;
    float front_axle = 0.80f;  // along the length, 0 = rear, 1 = nose
    float rear_axle = 0.20f;
};
struct CarBodyMeshes {
    MeshData body;
    MeshData glass;
    MeshData trim;
    std::array<glm::vec3, 4> wheel_positions{};  // front left, front right, rear left, rear right (wheel centres)
    float wheel_radius = 0.0f;
    float wheel_width = 0.0f;
};
CarBodyMeshes BuildCarBody(const CarBodyDesc& desc = {});

// A loft through rings of points (every ring the same count, in order around the shape, the
// rings in order along it). Each strip between two neighbouring ring points is shaded hard
// across and smooth along, so a chamfered outline reads as a bevelled body; `caps` closes both
// ends with flat fans. Vertex colour white, uv u across the ring (0..1), v along (0..1).
MeshData BuildLoft(const std::vector<std::vector<glm::vec3>>& rings, bool caps = true);

// A road along samples of a curve. The surface's u runs 0..1 from the left edge to the right,
// v along the arc length (one unit per uv_length metres); side skirts hang below the edges so a
// raised road reads as a slab. Kerbs are raised striped strips outside both edges.
struct RibbonSample {
    glm::vec3 position;  // centre of the road surface
    glm::vec3 right;     // unit, across the road
    glm::vec3 up;        // unit, the surface normal
    float width = 8.0f;
};
struct RoadStyle {
    float uv_length = 8.0f;
    float skirt_depth = 0.6f;
    bool kerbs = true;
    float kerb_width = 0.55f;
    float kerb_height = 0.14f;
    float stripe_length = 1.5f;
    glm::vec4 kerb_color_a{0.86f, 0.12f, 0.10f, 1.0f};
    glm::vec4 kerb_color_b{0.95f, 0.95f, 0.95f, 1.0f};
    glm::vec4 skirt_color{0.45f, 0.42f, 0.40f, 1.0f};
};
struct RoadMeshes {
    MeshData surface;  // textured with the asphalt texture
    MeshData sides;    // skirts and kerbs, vertex coloured
};
RoadMeshes BuildRibbon(const std::vector<RibbonSample>& samples, const RoadStyle& style = {});

// A box cut into chunks for a breakable wall: rows along y, and in each row columns along x
// whose cuts are shifted like brickwork (repeatable for a seed). Each piece's mesh is centred on
// its own origin; offset places it inside the whole box.
struct MeshPiece {
    MeshData mesh;
    glm::vec3 offset{0.0f};
    glm::vec3 size{0.0f};
};
std::vector<MeshPiece> BuildPieces(const glm::vec3& size, int columns, int rows, std::uint32_t seed = 1, float uv_per_metre = 0.0f);

}  // namespace engine::render
