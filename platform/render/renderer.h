#pragma once
// The renderer interface. Meshes and textures are created once and named by id; every frame the
// render system fills a FrameDesc and calls Render. Back ends: NullRenderer (headless and tests)
// and GlRenderer (OpenGL 3.3 core).

#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/render/frame.h"
#include "platform/render/image.h"
#include "platform/render/mesh_builder.h"

namespace engine::render {

struct TextureOptions {
    bool repeat = true;    // wrap uvs (tiling); false clamps to the edge (sprites)
    bool mipmaps = true;
    bool nearest = false;  // point sampling
};

// What the last Render call did.
struct RenderStats {
    int draw_calls = 0;
    int meshes_drawn = 0;
    int meshes_culled = 0;  // outside the view
    long long triangles = 0;
    int billboards = 0;
    int shadows = 0;
    int ui_rects = 0;
    int ui_texts = 0;
    int text_rasterised = 0;  // texts that missed the cache and were drawn by the font engine
    int glyphs_rasterised = 0;  // glyphs added to the glyph atlas
    int meshes_alive = 0;
    int textures_alive = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    virtual const char* name() const = 0;
    // False for a back end that never shows pixels: textures need no picture painted for them.
    virtual bool DrawsPixels() const { return true; }

    virtual MeshId CreateMesh(const MeshData& mesh) = 0;                   // none if the data is empty or broken
    virtual bool UpdateMesh(MeshId id, const MeshData& mesh) = 0;          // new vertices (a dented body), same id
    virtual void DestroyMesh(MeshId id) = 0;
    virtual TextureId CreateTexture(const Image& image, const TextureOptions& options = {}) = 0;
    virtual bool UpdateTexture(TextureId id, const Image& image) = 0;
    virtual void DestroyTexture(TextureId id) = 0;

    virtual void Resize(int width, int height) = 0;  // drawable pixels
    virtual glm::ivec2 size() const = 0;

    virtual void Render(const FrameDesc& frame) = 0;
    // Draws a scene's frame once where nothing shows it: every mesh (none left out as off screen)
    // and a sample of every pass, blend mode and kind of texture, then waits for the driver. The
    // driver's shader variants, uploads and buffers are made while the scene loads, not in the
    // frame that first needs them. Stats and the last rendered frame stay as they were. Back
    // ends that draw nothing do nothing.
    virtual void WarmUp(const FrameDesc& scene) { (void)scene; }
    virtual bool ReadPixels(Image& out) = 0;  // the last rendered frame, top row first; false if there is none
    virtual const RenderStats& stats() const = 0;

    // Size in pixels of a line (or, with wrap_width > 0, a wrapped block) of text.
    virtual glm::vec2 MeasureText(std::string_view utf8, float font_size, bool bold = false, float wrap_width = 0.0f) = 0;

    bool Screenshot(const std::string& png_path, std::string* error = nullptr);  // ReadPixels, then a PNG
};

}  // namespace engine::render
