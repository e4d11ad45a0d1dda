/*
 * Pixel access, blending and flipping for the RGBA8 image, plus conversion between byte and float
 * colours.
 */
#include "platform/render/image.h"

#include <algorithm>
#include <cstring>

namespace engine::render {

Image::Image(int w, int h, Rgba8 fill) : width(w), height(h) {
    // A negative side counts as 0 and gives an empty buffer, though width and height keep the
    // values passed in.
    rgba.resize(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = fill.r;
        rgba[i + 1] = fill.g;
        rgba[i + 2] = fill.b;
        rgba[i + 3] = fill.a;
    }
}

// Unlike Set and Blend this does no bounds check, so the caller must pass a pixel inside the
// image.
Rgba8 Image::At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Image::Set(int x, int y, Rgba8 c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    rgba[i] = c.r;
    rgba[i + 1] = c.g;
    rgba[i + 2] = c.b;
    rgba[i + 3] = c.a;
}

void Image::Blend(int x, int y, Rgba8 c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // The effective opacity is coverage times the colour's own alpha: 0.5 with alpha 128 gives
    // about 0.25.
    const float a = std::clamp(coverage, 0.0f, 1.0f) * static_cast<float>(c.a) / 255.0f;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    auto mix = [a](std::uint8_t dst, std::uint8_t src) {
        // The cast truncates, so adding 0.5 rounds to nearest.
        return static_cast<std::uint8_t>(static_cast<float>(dst) + (static_cast<float>(src) - static_cast<float>(dst)) * a + 0.5f);
    };
    rgba[i] = mix(rgba[i], c.r);
    rgba[i + 1] = mix(rgba[i + 1], c.g);
    rgba[i + 2] = mix(rgba[i + 2], c.b);
    // Alpha moves toward 255 and not toward c.a: at opacity 0.5, 100 becomes 178.
    rgba[i + 3] = static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(rgba[i + 3]) + a * (255.0f - static_cast<float>(rgba[i + 3])) + 0.5f));
}

void Image::FlipVertical() {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> tmp(row);
    // Swaps rows from the outside in; the middle row of an odd height stays put.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rgba.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

Rgba8 ToRgba8(const glm::vec4& c) {
    // Clamping first keeps the cast within a byte; 0.5 becomes 128.
    auto q = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

glm::vec4 ToColor(Rgba8 c) {
    return glm::vec4(c.r, c.g, c.b, c.a) / 255.0f;
}

}  // namespace engine::render
