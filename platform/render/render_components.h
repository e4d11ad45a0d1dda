#pragma once
// What the scene shows, as components, and the render system that turns them into a frame.
//
// MeshRenderer draws a named procedural mesh ("box", "cylinder", "car_body"...) or a mesh set
// from code (the road, a dented body) with a named material. Materials are shared and mutable,
// as the game expects ("_EMISSION" keyword and "_MainTex" texture on the glass material).
// RenderSettings holds the scene's fog; Light and Camera are what they say. Mesh renderers,
// lights and cameras keep lists of the enabled ones (EnabledList); the RenderSystem builds a
// FrameDesc from those each frame and hands it to a Renderer (null when headless).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/enabled_list.h"
#include "platform/core/session.h"
#include "platform/core/engine.h"
#include "platform/render/frame.h"
#include "platform/render/frame_contributor.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/renderer.h"

namespace engine {

class Material {
public:
    std::string name;
    glm::vec4 color{1.0f};
    std::string mainTexture;   // a named texture ("crack", "asphalt"...), empty: none
    glm::vec2 textureScale{1.0f};
    bool emission = false;     // the "_EMISSION" keyword
    glm::vec3 emissionColor{0.0f};
    float smoothness = 0.3f;
    float metallic = 0.0f;
    bool unlit = false;

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    void SetTexture(std::string_view property, std::string texture);  // "_MainTex"
    const std::string& GetTexture(std::string_view property) const;
    void SetColor(const glm::vec4& c) { color = c; }
};

// The named materials of content/config/materials.json, shared by every renderer using them.
class Materials {
public:
    static Material* Get(std::string_view name);  // null if unknown
    static Material& Define(std::string_view name);
    // Reads the file (a JSON object name -> {color, mainTexture, emission, emissionColor, ...});
    // false with a logged error if it cannot be read; known names are kept.
    static bool Load(const std::filesystem::path& file);
    static void Declare(AssetCatalog& assets);
};

// Scene-wide fog and ambient light: the running session's, set from the scene's settings when
// it starts and changed by the level's content.
struct RenderSettings {
    static inline SessionValue<bool> fog{false};
    static inline SessionValue<glm::vec4> fogColor{glm::vec4(0.75f, 0.82f, 0.9f, 1.0f)};
    static inline SessionValue<float> fogStartDistance{0.0f};
    static inline SessionValue<float> fogEndDistance{300.0f};
    static inline SessionValue<glm::vec3> ambientSky{glm::vec3(0.45f, 0.50f, 0.58f)};
    static inline SessionValue<glm::vec3> ambientGround{glm::vec3(0.30f, 0.28f, 0.25f)};
    static void Reset();  // every value back to its initial value
};

// The procedural meshes content may name.
class MeshLibrary {
public:
    static const render::MeshData* Get(std::string_view name);  // null if unknown
    static void Declare(AssetCatalog& assets);
    static const std::vector<std::string>& Names();
    // Reads every <name>.json mesh file of the folder (content/meshes); a damaged file is
    // reported and left out. Returns how many meshes it added.
    static int LoadFolder(const std::filesystem::path& folder);
};

class MeshRenderer : public Component {
    ENGINE_COMPONENT(MeshRenderer, Component)
public:
    AssetRef mesh;
    AssetRef material;
    glm::vec4 tint{1.0f};      // multiplies the material colour
    bool castShadows = true;
    bool blobShadow = false;   // a soft shadow disc under the object (cars)
    glm::vec2 blobSize{1.0f, 2.0f};

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    // A mesh of its own instead of a named one (the road, a dented body); bump the version after
    // editing the data so the renderer uploads it again.
    void SetMesh(render::MeshData data);
    // A mesh of its own that others share and nobody edits (a road laid again): not copied;
    // ownMesh() is null until SetMesh gives the renderer a copy to edit.
    void SetSharedMesh(std::shared_ptr<const render::MeshData> data);
    render::MeshData* ownMesh() { return own_.get(); }
    void MarkMeshChanged() { ++own_version_; }
    const render::MeshData* meshData() const;
    Material* sharedMaterial() const { return Materials::Get(material.name); }

private:
    friend class RenderSystem;
    // What the render system that drew it last looked up for it, and the names it looked up:
    // a frame compares the names instead of looking them up again.
    struct LookUps {
        std::uint64_t system = 0;  // RenderSystem::serial_ (0: none yet)
        std::string mesh_name;
        render::MeshId mesh{};
        std::string material_name;
        Material* material = nullptr;
        std::string texture_name;
        render::TextureId texture{};
    };
    LookUps looked_up_;
    const render::MeshData* ownData() const { return own_ ? own_.get() : shared_own_.get(); }
    std::unique_ptr<render::MeshData> own_;
    std::shared_ptr<const render::MeshData> shared_own_;
    std::uint64_t own_version_ = 0;
    std::uint64_t uploaded_version_ = ~0ull;
    render::MeshId own_id_{};
};

class Light : public Component {
    ENGINE_COMPONENT(Light, Component)
public:
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

class Camera : public Component {
    ENGINE_COMPONENT(Camera, Component)
public:
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    glm::vec3 backgroundColor{0.45f, 0.62f, 0.85f};
    int depth = 0;
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    // The enabled camera with the highest depth; of equals, the first in the scenes' object order.
    static Camera* main();
};

class RenderSystem final : public EngineSystem {
public:
    explicit RenderSystem(std::unique_ptr<render::Renderer> renderer);
    ~RenderSystem() override;
    static RenderSystem* Current();

    render::Renderer& renderer() { return *renderer_; }
    const render::FrameDesc& lastFrame() const { return frame_; }
    void SetViewport(glm::vec2 pixels) { viewport_ = pixels; }
    glm::vec2 viewport() const { return viewport_; }
    // Maps a UI texture id that is not one of ours (a sprite) to its image, for upload.
    std::function<const render::Image*(std::uint32_t spriteTexture)> spriteImage;
    // Makes this renderer's textures of sprites 1..count that are pictures, once, before the
    // first frame: painted for a back end that draws pixels, a placeholder for one that does not.
    void PrepareSprites(std::uint32_t count, const std::function<bool(std::uint32_t sprite)>& isPicture);

    void SceneStarting(Scene& scene) override;
    void SceneLoaded(Scene& scene) override;  // makes the named textures
    void SceneStarted(Scene& scene) override;  // world matrices; the frame contributors reserve what they may add
    void Render() override;
    // Builds the frame from the scene without drawing it (tests, screenshots).
    void BuildFrame();
    // Builds the scene's frame and has the back end draw it once unseen (Renderer::WarmUp).
    void WarmUp();

    render::TextureId NamedTexture(std::string_view name);
    MeshRenderer::LookUps& LookUp(MeshRenderer& r);  // its mesh, material and texture, kept

private:
    // A component's place in the scenes' object order (active scene first, objects in list order,
    // components in object order): meshes and lights go into the frame in that order.
    struct WalkKey {
        std::uint32_t scene = 0;
        std::uint64_t object = 0;
        std::uint32_t component = 0;
        bool operator<(const WalkKey& o) const;
    };
    template <class T>
    struct Ordered {
        WalkKey key;
        Ref<T> ref;
    };
    template <class T>
    void Order(Engine& e, std::vector<Ordered<T>>& out);
    template <class T>
    std::vector<Ordered<T>>& MergeScratch();
    void RefreshOrder(Engine& e);
    WalkKey KeyOf(Engine& e, const Component& c);
    render::MeshId MeshFor(MeshRenderer& r);
    void UseRendererSprites();  // the frame's sprite ids become this renderer's textures

    std::unique_ptr<render::Renderer> renderer_;
    const std::uint64_t serial_;  // tells this system apart from any before it at the same address
    render::FrameDesc frame_;
    glm::vec2 viewport_{540, 960};
    std::unordered_map<std::string, render::MeshId> named_meshes_;
    std::unordered_map<std::string, render::TextureId> named_textures_;
    std::unordered_map<std::uint32_t, render::TextureId> sprite_textures_;
    // This engine's enabled renderers and lights in object order, redone when a list changes or
    // a scene loads (persistent objects move scenes then).
    std::vector<Ordered<MeshRenderer>> renderers_;
    std::vector<Ordered<Light>> lights_;
    std::vector<Ordered<MeshRenderer>> merge_renderers_;  // Order's scratch, kept with its room
    std::vector<Ordered<Light>> merge_lights_;
    std::vector<std::pair<const GameObject*, std::uint32_t>> persistent_places_;  // by object, while ordering
    const Engine* ordered_for_ = nullptr;
    const Scene* ordered_scene_ = nullptr;
    int ordered_loads_ = -1;
    std::uint64_t ordered_generation_ = ~0ull;
};

void RegisterRenderComponents(ComponentRegistry& registry);

}  // namespace engine
