/*
 * Holds the GLSL text of four programs and the code that turns a vertex and fragment pair into a
 * linked GL program. The two halves of a pair meet through varyings of the same name, while the
 * C++ side reaches them through attribute locations and uniform names, so a change to one of these
 * must be made on both sides. LinkProgram compiles the vertex source, then the fragment source,
 * through CompileShader; a failure at any step returns 0 with a message and frees the objects made
 * so far. A GL context must be current.
 */
#include "platform/render/gl_shaders.h"

namespace engine::render {

// Locations 4 to 10 take one GlRenderer::State::MeshInstance: four columns of the model matrix,
// then three of the normal matrix. u_uv_st scales by xy and then offsets by zw, so (2, 2, 0.5, 0)
// sends u = 0.25 to 1.0. The normal leaves here unnormalised; the fragment shader normalises it
// after interpolation.
const char* const kMeshVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
// Per instance: the model matrix's columns, then the normal matrix's.
layout(location = 4) in vec4 i_model0;
layout(location = 5) in vec4 i_model1;
layout(location = 6) in vec4 i_model2;
layout(location = 7) in vec4 i_model3;
layout(location = 8) in vec3 i_normal0;
layout(location = 9) in vec3 i_normal1;
layout(location = 10) in vec3 i_normal2;
uniform mat4 u_view_proj;
uniform vec4 u_uv_st;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec4 w = mat4(i_model0, i_model1, i_model2, i_model3) * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = mat3(i_normal0, i_normal1, i_normal2) * a_normal;
    v_uv = a_uv * u_uv_st.xy + u_uv_st.zw;
    v_color = a_color;
    gl_Position = u_view_proj * w;
}
)";

// Ambient blends from ground to sky by the normal's y: 1 gives sky, -1 ground, 0 an even mix.
// Shininess runs from 2 at smoothness 0 through 64 at 0.5 to 2048 at 1, and specular_norm keeps
// tight highlights brighter than wide ones. Light directions are used as given, so they must be
// unit length, and u_light_count must not exceed the arrays' 4. Back faces flip the normal to be
// lit from their own side. Emission and fog also apply to unlit surfaces. With fog from 10 to 50,
// a distance of 30 keeps half the colour; the 1e-4 floor avoids dividing by zero when start equals
// end.
const char* const kMeshFs = R"(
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
        vec3 specular_color = mix(vec3(0.04), albedo.rgb, metallic);
        float shininess = exp2(1.0 + 10.0 * smoothness);
        float specular_norm = (shininess + 8.0) / 25.13;
        color = diffuse * mix(u_amb_ground, u_amb_sky, n.y * 0.5 + 0.5);
        // Metals reflect the sky a little, so they do not go black away from the light.
        color += specular_color * mix(u_amb_ground, u_amb_sky, reflect(-v, n).y * 0.5 + 0.5) * smoothness * 0.6;
        for (int i = 0; i < u_light_count; ++i) {
            vec3 l = u_light_dir[i];
            float ndl = max(dot(n, l), 0.0);
            vec3 h = normalize(l + v);
            float s = pow(max(dot(n, h), 0.0), shininess) * specular_norm * smoothness;
            color += u_light_color[i] * ndl * (diffuse + specular_color * s);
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

// Needs no vertex buffer: the corners come from gl_VertexID, so the draw must be three vertices
// starting at 0. The triangle reaches to 3 on both axes, which covers the whole -1 to 1 square
// without a diagonal seam. Its z is 0, not the far plane, so draw order and depth state must keep
// it behind the scene.
const char* const kSkyVs = R"(
out vec2 v_ndc;
void main() {
    const vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    v_ndc = p[gl_VertexID];
    gl_Position = vec4(v_ndc, 0.0, 1.0);
}
)";

// The view ray is the difference of the pixel's unprojected far and near points. Both halves of
// the gradient start from the horizon colour at dir.y = 0, so they meet without a step. Below it
// the ground colour is complete at dir.y = -0.25 and half mixed at -0.0625, where the square root
// of 0.25 is 0.5. The power of 900 draws the small sun disc and the power of 16 the wide glow;
// both expect a unit u_sun_dir.
const char* const kSkyFs = R"(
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

// Positions arrive in world space, so there is no model matrix, and v_world serves the fog
// distance.
const char* const kFxVs = R"(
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

// The fog factor uses the same formula as kMeshFs; keep the two alike or sprites will fade at
// other distances than the meshes around them. Additive sprites fade to black, because adding the
// fog colour would brighten the haze, while blended ones fade to the fog colour and shadows lose
// alpha. A shadow ignores the texture: it is solid to half the quad's radius and gone at the edge,
// so the corners stay clear.
const char* const kFxFs = R"(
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

// Maps pixels with y down to clip space: in an 800 by 600 viewport, (400, 0) becomes (0, 1), the
// middle of the top edge. Fill and clip are flat because they hold codes and limits that must
// reach the fragment shader without interpolation.
const char* const kUiVs = R"(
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

// gl_FragCoord counts y from the bottom, so it is flipped before the clip test; a clip width of 0
// means no clipping. Fill methods 1, 2 and 3 are horizontal, vertical and radial, measured in the
// quad's own 0 to 1 space, so they turn with a rotated quad. A clockwise radial fill from the top
// with amount 0.25 keeps the top right quarter. Text textures carry fill coverage in red and
// outline coverage in green, and the fill is composed over the outline. Rounded corners use the
// signed distance to the edge with a one pixel ramp, scaling colour and alpha together as the
// result is premultiplied.
const char* const kUiFs = R"(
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

namespace {

GLuint CompileShader(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    // The preamble goes first because GLSL wants the version line before other code. The null
    // length array below makes GL read both strings up to their terminators.
    const char* parts[2] = {gl::ShaderPreamble(), src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader did not compile: ") + log;
        // The log is read before the shader is deleted, as it goes away with it.
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// The caller owns the returned program. `error` is written on failure only, so test the result and
// not the string.
GLuint LinkProgram(const char* vs_src, const char* fs_src, std::string& error) {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vs_src, error);
    if (!vs) return 0;
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fs_src, error);
    if (!fs) {
        // The vertex shader has already compiled here and would leak without this.
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it: GL frees it once the program is deleted, so the
    // program is now the sole owner.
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

}  // namespace engine::render
