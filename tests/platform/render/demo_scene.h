#pragma once
// A sample game frame: a road with kerbs through grass, a car with shadow and smoke, a brick wall,
// crates, barrels and cones under fog, and the in-game UI (health bar, level, coins, throttle).

#include <vector>

#include "platform/render/renderer.h"

namespace demo {

struct Scene {
    engine::render::FrameDesc frame;
    std::vector<engine::render::MeshId> meshes;
    std::vector<engine::render::TextureId> textures;
    glm::vec4 health_bar{0.0f};  // x, y, w, h of the bar's full extent on screen
    float health = 0.0f;
    glm::vec4 level_text{0.0f};  // the rect of the level label
};

Scene Build(engine::render::Renderer& r, int width, int height);
void Destroy(engine::render::Renderer& r, Scene& scene);

}  // namespace demo
