#include "platform/render/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/render/text.h"

namespace engine::render {
namespace {

// ---- shaders ----------------------------------------------------------------------------------

constexpr const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
uniform mat4 u_model;
uniform mat4 u_view_proj;
uniform mat3 u_normal_matrix;
uniform vec4 u_uv_st;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = u_normal_matrix * a_normal;
    v_uv = a_uv * u_uv_st.xy + u_uv_st.zw;
    v_color = a_color;
    gl_Position = u_view_proj * w;
}
)";

constexpr const char* kMeshFs = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
uniform vec4 u_base;
uniform vec3 u_emission;
uniform int u_unlit;
uniform vec2 u_surface;  // metallic, smoothness
uniform vec3 u_cam_pos;
uniform int u_light_count;
uniform vec3 u_light_dir[4];    // toward the light
uniform vec3 u_light_color[4];  // colour times intensity
uniform vec3 u_amb_sky;
uniform vec3 u_amb_ground;
uniform vec3 u_fog;             // start, end, enabled
uniform vec3 u_fog_color;
out vec4 o_color;
void main() {
    vec4 tex = texture(u_tex, v_uv);
    vec4 albedo = u_base * tex * v_color;
    vec3 color;
    if (u_unlit == 1) {
        color = albedo.rgb;
    } else {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 v = normalize(u_cam_pos - v_world);
        float metallic = u_surface.x, smoothness = u_surface.y;
        vec3 diffuse = albedo.rgb * (1.0 - metallic);
        vec3 spec_color = mix(vec3(0.04), albedo.rgb, metallic);
        float shininess = exp2(1.0 + 10.0 * smoothness);
        float spec_norm = (shininess + 8.0) / 25.13;
        color = diffuse * mix(u_amb_ground, u_amb_sky, n.y * 0.5 + 0.5);
        // Metals reflect the sky a little, so they do not go black away from the light.
        color += spec_color * mix(u_amb_ground, u_amb_sky, reflect(-v, n).y * 0.5 + 0.5) * smoothness * 0.6;
        for (int i = 0; i < u_light_count; ++i) {
            vec3 l = u_light_dir[i];
            float ndl = max(dot(n, l), 0.0);
            vec3 h = normalize(l + v);
            float s = pow(max(dot(n, h), 0.0), shininess) * spec_norm * smoothness;
            color += u_light_color[i] * ndl * (diffuse + spec_color * s);
        }
    }
    color += u_emission * tex.rgb;
    if (u_fog.z > 0.5) {
        float d = length(u_cam_pos - v_world);
        float f = clamp((u_fog.y - d) / max(u_fog.y - u_fog.x, 1e-4), 0.0, 1.0);
        color = mix(u_fog_color, color, f);
    }
    o_color = vec4(color, albedo.a);
}
)";

constexpr const char* kSkyVs = R"(#version 330 core
out vec2 v_ndc;
void main() {
    const vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    v_ndc = p[gl_VertexID];
    gl_Position = vec4(v_ndc, 0.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(#version 330 core
in vec2 v_ndc;
uniform mat4 u_inv_view_proj;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
out vec4 o_color;
void main() {
    vec4 a = u_inv_view_proj * vec4(v_ndc, -1.0, 1.0);
    vec4 b = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    vec3 c = dir.y >= 0.0 ? mix(u_horizon, u_zenith, pow(clamp(dir.y, 0.0, 1.0), 0.55))
                          : mix(u_horizon, u_ground, pow(clamp(-dir.y * 4.0, 0.0, 1.0), 0.5));
    float s = max(dot(dir, u_sun_dir), 0.0);
    c += u_sun_color * (pow(s, 900.0) * 0.9 + pow(s, 16.0) * 0.12);
    o_color = vec4(c, 1.0);
}
)";

// Billboards and blob shadows: world-space quads built on the CPU.
constexpr const char* kFxVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_world = a_pos;
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

constexpr const char* kFxFs = R"(#version 330 core
in vec3 v_world;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
uniform int u_mode;  // 0 blended sprite, 1 additive sprite, 2 blob shadow
uniform vec3 u_cam_pos;
uniform vec3 u_fog;
uniform vec3 u_fog_color;
out vec4 o_color;
void main() {
    float f = 1.0;
    if (u_fog.z > 0.5) {
        float d = length(u_cam_pos - v_world);
        f = clamp((u_fog.y - d) / max(u_fog.y - u_fog.x, 1e-4), 0.0, 1.0);
    }
    if (u_mode == 2) {
        float r = length(v_uv * 2.0 - 1.0);
        float a = v_color.a * (1.0 - smoothstep(0.5, 1.0, r));
        o_color = vec4(0.0, 0.0, 0.0, a * f);
        return;
    }
    vec4 c = texture(u_tex, v_uv) * v_color;
    if (u_mode == 1) c.rgb *= f;
    else c.rgb = mix(u_fog_color, c.rgb, f);
    o_color = c;
}
)";

constexpr const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec2 a_local;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_color2;
layout(location = 5) in vec3 a_size_radius;
layout(location = 6) in vec4 a_fill;
layout(location = 7) in vec4 a_clip;
uniform vec2 u_viewport;
out vec2 v_uv;
out vec2 v_local;
out vec4 v_color;
out vec4 v_color2;
out vec3 v_size_radius;
flat out vec4 v_fill;
flat out vec4 v_clip;
void main() {
    v_uv = a_uv;
    v_local = a_local;
    v_color = a_color;
    v_color2 = a_color2;
    v_size_radius = a_size_radius;
    v_fill = a_fill;
    v_clip = a_clip;
    gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kUiFs = R"(#version 330 core
in vec2 v_uv;
in vec2 v_local;
in vec4 v_color;
in vec4 v_color2;
in vec3 v_size_radius;
flat in vec4 v_fill;  // method, amount, origin, flags (1 clockwise, 2 text)
flat in vec4 v_clip;
uniform sampler2D u_tex;
uniform vec2 u_viewport;
out vec4 o_color;
const float kTau = 6.28318530718;
void main() {
    vec2 px = vec2(gl_FragCoord.x, u_viewport.y - gl_FragCoord.y);
    if (v_clip.z > 0.0 && (px.x < v_clip.x || px.y < v_clip.y || px.x >= v_clip.x + v_clip.z || px.y >= v_clip.y + v_clip.w))
        discard;
    int method = int(v_fill.x + 0.5);
    float amount = v_fill.y;
    int origin = int(v_fill.z + 0.5);  // 0 left, 1 right, 2 bottom, 3 top
    int flags = int(v_fill.w + 0.5);
    if (method == 1) {
        float t = origin == 1 ? 1.0 - v_local.x : v_local.x;
        if (t > amount) discard;
    } else if (method == 2) {
        float t = origin == 3 ? v_local.y : 1.0 - v_local.y;
        if (t > amount) discard;
    } else if (method == 3) {
        vec2 p = v_local - 0.5;  // y down: a growing angle turns clockwise on screen
        vec2 s = origin == 0 ? vec2(-1.0, 0.0) : origin == 1 ? vec2(1.0, 0.0) : origin == 2 ? vec2(0.0, 1.0) : vec2(0.0, -1.0);
        float delta = atan(p.y, p.x) - atan(s.y, s.x);
        if ((flags & 1) == 0) delta = -delta;
        delta = mod(delta, kTau);
        if (delta > amount * kTau) discard;
    }
    vec4 tex = texture(u_tex, v_uv);
    vec4 c;
    if ((flags & 2) != 0) {
        float f = tex.r * v_color.a;
        float o = tex.g * v_color2.a;
        float a = f + o * (1.0 - f);
        c = vec4(v_color.rgb * f + v_color2.rgb * o * (1.0 - f), a);
    } else {
        c = tex * v_color;
        c.rgb *= c.a;
    }
    float r = v_size_radius.z;
    if (r > 0.0) {
        vec2 p = (v_local - 0.5) * v_size_radius.xy;
        vec2 q = abs(p) - (v_size_radius.xy * 0.5 - vec2(r));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        c *= clamp(0.5 - d, 0.0, 1.0);
    }
    o_color = c;  // premultiplied
}
)";

GLuint CompileShader(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader did not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint LinkProgram(const char* vs_src, const char* fs_src, std::string& error) {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vs_src, error);
    if (!vs) return 0;
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fs_src, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader program did not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// ---- GPU objects ------------------------------------------------------------------------------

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
    bool Matches(std::string_view s, const TextStyle& st) const {
        return text == s && style.size == st.size && style.bold == st.bold && style.outline == st.outline &&
               style.wrap_width == st.wrap_width && style.align == st.align;
    }
};

bool ValidMesh(const MeshData& m) {
    if (m.empty() || m.indices.size() % 3 != 0) return false;
    if (m.normals.size() != m.positions.size()) return false;
    for (auto i : m.indices)
        if (i >= m.positions.size()) return false;
    return true;
}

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

void BoundingSphere(const MeshData& m, glm::vec3& centre, float& radius) {
    centre = m.bounds().center();
    radius = 0.0f;
    for (const auto& p : m.positions) radius = std::max(radius, glm::length(p - centre));
}

std::uint64_t HashText(std::string_view s, const TextStyle& st) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (unsigned char c : s) mix(c);
    mix(static_cast<std::uint64_t>(st.size) << 1 | (st.bold ? 1u : 0u));
    mix(static_cast<std::uint64_t>(st.outline));
    mix(static_cast<std::uint64_t>(st.wrap_width));
    mix(static_cast<std::uint64_t>(st.align));
    return h;
}

void SetupAttribute(GLuint index, GLint count, GLenum type, bool normalised, GLsizei stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, type, normalised ? GL_TRUE : GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

constexpr std::size_t kMaxTextCache = 1024;
constexpr std::uint64_t kTextKeepFrames = 240;

}  // namespace

struct GlRenderer::State {
    glm::ivec2 size{0};
    GlRendererOptions options;

    // Render targets: multisampled colour and depth, resolved into a plain colour target.
    int samples = 0;
    glm::ivec2 target_size{0};
    GLuint fbo_ms = 0, rb_ms_color = 0, rb_ms_depth = 0;
    GLuint fbo = 0, rb_color = 0, rb_depth = 0;

    void ReleaseTargets() {
        for (GLuint* f : {&fbo_ms, &fbo}) {
            if (*f) glDeleteFramebuffers(1, f);
            *f = 0;
        }
        for (GLuint* r : {&rb_ms_color, &rb_ms_depth, &rb_color, &rb_depth}) {
            if (*r) glDeleteRenderbuffers(1, r);
            *r = 0;
        }
        target_size = {0, 0};
    }

    static GLuint Renderbuffer(int samples_, GLenum format, glm::ivec2 sz) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        if (samples_ > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, format, sz.x, sz.y);
        else glRenderbufferStorage(GL_RENDERBUFFER, format, sz.x, sz.y);
        return rb;
    }

    static GLuint Framebuffer(GLuint color, GLuint depth) {
        GLuint f = 0;
        glGenFramebuffers(1, &f);
        glBindFramebuffer(GL_FRAMEBUFFER, f);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        return f;
    }

    // (Re)creates the targets at the current size; multisampling is dropped if the driver refuses it.
    bool EnsureTargets() {
        if (target_size == size && fbo) return true;
        ReleaseTargets();
        if (samples > 0) {
            rb_ms_color = Renderbuffer(samples, GL_RGBA8, size);
            rb_ms_depth = Renderbuffer(samples, GL_DEPTH24_STENCIL8, size);
            fbo_ms = Framebuffer(rb_ms_color, rb_ms_depth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                log::Warn("render: no {}x multisampled target, drawing without", samples);
                ReleaseTargets();
                samples = 0;
            }
        }
        rb_color = Renderbuffer(0, GL_RGBA8, size);
        rb_depth = Renderbuffer(0, GL_DEPTH24_STENCIL8, size);
        fbo = Framebuffer(rb_color, rb_depth);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) {
            ReleaseTargets();
            return false;
        }
        target_size = size;
        return true;
    }

    struct {
        GLuint id = 0;
        GLint model, view_proj, normal_matrix, uv_st, base, emission, unlit, surface, cam_pos, light_count, light_dir,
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
    std::size_t fx_capacity = 0, ui_capacity = 0;
    float max_anisotropy = 0.0f;

    std::unordered_map<std::uint32_t, GpuMesh> meshes;
    std::unordered_map<std::uint32_t, GpuTexture> textures;
    std::uint32_t next_id = 1;
    std::unordered_map<std::uint64_t, CachedText> text_cache;
    FontLibrary fonts;
    RenderStats stats;
    std::uint64_t frame = 0;
    bool has_frame = false;
    bool reported_error = false;

    // Per-frame scratch, kept to avoid allocating each frame.
    std::vector<MeshVertex> packed;
    std::vector<std::pair<float, std::size_t>> order;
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
        return &e;
    }

    void EvictTexts() {
        if (text_cache.size() <= 64 && frame % 60 != 0) return;
        for (auto it = text_cache.begin(); it != text_cache.end();) {
            const bool stale = frame - it->second.last_used > kTextKeepFrames ||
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
    void DrawShadows(const FrameDesc& f, const glm::mat4& view_proj);
    void DrawBillboards(const FrameDesc& f, const glm::mat4& view, const glm::mat4& view_proj);
    void DrawUi(const UiDrawList& ui);
    void SetFog(GLint fog_loc, GLint color_loc, const Fog& fog) const {
        glUniform3f(fog_loc, fog.start, fog.end, fog.enabled ? 1.0f : 0.0f);
        glUniform3fv(color_loc, 1, glm::value_ptr(fog.color));
    }
};

// ---- frame ------------------------------------------------------------------------------------

namespace {

using Planes = std::array<glm::vec4, 6>;

Planes FrustumPlanes(const glm::mat4& m) {
    auto row = [&m](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Planes p = {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    for (auto& plane : p) plane /= glm::length(glm::vec3(plane));
    return p;
}

bool SphereVisible(const Planes& planes, const glm::vec3& c, float r) {
    for (const auto& p : planes)
        if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
}

float MaxScale(const glm::mat4& m) {
    return std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                               glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

}  // namespace

void GlRenderer::State::DrawSky(const FrameDesc& f, const glm::mat4& inv_view_proj) {
    glUseProgram(sky.id);
    glUniformMatrix4fv(sky.inv_view_proj, 1, GL_FALSE, glm::value_ptr(inv_view_proj));
    glUniform3fv(sky.zenith, 1, glm::value_ptr(f.sky.zenith));
    glUniform3fv(sky.horizon, 1, glm::value_ptr(f.sky.horizon));
    glUniform3fv(sky.ground, 1, glm::value_ptr(f.sky.ground));
    glm::vec3 sun_dir(0, 1, 0), sun_color(0.0f);
    if (!f.lights.empty()) {
        sun_dir = -glm::normalize(f.lights[0].direction);
        sun_color = f.lights[0].color * f.lights[0].intensity;
    }
    glUniform3fv(sky.sun_dir, 1, glm::value_ptr(sun_dir));
    glUniform3fv(sky.sun_color, 1, glm::value_ptr(sun_color));
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.draw_calls;
}

void GlRenderer::State::DrawMeshes(const FrameDesc& f, const glm::mat4& view, const glm::mat4& view_proj, bool transparent) {
    const Planes planes = FrustumPlanes(view_proj);
    order.clear();
    for (std::size_t i = 0; i < f.meshes.size(); ++i) {
        const MeshDraw& d = f.meshes[i];
        if ((d.material.base_color.a < 0.999f) != transparent) continue;
        auto it = meshes.find(d.mesh.value);
        if (it == meshes.end()) continue;
        const glm::vec3 centre = glm::vec3(d.model * glm::vec4(it->second.centre, 1.0f));
        if (!SphereVisible(planes, centre, it->second.radius * MaxScale(d.model))) {
            ++stats.meshes_culled;
            continue;
        }
        const float depth = -(view * glm::vec4(centre, 1.0f)).z;
        order.emplace_back(transparent ? -depth : 0.0f, i);
    }
    if (transparent) std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (order.empty()) return;

    glUseProgram(mesh.id);
    glUniformMatrix4fv(mesh.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3fv(mesh.cam_pos, 1, glm::value_ptr(f.camera.position));
    const int light_count = static_cast<int>(std::min<std::size_t>(4, f.lights.size()));
    std::array<glm::vec3, 4> dirs{}, colors{};
    for (int i = 0; i < light_count; ++i) {
        const auto& l = f.lights[static_cast<std::size_t>(i)];
        dirs[static_cast<std::size_t>(i)] = -glm::normalize(l.direction);
        colors[static_cast<std::size_t>(i)] = l.color * l.intensity;
    }
    glUniform1i(mesh.light_count, light_count);
    glUniform3fv(mesh.light_dir, 4, glm::value_ptr(dirs[0]));
    glUniform3fv(mesh.light_color, 4, glm::value_ptr(colors[0]));
    glUniform3fv(mesh.amb_sky, 1, glm::value_ptr(f.ambient_sky));
    glUniform3fv(mesh.amb_ground, 1, glm::value_ptr(f.ambient_ground));
    SetFog(mesh.fog, mesh.fog_color, f.fog);
    glActiveTexture(GL_TEXTURE0);

    for (const auto& [key, index] : order) {
        const MeshDraw& d = f.meshes[index];
        const GpuMesh& gm = meshes.at(d.mesh.value);
        const Material& m = d.material;
        const glm::mat3 normal_matrix = glm::inverseTranspose(glm::mat3(d.model));
        // A mirrored model matrix flips the winding; the game's frame is mirrored already.
        glFrontFace(glm::determinant(glm::mat3(d.model)) < 0.0f ? GL_CCW : GL_CW);
        glUniformMatrix4fv(mesh.model, 1, GL_FALSE, glm::value_ptr(d.model));
        glUniformMatrix3fv(mesh.normal_matrix, 1, GL_FALSE, glm::value_ptr(normal_matrix));
        glUniform4f(mesh.uv_st, m.texture_scale.x, m.texture_scale.y, m.texture_offset.x, m.texture_offset.y);
        glUniform4fv(mesh.base, 1, glm::value_ptr(m.base_color));
        const glm::vec3 emission = m.emission ? m.emission_color : glm::vec3(0.0f);
        glUniform3fv(mesh.emission, 1, glm::value_ptr(emission));
        glUniform1i(mesh.unlit, m.unlit ? 1 : 0);
        glUniform2f(mesh.surface, std::clamp(m.metallic, 0.0f, 1.0f), std::clamp(m.smoothness, 0.0f, 1.0f));
        glBindTexture(GL_TEXTURE_2D, TextureFor(m.main_texture, white_tex));
        glBindVertexArray(gm.vao);
        glDrawElements(GL_TRIANGLES, gm.index_count, GL_UNSIGNED_INT, nullptr);
        ++stats.draw_calls;
        ++stats.meshes_drawn;
        stats.triangles += gm.index_count / 3;
    }
    glFrontFace(GL_CW);
}

void GlRenderer::State::DrawShadows(const FrameDesc& f, const glm::mat4& view_proj) {
    if (f.shadows.empty()) return;
    fx_vertices.clear();
    for (const BlobShadow& s : f.shadows) {
        const float yaw = glm::radians(s.yaw);
        const glm::vec3 along(std::sin(yaw), 0.0f, std::cos(yaw)), across(std::cos(yaw), 0.0f, -std::sin(yaw));
        const glm::vec3 c = s.position + glm::vec3(0.0f, 0.03f, 0.0f);
        const glm::vec3 a = across * s.radius.x, b = along * s.radius.y;
        const glm::vec4 col(0.0f, 0.0f, 0.0f, std::clamp(s.strength, 0.0f, 1.0f));
        const FxVertex q[4] = {{c - a - b, {0, 0}, col}, {c + a - b, {1, 0}, col}, {c + a + b, {1, 1}, col}, {c - a + b, {0, 1}, col}};
        for (int k : {0, 1, 2, 0, 2, 3}) fx_vertices.push_back(q[k]);
    }
    stats.shadows = static_cast<int>(f.shadows.size());
    Stream(fx_vbo, fx_capacity, fx_vertices);
    glUseProgram(fx.id);
    glUniformMatrix4fv(fx.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3fv(fx.cam_pos, 1, glm::value_ptr(f.camera.position));
    SetFog(fx.fog, fx.fog_color, f.fog);
    glUniform1i(fx.mode, 2);
    glBindTexture(GL_TEXTURE_2D, white_tex);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2.0f, -4.0f);
    glBindVertexArray(fx_vao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(fx_vertices.size()));
    ++stats.draw_calls;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

void GlRenderer::State::DrawBillboards(const FrameDesc& f, const glm::mat4& view, const glm::mat4& view_proj) {
    if (f.billboards.empty()) return;
    order.clear();
    for (std::size_t i = 0; i < f.billboards.size(); ++i)
        order.emplace_back((view * glm::vec4(f.billboards[i].position, 1.0f)).z, i);  // most negative (farthest) first
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const glm::mat3 cam = glm::mat3_cast(glm::normalize(f.camera.rotation));
    const glm::vec3 right = cam * glm::vec3(1, 0, 0), up = cam * glm::vec3(0, 1, 0);
    fx_vertices.clear();
    for (const auto& [depth, i] : order) {
        const Billboard& b = f.billboards[i];
        const float r = glm::radians(b.rotation);
        const glm::vec3 rx = (right * std::cos(r) + up * std::sin(r)) * (b.size.x * 0.5f);
        const glm::vec3 ry = (up * std::cos(r) - right * std::sin(r)) * (b.size.y * 0.5f);
        const FxVertex q[4] = {{b.position - rx - ry, {0, 1}, b.color}, {b.position + rx - ry, {1, 1}, b.color},
                               {b.position + rx + ry, {1, 0}, b.color}, {b.position - rx + ry, {0, 0}, b.color}};
        for (int k : {0, 1, 2, 0, 2, 3}) fx_vertices.push_back(q[k]);
    }
    stats.billboards = static_cast<int>(f.billboards.size());
    Stream(fx_vbo, fx_capacity, fx_vertices);
    glUseProgram(fx.id);
    glUniformMatrix4fv(fx.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3fv(fx.cam_pos, 1, glm::value_ptr(f.camera.position));
    SetFog(fx.fog, fx.fog_color, f.fog);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(fx_vao);
    // Runs of the same texture and blend mode, in back-to-front order.
    std::size_t start = 0;
    while (start < order.size()) {
        const Billboard& first = f.billboards[order[start].second];
        std::size_t end = start + 1;
        while (end < order.size()) {
            const Billboard& b = f.billboards[order[end].second];
            if (b.texture != first.texture || b.additive != first.additive) break;
            ++end;
        }
        glUniform1i(fx.mode, first.additive ? 1 : 0);
        if (first.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, TextureFor(first.texture, disc_tex));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 6), static_cast<GLsizei>((end - start) * 6));
        ++stats.draw_calls;
        start = end;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

void GlRenderer::State::DrawUi(const UiDrawList& ui) {
    if (ui.empty()) return;
    // Build every quad first, remembering where each texture run starts.
    std::vector<UiRun>& runs = ui_runs;
    runs.clear();
    ui_vertices.clear();
    auto push_quad = [&](GLuint tex, const std::array<glm::vec2, 4>& pos, const glm::vec4& uv, const glm::vec4& color,
                         const glm::vec4& color2, const glm::vec3& size_radius, const glm::vec4& fill, const glm::vec4& clip) {
        if (runs.empty() || runs.back().tex != tex) runs.push_back({tex, ui_vertices.size()});
        static constexpr std::array<glm::vec2, 4> kLocal = {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
        std::array<UiVertex, 4> q{};
        for (std::size_t k = 0; k < 4; ++k) {
            const glm::vec2 l = kLocal[k];
            q[k] = {pos[k], {glm::mix(uv.x, uv.z, l.x), glm::mix(uv.y, uv.w, l.y)}, l, color, color2, size_radius, fill, clip};
        }
        for (int k : {0, 1, 2, 0, 2, 3}) ui_vertices.push_back(q[static_cast<std::size_t>(k)]);
    };

    for (const auto& item : ui.items()) {
        if (item.kind == UiDrawList::Kind::Rect) {
            const UiRect& r = ui.rects()[item.index];
            if (r.size.x <= 0.0f || r.size.y <= 0.0f || r.color.a <= 0.0f) continue;
            if (r.fill != FillMethod::None && r.fill_amount <= 0.0f) continue;
            const glm::vec2 pivot = r.position + r.pivot * r.size;
            const float a = glm::radians(r.rotation), c = std::cos(a), s = std::sin(a);
            std::array<glm::vec2, 4> pos{};
            const std::array<glm::vec2, 4> corners = {r.position, r.position + glm::vec2(r.size.x, 0), r.position + r.size,
                                                      r.position + glm::vec2(0, r.size.y)};
            for (std::size_t k = 0; k < 4; ++k) {
                const glm::vec2 d = corners[k] - pivot;
                pos[k] = r.rotation == 0.0f ? corners[k] : pivot + glm::vec2(d.x * c + d.y * s, -d.x * s + d.y * c);
            }
            const float flags = r.fill_clockwise ? 1.0f : 0.0f;
            const glm::vec4 fill(static_cast<float>(r.fill), std::clamp(r.fill_amount, 0.0f, 1.0f), static_cast<float>(r.fill_origin), flags);
            const float radius = std::min(r.corner_radius, std::min(r.size.x, r.size.y) * 0.5f);
            push_quad(TextureFor(r.texture, white_tex), pos, r.uv, r.color, glm::vec4(0.0f), {r.size, std::max(radius, 0.0f)}, fill, r.clip);
            ++stats.ui_rects;
        } else {
            const auto& t = ui.texts()[item.index];
            const std::string_view str = ui.TextOf(t);
            if (str.empty() || (t.text.color.a <= 0.0f && t.text.outline_color.a <= 0.0f)) continue;
            TextStyle st;
            st.size = std::max(1, static_cast<int>(std::lround(t.text.font_size)));
            st.bold = t.text.bold;
            st.outline = t.text.outline > 0.0f ? std::max(1, static_cast<int>(std::lround(t.text.outline))) : 0;
            st.wrap_width = t.text.wrap ? std::max(1, static_cast<int>(t.text.size.x)) : 0;
            st.align = t.text.h_align;
            const CachedText* e = Text(str, st);
            if (!e) continue;
            // Place the glyph block (the image less its outline padding) in the rect, on whole pixels.
            const float w = static_cast<float>(e->width - 2 * st.outline), h = static_cast<float>(e->height - 2 * st.outline);
            float x = t.text.position.x, y = t.text.position.y;
            if (t.text.h_align == HAlign::Center) x += (t.text.size.x - w) * 0.5f;
            else if (t.text.h_align == HAlign::Right) x += t.text.size.x - w;
            if (t.text.v_align == VAlign::Middle) y += (t.text.size.y - h) * 0.5f;
            else if (t.text.v_align == VAlign::Bottom) y += t.text.size.y - h;
            x = std::round(x) - static_cast<float>(st.outline);
            y = std::round(y) - static_cast<float>(st.outline);
            const float ew = static_cast<float>(e->width), eh = static_cast<float>(e->height);
            push_quad(e->tex, {glm::vec2(x, y), glm::vec2(x + ew, y), glm::vec2(x + ew, y + eh), glm::vec2(x, y + eh)}, {0, 0, 1, 1},
                      t.text.color, st.outline > 0 ? t.text.outline_color : glm::vec4(0.0f), {ew, eh, 0.0f}, glm::vec4(0, 1, 0, 2),
                      t.text.clip);
            ++stats.ui_texts;
        }
    }
    if (ui_vertices.empty()) return;
    Stream(ui_vbo, ui_capacity, ui_vertices);
    glUseProgram(this->ui.id);
    glUniform2f(this->ui.viewport, static_cast<float>(size.x), static_cast<float>(size.y));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(ui_vao);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t end = i + 1 < runs.size() ? runs[i + 1].first : ui_vertices.size();
        glBindTexture(GL_TEXTURE_2D, runs[i].tex);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(runs[i].first), static_cast<GLsizei>(end - runs[i].first));
        ++stats.draw_calls;
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

// ---- public -----------------------------------------------------------------------------------

GlRenderer::GlRenderer() : s_(std::make_unique<State>()) {}

std::unique_ptr<GlRenderer> GlRenderer::Create(int width, int height, std::string* error, const GlRendererOptions& options) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (epoxy_gl_version() < 33) return fail("OpenGL 3.3 is needed");
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    State& s = *r->s_;
    std::string why;
    s.mesh.id = LinkProgram(kMeshVs, kMeshFs, why);
    if (s.mesh.id) s.sky.id = LinkProgram(kSkyVs, kSkyFs, why);
    if (s.sky.id) s.fx.id = LinkProgram(kFxVs, kFxFs, why);
    if (s.fx.id) s.ui.id = LinkProgram(kUiVs, kUiFs, why);
    if (!s.ui.id) return fail(why);

    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    auto& m = s.mesh;
    m.model = loc(m.id, "u_model");
    m.view_proj = loc(m.id, "u_view_proj");
    m.normal_matrix = loc(m.id, "u_normal_matrix");
    m.uv_st = loc(m.id, "u_uv_st");
    m.base = loc(m.id, "u_base");
    m.emission = loc(m.id, "u_emission");
    m.unlit = loc(m.id, "u_unlit");
    m.surface = loc(m.id, "u_surface");
    m.cam_pos = loc(m.id, "u_cam_pos");
    m.light_count = loc(m.id, "u_light_count");
    m.light_dir = loc(m.id, "u_light_dir");
    m.light_color = loc(m.id, "u_light_color");
    m.amb_sky = loc(m.id, "u_amb_sky");
    m.amb_ground = loc(m.id, "u_amb_ground");
    m.fog = loc(m.id, "u_fog");
    m.fog_color = loc(m.id, "u_fog_color");
    m.tex = loc(m.id, "u_tex");
    auto& k = s.sky;
    k.inv_view_proj = loc(k.id, "u_inv_view_proj");
    k.zenith = loc(k.id, "u_zenith");
    k.horizon = loc(k.id, "u_horizon");
    k.ground = loc(k.id, "u_ground");
    k.sun_dir = loc(k.id, "u_sun_dir");
    k.sun_color = loc(k.id, "u_sun_color");
    auto& f = s.fx;
    f.view_proj = loc(f.id, "u_view_proj");
    f.mode = loc(f.id, "u_mode");
    f.cam_pos = loc(f.id, "u_cam_pos");
    f.fog = loc(f.id, "u_fog");
    f.fog_color = loc(f.id, "u_fog_color");
    f.tex = loc(f.id, "u_tex");
    s.ui.viewport = loc(s.ui.id, "u_viewport");
    s.ui.tex = loc(s.ui.id, "u_tex");
    for (GLuint p : {s.mesh.id, s.fx.id, s.ui.id}) {
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "u_tex"), 0);
    }

    // Anisotropic filtering, except on software rasterisers, where it costs a hundredfold.
    const auto* gl_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string device = gl_renderer ? gl_renderer : "";
    const bool software = device.find("llvmpipe") != std::string::npos || device.find("softpipe") != std::string::npos ||
                          device.find("swrast") != std::string::npos;
    if (options.anisotropy > 1 && !software &&
        (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &s.max_anisotropy);
        s.max_anisotropy = std::min(s.max_anisotropy, static_cast<float>(options.anisotropy));
    }

    TextureOptions plain;
    plain.repeat = false;
    plain.mipmaps = false;
    s.white_tex = s.MakeTexture(Image(1, 1, Rgba8{255, 255, 255, 255}), plain);
    TextureOptions soft;
    soft.repeat = false;
    s.disc_tex = s.MakeTexture([] {
        Image img(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float d = glm::length(glm::vec2(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f)) / 32.0f;
                const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                img.Set(x, y, Rgba8{255, 255, 255, static_cast<std::uint8_t>(a * a * (3.0f - 2.0f * a) * 255.0f)});
            }
        return img;
    }(), soft);

    glGenVertexArrays(1, &s.empty_vao);
    glGenVertexArrays(1, &s.fx_vao);
    glGenBuffers(1, &s.fx_vbo);
    glBindVertexArray(s.fx_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.fx_vbo);
    SetupAttribute(0, 3, GL_FLOAT, false, sizeof(FxVertex), offsetof(FxVertex, pos));
    SetupAttribute(1, 2, GL_FLOAT, false, sizeof(FxVertex), offsetof(FxVertex, uv));
    SetupAttribute(2, 4, GL_FLOAT, false, sizeof(FxVertex), offsetof(FxVertex, color));
    glGenVertexArrays(1, &s.ui_vao);
    glGenBuffers(1, &s.ui_vbo);
    glBindVertexArray(s.ui_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.ui_vbo);
    SetupAttribute(0, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, pos));
    SetupAttribute(1, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, uv));
    SetupAttribute(2, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, local));
    SetupAttribute(3, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, color));
    SetupAttribute(4, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, color2));
    SetupAttribute(5, 3, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, size_radius));
    SetupAttribute(6, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, fill));
    SetupAttribute(7, 4, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, clip));
    glBindVertexArray(0);

    s.size = {std::max(width, 1), std::max(height, 1)};
    s.options = options;
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    s.samples = std::clamp(options.msaa_samples, 0, static_cast<int>(max_samples));
    if (s.samples == 1) s.samples = 0;
    if (!s.EnsureTargets()) return fail("cannot make a render target of " + std::to_string(s.size.x) + "x" + std::to_string(s.size.y));
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return fail("GL error " + std::to_string(e) + " while setting up");
    return r;
}

GlRenderer::~GlRenderer() {
    State& s = *s_;
    for (auto& [id, m] : s.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    for (auto& [id, t] : s.textures) glDeleteTextures(1, &t.tex);
    for (auto& [key, t] : s.text_cache) glDeleteTextures(1, &t.tex);
    glDeleteTextures(1, &s.white_tex);
    glDeleteTextures(1, &s.disc_tex);
    glDeleteVertexArrays(1, &s.empty_vao);
    glDeleteVertexArrays(1, &s.fx_vao);
    glDeleteVertexArrays(1, &s.ui_vao);
    glDeleteBuffers(1, &s.fx_vbo);
    glDeleteBuffers(1, &s.ui_vbo);
    for (GLuint p : {s.mesh.id, s.sky.id, s.fx.id, s.ui.id}) glDeleteProgram(p);
    s.ReleaseTargets();
}

MeshId GlRenderer::CreateMesh(const MeshData& data) {
    if (!ValidMesh(data)) return {};
    State& s = *s_;
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    PackVertices(data, s.packed);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.packed.size() * sizeof(MeshVertex)), s.packed.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)), data.indices.data(),
                 GL_STATIC_DRAW);
    SetupAttribute(0, 3, GL_FLOAT, false, sizeof(MeshVertex), offsetof(MeshVertex, pos));
    SetupAttribute(1, 3, GL_FLOAT, false, sizeof(MeshVertex), offsetof(MeshVertex, normal));
    SetupAttribute(2, 2, GL_FLOAT, false, sizeof(MeshVertex), offsetof(MeshVertex, uv));
    SetupAttribute(3, 4, GL_UNSIGNED_BYTE, true, sizeof(MeshVertex), offsetof(MeshVertex, color));
    glBindVertexArray(0);
    m.index_count = static_cast<GLsizei>(data.indices.size());
    m.vertex_count = data.positions.size();
    BoundingSphere(data, m.centre, m.radius);
    const MeshId id{s.next_id++};
    s.meshes.emplace(id.value, m);
    return id;
}

bool GlRenderer::UpdateMesh(MeshId id, const MeshData& data) {
    State& s = *s_;
    auto it = s.meshes.find(id.value);
    if (it == s.meshes.end() || !ValidMesh(data)) return false;
    GpuMesh& m = it->second;
    PackVertices(data, s.packed);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    const auto vbytes = static_cast<GLsizeiptr>(s.packed.size() * sizeof(MeshVertex));
    if (data.positions.size() == m.vertex_count) glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, s.packed.data());
    else glBufferData(GL_ARRAY_BUFFER, vbytes, s.packed.data(), GL_DYNAMIC_DRAW);
    const auto ibytes = static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t));
    if (static_cast<GLsizei>(data.indices.size()) == m.index_count) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, data.indices.data());
    else glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, data.indices.data(), GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
    m.vertex_count = data.positions.size();
    m.index_count = static_cast<GLsizei>(data.indices.size());
    BoundingSphere(data, m.centre, m.radius);
    return true;
}

void GlRenderer::DestroyMesh(MeshId id) {
    auto it = s_->meshes.find(id.value);
    if (it == s_->meshes.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    s_->meshes.erase(it);
}

TextureId GlRenderer::CreateTexture(const Image& image, const TextureOptions& options) {
    if (image.empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) return {};
    const TextureId id{s_->next_id++};
    s_->textures.emplace(id.value, GpuTexture{s_->MakeTexture(image, options), image.width, image.height, options});
    return id;
}

bool GlRenderer::UpdateTexture(TextureId id, const Image& image) {
    auto it = s_->textures.find(id.value);
    if (it == s_->textures.end() || image.empty()) return false;
    s_->Upload(it->second.tex, image, it->second.options);
    it->second.width = image.width;
    it->second.height = image.height;
    return true;
}

void GlRenderer::DestroyTexture(TextureId id) {
    auto it = s_->textures.find(id.value);
    if (it == s_->textures.end()) return;
    glDeleteTextures(1, &it->second.tex);
    s_->textures.erase(it);
}

void GlRenderer::Resize(int width, int height) {
    s_->size = {std::max(width, 1), std::max(height, 1)};
}

glm::ivec2 GlRenderer::size() const {
    return s_->size;
}

const RenderStats& GlRenderer::stats() const {
    return s_->stats;
}

glm::vec2 GlRenderer::MeasureText(std::string_view utf8, float font_size, bool bold, float wrap_width) {
    TextStyle st;
    st.size = std::max(1, static_cast<int>(std::lround(font_size)));
    st.bold = bold;
    st.wrap_width = static_cast<int>(std::lround(wrap_width));
    return s_->fonts.Measure(utf8, st);
}

void GlRenderer::Render(const FrameDesc& f) {
    State& s = *s_;
    s.stats = {};
    ++s.frame;
    if (!s.EnsureTargets()) {
        if (!s.reported_error) log::Error("render: no render target of {}x{}", s.size.x, s.size.y);
        s.reported_error = true;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.samples > 0 ? s.fbo_ms : s.fbo);
    glViewport(0, 0, s.size.x, s.size.y);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    const glm::vec3 clear = f.sky.enabled ? f.sky.horizon : f.clear_color;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const float aspect = static_cast<float>(s.size.x) / static_cast<float>(s.size.y);
    const glm::mat4 view = f.camera.View();
    const glm::mat4 view_proj = f.camera.Projection(aspect) * view;
    glActiveTexture(GL_TEXTURE0);

    if (f.sky.enabled) {
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        s.DrawSky(f, glm::inverse(view_proj));
        glDepthMask(GL_TRUE);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);

    s.DrawMeshes(f, view, view_proj, false);
    s.DrawShadows(f, view_proj);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    s.DrawMeshes(f, view, view_proj, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    s.DrawBillboards(f, view, view_proj);
    s.DrawUi(f.ui);

    glBindVertexArray(0);
    if (s.samples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo_ms);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
        glBlitFramebuffer(0, 0, s.size.x, s.size.y, 0, 0, s.size.x, s.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (s.options.present) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, s.size.x, s.size.y, 0, 0, s.size.x, s.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s.EvictTexts();
    s.stats.meshes_alive = static_cast<int>(s.meshes.size());
    s.stats.textures_alive = static_cast<int>(s.textures.size());
    s.has_frame = true;
    if (GLenum e = glGetError(); e != GL_NO_ERROR && !s.reported_error) {
        log::Error("render: GL error 0x{:x} in a frame", static_cast<unsigned>(e));
        s.reported_error = true;
    }
}

bool GlRenderer::ReadPixels(Image& out) {
    State& s = *s_;
    if (!s.has_frame || !s.fbo) return false;
    const glm::ivec2 sz = s.target_size;  // the size the last frame was drawn at
    out = Image(sz.x, sz.y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, sz.x, sz.y, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) return false;
    out.FlipVertical();
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

}  // namespace engine::render
