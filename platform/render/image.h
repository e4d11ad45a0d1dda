#pragma once
// An RGBA8 picture in memory: screenshots, procedural textures, decoded PNGs.
// Rows run top to bottom, four bytes a pixel (r, g, b, a).

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine::render {

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    Image() = default;
    Image(int w, int h, Rgba8 fill = {0, 0, 0, 0});

    bool empty() const { return width <= 0 || height <= 0; }
    Rgba8 At(int x, int y) const;                 // (0, 0) is the top-left pixel
    void Set(int x, int y, Rgba8 c);
    void Blend(int x, int y, Rgba8 c, float coverage = 1.0f);  // "over" blending, ignores off-image
    void FlipVertical();                          // GL rows come bottom-up
};

Rgba8 ToRgba8(const glm::vec4& c);  // clamps each channel to 0..1
glm::vec4 ToColor(Rgba8 c);

}  // namespace engine::render
