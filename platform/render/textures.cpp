/*
 * Computes images pixel by pixel from a size and a few parameters, reading no input images and
 * keeping no state between calls. The surface patterns take their randomness from an integer hash
 * of pixel or cell coordinates mixed with the seed, so a pixel's value doesn't depend on the order
 * pixels are visited. Smooth variation comes from interpolating those hashes on a wrapping lattice
 * and summing several octaves. The crack pattern instead consumes one running random sequence, so
 * there the order of draws decides the picture.
 */
#include "platform/render/textures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/constants.hpp>

namespace engine::render {
namespace {

// Mixes the bits through xor-shifts and odd multiplications, relying on unsigned wraparound. Zero
// maps to zero, so callers stir in constants or coordinates first.
std::uint32_t HashU(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Keeps the top 24 bits of the hash, which a float holds exactly, so the result is at least 0 and
// strictly below 1. Negative coordinates wrap in the unsigned cast.
float Hash2(int x, int y, std::uint32_t seed) {
    const std::uint32_t h = HashU(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed * 83492791u);
    return static_cast<float>(h >> 8) / 16777216.0f;
}

// Tileable value noise with `period` cells across the texture.
float ValueNoise(float x, float y, int period, std::uint32_t seed) {
    // floor, not a plain cast, keeps the fractions in 0..1 for negative coordinates too.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // % keeps the sign of its left operand, hence the second wrap: with period 8, index -1 becomes
    // 7 and index 8 becomes 0. This makes opposite edges share lattice values. The period must be
    // positive.
    auto at = [&](int ix, int iy) { return Hash2(((ix % period) + period) % period, ((iy % period) + period) % period, seed); };
    // The smoothstep weights have zero slope at both ends, which hides the lattice lines that
    // plain linear blending would show.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = glm::mix(at(x0, y0), at(x0 + 1, y0), sx);
    const float b = glm::mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), sx);
    return glm::mix(a, b, sy);
}

// Fractal noise in 0..1 over a texture of `size` pixels, tileable.
float Fbm(int px, int py, int size, int base_period, std::uint32_t seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    int period = base_period;
    for (int octave = 0; octave < 4; ++octave) {
        // A whole number of cells spans the texture in each octave, so all four tile. At size 256
        // with base period 8, cells are 32, 16, 8 and 4 pixels wide.
        const float scale = static_cast<float>(period) / static_cast<float>(size);
        sum += amp * ValueNoise(static_cast<float>(px) * scale, static_cast<float>(py) * scale, period, seed + static_cast<std::uint32_t>(octave) * 101u);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    // The amplitudes add up to 0.9375; dividing by their sum restores the full 0..1 range.
    return sum / norm;
}

// Anti-aliased line of the given width onto the image.
void DrawLine(Image& img, glm::vec2 a, glm::vec2 b, float width, Rgba8 c) {
    // Only the line's bounding box, grown by the width plus a pixel for the soft edge, is visited;
    // the loops clip it to the image, so endpoints may lie outside.
    const glm::vec2 lo = glm::min(a, b) - glm::vec2(width + 1), hi = glm::max(a, b) + glm::vec2(width + 1);
    const glm::vec2 ab = b - a;
    // The floor avoids dividing by zero when both ends coincide; the line then becomes a dot.
    const float len2 = std::max(glm::dot(ab, ab), 1e-6f);
    for (int y = std::max(0, static_cast<int>(lo.y)); y <= std::min(img.height - 1, static_cast<int>(hi.y)); ++y) {
        for (int x = std::max(0, static_cast<int>(lo.x)); x <= std::min(img.width - 1, static_cast<int>(hi.x)); ++x) {
            const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // Clamping the projection to the segment measures distance to the nearest end beyond
            // it, which gives round caps.
            const float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
            const float d = glm::length(p - (a + ab * t));
            // Coverage falls from 1 to 0 over one pixel centred on the line's edge: at width 1, a
            // distance of 0.5 gives 0.5 and a distance of 1 gives 0.
            const float coverage = std::clamp(width * 0.5f + 0.5f - d, 0.0f, 1.0f);
            if (coverage > 0.0f) img.Blend(x, y, c, coverage);
        }
    }
}

Rgba8 Shade(const glm::vec3& rgb, float alpha = 1.0f) {
    return ToRgba8(glm::vec4(rgb, alpha));
}

}  // namespace

Image MakeCrackTexture(int size, std::uint32_t seed) {
    Image img(size, size, Shade(glm::vec3(0.55f, 0.58f, 0.62f)));
    const float s = static_cast<float>(size);
    std::uint32_t state = seed * 2654435761u + 1u;
    // Each call advances the shared state, so adding, removing or reordering a draw changes
    // everything drawn after it for the same seed.
    auto rnd = [&]() {
        state = HashU(state + 0x9e3779b9u);
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    const glm::vec2 centre(s * (0.40f + 0.2f * rnd()), s * (0.40f + 0.2f * rnd()));
    const Rgba8 white{255, 255, 255, 255};
    const int rays = 11;
    std::vector<std::vector<glm::vec2>> ray_points;
    for (int r = 0; r < rays; ++r) {
        // The jitter stays under 0.6 of a ray's slot, so starting angles keep their order around
        // the centre and neighbours in the list are neighbours in the image.
        float angle = (static_cast<float>(r) + rnd() * 0.6f) / static_cast<float>(rays) * glm::two_pi<float>();
        glm::vec2 p = centre;
        std::vector<glm::vec2> pts = {p};
        const float step = s * 0.06f;
        for (int k = 0; k < 14; ++k) {
            angle += (rnd() - 0.5f) * 0.5f;
            const glm::vec2 q = p + glm::vec2(std::cos(angle), std::sin(angle)) * step * (0.7f + 0.6f * rnd());
            // Rays taper outwards but never go below one pixel: at size 256 the width starts at
            // 2.2 and reaches the floor of 1 by the eleventh segment.
            DrawLine(img, p, q, std::max(1.0f, s / 256.0f * (2.2f - 0.12f * static_cast<float>(k))), white);
            pts.push_back(q);
            p = q;
            // Branch ends aren't added to the ray's points, so the rings below join main rays
            // only.
            if (k > 2 && rnd() < 0.18f) {  // a short side branch
                const float ba = angle + (rnd() < 0.5f ? -1.0f : 1.0f) * (0.6f + 0.5f * rnd());
                DrawLine(img, p, p + glm::vec2(std::cos(ba), std::sin(ba)) * step * 1.5f, 1.0f, white);
            }
        }
        ray_points.push_back(std::move(pts));
    }
    // Concentric rings joining neighbouring rays.
    for (const int ring : {2, 5, 9}) {
        // Each ray holds 15 points, the centre plus 14 steps, so these ring indices are in range;
        // changing the step count must respect that. The modulo closes the ring from the last ray
        // to the first.
        for (int r = 0; r < rays; ++r) {
            const auto& a = ray_points[static_cast<std::size_t>(r)];
            const auto& b = ray_points[static_cast<std::size_t>((r + 1) % rays)];
            if (rnd() < 0.8f) DrawLine(img, a[static_cast<std::size_t>(ring)], b[static_cast<std::size_t>(ring)], std::max(1.0f, s / 256.0f), white);
        }
    }
    // A bright, crushed spot at the impact.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = glm::length(glm::vec2(static_cast<float>(x), static_cast<float>(y)) - centre) / (s * 0.05f);
            if (d < 1.0f) img.Blend(x, y, white, 1.0f - d * d);
        }
    return img;
}

Image MakeAsphaltTexture(int size, std::uint32_t seed, bool markings) {
    Image img(size, size);
    const float s = static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Per-pixel speckle plus broader blotches, keeping the grey between 0.26 and 0.48.
            const float grain = Hash2(x, y, seed) * 0.10f + Fbm(x, y, size, 8, seed) * 0.12f;
            const float g = 0.26f + grain;
            img.Set(x, y, Shade(glm::vec3(g, g, g * 1.03f)));
        }
    }
    if (markings) {
        const Rgba8 white{236, 236, 228, 255}, yellow{240, 200, 60, 255};
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / s, v = (static_cast<float>(y) + 0.5f) / s;
                // Coverage of a vertical stripe, with centre and half-width as fractions of the
                // texture width. Scaling by the size turns the distance to the edge into pixels,
                // giving a one-pixel soft edge at any size.
                auto band = [&](float centre, float half) {
                    return std::clamp((half - std::abs(u - centre)) * s + 0.5f, 0.0f, 1.0f);
                };
                const float edge = std::max(band(0.045f, 0.012f), band(0.955f, 0.012f));
                if (edge > 0.0f) img.Blend(x, y, white, edge * 0.92f);
                // The dash fills the first 55% of the height, so vertical repeats form a broken
                // line.
                const float dash = (std::fmod(v, 1.0f) < 0.55f) ? band(0.5f, 0.010f) : 0.0f;
                if (dash > 0.0f) img.Blend(x, y, yellow, dash * 0.95f);
            }
        }
    }
    return img;
}

Image MakeCheckerTexture(int size, int cells, const glm::vec4& a, const glm::vec4& b) {
    Image img(size, size);
    // With a count of one, the whole image takes the first colour.
    cells = std::max(cells, 1);
    const Rgba8 ca = ToRgba8(a), cb = ToRgba8(b);
    // Integer division finds the cell: at size 256 with 8 cells, x = 31 is in cell 0 and x = 32 in
    // cell 1. An even count keeps the alternation going across repeats.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) img.Set(x, y, ((x * cells / size + y * cells / size) % 2 == 0) ? ca : cb);
    return img;
}

Image MakeBrickTexture(int size, std::uint32_t seed) {
    Image img(size, size);
    const int rows = 4, cols = 2;
    const float bh = static_cast<float>(size) / rows, bw = static_cast<float>(size) / cols;
    const float mortar = std::max(1.5f, static_cast<float>(size) / 64.0f);
    for (int y = 0; y < size; ++y) {
        const int row = static_cast<int>(static_cast<float>(y) / bh);
        const float fy = static_cast<float>(y) - static_cast<float>(row) * bh;
        for (int x = 0; x < size; ++x) {
            // Odd rows shift by half a brick; the even number of rows keeps the stagger intact
            // when the texture repeats vertically.
            const float xs = static_cast<float>(x) + ((row % 2) ? bw * 0.5f : 0.0f);
            const int col = static_cast<int>(xs / bw);
            const float fx = xs - static_cast<float>(col) * bw;
            // Mortar is drawn only on the top and left of each brick, so adjoining bricks share
            // one joint.
            const bool joint = fy < mortar || fx < mortar;
            const float noise = Fbm(x, y, size, 16, seed) - 0.5f;
            glm::vec3 c;
            if (joint) {
                c = glm::vec3(0.74f, 0.71f, 0.66f) + noise * 0.12f;
            } else {
                // In shifted rows the brick cut by the right edge gets column 2, which wraps to 0
                // and so matches the tone of its other half at the left edge.
                const float tone = Hash2(col % cols, row, seed) - 0.5f;
                c = glm::vec3(0.66f, 0.27f, 0.19f) * (1.0f + tone * 0.25f) + noise * 0.10f;
            }
            img.Set(x, y, Shade(c));
        }
    }
    return img;
}

Image MakeWoodTexture(int size, std::uint32_t seed) {
    Image img(size, size);
    const int planks = 4;
    const float ph = static_cast<float>(size) / planks;
    for (int y = 0; y < size; ++y) {
        const int plank = static_cast<int>(static_cast<float>(y) / ph);
        const float fy = static_cast<float>(y) - static_cast<float>(plank) * ph;
        const float tone = Hash2(plank, 0, seed) - 0.5f;
        for (int x = 0; x < size; ++x) {
            // The sine runs across the plank and the noise bends its phase, giving wavy lines. x
            // enters only through the tiling noise, so the grain continues across horizontal
            // repeats.
            const float grain = std::sin((static_cast<float>(y) * 0.9f + Fbm(x, y, size, 4, seed) * 18.0f) * 1.3f) * 0.5f + 0.5f;
            glm::vec3 c = glm::vec3(0.62f, 0.42f, 0.22f) * (1.0f + tone * 0.22f) * (0.86f + 0.14f * grain);
            // The gap is in pixels, whatever the size: with planks 64 high, rows 0, 1 and 63 are
            // darkened.
            if (fy < 2.0f || fy > ph - 2.0f) c *= 0.45f;  // gap between planks
            img.Set(x, y, Shade(c));
        }
    }
    return img;
}

Image MakeNoiseTexture(int size, const glm::vec4& color, float variation, std::uint32_t seed) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Together the two terms stay within 1.25 times the variation either way, so 0.2
            // scales the colour by 0.75 to 1.25. Alpha is left as given.
            const float n = (Fbm(x, y, size, 8, seed) - 0.5f) * 2.0f * variation + (Hash2(x, y, seed) - 0.5f) * variation * 0.5f;
            img.Set(x, y, ToRgba8(glm::vec4(glm::vec3(color) * (1.0f + n), color.a)));
        }
    return img;
}

Image MakeSoftDiscTexture(int size) {
    Image img(size, size);
    const float r = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = glm::length(glm::vec2(static_cast<float>(x) + 0.5f - r, static_cast<float>(y) + 0.5f - r)) / r;
            const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            // Only alpha fades, by smoothstep, reaching zero at the inscribed circle. The colour
            // stays white even where transparent, so filtering brings in no dark fringe. Adding
            // 0.5 rounds to nearest.
            img.Set(x, y, Rgba8{255, 255, 255, static_cast<std::uint8_t>(a * a * (3.0f - 2.0f * a) * 255.0f + 0.5f)});
        }
    return img;
}

Image MakeGradientTexture(int width, int height, const glm::vec4& top, const glm::vec4& bottom) {
    Image img(width, height);
    for (int y = 0; y < height; ++y) {
        // Dividing by height - 1 makes the last row exactly the bottom colour; a single row takes
        // the top colour instead of dividing by zero.
        const float t = height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f;
        const Rgba8 c = ToRgba8(glm::mix(top, bottom, t));
        for (int x = 0; x < width; ++x) img.Set(x, y, c);
    }
    return img;
}

}  // namespace engine::render
