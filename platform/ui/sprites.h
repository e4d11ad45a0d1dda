#pragma once
// The UI's sprites, drawn by code: no image files. Content names them ("coin", "needle",
// "dial"...) through sprite fields; `Declare` lists every name in the asset catalog so the
// content loader rejects unknown ones.
//
// Two kinds of sprite:
//   - shapes ("white", "rounded", "circle", "button", "bar_bg", "bar_fill"): a flat colour with
//     rounded corners, drawn by the renderer at any size without a texture, so a panel stretched
//     over the whole screen keeps crisp corners;
//   - pictures (icons, the coin, the dial): an RGBA image, made the first time it is asked for.
//
// Texture convention: a UI rect that shows a picture carries TextureId{value = sprite id}
// (ids start at 1; 0 is "no texture"). The render system maps these ids to its own textures on
// first use through RenderSystem::spriteImage, which the UI setup points at ImageForTexture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/frame.h"
#include "platform/render/image.h"

namespace engine {
class AssetCatalog;
}

namespace engine::ui {

using SpriteId = std::uint32_t;  // 0: none

struct SpriteInfo {
    std::string name;
    bool shape = false;         // drawn as a flat rounded rect, no texture
    float cornerRadius = 0.0f;  // canvas units; capped at half the shorter side (a large value: a pill)
    glm::ivec2 pixels{128, 128};  // size of the picture (its aspect is the sprite's aspect)
};

class Sprites {
public:
    static SpriteId Find(std::string_view name);        // 0 if unknown
    static const SpriteInfo* Info(SpriteId id);         // null for 0 or unknown ids
    static const render::Image* Picture(SpriteId id);   // null for shapes and unknown ids; drawn on first use
    static float Aspect(SpriteId id);                   // width / height
    static render::TextureId TextureOf(SpriteId id);    // none for shapes
    static const render::Image* ImageForTexture(std::uint32_t textureValue);  // for the render system
    static std::vector<std::string> Names();
    static void Declare(AssetCatalog& assets);          // kind "sprite"
    // Adds every <name>.png of the folder (content/pictures) as a picture sprite of that name;
    // a damaged file is reported and left out. Returns how many it added.
    static int LoadFolder(const std::filesystem::path& folder);
};

}  // namespace engine::ui
