/*
 * Checks the mesh builders by the geometry they return, without drawing anything. Two helpers
 * carry much of it: ExpectConsistent looks at the arrays, normals and winding of a mesh, and
 * SignedVolume tells from a closed mesh whether its faces point outward and how much it holds.
 * ClosedMesh runs both over a table of shapes; the tests after it check what is particular to one
 * builder, such as tiling, wheel places, kerbs or pieces, and how MeshData appends and
 * recalculates normals.
 */
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/mesh_builder.h"

namespace {

using namespace engine::render;

// Volume enclosed by a closed mesh (divergence theorem); negative when faces point inward.
float SignedVolume(const MeshData& m) {
    // Each triangle makes a tetrahedron with the origin whose signed volume is a . (b x c) / 6.
    // The parts outside the mesh cancel out, so the origin need not be inside it: the box built
    // round (5, -1, 2) still gives 24. The sum is in double because terms of opposite sign meet in
    // it.
    double v = 0.0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const glm::dvec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return static_cast<float>(v);
}

// Every mesh: indices in range, arrays the same length, unit normals, and each triangle wound
// the way its vertex normals point.
void ExpectConsistent(const MeshData& m) {
    ASSERT_FALSE(m.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.uvs.size(), m.positions.size());
    if (!m.colors.empty()) {
        ASSERT_EQ(m.colors.size(), m.positions.size());
    }
    for (auto i : m.indices) ASSERT_LT(i, m.positions.size());
    for (const auto& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
    int against = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        const auto a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
        const glm::vec3 face = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        // A triangle without area, such as one shrunk to a line, has no direction to compare.
        if (glm::length(face) < 1e-8f) continue;
        // The sum of the corner normals stands for the side the triangle should face, which also
        // works on round shapes where the three differ.
        if (glm::dot(face, m.normals[a] + m.normals[b] + m.normals[c]) <= 0.0f) ++against;
    }
    EXPECT_EQ(against, 0) << "triangles wound against their normals";
}

struct ClosedCase {
    const char* name;
    std::function<MeshData()> build;
    float volume;  // 0: only checked to be positive
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosedMesh : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedMesh, IsConsistentAndEnclosesItsVolumeFacingOut) {
    const MeshData m = GetParam().build();
    ExpectConsistent(m);
    const float v = SignedVolume(m);
    EXPECT_GT(v, 0.0f);
    if (GetParam().volume > 0.0f) {
        // Round shapes hold a little less than the ideal: a 64-sided prism is about 0.2% short of
        // its cylinder, well within 3%.
        EXPECT_NEAR(v, GetParam().volume, GetParam().volume * 0.03f);
    }
}

const float kPi = glm::pi<float>();

// Expected volumes come from the usual formulas: the frustum is pi h / 3 (R^2 + R r + r^2) with R
// 1, r 0.5 and h 2, the sphere uses 1.5^3 = 3.375, and the ramp is half of a 2 x 4 x 1 box. The
// wheel's 0 asks only for a positive volume.
INSTANTIATE_TEST_SUITE_P(
    Builders, ClosedMesh,
    ::testing::Values(ClosedCase{"Box", [] { return BuildBox({2, 3, 4}, {5, -1, 2}); }, 24.0f},
                      ClosedCase{"Cylinder", [] { return BuildCylinder(0.5f, 2.0f, 64); }, kPi * 0.25f * 2.0f},
                      ClosedCase{"Cone", [] { return BuildCone(1.0f, 0.0f, 3.0f, 64); }, kPi * 3.0f / 3.0f},
                      ClosedCase{"Frustum", [] { return BuildCone(1.0f, 0.5f, 2.0f, 64); }, kPi * 2.0f / 3.0f * (1.0f + 0.5f + 0.25f)},
                      ClosedCase{"Sphere", [] { return BuildSphere(1.5f, 32, 64); }, 4.0f / 3.0f * kPi * 3.375f},
                      ClosedCase{"Ramp", [] { return BuildRamp(2.0f, 4.0f, 1.0f); }, 4.0f},
                      ClosedCase{"Wheel", [] { return BuildWheel(); }, 0.0f},
                      ClosedCase{"Loft",
                                 [] {
                                     // A 1 x 1 square pushed 2 m along z in four steps.
                                     std::vector<std::vector<glm::vec3>> rings;
                                     for (int i = 0; i <= 4; ++i) {
                                         const float z = 0.5f * static_cast<float>(i);
                                         // The corners go round in the same order in each ring;
                                         // five rings 0.5 apart make a length of 2 and, with an
                                         // area of 1, a volume of 2.
                                         rings.push_back({{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}});
                                     }
                                     return BuildLoft(rings);
                                 },
                                 2.0f},
                      ClosedCase{"MirroredBox",
                                 [] {
                                     MeshData m;
                                     // Mirroring turns the triangles inside out unless Append
                                     // reverses their corners; the volume would then come out as
                                     // -1.
                                     m.Append(BuildBox(glm::vec3(1.0f)), glm::scale(glm::mat4(1.0f), {-1.0f, 1.0f, 1.0f}));
                                     return m;
                                 },
                                 1.0f}),
    [](const ::testing::TestParamInfo<ClosedCase>& param) { return std::string(param.param.name); });

TEST(BuildBox, HasHardFacesWithOutwardNormals) {
    const MeshData m = BuildBox({2, 2, 2});
    // Each of the 6 faces has 4 corners of its own, because a shared corner could carry only one
    // normal.
    EXPECT_EQ(m.vertexCount(), 24u);
    EXPECT_EQ(m.triangleCount(), 12u);
    for (std::size_t i = 0; i < m.vertexCount(); ++i) {
        // The normal is the axis the vertex sits furthest along, pointing its way.
        const glm::vec3 n = m.normals[i], p = m.positions[i];
        EXPECT_FLOAT_EQ(glm::dot(n, p), 1.0f);
        EXPECT_FLOAT_EQ(std::abs(n.x) + std::abs(n.y) + std::abs(n.z), 1.0f);
    }
    const Bounds b = m.bounds();
    EXPECT_EQ(b.min, glm::vec3(-1.0f));
    EXPECT_EQ(b.max, glm::vec3(1.0f));
}

TEST(BuildBox, TiledUvsFollowWorldSize) {
    const MeshData m = BuildBox({4, 1, 1}, glm::vec3(0.0f), 0.5f);
    float u_span = 0.0f;
    for (std::size_t i = 0; i < m.vertexCount(); ++i)
        if (m.normals[i].z > 0.5f) u_span = std::max(u_span, std::abs(m.uvs[i].x));
    EXPECT_FLOAT_EQ(u_span, 1.0f) << "2 m either side of the centre at half a tile a metre";
}

TEST(BuildCarBody, LooksLikeACarOfTheAskedSize) {
    CarBodyDesc d;
    const CarBodyMeshes car = BuildCarBody(d);
    for (const MeshData* m : {&car.body, &car.glass, &car.trim}) ExpectConsistent(*m);
    const Bounds body = car.body.bounds(), glass = car.glass.bounds();
    EXPECT_NEAR(body.size().z, d.length, 0.05f);
    EXPECT_NEAR(body.size().x, d.width, 0.05f);
    EXPECT_NEAR(body.max.y, d.height, 0.02f);
    EXPECT_NEAR(body.min.y, d.clearance, 0.02f);
    EXPECT_GT(glass.min.y, d.belt - 0.05f) << "glass sits above the sills";
    EXPECT_LT(glass.max.y, d.height + 0.02f);
    // Wheels: two axles, two sides, touching the ground, the front one ahead.
    const auto& w = car.wheel_positions;
    for (const auto& p : w) EXPECT_FLOAT_EQ(p.y, car.wheel_radius);
    // The order this fixes is front left, front right, then the rear axle from index 2.
    EXPECT_LT(w[0].x, 0.0f);
    EXPECT_GT(w[1].x, 0.0f);
    EXPECT_GT(w[0].z, w[2].z);
    EXPECT_FLOAT_EQ(w[0].z, w[1].z);
    // Enough vertices along the body to dent it locally.
    int front_half = 0;
    for (const auto& p : car.body.positions) front_half += p.z > 0.0f;
    EXPECT_GT(front_half, 60);
}

std::vector<RibbonSample> Arc(int n, float width) {
    std::vector<RibbonSample> s;
    for (int i = 0; i < n; ++i) {
        // Each step turns 0.05 radians on a circle of radius 20, so samples are 1 m apart along
        // the ground and rise 0.1 m each.
        const float a = static_cast<float>(i) * 0.05f;
        const glm::vec3 p(20.0f * (1.0f - std::cos(a)), 0.1f * static_cast<float>(i), 20.0f * std::sin(a));
        const glm::vec3 fwd = glm::normalize(glm::vec3(std::sin(a), 0.0f, std::cos(a)));
        // Up cross forward gives the right-hand side: at the start forward is +z and right comes
        // out as +x.
        s.push_back({p, glm::normalize(glm::cross(glm::vec3(0, 1, 0), fwd)), {0, 1, 0}, width});
    }
    return s;
}

TEST(BuildRibbon, SurfaceFollowsTheSamplesWithKerbsAboveIt) {
    const auto samples = Arc(40, 6.0f);
    const RoadMeshes road = BuildRibbon(samples);
    ExpectConsistent(road.surface);
    ExpectConsistent(road.sides);
    ASSERT_EQ(road.surface.vertexCount(), samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const glm::vec3 l = road.surface.positions[2 * i], r = road.surface.positions[2 * i + 1];
        EXPECT_NEAR(glm::length(r - l), 6.0f, 1e-4f);
        EXPECT_LT(glm::length((l + r) * 0.5f - samples[i].position), 1e-4f);
        EXPECT_GT(glm::dot(r - l, samples[i].right), 0.0f) << "u = 0 on the left";
        EXPECT_EQ(road.surface.uvs[2 * i].x, 0.0f);
        EXPECT_EQ(road.surface.uvs[2 * i + 1].x, 1.0f);
        if (i > 0) {
            EXPECT_GT(road.surface.uvs[2 * i].y, road.surface.uvs[2 * i - 2].y);
        }
        // A rise of 1 in 10 tilts the surface normal to a y of about 0.995, so the limit allows
        // the slope and little more.
        EXPECT_GT(road.surface.normals[2 * i].y, 0.99f);
    }
    const RoadStyle style;
    float top = -1e9f;
    for (const auto& p : road.sides.positions) top = std::max(top, p.y);
    // The arc only climbs, so the highest kerb is at the last sample, 3.9 m up plus the kerb's
    // height.
    EXPECT_NEAR(top, samples.back().position.y + style.kerb_height, 1e-3f);
    EXPECT_TRUE(BuildRibbon({samples.front()}).surface.empty()) << "one sample makes no road";
}

TEST(BuildPieces, FillTheBoxExactlyAndRepeatForASeed) {
    const glm::vec3 size(6.0f, 2.0f, 0.4f);
    const auto pieces = BuildPieces(size, 5, 3, 42);
    ASSERT_GE(pieces.size(), 15u);
    float volume = 0.0f;
    for (const auto& p : pieces) {
        ExpectConsistent(p.mesh);
        volume += SignedVolume(p.mesh);
        EXPECT_LT(glm::length(p.mesh.bounds().center()), 1e-4f) << "each piece is centred on its own origin";
        // The offset is the piece's centre within the whole and size its full extent, so half the
        // size either way gives its corners.
        const glm::vec3 lo = p.offset - p.size * 0.5f, hi = p.offset + p.size * 0.5f;
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(lo, -size * 0.5f - 1e-4f)) && glm::all(glm::lessThanEqual(hi, size * 0.5f + 1e-4f)));
        EXPECT_GT(p.size.x, 0.1f);
    }
    EXPECT_NEAR(volume, size.x * size.y * size.z, 1e-3f) << "no gaps, no overlaps";

    const auto again = BuildPieces(size, 5, 3, 42), other = BuildPieces(size, 5, 3, 43);
    ASSERT_EQ(again.size(), pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(again[i].offset, pieces[i].offset);
    bool differs = other.size() != pieces.size();
    // The flag is already true when the counts are unequal, which keeps the loop from indexing
    // past the shorter list.
    for (std::size_t i = 0; !differs && i < pieces.size(); ++i) differs = other[i].offset != pieces[i].offset;
    EXPECT_TRUE(differs);
}

TEST(MeshData, RecalculatedNormalsOfASpherePointOut) {
    MeshData m = BuildSphere(2.0f, 16, 32);
    m.RecalculateNormals();
    // 0.97 is the cosine of about 14 degrees, the most a recalculated normal may lean from the
    // true one.
    for (std::size_t i = 0; i < m.vertexCount(); ++i) EXPECT_GT(glm::dot(m.normals[i], glm::normalize(m.positions[i])), 0.97f);
}

TEST(MeshData, RecalculatingAfterABiggerMeshKeepsTheNormalsOfVerticesOnNoTriangle) {
    // A bigger mesh first, so what the last call left behind is longer than this one.
    BuildSphere(2.0f, 16, 32).RecalculateNormals();
    MeshData m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {5, 5, 5}};
    m.indices = {0, 1, 2};
    // The first three normals start out wrong on purpose, so they must be replaced: the triangle's
    // edges (1, 0, 0) and (0, 0, -1) cross to (0, 1, 0).
    m.normals = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    m.RecalculateNormals();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(glm::length(m.normals[i] - glm::vec3(0, 1, 0)), 0.0f, 1e-6f) << i;
    EXPECT_EQ(m.normals[3], glm::vec3(0, 0, 1));  // on no triangle: as it was
    m.positions.push_back({9, 9, 9});  // a vertex added since gets an upward normal
    m.RecalculateNormals();
    ASSERT_EQ(m.normals.size(), 5u);
    EXPECT_EQ(m.normals[3], glm::vec3(0, 0, 1));
    EXPECT_EQ(m.normals[4], glm::vec3(0, 1, 0));
}

TEST(MeshData, AppendMovesNormalsWithNonUniformScale) {
    MeshData m;
    const MeshData ramp = BuildRamp(2.0f, 2.0f, 2.0f);
    m.Append(ramp, glm::scale(glm::mat4(1.0f), {1.0f, 1.0f, 4.0f}), glm::vec4(0.5f));
    ExpectConsistent(m);
    // The slope, stretched along z, faces more steeply up.
    const glm::vec3 slope = glm::normalize(glm::vec3(0, 4, -1));
    int found = 0;
    for (std::size_t i = 0; i < m.vertexCount(); ++i) found += glm::length(m.normals[i] - slope) < 1e-4f;
    EXPECT_EQ(found, 4);
    EXPECT_EQ(m.colors.front(), glm::vec4(0.5f));
}

}  // namespace
