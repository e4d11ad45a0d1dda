/*
 * Stands in for a drawing back end by keeping only a triangle count per mesh and a size per
 * texture. Create calls hand out ids, Update and Destroy calls look them up, and Render matches a
 * frame's draws against the live meshes to fill the statistics. Text is still really measured,
 * through the font library.
 */
#include "platform/render/null_renderer.h"

#include <cmath>

namespace engine::render {
namespace {

// Accepts a mesh that is not empty, has whole triangles and has no index past its positions.
bool Valid(const MeshData& m) {
    if (m.empty() || m.indices.size() % 3 != 0) return false;
    for (auto i : m.indices)
        if (i >= m.positions.size()) return false;
    return true;
}

}  // namespace

MeshId NullRenderer::CreateMesh(const MeshData& mesh) {
    if (!Valid(mesh)) return {};
    // Meshes and textures draw from one counter that starts at 1, so a mesh and a texture do not
    // share a number.
    const MeshId id{next_id_++};
    meshes_[id.value] = mesh.triangleCount();
    return id;
}

bool NullRenderer::UpdateMesh(MeshId id, const MeshData& mesh) {
    auto it = meshes_.find(id.value);
    // A refused update leaves the old triangle count in place.
    if (it == meshes_.end() || !Valid(mesh)) return false;
    it->second = mesh.triangleCount();
    return true;
}

void NullRenderer::DestroyMesh(MeshId id) {
    meshes_.erase(id.value);
}

TextureId NullRenderer::CreateTexture(const Image& image, const TextureOptions&) {
    if (image.empty()) return {};
    const TextureId id{next_id_++};
    textures_[id.value] = {image.width, image.height};
    return id;
}

bool NullRenderer::UpdateTexture(TextureId id, const Image& image) {
    auto it = textures_.find(id.value);
    if (it == textures_.end() || image.empty()) return false;
    it->second = {image.width, image.height};
    return true;
}

void NullRenderer::DestroyTexture(TextureId id) {
    textures_.erase(id.value);
}

void NullRenderer::Render(const FrameDesc& frame) {
    // Counts start again with each frame, while the two alive figures are totals read from the
    // maps.
    stats_ = {};
    for (const auto& d : frame.meshes) {
        auto it = meshes_.find(d.mesh.value);
        // A draw whose mesh was destroyed or never created is skipped and not counted.
        if (it == meshes_.end()) continue;
        ++stats_.meshes_drawn;
        ++stats_.draw_calls;
        stats_.triangles += static_cast<long long>(it->second);
    }
    stats_.billboards = static_cast<int>(frame.billboards.size());
    stats_.shadows = static_cast<int>(frame.shadows.size());
    stats_.ui_rects = static_cast<int>(frame.ui.rects().size());
    stats_.ui_texts = static_cast<int>(frame.ui.texts().size());
    stats_.meshes_alive = static_cast<int>(meshes_.size());
    stats_.textures_alive = static_cast<int>(textures_.size());
    ++frames_;
}

glm::vec2 NullRenderer::MeasureText(std::string_view utf8, float font_size, bool bold, float wrap_width) {
    TextStyle style;
    // Text styles hold whole pixels, so a size of 13.6 is measured as 14.
    style.size = static_cast<int>(std::lround(font_size));
    style.bold = bold;
    style.wrap_width = static_cast<int>(std::lround(wrap_width));
    return fonts_.Measure(utf8, style);
}

}  // namespace engine::render
