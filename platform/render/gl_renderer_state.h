#pragma once
// The GL renderer's state, shared by the files of the renderer (frame and scene passes in
// gl_renderer.cpp, the UI pass in gl_ui_pass.cpp). Not for use outside platform/render.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/gl_objects.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/text.h"

namespace engine::render {

constexpr std::size_t kMaxTextCache = 1024;
constexpr std::uint64_t kTextKeepFrames = 240;

struct GlRenderer::State {
    glm::ivec2 size{0};
    GlRendererOptions options;

    RenderTargets targets;

    struct {
        GLuint id = 0;
        GLint view_proj, uv_st, base, emission, unlit, surface, cam_pos, light_count, light_dir,
            light_color, amb_sky, amb_ground, fog, fog_color, tex;
    } mesh;
    struct {
        GLuint id = 0;
        GLint inv_view_proj, zenith, horizon, ground, sun_dir, sun_color;
    } sky;
    struct {
        GLuint id = 0;
        GLint view_proj, mode, cam_pos, fog, fog_color, tex;
    } fx;
    struct {
        GLuint id = 0;
        GLint viewport, tex;
    } ui;

    GLuint white_tex = 0, disc_tex = 0;
    GLuint empty_vao = 0;
    GLuint fx_vao = 0, fx_vbo = 0;
    GLuint ui_vao = 0, ui_vbo = 0;
    GLuint instance_vbo = 0;  // per-instance model and normal matrices of the mesh draws
    std::size_t fx_capacity = 0, ui_capacity = 0, instance_capacity = 0;
    float max_anisotropy = 0.0f;

    std::unordered_map<std::uint32_t, GpuMesh> meshes;
    std::unordered_map<std::uint32_t, GpuTexture> textures;
    std::uint32_t next_id = 1;
    std::unordered_map<std::uint64_t, CachedText> text_cache;
    GlyphAtlas atlas;
    TextLine line;                                // the text being drawn from the atlas
    std::vector<const AtlasGlyph*> line_glyphs;  // its glyphs' cells
    GlyphImage glyph_image;                       // a glyph being added to the atlas
    std::vector<std::uint8_t> glyph_texels;
    bool warming = false;  // inside WarmUp: the texts drawn are kept for the scene (CachedText::warmed)
    FontLibrary fonts;
    RenderStats stats;
    std::uint64_t frame = 0;
    bool has_frame = false;
    bool reported_error = false;
    bool draw_all = false;  // warming up: no mesh is left out as off screen
    FrameDesc warm;         // the warm-up frame, kept so its lists keep their capacity

    // Per-frame scratch, kept to avoid allocating each frame.
    std::vector<MeshVertex> packed;
    std::vector<std::pair<float, std::size_t>> order;
    // Meshes drawn with one call per run of the same mesh, material and winding: each run's
    // instances are consecutive in `instances`.
    struct MeshInstance {
        glm::mat4 model;
        glm::mat3 normal;
    };
    struct MeshRun {
        std::size_t draw;   // the run's first draw in the frame (its mesh and material)
        std::size_t first;  // its first instance
        GLsizei count;
        bool mirrored;
    };
    struct KeyedDraw {
        std::uint64_t coarse;  // mesh, texture, mirrored
        std::array<float, 15> material;
        std::size_t index;
        bool mirrored;
    };
    std::vector<KeyedDraw> keyed;
    std::vector<MeshInstance> instances;
    std::vector<MeshRun> runs;
    std::vector<FxVertex> fx_vertices;
    std::vector<UiVertex> ui_vertices;
    struct UiRun {
        GLuint tex;
        std::size_t first;  // vertex where a run of one texture starts
    };
    std::vector<UiRun> ui_runs;

    GLuint MakeTexture(const Image& image, const TextureOptions& o) {
        GLuint t = 0;
        glGenTextures(1, &t);
        Upload(t, image, o);
        return t;
    }

    void Upload(GLuint t, const Image& image, const TextureOptions& o) {
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        const GLint wrap = o.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        if (o.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        const GLint mag = o.nearest ? GL_NEAREST : GL_LINEAR;
        const GLint min = o.mipmaps ? (o.nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : mag;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        if (o.mipmaps && max_anisotropy > 1.0f)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, max_anisotropy);
    }

    GLuint TextureFor(TextureId id, GLuint fallback) const {
        if (!id) return fallback;
        auto it = textures.find(id.value);
        return it == textures.end() ? fallback : it->second.tex;
    }

    // Streams vertices into a dynamic buffer, growing it when needed.
    template <class V>
    void Stream(GLuint vbo, std::size_t& capacity, const std::vector<V>& v) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        const std::size_t bytes = v.size() * sizeof(V);
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), v.data());
    }

    const CachedText* Text(std::string_view s, const TextStyle& st) {
        const std::uint64_t key = HashText(s, st);
        auto it = text_cache.find(key);
        if (it != text_cache.end() && it->second.Matches(s, st)) {
            it->second.last_used = frame;
            it->second.warmed = it->second.warmed || warming;
            return &it->second;
        }
        Image image;
        if (!fonts.Rasterise(s, st, image)) return nullptr;
        ++stats.text_rasterised;
        TextureOptions o;
        o.repeat = false;
        o.mipmaps = false;
        if (it != text_cache.end()) glDeleteTextures(1, &it->second.tex);  // a hash collision: the newer text wins
        CachedText& e = text_cache[key];
        e.text.assign(s);
        e.style = st;
        e.tex = MakeTexture(image, o);
        e.width = image.width;
        e.height = image.height;
        e.last_used = frame;
        e.warmed = warming;
        return &e;
    }

    // The glyph's cell, rasterised and added when missing; null when the atlas cannot hold it
    // (remembered, so the glyph is not tried again in every frame that shows it).
    const AtlasGlyph* Glyph(const LaidOutGlyph& g, const TextStyle& st) {
        const std::uint64_t key = GlyphAtlas::Key(st, g.index);
        if (auto it = atlas.glyphs.find(key); it != atlas.glyphs.end())
            return it->second.page == AtlasGlyph::kNone ? nullptr : &it->second;
        auto none = [&] {
            AtlasGlyph missing;
            missing.page = AtlasGlyph::kNone;
            atlas.glyphs.emplace(key, missing);
            return nullptr;
        };
        // Only a glyph its character maps to alone can be drawn alone (not a ligature's).
        if (!g.codepoint || fonts.GlyphIndex(g.codepoint, st) != g.index) return none();
        if (!fonts.RasteriseGlyph(g.codepoint, st, glyph_image)) return none();
        AtlasGlyph cell;
        if (!atlas.Place(glyph_image.coverage.width, glyph_image.coverage.height, cell)) return none();
        cell.left = static_cast<std::int16_t>(glyph_image.left);
        cell.top = static_cast<std::int16_t>(glyph_image.top);
        if (cell.w > 0) {
            const Image& c = glyph_image.coverage;
            glyph_texels.resize(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 2);
            for (std::size_t i = 0, n = glyph_texels.size() / 2; i < n; ++i) {
                glyph_texels[i * 2] = c.rgba[i * 4];
                glyph_texels[i * 2 + 1] = c.rgba[i * 4 + 1];
            }
            glBindTexture(GL_TEXTURE_2D, atlas.pages[cell.page]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, cell.x, cell.y, c.width, c.height, GL_RG, GL_UNSIGNED_BYTE, glyph_texels.data());
        }
        ++stats.glyphs_rasterised;
        return &atlas.glyphs.emplace(key, cell).first->second;
    }

    // Lays out a line and finds its glyphs' cells, adding the missing ones; false when the text
    // is not one line or a glyph cannot be drawn alone or held (the text is drawn whole then).
    bool LineFromAtlas(std::string_view s, const TextStyle& st) {
        if (!fonts.LayOut(s, st, line)) return false;
        if (warming) FillAtlas(st);
        line_glyphs.clear();
        for (const LaidOutGlyph& g : line.glyphs) {
            const AtlasGlyph* c = Glyph(g, st);
            if (!c) return false;
            line_glyphs.push_back(c);
        }
        return true;
    }

    // Every printable ASCII character of the style in the atlas, once: what a counting or
    // changing text of the scene can show.
    void FillAtlas(const TextStyle& st) {
        const std::uint64_t style_key = GlyphAtlas::Key(st, 0);
        if (std::find(atlas.filled.begin(), atlas.filled.end(), style_key) != atlas.filled.end()) return;
        atlas.filled.push_back(style_key);
        fonts.Prepare(st);
        for (std::uint32_t c = 32; c <= 126; ++c)
            if (const std::uint32_t index = fonts.GlyphIndex(c, st)) Glyph(LaidOutGlyph{index, c, 0}, st);
    }

    void EvictTexts() {
        if (text_cache.size() <= 64 && frame % 60 != 0) return;
        for (auto it = text_cache.begin(); it != text_cache.end();) {
            // A warmed text waits for its panel however long the level takes, unless the cache
            // is full.
            const bool stale = (!it->second.warmed && frame - it->second.last_used > kTextKeepFrames) ||
                               (text_cache.size() > kMaxTextCache && it->second.last_used != frame);
            if (stale) {
                glDeleteTextures(1, &it->second.tex);
                it = text_cache.erase(it);
            } else {
                ++it;
            }
        }
    }

    void DrawSky(const FrameDesc& f, const glm::mat4& inv_view_proj);
    void DrawMeshes(const FrameDesc& f, const glm::mat4& view, const glm::mat4& view_proj, bool transparent);
    // The material's fields in a fixed order, to sort and compare draws by.
    static std::array<float, 15> MaterialKey(const Material& m);
    void PointInstances(std::size_t first);  // the bound mesh's instance attributes at that instance
    void DrawShadows(const FrameDesc& f, const glm::mat4& view_proj);
    void DrawBillboards(const FrameDesc& f, const glm::mat4& view, const glm::mat4& view_proj);
    void DrawUi(const UiDrawList& ui);
    void SetFog(GLint fog_loc, GLint color_loc, const Fog& fog) const {
        glUniform3f(fog_loc, fog.start, fog.end, fog.enabled ? 1.0f : 0.0f);
        glUniform3fv(color_loc, 1, glm::value_ptr(fog.color));
    }
};

}  // namespace engine::render
