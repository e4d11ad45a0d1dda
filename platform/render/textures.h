#pragma once
// Procedural textures, generated as pixel arrays so no image files are needed. Every generator
// is repeatable: the same arguments give the same pixels.

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/render/image.h"

namespace engine::render {

// Cracked glass: white cracks radiating from an impact point, with rings between them, over a
// mid grey that leaves the glass colour darker where it is whole. Opaque.
Image MakeCrackTexture(int size = 256, std::uint32_t seed = 7);

// Asphalt with fine grain; u runs across the road: white edge lines and a dashed centre line.
Image MakeAsphaltTexture(int size = 256, std::uint32_t seed = 3, bool markings = true);

Image MakeCheckerTexture(int size, int cells, const glm::vec4& a, const glm::vec4& b);

// Bricks in running bond with mortar joints and per-brick tone changes; four rows a tile.
Image MakeBrickTexture(int size = 256, std::uint32_t seed = 5);

// Wooden planks running along u with grain and dark gaps; four planks a tile.
Image MakeWoodTexture(int size = 256, std::uint32_t seed = 9);

// A colour with soft value noise over it (grass, snow, sand, dirt), tileable.
Image MakeNoiseTexture(int size, const glm::vec4& color, float variation, std::uint32_t seed = 1);

// White with alpha falling off from the centre: the default particle and blob shadow sprite.
Image MakeSoftDiscTexture(int size = 64);

// A vertical gradient from top to bottom colour, for UI panels and buttons.
Image MakeGradientTexture(int width, int height, const glm::vec4& top, const glm::vec4& bottom);

}  // namespace engine::render
