/*
 * Checks and packs mesh data for upload, places glyph cells on atlas pages, hashes text styles and
 * manages the offscreen render targets. PackVertices relies on what ValidMesh has checked. The
 * functions that make GL objects leave them bound, which the steps after them use.
 */
#include "platform/render/gl_objects.h"

#include <algorithm>

#include "platform/core/log.h"

namespace engine::render {

bool ValidMesh(const MeshData& m) {
    if (m.empty() || m.indices.size() % 3 != 0) return false;
    // Only normals must match the positions in number; missing uvs and colours get defaults in
    // PackVertices.
    if (m.normals.size() != m.positions.size()) return false;
    for (auto i : m.indices)
        if (i >= m.positions.size()) return false;
    return true;
}

// Needs a normal for every position. Short uv and colour lists are filled up with (0, 0) and
// white.
void PackVertices(const MeshData& m, std::vector<MeshVertex>& out) {
    out.resize(m.positions.size());
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        out[i].pos = m.positions[i];
        out[i].normal = m.normals[i];
        out[i].uv = i < m.uvs.size() ? m.uvs[i] : glm::vec2(0.0f);
        const Rgba8 c = ToRgba8(i < m.colors.size() ? m.colors[i] : glm::vec4(1.0f));
        out[i].color = {c.r, c.g, c.b, c.a};
    }
}

// Centred on the bounding box, with the farthest vertex as radius: corners at ±1 on each axis give
// sqrt(3), about 1.73.
void BoundingSphere(const MeshData& m, glm::vec3& centre, float& radius) {
    centre = m.bounds().center();
    radius = 0.0f;
    for (const auto& p : m.positions) radius = std::max(radius, glm::length(p - centre));
}

// Fills a page left to right in shelves as tall as their tallest cell. It leaves a new page bound
// as the current 2D texture. On false the cell keeps its defaults, so only the return value tells
// failure from a glyph without ink.
bool GlyphAtlas::Place(int w, int h, AtlasGlyph& cell) {
    cell = AtlasGlyph{};
    if (w <= 0 || h <= 0) return true;  // no ink: nothing to hold
    if (w + 1 > kPageSize || h + 1 > kPageSize) return false;
    // At shelf_x = 1000 a 30 wide glyph needs 1031 texels, so it opens the next shelf at x = 0.
    if (!pages.empty() && shelf_x + w + 1 > kPageSize) {
        shelf_y += shelf_h;
        shelf_x = shelf_h = 0;
    }
    if (pages.empty() || shelf_y + h + 1 > kPageSize) {
        if (pages.size() >= kMaxPages) return false;
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, kPageSize, kPageSize, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The page has no mipmaps, and GL's default minifying filter would make such a texture
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        pages.push_back(t);
        shelf_x = shelf_y = shelf_h = 0;
    }
    cell.x = static_cast<std::uint16_t>(shelf_x);
    cell.y = static_cast<std::uint16_t>(shelf_y);
    cell.w = static_cast<std::uint16_t>(w);
    cell.h = static_cast<std::uint16_t>(h);
    cell.page = static_cast<std::uint8_t>(pages.size() - 1);
    shelf_x += w + 1;
    shelf_h = std::max(shelf_h, h + 1);
    return true;
}

void GlyphAtlas::Release() {
    for (GLuint t : pages) glDeleteTextures(1, &t);
    pages.clear();
    glyphs.clear();
    filled.clear();
    shelf_x = shelf_y = shelf_h = 0;
}

std::uint64_t HashText(std::string_view s, const TextStyle& st) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (unsigned char c : s) mix(c);
    // Size and bold share one value: 32 bold mixes in 65, 32 plain 64. Different texts can still
    // hash alike; CachedText::Matches compares in full.
    mix(static_cast<std::uint64_t>(st.size) << 1 | (st.bold ? 1u : 0u));
    mix(static_cast<std::uint64_t>(st.outline));
    mix(static_cast<std::uint64_t>(st.wrap_width));
    mix(static_cast<std::uint64_t>(st.align));
    return h;
}

// Works on the bound vertex array and records the buffer bound to GL_ARRAY_BUFFER, so both must be
// bound first.
void SetupAttribute(GLuint index, GLint count, GLenum type, bool normalised, GLsizei stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, type, normalised ? GL_TRUE : GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

namespace {

GLuint Renderbuffer(int samples, GLenum format, glm::ivec2 sz) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (samples > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, sz.x, sz.y);
    else glRenderbufferStorage(GL_RENDERBUFFER, format, sz.x, sz.y);
    return rb;
}

// Leaves the new framebuffer bound, which is the one Ensure's status check looks at.
GLuint Framebuffer(GLuint color, GLuint depth) {
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    return f;
}

}  // namespace

void RenderTargets::Release() {
    for (GLuint* f : {&fbo_ms, &fbo}) {
        if (*f) glDeleteFramebuffers(1, f);
        *f = 0;
    }
    for (GLuint* r : {&rb_ms_color, &rb_ms_depth, &rb_color, &rb_depth}) {
        if (*r) glDeleteRenderbuffers(1, r);
        *r = 0;
    }
    // No longer matches a real size, so the next Ensure builds anew.
    size = {0, 0};
}

bool RenderTargets::Ensure(glm::ivec2 want) {
    if (size == want && fbo) return true;
    Release();
    if (samples > 0) {
        rb_ms_color = Renderbuffer(samples, GL_RGBA8, want);
        rb_ms_depth = Renderbuffer(samples, GL_DEPTH24_STENCIL8, want);
        fbo_ms = Framebuffer(rb_ms_color, rb_ms_depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            log::Warn("render: no {}x multisampled target, drawing without", samples);
            Release();
            // Stays 0 for later sizes too, so a refused sample count is not tried again at each
            // resize.
            samples = 0;
        }
    }
    rb_color = Renderbuffer(0, GL_RGBA8, want);
    // The plain target needs depth of its own, since the frame is drawn straight into it when
    // samples is 0.
    rb_depth = Renderbuffer(0, GL_DEPTH24_STENCIL8, want);
    fbo = Framebuffer(rb_color, rb_depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        Release();
        return false;
    }
    size = want;
    return true;
}

}  // namespace engine::render
