/*
 * Shapes the car bodies from a table of styles and writes them out as mesh files, with a picture
 * of each car. A Frame turns a style's proportions into metres; BuildBody lofts the lower body and
 * cabin from it and adds glass, trim and a wheel, while LookOf derives the mesh names and the
 * places of bonnet, bumpers, mirrors and lights from the same Frame, so both follow a change of
 * style together. CarBodyFiles must have the meshes ready before it draws the pictures. In the
 * car's space y is up from the ground, z runs towards the nose and the middle of the car is at z
 * 0.
 */
#include "tools/content_gen/car_bodies.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_file.h"
#include "platform/render/png.h"
#include "platform/render/thumbnail.h"

namespace carsmash::content {

namespace {

using engine::render::MeshData;
using glm::vec2;
using glm::vec3;
using glm::vec4;

// The physics of every car puts its wheels here (cars.cpp): centres 0.35 m up, 0.8 m out, the
// axles 1.23 m (1.29 m for the low sports bodies) either side of the middle.
constexpr float kWheelY = 0.35f, kWheelRadius = 0.35f;
float AxleOf(bool sport) { return sport ? 1.29f : 1.23f; }

// The proportions of one car body. Lengths are in metres, and places along the body are shares t
// of its length. The table in Styles fills the fields by position up to rim, so a field added or
// moved among them shifts the values after it; the extras below have defaults and are set by name.
struct Style {
    const char* name;
    bool sport;                 // the long wheelbase of the low bodies
    // The clearance is the height of the underside above the ground, away from the wheels and the
    // raised ends.
    float length, width, clearance;
    std::vector<vec2> top;      // the lower body's top line: (t, height), t 0 at the tail, 1 at the nose
    float archGap;              // between tyre and arch
    float flare;                // extra half-width over the wheels
    float belt;                 // where the cabin stands
    // These must rise in this order: the cabin slopes up from cabinRear to roofRear, is nearly
    // level to roofFront and slopes down to cabinFront.
    float cabinRear, roofRear, roofFront, cabinFront;  // t along the length
    float roof, roofWidth;      // roof height; roof half-width as a share of the cabin's foot
    float sideFrom, sideTo;     // t of the side windows
    std::vector<float> pillars; // t of the pillars between side windows
    bool rearWindow;
    float tyreWidth;
    vec4 rim;
    // Extras.
    bool lip = false, wing = false, stripes = false, rack = false, spare = false, flares = false, bullBar = false,
         taxiSign = false;
    float bedTo = 0.0f;         // a pickup bed from the tail to this t
};

const vec4 kSilver{0.8f, 0.82f, 0.85f, 1}, kDarkRim{0.18f, 0.18f, 0.2f, 1}, kGoldRim{0.86f, 0.68f, 0.26f, 1},
    kChrome{0.92f, 0.93f, 0.95f, 1};

// The table is built once, on first use. Its order is the car number that CarLookOf looks up, so
// inserting a style in the middle changes the look of the cars after it. Each name becomes part of
// the mesh file names and has to be unique.
const std::vector<Style>& Styles() {
    static const std::vector<Style> styles = [] {
        std::vector<Style> s;
        Style hatch{"hatchback", false, 3.9f, 1.76f, 0.26f, {{0, 0.80f}, {0.04f, 0.87f}, {0.5f, 0.9f}, {0.78f, 0.88f}, {0.93f, 0.8f}, {1, 0.64f}},
                    0.06f, 0.0f, 0.88f, 0.035f, 0.12f, 0.58f, 0.77f, 1.52f, 0.82f, 0.1f, 0.71f, {0.4f}, true, 0.24f, kSilver};
        hatch.lip = true;
        s.push_back(hatch);
        Style sports{"sports", true, 4.35f, 1.84f, 0.2f, {{0, 0.66f}, {0.05f, 0.74f}, {0.3f, 0.77f}, {0.62f, 0.75f}, {0.86f, 0.67f}, {1, 0.5f}},
                     0.03f, 0.05f, 0.75f, 0.22f, 0.38f, 0.56f, 0.73f, 1.13f, 0.74f, 0.3f, 0.67f, {}, true, 0.28f, kDarkRim};
        sports.lip = true;
        s.push_back(sports);
        Style taxi{"sedan", false, 4.3f, 1.8f, 0.26f, {{0, 0.84f}, {0.05f, 0.9f}, {0.25f, 0.92f}, {0.7f, 0.9f}, {0.9f, 0.84f}, {1, 0.66f}},
                   0.06f, 0.0f, 0.9f, 0.2f, 0.33f, 0.6f, 0.75f, 1.45f, 0.8f, 0.27f, 0.68f, {0.47f}, true, 0.24f, kSilver};
        taxi.taxiSign = true;
        s.push_back(taxi);
        Style van{"van", false, 4.45f, 1.9f, 0.3f, {{0, 0.96f}, {0.03f, 1.0f}, {0.8f, 1.0f}, {0.93f, 0.95f}, {1, 0.8f}},
                  0.07f, 0.0f, 1.0f, 0.005f, 0.012f, 0.72f, 0.89f, 2.02f, 0.95f, 0.63f, 0.84f, {}, false, 0.26f, kSilver};
        s.push_back(van);
        Style racer{"racer", true, 4.45f, 1.88f, 0.18f, {{0, 0.68f}, {0.05f, 0.75f}, {0.3f, 0.77f}, {0.64f, 0.74f}, {0.88f, 0.64f}, {1, 0.48f}},
                    0.03f, 0.06f, 0.76f, 0.24f, 0.4f, 0.55f, 0.72f, 1.08f, 0.72f, 0.32f, 0.66f, {}, true, 0.3f, kDarkRim};
        racer.wing = true;
        racer.stripes = true;
        s.push_back(racer);
        Style muscle{"muscle", true, 4.6f, 1.88f, 0.24f, {{0, 0.8f}, {0.04f, 0.86f}, {0.6f, 0.87f}, {0.9f, 0.85f}, {1, 0.72f}},
                     0.05f, 0.03f, 0.86f, 0.12f, 0.36f, 0.5f, 0.64f, 1.32f, 0.78f, 0.3f, 0.61f, {}, true, 0.3f, kChrome};
        muscle.stripes = true;
        muscle.lip = true;
        s.push_back(muscle);
        Style offroad{"offroader", false, 4.1f, 1.9f, 0.44f, {{0, 0.98f}, {0.03f, 1.03f}, {0.85f, 1.03f}, {0.95f, 0.99f}, {1, 0.88f}},
                      0.09f, 0.0f, 1.03f, 0.03f, 0.05f, 0.66f, 0.78f, 1.88f, 0.92f, 0.07f, 0.74f, {0.3f, 0.52f}, true, 0.3f, kDarkRim};
        offroad.rack = offroad.spare = offroad.flares = offroad.bullBar = true;
        s.push_back(offroad);
        Style tourer{"tourer", true, 4.5f, 1.84f, 0.22f, {{0, 0.72f}, {0.05f, 0.8f}, {0.5f, 0.81f}, {0.8f, 0.77f}, {1, 0.58f}},
                     0.04f, 0.02f, 0.8f, 0.18f, 0.34f, 0.52f, 0.7f, 1.22f, 0.76f, 0.26f, 0.64f, {}, true, 0.26f, kGoldRim};
        tourer.lip = true;
        s.push_back(tourer);
        Style pickup{"pickup", false, 4.6f, 1.86f, 0.38f, {{0, 0.97f}, {0.03f, 1.0f}, {0.9f, 1.0f}, {0.96f, 0.94f}, {1, 0.8f}},
                     0.08f, 0.0f, 1.0f, 0.43f, 0.47f, 0.7f, 0.8f, 1.82f, 0.9f, 0.47f, 0.76f, {}, true, 0.3f, kSilver};
        pickup.flares = true;
        // The bed ends just short of the cabin, which starts at 0.43, so its walls do not run into
        // the cabin's rear slope.
        pickup.bedTo = 0.42f;
        s.push_back(pickup);
        Style supercar{"supercar", true, 4.4f, 1.92f, 0.17f, {{0, 0.7f}, {0.06f, 0.76f}, {0.35f, 0.77f}, {0.7f, 0.69f}, {0.9f, 0.57f}, {1, 0.44f}},
                       0.02f, 0.06f, 0.73f, 0.26f, 0.4f, 0.52f, 0.78f, 1.06f, 0.7f, 0.34f, 0.72f, {}, true, 0.3f, kDarkRim};
        supercar.wing = true;
        s.push_back(supercar);
        return s;
    }();
    return styles;
}

// Reads a height from a line of keys, straight between neighbours and held at the end values
// outside them. The keys must not be empty and must rise in t. The hatchback's top at t 0.02 lies
// halfway between 0.80 and 0.87, which gives 0.835.
float Interp(const std::vector<vec2>& keys, float t) {
    if (t <= keys.front().x) return keys.front().y;
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].x) {
            const float f = (t - keys[i - 1].x) / std::max(keys[i].x - keys[i - 1].x, 1e-6f);
            return glm::mix(keys[i - 1].y, keys[i].y, f);
        }
    return keys.back().y;
}

// A style in metres, with the conversions between t and z. It keeps a reference, so the Style must
// outlive the Frame. For a length of 3.9 m, t 0, 0.5 and 1 are z -1.95, 0 and 1.95.
struct Frame {
    const Style& s;
    float L, hw, axle;
    float z(float t) const { return (t - 0.5f) * L; }
    float t(float z) const { return z / L + 0.5f; }
    // Half-width along the body: rounded ends, a bulge over the wheels where the style flares.
    float halfWidth(float t) const {
        const float end = std::min(t, 1.0f - t);
        // The last 8% at either end narrows to 86% of the width. The square root makes most of
        // that happen close to the tip, which rounds the corners: a quarter of the way in, the
        // width is already back to 93%.
        float w = end < 0.08f ? glm::mix(0.86f, 1.0f, std::sqrt(end / 0.08f)) : 1.0f;
        float bulge = 0.0f;
        for (const float a : {axle, -axle}) {
            // The flare is a smooth hump, full over the axle and gone 0.6 m away from it. The
            // larger of the two humps counts, so they never add up.
            const float d = std::fabs(z(t) - a) / (kWheelRadius + 0.25f);
            if (d < 1.0f) bulge = std::max(bulge, 0.5f + 0.5f * std::cos(d * 3.14159265f));
        }
        return hw * w + s.flare * bulge;
    }
    float top(float t) const { return Interp(s.top, t); }
    float bottom(float t) const {
        const float end = std::min(t, 1.0f - t);
        // The underside sweeps up over the last 5% of either end, by 0.13 m at the very tip. The
        // hatchback's 0.26 m becomes 0.39 m there, and the bumpers and lights are placed from that
        // height.
        return s.clearance + (end < 0.05f ? 0.13f * (1.0f - end / 0.05f) : 0.0f);
    }
    // The height the body's underside must clear at z: the arch over each wheel.
    float arch(float zz) const {
        float y = 0.0f;
        const float r = kWheelRadius + s.archGap;
        for (const float a : {axle, -axle}) {
            const float d = zz - a;
            // The upper half of a circle around the wheel's centre, wider than the tyre by the
            // arch gap. Away from the wheels the result stays 0, which leaves the underside alone.
            // For the hatchback the radius is 0.41 m, so the arch peaks at 0.76 m.
            if (std::fabs(d) < r) y = std::max(y, kWheelY + std::sqrt(r * r - d * d));
        }
        return y;
    }
};

// Stations along [a, b] about every `step`, plus every breakpoint inside.
std::vector<float> Stations(float a, float b, float step, std::vector<float> breaks) {
    std::vector<float> out;
    // The step is shrunk so that a whole number of intervals fits: 0 to 1 in steps of 0.018 gives
    // 56 intervals. At least one is made, so both ends are present even on a very short span.
    const int n = std::max(1, static_cast<int>(std::ceil((b - a) / step)));
    for (int i = 0; i <= n; ++i) out.push_back(a + (b - a) * static_cast<float>(i) / static_cast<float>(n));
    for (float x : breaks)
        if (x > a && x < b) out.push_back(x);
    std::sort(out.begin(), out.end());
    // A breakpoint may fall on a regular station, and two rings in one place would give faces
    // without area. unique compares only neighbours, so the sort has to come first.
    out.erase(std::unique(out.begin(), out.end(), [](float p, float q) { return std::fabs(p - q) < 1e-4f; }), out.end());
    return out;
}

// Adds a flat quad with four vertices of its own, so its normal is not shared with the faces
// beside it. The corners go around the edge in order, and outwardHint must not be zero, since it
// decides which side is the front and stands in for the normal when the quad has no area.
void AddQuad(MeshData& m, const std::array<vec3, 4>& p, const std::array<vec2, 4>& uv, const vec4& colour, const vec3& outwardHint) {
    // The cross product of the diagonals still gives a direction when two neighbouring corners
    // coincide or the four are not quite in one plane.
    vec3 n = glm::cross(p[2] - p[0], p[3] - p[1]);
    n = glm::length(n) > 1e-9f ? glm::normalize(n) : glm::normalize(outwardHint);
    if (glm::dot(n, outwardHint) < 0.0f) n = -n;
    const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size());
    for (int i = 0; i < 4; ++i) {
        m.positions.push_back(p[static_cast<std::size_t>(i)]);
        m.normals.push_back(n);
        m.uvs.push_back(uv[static_cast<std::size_t>(i)]);
        m.colors.push_back(colour);
    }
    // The corners may come in either direction around the quad, so the triangles are wound to
    // agree with the normal. Callers can then use the same corner order for the left and right
    // side.
    const vec3 face = glm::cross(p[1] - p[0], p[2] - p[0]);
    if (glm::dot(face, n) >= 0.0f) m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

void AddBox(MeshData& m, const vec3& size, const vec3& centre, const vec4& colour) {
    m.Append(engine::render::BuildBox(size, centre), glm::mat4(1.0f), colour);
}

// The lower body: a bevelled loft whose underside rises over the wheels.
MeshData LowerBody(const Frame& f) {
    std::vector<std::vector<vec3>> rings;
    // The axles and the arch radius as shares of the length. As breakpoints below they put a ring
    // at the edges and the crown of each arch, which the regular stations could miss. On the
    // hatchback the front arch runs from about t 0.71 to 0.92.
    const float tA = f.t(f.axle), tR = f.t(-f.axle), r = (kWheelRadius + f.s.archGap) / f.L;
    for (const float t : Stations(0.0f, 1.0f, 0.018f, {tA - r, tA, tA + r, tR - r, tR, tR + r, 0.04f, 0.96f})) {
        const float w = f.halfWidth(t), b = f.bottom(t), tp = f.top(t), h = tp - b, zz = f.z(t);
        // The arch stops 3 cm under the top line, so that a low body keeps some metal over the
        // wheel instead of the arch breaking through.
        const float arch = std::min(f.arch(zz), tp - 0.03f);
        std::vector<vec3> ring;
        // Around the section, seen from the nose: underside, right flank, shoulder, top, left.
        const vec2 outline[] = {{-0.9f * w, b},          {0.9f * w, b},           {w, b + 0.16f * h},     {w, b + 0.62f * h},
                                {0.97f * w, b + 0.86f * h}, {0.86f * w, tp},      {-0.86f * w, tp},       {-0.97f * w, b + 0.86f * h},
                                {-w, b + 0.62f * h},     {-w, b + 0.16f * h}};
        // Points lower than the arch are lifted to it and higher ones stay, which opens the flank
        // without changing the number of points in a ring. Over the hatchback's front axle the
        // arch is at 0.76 m: the flank point at 0.63 m moves up to it, the shoulder at 0.78 m does
        // not.
        for (const vec2& p : outline) ring.push_back(vec3(p.x, std::max(p.y, std::min(arch, tp - 0.03f)), zz));
        rings.push_back(ring);
    }
    return engine::render::BuildLoft(rings);
}

struct Cabin {
    MeshData body, glass;
};

// The cabin from the belt to the roof, and its windows laid on it.
Cabin BuildCabin(const Frame& f) {
    const Style& s = f.s;
    Cabin out;
    // The roof line at t: up the rear slope, along the roof with a crown of 2.5 cm in the middle,
    // and down the windscreen. Both slopes start a little above the belt, so the end rings keep
    // some height. The hatchback's roof is 1.52 m at its ends and 1.545 m halfway.
    auto roofAt = [&](float t) {
        if (t <= s.roofRear) return glm::mix(s.belt + 0.04f, s.roof, (t - s.cabinRear) / std::max(s.roofRear - s.cabinRear, 1e-4f));
        if (t >= s.roofFront) return glm::mix(s.roof, s.belt + 0.02f, (t - s.roofFront) / std::max(s.cabinFront - s.roofFront, 1e-4f));
        const float mid = (t - s.roofRear) / std::max(s.roofFront - s.roofRear, 1e-4f);
        return s.roof + 0.025f * std::sin(mid * 3.14159265f);
    };
    std::vector<float> breaks = {s.roofRear, s.roofFront, s.sideFrom, s.sideTo};
    // Each pillar is 0.024 of the length wide, about 9 cm on the hatchback. With the edges of
    // pillars and windows as stations, a segment lies either inside or outside the glass and its
    // midpoint is enough to decide.
    for (float p : s.pillars) breaks.insert(breaks.end(), {p - 0.012f, p + 0.012f});
    const std::vector<float> ts = Stations(s.cabinRear, s.cabinFront, 0.03f, breaks);
    std::vector<std::vector<vec3>> rings;
    for (const float t : ts) {
        // The cabin's foot is a little narrower than the body, and the roof narrower again. The
        // bevel c is at most 7 cm and shrinks with the height over the belt, so it does not reach
        // below the belt at the low ends of the slopes.
        const float bw = f.halfWidth(t) * 0.93f, y = roofAt(t), tw = bw * s.roofWidth, c = std::min(0.07f, (y - s.belt) * 0.35f);
        const float zz = f.z(t);
        // The window code below picks points by their index here: 0 and 1 are the left and right
        // foot, 2 and 3 the right shoulder and roof edge, 4 and 5 the left roof edge and shoulder.
        // The foot lies 3 cm below the belt to sink into the lower body.
        rings.push_back({vec3(-bw, s.belt - 0.03f, zz), vec3(bw, s.belt - 0.03f, zz), vec3(tw, y - c, zz), vec3(tw - c * 0.8f, y, zz),
                         vec3(-(tw - c * 0.8f), y, zz), vec3(-tw, y - c, zz)});
    }
    out.body = engine::render::BuildLoft(rings);

    // Windows: the cabin's faces over the glass areas, lifted off them a little and inset from
    // the frames. Each pane has its own 0..1 uv so the crack texture covers it.
    auto pillar = [&](float t) {
        for (float p : s.pillars)
            if (std::fabs(t - p) < 0.012f) return true;
        return false;
    };
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        const float tm = (ts[i] + ts[i + 1]) * 0.5f;
        const auto& a = rings[i];
        const auto& b = rings[i + 1];
        // Side windows, both flanks.
        if (tm > s.sideFrom && tm < s.sideTo && !pillar(tm)) {
            // Each flank is the strip from foot to shoulder: points 1 and 2 on the right, 0 and 5
            // on the left. The glass covers it from 16% to 90% of its height, and the rest stays
            // as frame.
            for (const auto& [lo, hi, sign] : {std::tuple{1, 2, 1.0f}, std::tuple{0, 5, -1.0f}}) {
                auto inset = [&](const vec3& bottom, const vec3& top, float f0) { return glm::mix(bottom, top, f0); };
                const vec3 p0 = inset(a[lo], a[hi], 0.16f), p1 = inset(b[lo], b[hi], 0.16f), p2 = inset(b[lo], b[hi], 0.9f),
                           p3 = inset(a[lo], a[hi], 0.9f);
                // Glass lying exactly in the painted face would flicker against it, so it stands
                // 14 mm further out.
                const vec3 out3(sign * 0.014f, 0, 0);
                // u runs over the whole stretch from sideFrom to sideTo, so segments meet with the
                // same value. On the hatchback t 0.4 is at u 0.49.
                const float u0 = (ts[i] - s.sideFrom) / (s.sideTo - s.sideFrom), u1 = (ts[i + 1] - s.sideFrom) / (s.sideTo - s.sideFrom);
                AddQuad(out.glass, {p0 + out3, p1 + out3, p2 + out3, p3 + out3}, {vec2(u0, 0), vec2(u1, 0), vec2(u1, 1), vec2(u0, 1)},
                        vec4(1.0f), vec3(sign, 0, 0));
            }
        }
        // Windscreen and rear window: the top and the two shoulder strips over the slopes.
        const bool front = tm > s.roofFront + 0.008f && tm < s.cabinFront - 0.004f;
        // The margins are tested against the segment's midpoint, so they drop only short segments
        // beside the roof edge or the cabin's end, not a strip of fixed width.
        const bool rear = s.rearWindow && tm > s.cabinRear + 0.004f && tm < s.roofRear - 0.008f;
        if (front || rear) {
            const float from = front ? s.roofFront : s.cabinRear, to = front ? s.cabinFront : s.roofRear;
            // v runs from rear to front in both windows: on the windscreen it is 0 at the roof and
            // 1 at the foot, on the rear window 0 at the foot and 1 at the roof.
            const float v0 = (ts[i] - from) / (to - from), v1 = (ts[i + 1] - from) / (to - from);
            const vec3 hint(0, 0.6f, front ? 1.0f : -1.0f);
            // Across the strips 2..5 (right shoulder, top, left shoulder), framed at both sides.
            const vec3 ra = glm::mix(a[2], a[3], 0.45f), rb = glm::mix(b[2], b[3], 0.45f), la = glm::mix(a[5], a[4], 0.45f),
                       lb = glm::mix(b[5], b[4], 0.45f);
            const std::array<vec3, 4> pts[] = {{ra, rb, b[3], a[3]}, {a[3], b[3], b[4], a[4]}, {a[4], b[4], lb, la}};
            // The level middle strip takes 60% of the texture's width and each shoulder strip 20%.
            const float us[] = {0.0f, 0.2f, 0.8f, 1.0f};
            for (int k = 0; k < 3; ++k) {
                std::array<vec3, 4> p = pts[k];
                // The strip has to be lifted off the body along its normal before it is added, and
                // AddQuad does not hand its normal back, so it is worked out here as well.
                vec3 n = glm::cross(p[2] - p[0], p[3] - p[1]);
                n = glm::length(n) > 1e-9f ? glm::normalize(n) : hint;
                if (glm::dot(n, hint) < 0.0f) n = -n;
                for (auto& q : p) q += n * 0.012f;
                AddQuad(out.glass, p, {vec2(us[k], v0), vec2(us[k], v1), vec2(us[k + 1], v1), vec2(us[k + 1], v0)}, vec4(1.0f), hint);
            }
        }
    }
    return out;
}

// A dark band around a wheel arch on one flank.
void ArchFlare(MeshData& m, const Frame& f, float axleZ, float side, const vec4& colour) {
    // The band follows the arch that LowerBody cuts, using the same radius, and starts 15 mm
    // outside the flank.
    const float r = kWheelRadius + f.s.archGap, x = side * (f.halfWidth(f.t(axleZ)) + 0.015f);
    std::vector<std::vector<vec3>> rings;
    for (int i = 0; i <= 12; ++i) {
        // The thirteen sections go from the front of the wheel over the top to the back, half a
        // circle at axle height and above. Each reaches from 1 cm inside the arch's edge to 11 cm
        // outside it and is 5 cm thick, with side choosing the direction outwards.
        const float a = 3.14159265f * static_cast<float>(i) / 12.0f;
        const vec3 dir(0, std::sin(a), std::cos(a));
        const vec3 c = vec3(x, kWheelY, axleZ) + dir * (r + 0.05f);
        const float half = 0.06f, out = side * 0.05f;
        rings.push_back({c - dir * half, c - dir * half + vec3(out, 0, 0), c + dir * half + vec3(out, 0, 0), c + dir * half});
    }
    MeshData band = engine::render::BuildLoft(rings);
    band.SetColor(colour);
    m.Append(band);
}

// One mesh for each file of a style. The glass is kept apart from the paint so that it can have a
// material of its own, and the trim carries its colours in its vertices.
struct BodyMeshes {
    MeshData body, glass, trim, wheel;
};

BodyMeshes BuildBody(const Style& s) {
    const Frame f{s, s.length, s.width * 0.5f, AxleOf(s.sport)};
    BodyMeshes out;
    out.body = LowerBody(f);
    Cabin cabin = BuildCabin(f);
    out.body.Append(cabin.body);
    out.glass = std::move(cabin.glass);
    const vec4 white(1.0f), dark(0.1f, 0.1f, 0.11f, 1), grey(0.35f, 0.36f, 0.38f, 1), stripe(0.96f, 0.96f, 0.94f, 1);
    MeshData& trim = out.trim;
    const float L = s.length, nose = L * 0.5f;

    // Grille, side sills, door handles.
    AddBox(trim, {s.width * 0.42f, 0.12f, 0.05f}, {0, f.bottom(1.0f) + 0.22f, nose - 0.005f}, dark);
    // The sills fill the space between the arches and stop 4 cm short of each. On the hatchback
    // they run from z -0.78 to 0.78.
    const float sill0 = -f.axle + kWheelRadius + s.archGap + 0.04f, sill1 = f.axle - kWheelRadius - s.archGap - 0.04f;
    for (const float sx : {-1.0f, 1.0f}) {
        AddBox(trim, {0.04f, 0.08f, sill1 - sill0}, {sx * (f.halfWidth(0.5f) - 0.88f * 0.0f + 0.01f), s.clearance + 0.06f, (sill0 + sill1) * 0.5f}, dark);
        // The handle sits by the first pillar, or by the middle of the side windows where there is
        // none, and is kept 0.05 inside the ends of the cabin. The cabin must therefore be at
        // least 0.1 of the length long, or the bounds of clamp would cross.
        const float handleT = std::clamp(s.pillars.empty() ? (s.sideFrom + s.sideTo) * 0.5f : s.pillars.front(), s.cabinRear + 0.05f, s.cabinFront - 0.05f);
        AddBox(trim, {0.03f, 0.04f, 0.16f}, {sx * (f.halfWidth(handleT) + 0.005f), s.belt - 0.1f, f.z(handleT) - 0.12f}, grey);
    }
    if (s.bedTo > 0.0f) {
        // The pickup's bed: painted walls and tailgate over the body, a dark floor inside.
        const float z0 = -nose + 0.02f, z1 = f.z(s.bedTo), w = f.halfWidth(0.2f), h = 0.3f;
        for (const float sx : {-1.0f, 1.0f}) AddBox(out.body, {0.07f, h, z1 - z0}, {sx * (w - 0.04f), s.belt + h * 0.5f, (z0 + z1) * 0.5f}, white);
        AddBox(out.body, {2 * w, h, 0.07f}, {0, s.belt + h * 0.5f, z0 + 0.035f}, white);
        // The floor is 14 cm narrower than the bed, the thickness of both walls, and lies just
        // above the belt so that it covers the painted top of the lower body.
        AddBox(trim, {2 * w - 0.14f, 0.02f, z1 - z0 - 0.08f}, {0, s.belt + 0.01f, (z0 + z1) * 0.5f + 0.02f}, dark);
    }
    const float roofZ = f.z((s.roofRear + s.roofFront) * 0.5f), roofLen = f.z(s.roofFront) - f.z(s.roofRear);
    const float roofW = f.halfWidth(0.5f) * 0.93f * s.roofWidth;
    // On a body without a bed the lip rests on the tail's top line; for the hatchback that is
    // 0.835 + 0.015 = 0.85 m.
    if (s.lip) AddBox(trim, {roofW * 1.6f, 0.03f, 0.16f}, {0, s.bedTo > 0 ? s.roof : f.top(0.02f) + 0.015f, -nose + 0.12f}, dark);
    if (s.wing) {
        const float y = f.top(0.05f) + 0.24f, z = -nose + 0.22f;
        AddBox(trim, {s.width * 0.92f, 0.04f, 0.32f}, {0, y, z}, dark);
        for (const float sx : {-1.0f, 1.0f}) {
            // The posts are 26 cm tall and hang from the wing, which is 24 cm above the tail, so
            // their feet sink 2 cm into the body.
            AddBox(trim, {0.05f, 0.26f, 0.1f}, {sx * s.width * 0.3f, y - 0.13f, z}, dark);
            AddBox(trim, {0.03f, 0.18f, 0.36f}, {sx * s.width * 0.46f, y + 0.02f, z}, dark);
        }
    }
    if (s.stripes)
        for (const float sx : {-0.14f, 0.14f}) {
            // Two stripes 12 cm wide with 16 cm between them, in separate pieces for roof, bonnet
            // and tail. The roof piece is raised 3 cm to stay above the 2.5 cm crown.
            AddBox(trim, {0.12f, 0.012f, roofLen * 0.9f}, {sx, s.roof + 0.03f, roofZ}, stripe);
            AddBox(trim, {0.12f, 0.012f, L * 0.5f * (1.0f - s.cabinFront) * 2.0f * 0.85f},
                   {sx, f.top((s.cabinFront + 1.0f) * 0.5f) + 0.032f, f.z((s.cabinFront + 1.0f) * 0.5f)}, stripe);
            // This piece runs from 10 cm inside the tail to the cabin's foot. A striped style
            // needs its cabin to start further forward than that, or the length would turn
            // negative.
            AddBox(trim, {0.12f, 0.012f, f.z(s.cabinRear) + nose - 0.1f}, {sx, f.top(s.cabinRear * 0.5f) + 0.012f, (f.z(s.cabinRear) - nose) * 0.5f + 0.05f}, stripe);
        }
    if (s.rack) {
        for (const float sx : {-1.0f, 1.0f}) AddBox(trim, {0.05f, 0.06f, roofLen * 0.9f}, {sx * roofW * 0.85f, s.roof + 0.08f, roofZ}, dark);
        for (int i = 0; i < 4; ++i)
            AddBox(trim, {roofW * 1.8f, 0.04f, 0.05f}, {0, s.roof + 0.1f, roofZ + roofLen * (-0.4f + 0.8f * static_cast<float>(i) / 3.0f)}, dark);
    }
    if (s.spare) {
        engine::render::WheelDesc spare;
        spare.radius = 0.33f;
        spare.width = 0.22f;
        spare.rim_color = s.rim;
        const MeshData wheel = engine::render::BuildWheel(spare);
        // The wheel is first given a quarter turn about y, so that the side facing out from an
        // axle faces along the car, and then moved behind the tail.
        trim.Append(wheel, glm::translate(glm::mat4(1.0f), vec3(0, (s.belt + s.clearance) * 0.5f + 0.2f, -nose - 0.12f)) *
                               glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), vec3(0, 1, 0)));
    }
    if (s.flares)
        for (const float a : {f.axle, -f.axle})
            for (const float sx : {-1.0f, 1.0f}) ArchFlare(trim, f, a, sx, dark);
    if (s.bullBar) {
        const float y = f.bottom(1.0f) + 0.2f;
        AddBox(trim, {s.width * 0.7f, 0.06f, 0.06f}, {0, y + 0.28f, nose + 0.16f}, dark);
        AddBox(trim, {s.width * 0.8f, 0.06f, 0.06f}, {0, y, nose + 0.16f}, dark);
        for (const float sx : {-1.0f, 1.0f}) AddBox(trim, {0.06f, 0.36f, 0.06f}, {sx * s.width * 0.3f, y + 0.14f, nose + 0.16f}, dark);
    }
    if (s.taxiSign) {
        AddBox(trim, {0.62f, 0.05f, 0.26f}, {0, s.roof + 0.045f, roofZ}, dark);
        AddBox(trim, {0.56f, 0.16f, 0.2f}, {0, s.roof + 0.14f, roofZ}, vec4(1.0f, 0.93f, 0.55f, 1));
    }

    // One wheel mesh serves the whole car. Its radius is the one the arches are cut around, and
    // the hub is the rim's colour at 55% brightness.
    engine::render::WheelDesc wd;
    wd.radius = kWheelRadius;
    wd.width = s.tyreWidth;
    wd.rim_color = s.rim;
    wd.hub_color = s.rim * vec4(0.55f, 0.55f, 0.55f, 1.0f);
    out.wheel = engine::render::BuildWheel(wd);
    return out;
}

// Works out the mesh names and the places of the separate parts without building a mesh. The names
// must be the ones CarBodyFiles writes, which is why it asks this function for them. Mirrors and
// lights are given for the side of positive x.
CarLook LookOf(const Style& s) {
    const Frame f{s, s.length, s.width * 0.5f, AxleOf(s.sport)};
    CarLook l;
    l.style = s.name;
    const std::string base = std::string("car_") + s.name;
    l.body = base + "_body";
    l.glass = base + "_glass";
    l.trim = base + "_trim";
    l.wheel = base + "_wheel";
    const float nose = s.length * 0.5f;
    // The bonnet lies over the hood between the windscreen's foot and the nose.
    const float b0 = s.cabinFront + 0.015f, b1 = 0.955f, bm = (b0 + b1) * 0.5f;
    // The bonnet is a flat panel over a sloping hood, so it takes the higher end's height plus 2
    // cm. On the hatchback the hood is about 0.88 m at the windscreen and 0.74 m near the nose,
    // which puts the panel at about 0.90 m.
    l.bonnetPos = {0, std::max(f.top(b0), f.top(b1)) + 0.02f, f.z(bm)};
    l.bonnetSize = {f.halfWidth(bm) * 1.7f, 0.04f, f.z(b1) - f.z(b0)};
    l.bumperSize = {s.width * 0.95f, 0.24f, 0.17f};
    l.frontBumperPos = {0, f.bottom(1.0f) + 0.1f, nose + 0.03f};
    l.rearBumperPos = {0, f.bottom(0.0f) + 0.1f, -nose - 0.03f};
    l.mirrorPos = {f.halfWidth(s.cabinFront) * 0.93f + 0.08f, s.belt + 0.1f, f.z(s.cabinFront) - 0.12f};
    l.lightSize = {0.3f, 0.11f, 0.06f};
    l.headlightPos = {f.halfWidth(1.0f) - 0.26f, std::max(f.top(1.0f) - 0.1f, f.bottom(1.0f) + 0.3f), nose + 0.005f};
    // The light hangs just under the top line but at least 30 cm above the underside. On the
    // hatchback that is the larger of 0.68 and 0.69 m.
    l.taillightPos = {f.halfWidth(0.0f) - 0.22f, std::max(f.top(0.0f) - 0.12f, f.bottom(0.0f) + 0.3f), -nose - 0.005f};
    l.smokePos = {0, l.bonnetPos.y + 0.12f, l.bonnetPos.z};
    return l;
}

// ---------------------------------------------------------------- pictures

glm::mat4 LocalMatrix(const Json& o) {
    // An object's matrix from its template JSON. Obj writes only the entries that were set, so a
    // missing position or rotation counts as zero and a missing scale as one.
    glm::mat4 m(1.0f);
    const Json t = o.contains("transform") ? o["transform"] : Json::object();
    auto v3 = [&](const char* key, vec3 d) {
        if (!t.contains(key)) return d;
        const Json& a = t[key];
        return vec3(a[0].get<float>(), a[1].get<float>(), a[2].get<float>());
    };
    const vec3 p = v3("position", vec3(0.0f)), r = v3("rotation", vec3(0.0f)), sc = v3("scale", vec3(1.0f));
    m = glm::translate(m, p);
    // Euler angles applied z, then x, then y, as the engine's transforms compose them.
    m = m * glm::rotate(glm::mat4(1.0f), glm::radians(r.y), vec3(0, 1, 0)) * glm::rotate(glm::mat4(1.0f), glm::radians(r.x), vec3(1, 0, 0)) *
        glm::rotate(glm::mat4(1.0f), glm::radians(r.z), vec3(0, 0, 1));
    // The scale is multiplied in last and so acts first, along the object's own axes, before the
    // turn and the move.
    return glm::scale(m, sc);
}

// Draws the active renderers of a car template from the same meshes the game draws.
engine::render::Image CarPicture(const Json& car, const std::map<std::string, MeshData>& meshes) {
    // The parts hold pointers to meshes, so the unit box and the meshes map both have to live
    // until the picture is rendered.
    static const MeshData box = engine::render::BuildBox({1, 1, 1});
    std::vector<engine::render::ThumbnailPart> parts;
    std::function<void(const Json&, const glm::mat4&)> walk = [&](const Json& o, const glm::mat4& parent) {
        // Returning here leaves out the children too, even those marked active themselves.
        if (o.contains("active") && !o["active"].get<bool>()) return;
        const glm::mat4 m = parent * LocalMatrix(o);
        if (o.contains("components"))
            for (const Json& c : o["components"]) {
                if (c.value("type", "") != "MeshRenderer") continue;
                const std::string mesh = c.value("mesh", ""), material = c.value("material", "");
                const MeshData* data = mesh == "box" ? &box : nullptr;
                if (auto it = meshes.find(mesh); it != meshes.end()) data = &it->second;
                // A renderer whose mesh is neither the box nor one of the generated meshes is left
                // out of the picture without an error.
                if (!data) continue;
                vec4 colour(1.0f);
                if (c.contains("tint")) {
                    const Json& t = c["tint"];
                    colour = vec4(t[0].get<float>(), t[1].get<float>(), t[2].get<float>(), t[3].get<float>());
                }
                // Applies to materials whose name begins with "glass". A white tint comes out as a
                // dark blue-grey, 0.28, 0.364 and 0.448, so the windows stand out from the paint.
                if (material.rfind("glass", 0) == 0) colour *= vec4(0.2f, 0.26f, 0.32f, 1.0f) * 1.4f;
                parts.push_back({data, m, colour});
            }
        if (o.contains("children"))
            for (const Json& ch : o["children"]) walk(ch, m);
    };
    walk(car, glm::mat4(1.0f));
    engine::render::ThumbnailView view;
    view.width = 256;
    view.height = 128;
    return engine::render::RenderThumbnail(parts, view);
}

}  // namespace

const CarLook& CarLookOf(int car) {
    static const std::vector<CarLook> looks = [] {
        std::vector<CarLook> v;
        for (const Style& s : Styles()) v.push_back(LookOf(s));
        return v;
    }();
    const int n = static_cast<int>(looks.size());
    // Wraps any number into the table, negative ones included, as % keeps the sign in C++. With
    // ten styles car 10 gets look 0 and car -1 gets look 9.
    return looks[static_cast<std::size_t>(((car % n) + n) % n)];
}

std::string CarPictureName(int car) { return "car_picture" + std::to_string(car); }

// Returns four mesh files for each style, then one picture for each car template in the order
// given. The templates refer to meshes by name, so the first loop has to fill the map before the
// second one draws.
std::vector<GeneratedFile> CarBodyFiles(const std::vector<Json>& cars) {
    std::vector<GeneratedFile> files;
    std::map<std::string, MeshData> meshes;
    for (const Style& s : Styles()) {
        BodyMeshes b = BuildBody(s);
        const CarLook l = LookOf(s);
        for (auto& [name, mesh] : {std::pair{l.body, &b.body}, std::pair{l.glass, &b.glass}, std::pair{l.trim, &b.trim},
                                   std::pair{l.wheel, &b.wheel}}) {
            files.push_back({"meshes/" + name + ".json", engine::render::EncodeMeshJson(*mesh)});
            // Read back what the game will read, so the pictures show the rounded file.
            engine::render::DecodeMeshJson(files.back().text, meshes[name]);
        }
    }
    for (std::size_t i = 0; i < cars.size(); ++i) {
        const auto png = engine::render::EncodePng(CarPicture(cars[i], meshes));
        // The number is the car's index in the list, not its style. The PNG's bytes are copied by
        // range, so zero bytes inside it do not cut the string short.
        files.push_back({"pictures/" + CarPictureName(static_cast<int>(i)) + ".png", std::string(png.begin(), png.end())});
    }
    return files;
}

}  // namespace carsmash::content
