#pragma once
// The renderer that draws nothing: used headless and in tests. It keeps the meshes' and
// textures' sizes, so ids behave as in a real back end, and counts what each frame would draw.

#include <unordered_map>

#include "platform/render/renderer.h"
#include "platform/render/text.h"

namespace engine::render {

class NullRenderer final : public Renderer {
public:
    NullRenderer() = default;

    const char* name() const override { return "null"; }
    bool DrawsPixels() const override { return false; }
    MeshId CreateMesh(const MeshData& mesh) override;
    bool UpdateMesh(MeshId id, const MeshData& mesh) override;
    void DestroyMesh(MeshId id) override;
    TextureId CreateTexture(const Image& image, const TextureOptions& options = {}) override;
    bool UpdateTexture(TextureId id, const Image& image) override;
    void DestroyTexture(TextureId id) override;
    void Resize(int width, int height) override { size_ = {width, height}; }
    glm::ivec2 size() const override { return size_; }
    void Render(const FrameDesc& frame) override;
    bool ReadPixels(Image&) override { return false; }
    const RenderStats& stats() const override { return stats_; }
    glm::vec2 MeasureText(std::string_view utf8, float font_size, bool bold = false, float wrap_width = 0.0f) override;

    int frames() const { return frames_; }
    bool HasMesh(MeshId id) const { return meshes_.contains(id.value); }
    bool HasTexture(TextureId id) const { return textures_.contains(id.value); }

private:
    std::unordered_map<std::uint32_t, std::size_t> meshes_;  // id -> triangle count
    std::unordered_map<std::uint32_t, glm::ivec2> textures_;
    std::uint32_t next_id_ = 1;
    glm::ivec2 size_{540, 960};
    RenderStats stats_;
    int frames_ = 0;
    FontLibrary fonts_;
};

}  // namespace engine::render
