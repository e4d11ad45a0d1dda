#pragma once
// A frame as plain data: what the scene's render system hands the renderer each frame. It names
// meshes and textures by id and knows nothing of game objects, so any back end can draw it and
// tests can build one by hand. The lists are meant to be cleared and refilled every frame; they
// keep their capacity, so a steady frame allocates nothing.
//
// World axes are the game's: x right, y up, z forward (left-handed). UI coordinates are pixels
// of the drawable, origin at the top-left, y down.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine::render {

struct MeshId {
    std::uint32_t value = 0;  // 0: none
    explicit operator bool() const { return value != 0; }
    bool operator==(const MeshId&) const = default;
};

struct TextureId {
    std::uint32_t value = 0;  // 0: none
    explicit operator bool() const { return value != 0; }
    bool operator==(const TextureId&) const = default;
};

struct Camera {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // looks along rotation * +z
    float fov_y = 60.0f;  // vertical field of view, degrees
    float near_clip = 0.3f;
    float far_clip = 1000.0f;

    void LookAt(const glm::vec3& target, const glm::vec3& up = glm::vec3(0, 1, 0));  // turns toward target
    glm::mat4 View() const;                    // world to GL eye space (looking down -z)
    glm::mat4 Projection(float aspect) const;  // GL clip space
};

// Screen pixel (origin top-left) of a world point; z is the eye-space depth, negative when the
// point is behind the camera.
glm::vec3 WorldToScreen(const Camera& camera, const glm::vec2& viewport, const glm::vec3& world);

struct DirectionalLight {
    glm::vec3 direction{0.3f, -1.0f, 0.4f};  // the way the light travels
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
};

struct Fog {
    bool enabled = false;
    glm::vec3 color{0.7f, 0.8f, 0.9f};
    float start = 0.0f;  // linear fog, distances from the camera
    float end = 300.0f;
};

// Sky: a vertical gradient behind everything (horizon at eye level). When disabled the frame
// is cleared to clear_color instead.
struct Sky {
    bool enabled = true;
    glm::vec3 zenith{0.32f, 0.56f, 0.90f};
    glm::vec3 horizon{0.78f, 0.88f, 0.97f};
    glm::vec3 ground{0.55f, 0.60f, 0.62f};
};

struct Material {
    glm::vec4 base_color{1.0f};       // alpha below 1 draws blended, after the opaque meshes
    TextureId main_texture;           // multiplies base_color; none means white
    glm::vec2 texture_scale{1.0f};    // uv tiling and offset of main_texture
    glm::vec2 texture_offset{0.0f};
    bool emission = false;            // the emission keyword
    glm::vec3 emission_color{0.0f};   // added when emission is on, times main_texture's colour
    float metallic = 0.0f;
    float smoothness = 0.3f;          // 0 matte .. 1 glossy highlight
    bool unlit = false;               // base colour as it is, no lighting (signs, lamps)
};

struct MeshDraw {
    MeshId mesh;
    Material material;
    glm::mat4 model{1.0f};
    bool cast_shadow = true;  // for a shadow-map pass; the GL back end draws blob shadows (FrameDesc::shadows) only
};

// A camera-facing quad (particles: smoke, dust, confetti).
struct Billboard {
    glm::vec3 position{0.0f};
    glm::vec2 size{1.0f};
    glm::vec4 color{1.0f};
    TextureId texture;    // none: a soft round disc
    float rotation = 0.0f;  // degrees, in the screen plane
    bool additive = false;
};

// A soft dark disc on the ground under a car or a prop, standing in for its shadow.
struct BlobShadow {
    glm::vec3 position{0.0f};  // on the ground
    glm::vec2 radius{1.0f, 2.0f};  // across and along
    float yaw = 0.0f;       // degrees about y, along the car
    float strength = 0.5f;  // 0..1 darkening at the centre
};

// ---- UI -------------------------------------------------------------------------------------

enum class FillMethod : std::uint8_t { None, Horizontal, Vertical, Radial360 };
// Where filling starts. Horizontal: Left/Right; vertical: Bottom/Top; radial: the edge the sweep
// starts from (Bottom, Right, Top, Left).
enum class FillOrigin : std::uint8_t { Left, Right, Bottom, Top };

struct UiRect {
    glm::vec2 position{0.0f};  // top-left, pixels
    glm::vec2 size{0.0f};
    glm::vec4 color{1.0f};
    TextureId texture;           // a sprite; none: flat colour
    glm::vec4 uv{0, 0, 1, 1};    // sprite's region of the texture: u0, v0, u1, v1 (v0 at the top)
    float corner_radius = 0.0f;  // pixels; rounded panels and buttons
    FillMethod fill = FillMethod::None;
    FillOrigin fill_origin = FillOrigin::Left;
    float fill_amount = 1.0f;    // 0..1
    bool fill_clockwise = true;  // radial fills
    float rotation = 0.0f;       // degrees, counter-clockwise on screen, about pivot
    glm::vec2 pivot{0.5f};       // 0..1 inside the rect, (0, 0) top-left
    glm::vec4 clip{0.0f};        // x, y, w, h in pixels; w <= 0 means no clipping
};

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Middle, Bottom };

struct UiText {
    glm::vec2 position{0.0f};  // the rect the text is placed in, pixels
    glm::vec2 size{0.0f};
    float font_size = 32.0f;   // pixels; the text is rasterised at this size
    glm::vec4 color{1.0f};
    HAlign h_align = HAlign::Center;
    VAlign v_align = VAlign::Middle;
    bool bold = false;
    bool wrap = false;         // break lines to the rect's width
    float outline = 0.0f;      // pixels of outline round the glyphs, 0: none
    glm::vec4 outline_color{0, 0, 0, 1};
    glm::vec4 clip{0.0f};      // as UiRect::clip
};

// The UI in drawing order (later draws on top). Text bytes live in one buffer owned by the list.
class UiDrawList {
public:
    enum class Kind : std::uint8_t { Rect, Text };
    struct Item {
        Kind kind;
        std::uint32_t index;  // into rects() or texts()
    };
    struct TextItem {
        UiText text;
        std::uint32_t offset = 0;  // into the text buffer
        std::uint32_t length = 0;
    };

    void Clear();
    void AddRect(const UiRect& rect);
    // Replaces the texture of every textured rect by fn(texture) (sprite ids to a renderer's).
    template <class Fn>
    void RemapTextures(Fn&& fn) {
        for (auto& r : rects_)
            if (r.texture) r.texture = fn(r.texture);
    }
    void AddText(const UiText& text, std::string_view utf8);
    // Room for this many rects and texts (and text bytes) on top of what the list holds now.
    void Reserve(std::size_t rects, std::size_t texts, std::size_t textBytes);

    const std::vector<Item>& items() const { return items_; }
    const std::vector<UiRect>& rects() const { return rects_; }
    const std::vector<TextItem>& texts() const { return texts_; }
    std::string_view TextOf(const TextItem& t) const { return std::string_view(buffer_).substr(t.offset, t.length); }
    bool empty() const { return items_.empty(); }

private:
    std::vector<Item> items_;
    std::vector<UiRect> rects_;
    std::vector<TextItem> texts_;
    std::string buffer_;
};

struct FrameDesc {
    Camera camera;
    glm::vec3 clear_color{0.2f, 0.2f, 0.25f};
    Sky sky;
    std::vector<DirectionalLight> lights;  // the first four are used
    glm::vec3 ambient_sky{0.45f, 0.50f, 0.58f};     // ambient light from above
    glm::vec3 ambient_ground{0.30f, 0.28f, 0.25f};  // and from below
    Fog fog;
    std::vector<MeshDraw> meshes;
    std::vector<Billboard> billboards;
    std::vector<BlobShadow> shadows;
    UiDrawList ui;

    void Clear();  // empties the lists, keeps their capacity and the camera, lights and fog
};

}  // namespace engine::render
