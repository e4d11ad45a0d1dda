#include "platform/ui/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/core/content_loader.h"
#include "platform/core/log.h"
#include "platform/render/png.h"

namespace engine::ui {

namespace {

using glm::vec2;
using glm::vec4;

constexpr float kPi = 3.14159265358979f;
constexpr float kPill = 1.0e6f;  // a corner radius that the half-side cap turns into a pill

// ---------------------------------------------------------------- signed distances
// Shapes are designed in units where the picture is 1 high (x from 0 to width/height), y up.

float Circle(vec2 p, vec2 c, float r) { return glm::length(p - c) - r; }

float Box(vec2 p, vec2 c, vec2 half, float radius = 0.0f) {
    const vec2 q = glm::abs(p - c) - half + vec2(radius);
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float Segment(vec2 p, vec2 a, vec2 b, float halfWidth) {
    const vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-12f), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - halfWidth;
}

float Polyline(vec2 p, std::initializer_list<vec2> pts, float halfWidth) {
    float d = 1e9f;
    for (auto it = pts.begin(); it + 1 != pts.end(); ++it) d = std::min(d, Segment(p, *it, *(it + 1), halfWidth));
    return d;
}

// Any simple polygon: distance to the nearest edge, negative inside (crossing count).
float Polygon(vec2 p, const std::vector<vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const vec2 e = v[j] - v[i], w = p - v[i];
        const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Angle of p about c in degrees, 0 straight up, positive turning counter-clockwise (to the left).
float AngleFromUp(vec2 p, vec2 c) {
    return std::atan2(-(p.x - c.x), p.y - c.y) * 180.0f / kPi;
}

// A band of a ring between two angles (AngleFromUp convention, a0 < a1).
float ArcBand(vec2 p, vec2 c, float r, float halfWidth, float a0, float a1) {
    const float ring = std::abs(glm::length(p - c) - r) - halfWidth;
    const float a = AngleFromUp(p, c);
    const float outside = std::max(a0 - a, a - a1);  // degrees beyond the band's ends
    const float along = outside * kPi / 180.0f * glm::length(p - c);
    return std::max(ring, along);
}

vec2 Rotate(vec2 p, vec2 c, float degrees) {
    const float a = degrees * kPi / 180.0f, cs = std::cos(a), sn = std::sin(a);
    const vec2 d = p - c;
    return c + vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs);
}

std::vector<vec2> Star(vec2 c, float outer, float inner, int points = 5) {
    std::vector<vec2> v;
    for (int i = 0; i < points * 2; ++i) {
        const float a = kPi * 0.5f + static_cast<float>(i) * kPi / static_cast<float>(points);
        const float r = (i % 2 == 0) ? outer : inner;
        v.push_back(c + r * vec2(std::cos(a), std::sin(a)));
    }
    return v;
}

// ---------------------------------------------------------------- painting

class Painter {
public:
    explicit Painter(glm::ivec2 px) : img_(px.x, px.y) {}

    float width() const { return static_cast<float>(img_.width) / static_cast<float>(img_.height); }

    // Covers where `sdf` is negative with `color`, antialiased over one pixel.
    void Fill(const std::function<float(vec2)>& sdf, const vec4& color) {
        Shade(sdf, [&color](vec2) { return color; });
    }
    void Shade(const std::function<float(vec2)>& sdf, const std::function<vec4(vec2)>& color) {
        const float h = static_cast<float>(img_.height);
        for (int y = 0; y < img_.height; ++y) {
            for (int x = 0; x < img_.width; ++x) {
                const vec2 p((static_cast<float>(x) + 0.5f) / h, 1.0f - (static_cast<float>(y) + 0.5f) / h);
                const float coverage = std::clamp(0.5f - sdf(p) * h, 0.0f, 1.0f);
                if (coverage > 0.0f) Over(x, y, color(p), coverage);
            }
        }
    }
    render::Image Take() { return std::move(img_); }

private:
    // Straight-alpha "over", so edges on a clear background keep their colour.
    void Over(int x, int y, const vec4& c, float coverage) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img_.width) + static_cast<std::size_t>(x)) * 4;
        const vec4 dst = vec4(img_.rgba[i], img_.rgba[i + 1], img_.rgba[i + 2], img_.rgba[i + 3]) / 255.0f;
        const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
        const float outA = a + dst.a * (1.0f - a);
        vec4 out(0.0f);
        if (outA > 0.0f) out = vec4((glm::vec3(c) * a + glm::vec3(dst) * dst.a * (1.0f - a)) / outA, outA);
        const render::Rgba8 q = render::ToRgba8(out);
        img_.rgba[i] = q.r;
        img_.rgba[i + 1] = q.g;
        img_.rgba[i + 2] = q.b;
        img_.rgba[i + 3] = q.a;
    }

    render::Image img_;
};

const vec4 kWhite{1.0f};
const vec4 kShade{0.0f, 0.0f, 0.0f, 0.28f};  // a darker detail that still tints with the sprite

// Strokes of the few glyphs the dial carries, in a cell 0.6 wide and 1 high.
void Glyph(Painter& pt, char ch, vec2 at, float h, const vec4& color) {
    const float w = 0.09f * h;
    auto P = [&](float x, float y) { return at + vec2(x, y) * h; };
    std::function<float(vec2)> sdf;
    switch (ch) {
        case '2': sdf = [=](vec2 p) { return Polyline(p, {P(0.05f, 0.75f), P(0.2f, 0.95f), P(0.45f, 0.95f), P(0.58f, 0.75f), P(0.05f, 0.05f), P(0.6f, 0.05f)}, w); }; break;
        case '3': sdf = [=](vec2 p) { return Polyline(p, {P(0.05f, 0.92f), P(0.55f, 0.92f), P(0.3f, 0.55f), P(0.55f, 0.4f), P(0.5f, 0.1f), P(0.3f, 0.02f), P(0.05f, 0.1f)}, w); }; break;
        case '5': sdf = [=](vec2 p) { return Polyline(p, {P(0.58f, 0.95f), P(0.1f, 0.95f), P(0.05f, 0.55f), P(0.45f, 0.6f), P(0.58f, 0.35f), P(0.45f, 0.05f), P(0.05f, 0.08f)}, w); }; break;
        case 'x': sdf = [=](vec2 p) { return std::min(Segment(p, P(0.1f, 0.05f), P(0.55f, 0.6f), w), Segment(p, P(0.1f, 0.6f), P(0.55f, 0.05f), w)); }; break;
        default: return;
    }
    pt.Fill(sdf, color);
}

void Label(Painter& pt, const char* text, vec2 center, float h, const vec4& color) {
    const float cell = 0.7f * h;
    const float total = cell * static_cast<float>(std::strlen(text));
    vec2 at = center - vec2(total * 0.5f, h * 0.5f);
    for (const char* c = text; *c; ++c, at.x += cell) Glyph(pt, *c, at, h, color);
}

// ---------------------------------------------------------------- the pictures

// The multiplier dial: a half ring over the needle's hub at the bottom centre, in zones that
// match the needle angles picking 5x, 3x and 2x (the quaternion z bounds of the win screen:
// 5x while -0.2 < z < 0.17, 3x while -0.59 < z < 0.58, where z = sin(angle / 2)).
void PaintDial(Painter& pt) {
    const vec2 c(pt.width() * 0.5f, 0.02f);
    const float r = 0.75f, half = 0.2f;
    auto deg = [](double z) { return static_cast<float>(2.0 * std::asin(z) * 180.0 / 3.14159265358979); };
    const float five0 = deg(-0.2), five1 = deg(0.17), three0 = deg(-0.59), three1 = deg(0.58);
    const vec4 red(0.91f, 0.30f, 0.25f, 1.0f), orange(0.98f, 0.66f, 0.16f, 1.0f), green(0.30f, 0.80f, 0.32f, 1.0f);
    struct Zone { float a0, a1; vec4 color; const char* label; };
    const Zone zones[] = {{-90.0f, three0, red, "2x"}, {three0, five0, orange, "3x"}, {five0, five1, green, "5x"},
                          {five1, three1, orange, "3x"}, {three1, 90.0f, red, "2x"}};
    for (const Zone& z : zones) pt.Fill([&](vec2 p) { return ArcBand(p, c, r, half, z.a0, z.a1); }, z.color);
    for (float a : {three0, five0, five1, three1}) {
        const vec2 in = Rotate(c + vec2(0, r - half), c, a), out = Rotate(c + vec2(0, r + half), c, a);
        pt.Fill([&](vec2 p) { return Segment(p, in, out, 0.012f); }, kWhite);
    }
    for (const Zone& z : zones) {
        const float mid = (z.a0 + z.a1) * 0.5f;
        Label(pt, z.label, Rotate(c + vec2(0, r), c, mid), 0.14f, kWhite);
    }
}

void PaintCoin(Painter& pt) {
    const vec2 c(0.5f, 0.5f);
    pt.Fill([&](vec2 p) { return Circle(p, c, 0.47f); }, vec4(0.86f, 0.55f, 0.06f, 1.0f));
    pt.Fill([&](vec2 p) { return Circle(p, c, 0.40f); }, vec4(1.0f, 0.78f, 0.16f, 1.0f));
    const auto star = Star(c, 0.25f, 0.105f);
    pt.Fill([&](vec2 p) { return Polygon(p, star); }, vec4(1.0f, 0.92f, 0.45f, 1.0f));
    pt.Fill([&](vec2 p) { return ArcBand(p, c, 0.33f, 0.025f, 20.0f, 80.0f); }, vec4(1.0f, 1.0f, 1.0f, 0.6f));
}

// Points up from a hub at the bottom: give its rect a pivot near (0.5, 0.12) to swing it.
void PaintNeedle(Painter& pt) {
    const float w = pt.width();
    const std::vector<vec2> blade = {{w * 0.5f - 0.05f, 0.12f}, {w * 0.5f, 0.98f}, {w * 0.5f + 0.05f, 0.12f}};
    pt.Fill([&](vec2 p) { return Polygon(p, blade); }, kWhite);
    pt.Fill([&](vec2 p) { return Circle(p, {w * 0.5f, 0.12f}, 0.1f); }, kWhite);
    pt.Fill([&](vec2 p) { return Circle(p, {w * 0.5f, 0.12f}, 0.045f); }, kShade);
}

void PaintButton(Painter& pt) {
    pt.Shade([](vec2) { return -1.0f; }, [](vec2 p) {
        const float g = 0.80f + 0.20f * p.y;
        return vec4(g, g, g, 1.0f);
    });
    pt.Fill([&](vec2 p) { return Box(p, {pt.width() * 0.5f, 0.9f}, {pt.width() * 0.5f, 0.07f}); }, vec4(1, 1, 1, 0.35f));
}

void PaintCarIcon(Painter& pt) {
    const std::vector<vec2> cabin = {{0.55f, 0.52f}, {0.78f, 0.86f}, {1.30f, 0.86f}, {1.58f, 0.52f}};
    pt.Fill([&](vec2 p) { return std::min(Box(p, {1.0f, 0.42f}, {0.9f, 0.15f}, 0.08f), Polygon(p, cabin)); }, kWhite);
    const std::vector<vec2> win1 = {{0.70f, 0.56f}, {0.84f, 0.78f}, {1.02f, 0.78f}, {1.02f, 0.56f}};
    const std::vector<vec2> win2 = {{1.10f, 0.56f}, {1.10f, 0.78f}, {1.27f, 0.78f}, {1.44f, 0.56f}};
    pt.Fill([&](vec2 p) { return std::min(Polygon(p, win1), Polygon(p, win2)); }, kShade);
    for (float x : {0.5f, 1.5f}) {
        pt.Fill([&](vec2 p) { return Circle(p, {x, 0.24f}, 0.2f); }, vec4(0.2f, 0.2f, 0.22f, 1.0f));
        pt.Fill([&](vec2 p) { return Circle(p, {x, 0.24f}, 0.08f); }, vec4(0.75f, 0.75f, 0.78f, 1.0f));
    }
}

void PaintLock(Painter& pt) {
    pt.Fill([](vec2 p) {
        const float shackle = std::max(std::abs(Circle(p, {0.5f, 0.58f}, 0.19f)) - 0.055f, 0.5f - p.y);
        return std::min(Box(p, {0.5f, 0.34f}, {0.31f, 0.24f}, 0.06f), shackle);
    }, kWhite);
    pt.Fill([](vec2 p) { return std::min(Circle(p, {0.5f, 0.38f}, 0.06f), Box(p, {0.5f, 0.28f}, {0.025f, 0.08f})); }, kShade);
}

void PaintGift(Painter& pt) {
    const vec4 red(0.90f, 0.20f, 0.26f, 1.0f), dark(0.74f, 0.12f, 0.20f, 1.0f), gold(1.0f, 0.84f, 0.25f, 1.0f);
    pt.Fill([](vec2 p) { return Box(p, {0.5f, 0.32f}, {0.34f, 0.25f}, 0.03f); }, red);
    pt.Fill([](vec2 p) { return Box(p, {0.5f, 0.62f}, {0.40f, 0.08f}, 0.03f); }, dark);
    pt.Fill([](vec2 p) { return Box(p, {0.5f, 0.40f}, {0.06f, 0.32f}); }, gold);
    pt.Fill([](vec2 p) {
        return std::min(std::abs(Circle(p, {0.38f, 0.80f}, 0.1f)) - 0.035f, std::abs(Circle(p, {0.62f, 0.80f}, 0.1f)) - 0.035f);
    }, gold);
}

void PaintStar(Painter& pt) {
    const auto star = Star({0.5f, 0.48f}, 0.47f, 0.2f);
    pt.Fill([&](vec2 p) { return Polygon(p, star); }, kWhite);
}

void PaintSpeaker(Painter& pt) {
    const std::vector<vec2> body = {{0.12f, 0.38f}, {0.12f, 0.62f}, {0.28f, 0.62f}, {0.48f, 0.80f}, {0.48f, 0.20f}, {0.28f, 0.38f}};
    pt.Fill([&](vec2 p) { return Polygon(p, body); }, kWhite);
}

void PaintSoundOn(Painter& pt) {
    PaintSpeaker(pt);
    pt.Fill([](vec2 p) {
        return std::min(ArcBand(p, {0.5f, 0.5f}, 0.17f, 0.035f, -135.0f, -45.0f), ArcBand(p, {0.5f, 0.5f}, 0.31f, 0.035f, -135.0f, -45.0f));
    }, kWhite);
}

void PaintSoundOff(Painter& pt) {
    PaintSpeaker(pt);
    pt.Fill([](vec2 p) {
        return std::min(Segment(p, {0.60f, 0.38f}, {0.84f, 0.62f}, 0.045f), Segment(p, {0.60f, 0.62f}, {0.84f, 0.38f}, 0.045f));
    }, kWhite);
}

void PaintVibration(Painter& pt) {
    pt.Fill([](vec2 p) { return Box(p, {0.5f, 0.5f}, {0.16f, 0.30f}, 0.05f); }, kWhite);
    pt.Fill([](vec2 p) { return Box(p, {0.5f, 0.52f}, {0.11f, 0.21f}, 0.02f); }, kShade);
    pt.Fill([](vec2 p) {
        float d = 1e9f;
        for (float s : {-1.0f, 1.0f}) {
            d = std::min(d, Segment(p, {0.5f + s * 0.26f, 0.38f}, {0.5f + s * 0.26f, 0.62f}, 0.03f));
            d = std::min(d, Segment(p, {0.5f + s * 0.37f, 0.43f}, {0.5f + s * 0.37f, 0.57f}, 0.03f));
        }
        return d;
    }, kWhite);
}

// The signal fan with a stroke through it: no connection.
void PaintNoConnection(Painter& pt) {
    const vec2 c(0.5f, 0.2f);
    pt.Fill([&](vec2 p) {
        float d = Circle(p, c, 0.07f);
        for (float r : {0.22f, 0.38f, 0.54f}) d = std::min(d, ArcBand(p, c, r, 0.045f, -45.0f, 45.0f));
        return std::max(d, -Segment(p, {0.16f, 0.9f}, {0.84f, 0.1f}, 0.09f));  // a gap around the stroke
    }, kWhite);
    pt.Fill([](vec2 p) { return Segment(p, {0.18f, 0.88f}, {0.82f, 0.12f}, 0.045f); }, kWhite);
}

void PaintSettings(Painter& pt) {
    const vec2 c(0.5f, 0.5f);
    pt.Fill([&](vec2 p) {
        float d = Circle(p, c, 0.30f);
        for (int k = 0; k < 8; ++k) {
            const vec2 q = Rotate(p, c, -45.0f * static_cast<float>(k));
            d = std::min(d, Box(q, c + vec2(0.0f, 0.36f), {0.075f, 0.09f}, 0.02f));
        }
        return std::max(d, -Circle(p, c, 0.13f));
    }, kWhite);
}

void PaintHome(Painter& pt) {
    const std::vector<vec2> roof = {{0.08f, 0.52f}, {0.5f, 0.90f}, {0.92f, 0.52f}};
    pt.Fill([&](vec2 p) {
        const float house = std::min(Polygon(p, roof), Box(p, {0.5f, 0.33f}, {0.28f, 0.22f}));
        return std::max(house, -Box(p, {0.5f, 0.22f}, {0.08f, 0.12f}));
    }, kWhite);
}

void PaintRetry(Painter& pt) {
    const vec2 c(0.5f, 0.5f);
    const float r = 0.29f;
    pt.Fill([&](vec2 p) { return ArcBand(p, c, r, 0.055f, -140.0f, 150.0f); }, kWhite);
    // Arrow head at the band's start, pointing on round the circle (clockwise).
    const vec2 end = Rotate(c + vec2(0, r), c, -140.0f);
    const vec2 along = glm::normalize(Rotate(end + vec2(0, 1), end, -140.0f + 90.0f) - end);
    const vec2 across = vec2(-along.y, along.x);
    const std::vector<vec2> head = {end + across * 0.14f, end - across * 0.14f, end + along * 0.16f};
    pt.Fill([&](vec2 p) { return Polygon(p, head); }, kWhite);
}

void PaintShop(Painter& pt) {
    pt.Fill([](vec2 p) {
        const float handle = std::max(std::abs(Circle(p, {0.5f, 0.64f}, 0.16f)) - 0.04f, 0.64f - p.y);
        return std::min(Box(p, {0.5f, 0.38f}, {0.30f, 0.27f}, 0.06f), handle);
    }, kWhite);
    pt.Fill([](vec2 p) { return std::min(Circle(p, {0.38f, 0.54f}, 0.03f), Circle(p, {0.62f, 0.54f}, 0.03f)); }, kShade);
}

// A small play-video badge for buttons that show a rewarded ad.
void PaintAd(Painter& pt) {
    const float w = pt.width();
    pt.Fill([&](vec2 p) { return Box(p, {w * 0.5f, 0.5f}, {w * 0.5f - 0.03f, 0.47f}, 0.16f); }, vec4(1.0f, 0.58f, 0.10f, 1.0f));
    const std::vector<vec2> play = {{w * 0.5f - 0.14f, 0.26f}, {w * 0.5f - 0.14f, 0.74f}, {w * 0.5f + 0.22f, 0.5f}};
    pt.Fill([&](vec2 p) { return Polygon(p, play); }, kWhite);
}

void PaintArrow(Painter& pt) {
    const std::vector<vec2> arrow = {{0.10f, 0.42f}, {0.56f, 0.42f}, {0.56f, 0.22f}, {0.92f, 0.5f},
                                     {0.56f, 0.78f}, {0.56f, 0.58f}, {0.10f, 0.58f}};
    pt.Fill([&](vec2 p) { return Polygon(p, arrow); }, kWhite);
}

// Pedals: a rounded plate with ridges across it.
void PaintPedal(Painter& pt, int ridges) {
    const float w = pt.width();
    pt.Shade([&](vec2 p) { return Box(p, {w * 0.5f, 0.5f}, {w * 0.5f - 0.04f, 0.46f}, 0.1f); },
             [](vec2 p) { const float g = 0.78f + 0.22f * p.y; return vec4(g, g, g, 1.0f); });
    pt.Fill([&](vec2 p) {
        float d = 1e9f;
        for (int i = 0; i < ridges; ++i) {
            const float y = 0.2f + 0.6f * (static_cast<float>(i) + 0.5f) / static_cast<float>(ridges);
            d = std::min(d, Segment(p, {0.16f, y}, {w - 0.16f, y}, 0.022f));
        }
        return d;
    }, kShade);
}

void PaintClose(Painter& pt) {
    pt.Fill([](vec2 p) {
        return std::min(Segment(p, {0.22f, 0.22f}, {0.78f, 0.78f}, 0.08f), Segment(p, {0.22f, 0.78f}, {0.78f, 0.22f}, 0.08f));
    }, kWhite);
}

void PaintCheck(Painter& pt) {
    pt.Fill([](vec2 p) { return Polyline(p, {{0.16f, 0.52f}, {0.40f, 0.26f}, {0.84f, 0.74f}}, 0.08f); }, kWhite);
}

struct SpriteDef {
    SpriteInfo info;
    void (*paint)(Painter&);  // null for shapes
};

SpriteInfo ShapeSprite(const char* name, float radius) { return {name, true, radius, {4, 4}}; }
SpriteInfo Picture(const char* name, glm::ivec2 px = {128, 128}, float radius = 0.0f) { return {name, false, radius, px}; }

// Every sprite the game's content may name, in id order (id = position + 1).
const std::vector<SpriteDef>& Table() {
    static const std::vector<SpriteDef> table = {
        {ShapeSprite("white", 0.0f), nullptr},
        {ShapeSprite("rounded", 36.0f), nullptr},
        {ShapeSprite("circle", kPill), nullptr},
        {ShapeSprite("bar_bg", kPill), nullptr},
        {ShapeSprite("bar_fill", kPill), nullptr},
        {Picture("button", {64, 64}, 40.0f), PaintButton},
        {Picture("coin"), PaintCoin},
        {Picture("needle", {64, 256}), PaintNeedle},
        {Picture("dial", {512, 256}), PaintDial},
        {Picture("car_icon", {256, 128}), PaintCarIcon},
        {Picture("lock"), PaintLock},
        {Picture("gift"), PaintGift},
        {Picture("star"), PaintStar},
        {Picture("sound_on"), PaintSoundOn},
        {Picture("sound_off"), PaintSoundOff},
        {Picture("vibration"), PaintVibration},
        {Picture("settings"), PaintSettings},
        {Picture("home"), PaintHome},
        {Picture("retry"), PaintRetry},
        {Picture("shop"), PaintShop},
        {Picture("ad", {128, 96}), PaintAd},
        {Picture("arrow"), PaintArrow},
        {Picture("throttle", {128, 192}), [](Painter& p) { PaintPedal(p, 5); }},
        {Picture("brake", {160, 128}), [](Painter& p) { PaintPedal(p, 3); }},
        {Picture("close"), PaintClose},
        {Picture("check"), PaintCheck},
        {Picture("no_connection"), PaintNoConnection},
    };
    return table;
}

std::vector<std::unique_ptr<render::Image>>& Cache() {
    static std::vector<std::unique_ptr<render::Image>> cache(Table().size());
    return cache;
}

// Pictures read from content files (the cars drawn from their models), after the table's ids.
struct LoadedPicture {
    SpriteInfo info;
    render::Image image;
};
std::vector<LoadedPicture>& Loaded() {
    static std::vector<LoadedPicture> loaded;
    return loaded;
}

}  // namespace

SpriteId Sprites::Find(std::string_view name) {
    const auto& table = Table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].info.name == name) return static_cast<SpriteId>(i + 1);
    const auto& loaded = Loaded();
    for (std::size_t i = 0; i < loaded.size(); ++i)
        if (loaded[i].info.name == name) return static_cast<SpriteId>(table.size() + i + 1);
    return 0;
}

const SpriteInfo* Sprites::Info(SpriteId id) {
    const auto& table = Table();
    if (id >= 1 && id <= table.size()) return &table[id - 1].info;
    const auto& loaded = Loaded();
    if (id > table.size() && id - table.size() <= loaded.size()) return &loaded[id - table.size() - 1].info;
    return nullptr;
}

const render::Image* Sprites::Picture(SpriteId id) {
    const auto& table = Table();
    if (id > table.size()) {
        const auto& loaded = Loaded();
        return id - table.size() <= loaded.size() ? &loaded[id - table.size() - 1].image : nullptr;
    }
    if (id < 1 || !table[id - 1].paint) return nullptr;
    auto& slot = Cache()[id - 1];
    if (!slot) {
        Painter painter(table[id - 1].info.pixels);
        table[id - 1].paint(painter);
        slot = std::make_unique<render::Image>(painter.Take());
    }
    return slot.get();
}

int Sprites::LoadFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return 0;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int count = 0;
    for (const auto& file : files) {
        const std::string name = file.stem().string();
        if (Find(name) != 0) continue;  // known already: ids handed out stay valid
        render::Image image;
        std::string why;
        if (!render::ReadPng(file.string(), image, &why) || image.empty()) {
            log::Error("sprites: {}: {}", file.string(), why.empty() ? std::string("empty picture") : why);
            continue;
        }
        SpriteInfo info{name, false, 0.0f, {image.width, image.height}};
        Loaded().push_back({std::move(info), std::move(image)});
        ++count;
    }
    return count;
}

float Sprites::Aspect(SpriteId id) {
    const SpriteInfo* info = Info(id);
    if (!info || info->pixels.y <= 0) return 1.0f;
    return static_cast<float>(info->pixels.x) / static_cast<float>(info->pixels.y);
}

render::TextureId Sprites::TextureOf(SpriteId id) {
    const SpriteInfo* info = Info(id);
    return (info && !info->shape) ? render::TextureId{id} : render::TextureId{};
}

const render::Image* Sprites::ImageForTexture(std::uint32_t textureValue) { return Picture(textureValue); }

std::vector<std::string> Sprites::Names() {
    std::vector<std::string> names;
    for (const auto& d : Table()) names.push_back(d.info.name);
    for (const auto& p : Loaded()) names.push_back(p.info.name);
    return names;
}

void Sprites::Declare(AssetCatalog& assets) {
    for (const auto& d : Table()) assets.Declare("sprite", d.info.name);
    for (const auto& p : Loaded()) assets.Declare("sprite", p.info.name);
}

}  // namespace engine::ui
