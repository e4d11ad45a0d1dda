#pragma once
// The OpenGL back end: GL 3.3 core on the desktop, OpenGL ES 3.0 (WebGL2) in the browser. Needs a
// current context (Window makes one) for its whole life.
//
// Frames are drawn into the renderer's own multisampled target, resolved, and copied to the
// window's back buffer (the caller swaps); ReadPixels reads the resolved target, so screenshots
// do not depend on the window's pixel format. A frame draws, in order: the sky gradient; opaque meshes (lit, fogged, textured, emissive);
// blob shadows; blended meshes back to front; billboards back to front; then the UI in pixel
// coordinates (rects with sprites, fills, rounded corners and rotation; text rasterised at its
// final size and cached).

#include <memory>
#include <string>

#include "platform/render/renderer.h"

namespace engine::render {

struct GlRendererOptions {
    int msaa_samples = 4;  // clamped to what the driver offers; 0: none
    int anisotropy = 8;    // texture filtering for surfaces seen at a slant (roads); off on software GL
    bool present = true;   // copy each frame to the default framebuffer (the window)
};

class GlRenderer final : public Renderer {
public:
    // Null (with the reason) when the context lacks GL 3.3 (or WebGL2) or a shader does not build.
    static std::unique_ptr<GlRenderer> Create(int width, int height, std::string* error = nullptr,
                                              const GlRendererOptions& options = {});
    ~GlRenderer() override;

    const char* name() const override { return "gl"; }
    MeshId CreateMesh(const MeshData& mesh) override;
    bool UpdateMesh(MeshId id, const MeshData& mesh) override;
    void DestroyMesh(MeshId id) override;
    TextureId CreateTexture(const Image& image, const TextureOptions& options = {}) override;
    bool UpdateTexture(TextureId id, const Image& image) override;
    void DestroyTexture(TextureId id) override;
    void Resize(int width, int height) override;
    glm::ivec2 size() const override;
    void Render(const FrameDesc& frame) override;
    void WarmUp(const FrameDesc& scene) override;
    bool ReadPixels(Image& out) override;
    const RenderStats& stats() const override;
    glm::vec2 MeasureText(std::string_view utf8, float font_size, bool bold = false, float wrap_width = 0.0f) override;

    struct State;

private:
    GlRenderer();
    std::unique_ptr<State> s_;
};

}  // namespace engine::render
