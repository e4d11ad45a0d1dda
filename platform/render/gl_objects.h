#pragma once
// What the GL renderer keeps on the GPU: vertex layouts, meshes, textures, cached text and the
// render targets a frame is drawn into.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/gl_api.h"
#include "platform/render/image.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/renderer.h"
#include "platform/render/text.h"

namespace engine::render {

struct MeshVertex {
    glm::vec3 pos;
    glm::vec3 normal;
    glm::vec2 uv;
    std::array<std::uint8_t, 4> color;
};

struct FxVertex {
    glm::vec3 pos;
    glm::vec2 uv;
    glm::vec4 color;
};

struct UiVertex {
    glm::vec2 pos;
    glm::vec2 uv;
    glm::vec2 local;
    glm::vec4 color;
    glm::vec4 color2;
    glm::vec3 size_radius;
    glm::vec4 fill;
    glm::vec4 clip;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei index_count = 0;
    std::size_t vertex_count = 0;
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

struct GpuTexture {
    GLuint tex = 0;
    int width = 0, height = 0;
    TextureOptions options;
};

struct CachedText {
    std::string text;
    TextStyle style;
    GLuint tex = 0;
    int width = 0, height = 0;
    std::uint64_t last_used = 0;
    bool warmed = false;  // made by the scene's warm-up: kept until the next one, shown or not
    bool Matches(std::string_view s, const TextStyle& st) const {
        return text == s && style.size == st.size && style.bold == st.bold && style.outline == st.outline &&
               style.wrap_width == st.wrap_width && style.align == st.align;
    }
};

// A glyph's cell in the atlas: where its coverage (red fill, green outline) lies on which page,
// and where its top-left pixel goes from the pen on the baseline. w == 0: a glyph without ink.
// Pages are numbered below kNone (kMaxPages of them).
struct AtlasGlyph {
    static constexpr std::uint8_t kNone = 0xFF;  // page of a glyph the atlas cannot hold
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
    std::int16_t left = 0, top = 0;
    std::uint8_t page = 0;
};

// Glyphs of every font, size and outline met, on pages of two 8-bit channels (RG8, which WebGL2
// takes), filled shelf by shelf. Cells never move or leave: a text drawn once at a size draws
// from the atlas for the rest of the run.
struct GlyphAtlas {
    static constexpr int kPageSize = 1024;
    static constexpr std::size_t kMaxPages = 8;
    std::vector<GLuint> pages;
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;  // on the last page
    std::unordered_map<std::uint64_t, AtlasGlyph> glyphs;
    std::vector<std::uint64_t> filled;  // styles whose printable ASCII is in

    static std::uint64_t Key(const TextStyle& st, std::uint32_t glyph) {
        return (static_cast<std::uint64_t>(st.size & 0xFFFF) << 40) | (static_cast<std::uint64_t>(st.outline & 0xFF) << 32) |
               (st.bold ? 1ull << 31 : 0ull) | (glyph & 0x7FFFFFFFu);
    }
    // Room for a w x h cell (a texel apart from its neighbours); false when the pages are full.
    bool Place(int w, int h, AtlasGlyph& cell);
    void Release();
};

// Multisampled colour and depth, resolved into a plain colour target that screenshots read.
struct RenderTargets {
    int samples = 0;     // multisampling wanted; dropped to 0 if the driver refuses it
    glm::ivec2 size{0};  // of the targets made last
    GLuint fbo_ms = 0, rb_ms_color = 0, rb_ms_depth = 0;
    GLuint fbo = 0, rb_color = 0, rb_depth = 0;

    void Release();
    // (Re)creates the targets at `want` unless they are that size already; false if none can be made.
    bool Ensure(glm::ivec2 want);
};

// A mesh the GPU can draw: indices in range, a normal per position, whole triangles.
bool ValidMesh(const MeshData& m);
void PackVertices(const MeshData& m, std::vector<MeshVertex>& out);
void BoundingSphere(const MeshData& m, glm::vec3& centre, float& radius);
std::uint64_t HashText(std::string_view s, const TextStyle& st);
void SetupAttribute(GLuint index, GLint count, GLenum type, bool normalised, GLsizei stride, std::size_t offset);

}  // namespace engine::render
