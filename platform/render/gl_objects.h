#pragma once
// What the GL renderer keeps on the GPU: vertex layouts, meshes, textures, cached text and the
// render targets a frame is drawn into.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
