/*
 * Keeps the process-wide tables of materials and meshes, and turns the enabled render components
 * into one frame for the renderer. Components enter an enabled list when switched on; RenderSystem
 * sorts that list into scene order, resolves names to meshes, materials and textures, and caches
 * the results per renderer. On each Render the frame is rebuilt, other systems add their parts,
 * sprite numbers are swapped for texture ids, and the renderer draws it. The scene hooks do the
 * sorting, uploads and lookups early, so that a scene's first frame does not pay for them.
 */
#include "platform/render/render_components.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <fstream>
#include <sstream>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/render/mesh_file.h"
#include "platform/render/textures.h"

namespace engine {

// ---------------------------------------------------------------- materials

namespace {
// Made on first use, so it does not depend on the order of static initialisation. Map nodes do not
// move, so pointers from Get and references from Define stay valid as more materials are added,
// and std::less<> lets a string_view be looked up without building a string.
std::map<std::string, Material, std::less<>>& MaterialTable() {
    static std::map<std::string, Material, std::less<>> table;
    return table;
}
// GetTexture returns a reference, so its answer for an unknown property needs an object that
// outlives the call.
const std::string kEmpty;
}  // namespace

// Emission is the one keyword that has an effect here; others are ignored, and IsKeywordEnabled
// reports them as off.
void Material::EnableKeyword(std::string_view k) {
    if (k == "_EMISSION") emission = true;
}
void Material::DisableKeyword(std::string_view k) {
    if (k == "_EMISSION") emission = false;
}
bool Material::IsKeywordEnabled(std::string_view k) const { return k == "_EMISSION" && emission; }
void Material::SetTexture(std::string_view property, std::string texture) {
    if (property == "_MainTex") mainTexture = std::move(texture);
}
const std::string& Material::GetTexture(std::string_view property) const {
    return property == "_MainTex" ? mainTexture : kEmpty;
}

Material* Materials::Get(std::string_view name) {
    auto& t = MaterialTable();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

// An existing material comes back unchanged, so loading a second file with the same name edits
// that material in place and pointers already held see the new values.
Material& Materials::Define(std::string_view name) {
    auto& t = MaterialTable();
    auto it = t.find(name);
    if (it == t.end()) {
        it = t.emplace(std::string(name), Material{}).first;
        it->second.name = std::string(name);
    }
    return it->second;
}

// Fails as a whole only when the file cannot be read or is not an object. A bad entry is logged
// and skipped, and a missing or wrongly typed property keeps the value the material already had.
bool Materials::Load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        log::Error("materials: cannot read {}", file.string());
        return false;
    }
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) {
        log::Error("materials: {} is not a JSON object", file.string());
        return false;
    }
    // Ignores an array of the wrong length, and a non-number leaves its own component alone: [1,
    // "x", 3] read into a three-part vector sets the first and third parts only.
    auto vec = [](const nlohmann::json& j, auto& out) {
        if (!j.is_array() || j.size() != static_cast<std::size_t>(out.length())) return;
        for (int i = 0; i < out.length(); ++i)
            if (j[i].is_number()) out[i] = j[i].get<float>();
    };
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // Defined before its value is checked, so an entry that is not an object still leaves a
        // material of that name.
        Material& m = Define(it.key());
        const auto& j = it.value();
        if (!j.is_object()) {
            log::Error("materials: {}: {} is not an object", file.string(), it.key());
            continue;
        }
        if (j.contains("color")) {
            glm::vec4 c = m.color;
            // Three numbers mean an opaque colour: [0.2, 0.4, 0.6] is stored with alpha 1, even if
            // the material had another alpha before. Four numbers set alpha too, and other lengths
            // change nothing.
            if (j["color"].is_array() && j["color"].size() == 3) {
                glm::vec3 c3(1.0f);
                vec(j["color"], c3);
                c = glm::vec4(c3, 1.0f);
            } else {
                vec(j["color"], c);
            }
            m.color = c;
        }
        if (j.contains("mainTexture") && j["mainTexture"].is_string()) m.mainTexture = j["mainTexture"];
        if (j.contains("textureScale")) vec(j["textureScale"], m.textureScale);
        if (j.contains("emission") && j["emission"].is_boolean()) m.emission = j["emission"];
        if (j.contains("emissionColor")) vec(j["emissionColor"], m.emissionColor);
        if (j.contains("smoothness") && j["smoothness"].is_number()) m.smoothness = j["smoothness"];
        if (j.contains("metallic") && j["metallic"].is_number()) m.metallic = j["metallic"];
        if (j.contains("unlit") && j["unlit"].is_boolean()) m.unlit = j["unlit"];
    }
    return true;
}

// Takes the names in the table at the time of the call, so materials loaded later are not declared
// by it.
void Materials::Declare(AssetCatalog& assets) {
    assets.Declare("material", "");
    for (const auto& [name, m] : MaterialTable()) assets.Declare("material", name);
}

// ---------------------------------------------------------------- render settings

void RenderSettings::Reset() {
    // Each setting remembers its own starting value, so the defaults are not repeated here.
    fog = fog.initial();
    fogColor = fogColor.initial();
    fogStartDistance = fogStartDistance.initial();
    fogEndDistance = fogEndDistance.initial();
    ambientSky = ambientSky.initial();
    ambientGround = ambientGround.initial();
}

// ---------------------------------------------------------------- meshes

namespace {
struct MeshEntry {
    std::string name;
    render::MeshData data;
};

// Built once, on the first call, and not changed afterwards. MeshLibrary::Get hands out pointers
// into this vector, so adding an entry later could move the meshes and leave those pointers
// dangling.
std::vector<MeshEntry>& MeshTable() {
    static std::vector<MeshEntry> table = [] {
        using namespace render;
        std::vector<MeshEntry> t;
        t.push_back({"box", BuildBox({1, 1, 1}, {0, 0, 0}, 1.0f)});
        t.push_back({"cylinder", BuildCylinder(0.5f, 1.0f)});
        t.push_back({"cone", BuildCone(0.5f, 0.0f, 1.0f)});
        t.push_back({"sphere", BuildSphere(0.5f)});
        t.push_back({"plane", BuildPlane({1, 1}, 1, 1.0f)});
        t.push_back({"ground", BuildPlane({400, 400}, 8, 80.0f)});
        t.push_back({"ramp", BuildRamp(1.0f, 1.0f, 1.0f)});
        t.push_back({"wheel", BuildWheel()});
        CarBodyMeshes car = BuildCarBody();
        t.push_back({"car_body", car.body});
        t.push_back({"car_glass", car.glass});
        // The sport body changes four measurements and takes the rest from the default
        // description.
        CarBodyDesc sport;
        sport.length = 4.3f;
        sport.height = 1.15f;
        sport.cabin_start = 0.3f;
        sport.cabin_end = 0.64f;
        CarBodyMeshes s = BuildCarBody(sport);
        t.push_back({"car_body_sport", s.body});
        t.push_back({"car_glass_sport", s.glass});
        return t;
    }();
    return table;
}

// Meshes read from content files, by file name; kept for the process like the built-in ones.
std::map<std::string, render::MeshData, std::less<>>& LoadedMeshes() {
    // Unlike the built-in table this one grows, so it is a map: inserting a mesh does not move
    // those whose addresses are already in use.
    static std::map<std::string, render::MeshData, std::less<>> loaded;
    return loaded;
}

// Starts with the built-in names in table order; LoadFolder appends the names it adds, so the list
// covers both tables.
std::vector<std::string>& MeshNames() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& e : MeshTable()) n.push_back(e.name);
        return n;
    }();
    return names;
}
}  // namespace

// Built-in meshes are searched first, then loaded ones; null means that neither has the name.
const render::MeshData* MeshLibrary::Get(std::string_view name) {
    for (const auto& e : MeshTable())
        if (e.name == name) return &e.data;
    const auto& loaded = LoadedMeshes();
    if (auto it = loaded.find(name); it != loaded.end()) return &it->second;
    return nullptr;
}

const std::vector<std::string>& MeshLibrary::Names() { return MeshNames(); }

// Returns how many meshes were added, so repeating a folder gives 0 for the files already taken. A
// missing folder also gives 0, without a log line, and a bad file is logged while the others still
// load.
int MeshLibrary::LoadFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return 0;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified; sorting gives the same order of names on each machine and
    // run.
    std::sort(files.begin(), files.end());
    int count = 0;
    for (const auto& file : files) {
        const std::string name = file.stem().string();
        // A name already known (built in, or read before) keeps its mesh: renderers may hold it.
        if (Get(name)) continue;
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        render::MeshData mesh;
        std::string why;
        // A file that did not open is never decoded and leaves why empty, so the message is chosen
        // by the stream's state.
        if (!in || !render::DecodeMeshJson(text.str(), mesh, &why)) {
            log::Error("meshes: {}: {}", file.string(), in ? why : std::string("cannot be read"));
            continue;
        }
        LoadedMeshes().emplace(name, std::move(mesh));
        MeshNames().push_back(name);
        ++count;
    }
    return count;
}

// Covers the names known at the call, so content folders have to be loaded before it.
void MeshLibrary::Declare(AssetCatalog& assets) {
    assets.Declare("mesh", "");
    for (const auto& n : Names()) assets.Declare("mesh", n);
}

// ---------------------------------------------------------------- components

void MeshRenderer::Fields(FieldVisitor& v) {
    // These strings are the keys the visitor sees. A mesh handed over with SetMesh or
    // SetSharedMesh is not among them.
    v.Asset("mesh", "mesh", mesh);
    v.Material("material", material);
    v.Field("tint", tint);
    v.Field("castShadows", castShadows);
    v.Field("blobShadow", blobShadow);
    v.Field("blobSize", blobSize);
}
// The enabled list is where RenderSystem finds its renderers, and RefreshOrder watches its
// generation to know when to sort again.
void MeshRenderer::OnEnable() { EnabledList<MeshRenderer>::Add(*this); }
void MeshRenderer::OnDisable() { EnabledList<MeshRenderer>::Remove(*this); }

// The renderer takes this mesh as its own and lets go of a shared one, so at most one of the two
// is held. Raising the version is what makes MeshFor upload the new data; changing the data
// without it would leave the old mesh on screen.
void MeshRenderer::SetMesh(render::MeshData data) {
    own_ = std::make_unique<render::MeshData>(std::move(data));
    shared_own_.reset();
    ++own_version_;
}

void MeshRenderer::SetSharedMesh(std::shared_ptr<const render::MeshData> data) {
    shared_own_ = std::move(data);
    own_.reset();
    ++own_version_;
}

const render::MeshData* MeshRenderer::meshData() const {
    // A mesh of the renderer's own wins over the named one.
    if (const render::MeshData* own = ownData()) return own;
    return MeshLibrary::Get(mesh.name);
}

void Light::Fields(FieldVisitor& v) {
    v.Field("color", color);
    v.Field("intensity", intensity);
}

void Camera::Fields(FieldVisitor& v) {
    v.Field("fieldOfView", fieldOfView);
    v.Field("nearClipPlane", nearClipPlane);
    v.Field("farClipPlane", farClipPlane);
    v.Field("backgroundColor", backgroundColor);
    v.Field("depth", depth);
}

void Light::OnEnable() { EnabledList<Light>::Add(*this); }
void Light::OnDisable() { EnabledList<Light>::Remove(*this); }
void Camera::OnEnable() { EnabledList<Camera>::Add(*this); }
void Camera::OnDisable() { EnabledList<Camera>::Remove(*this); }

namespace {

// The enabled lists are shared by the whole process, so components of another engine must be
// filtered out by their scene.
bool InEngine(Engine& e, const Component& c) {
    const Scene* s = c.gameObject().scene();
    return s == &e.activeScene() || s == &e.persistentScene();
}

// Drawn this frame: enabled (it is listed) and neither it nor its own object being destroyed.
bool Live(const Component& c) { return !c.IsDestroying() && !c.gameObject().IsDestroying(); }

// The component's position on its object, which orders several components of one kind on the same
// object.
std::uint32_t ComponentPlace(const Component& c) {
    const auto& comps = c.gameObject().components();
    for (std::size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == &c) return static_cast<std::uint32_t>(i);
    return 0;
}

// Whether a comes before b in the scenes' object order (active scene, then persistent).
bool EarlierInScenes(Engine& e, const Component& a, const Component& b) {
    const GameObject& ga = a.gameObject();
    const GameObject& gb = b.gameObject();
    if (&ga == &gb) return ComponentPlace(a) < ComponentPlace(b);
    // Callers have already passed both through InEngine, so if the scenes differ, one of them is
    // the active scene and comes first.
    if (ga.scene() != gb.scene()) return ga.scene() == &e.activeScene();
    if (ga.scene() == &e.activeScene()) return ga.InstanceId() < gb.InstanceId();  // see KeyOf
    // Whichever object turns up first in the persistent list is the earlier one. This linear walk
    // is reached only when two cameras of equal depth both sit on persistent objects.
    for (const auto& go : e.persistentScene().objects()) {
        if (go.get() == &ga) return true;
        if (go.get() == &gb) return false;
    }
    return false;
}

}  // namespace

Camera* Camera::main() {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return nullptr;
    Camera* best = nullptr;
    // The highest depth wins and ties go to the camera earlier in the scenes, so the order of
    // switching on does not matter: with depths 0, 1 and 1, the earlier of the last two is chosen.
    for (const Ref<Camera>& ref : EnabledList<Camera>::Items()) {
        Camera* cam = ref.Get();
        if (!cam || !Live(*cam) || !InEngine(*e, *cam)) continue;
        if (!best || cam->depth > best->depth || (cam->depth == best->depth && EarlierInScenes(*e, *cam, *best)))
            best = cam;
    }
    return best;
}

// ---------------------------------------------------------------- system

namespace {
// Serials mark which system filled a renderer's cached lookups. They are not reused, so a new
// system placed at the address of a destroyed one is not mistaken for it, and stale ids are looked
// up again.
std::uint64_t g_next_render_system = 1;
}

RenderSystem::RenderSystem(std::unique_ptr<render::Renderer> renderer)
    : renderer_(std::move(renderer)), serial_(g_next_render_system++) {}
RenderSystem::~RenderSystem() = default;

// Null when there is no current engine or it has no render system.
RenderSystem* RenderSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<RenderSystem>() : nullptr;
}

void RenderSystem::SceneStarting(Scene& scene) {
    // Reset first, so that a setting this scene does not mention falls back to its default and
    // does not carry over from the previous scene.
    RenderSettings::Reset();
    Engine& e = Engine::Current();
    if (const auto* s = e.content().SceneSettings(scene.name()); s && s->is_object()) {
        // Wrong kinds are reported and leave the defaults.
        auto wrong = [&](const char* key) { log::Error("content: scene {}: settings.{} has the wrong kind", scene.name(), key); };
        if (auto it = s->find("fog"); it != s->end()) {
            if (it->is_boolean()) RenderSettings::fog = it->get<bool>(); else wrong("fog");
        }
        if (auto it = s->find("fogColor"); it != s->end()) {
            // All parts are checked before the first is written, so a bad element cannot leave a
            // half-changed colour. With three numbers, alpha keeps its default.
            bool ok = it->is_array() && (it->size() == 3 || it->size() == 4);
            for (std::size_t i = 0; ok && i < it->size(); ++i) ok = (*it)[i].is_number();
            if (ok) {
                for (std::size_t i = 0; i < it->size(); ++i) RenderSettings::fogColor.get()[int(i)] = (*it)[i].get<float>();
            } else {
                wrong("fogColor");
            }
        }
        if (auto it = s->find("fogStartDistance"); it != s->end()) {
            if (it->is_number()) RenderSettings::fogStartDistance = it->get<float>(); else wrong("fogStartDistance");
        }
        if (auto it = s->find("fogEndDistance"); it != s->end()) {
            if (it->is_number()) RenderSettings::fogEndDistance = it->get<float>(); else wrong("fogEndDistance");
        }
    }
}

namespace {
// The textures materials name, each drawn by code.
struct NamedImage {
    std::string_view name;
    // A function and not an image, so a picture is drawn only when a renderer first needs it.
    render::Image (*make)();
};
constexpr NamedImage kNamedImages[] = {
    {"crack", [] { return render::MakeCrackTexture(); }},
    {"asphalt", [] { return render::MakeAsphaltTexture(); }},
    {"brick", [] { return render::MakeBrickTexture(); }},
    {"wood", [] { return render::MakeWoodTexture(); }},
    {"checker", [] { return render::MakeCheckerTexture(64, 8, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}); }},
    {"softdisc", [] { return render::MakeSoftDiscTexture(); }},
    {"snow", [] { return render::MakeNoiseTexture(128, {0.93f, 0.95f, 0.98f, 1}, 0.05f, 11); }},
    {"grass", [] { return render::MakeNoiseTexture(128, {0.35f, 0.6f, 0.25f, 1}, 0.15f, 12); }},
    {"sand", [] { return render::MakeNoiseTexture(128, {0.86f, 0.76f, 0.52f, 1}, 0.08f, 13); }},
};
}  // namespace

// Gives one texture per name for this renderer, made on first request. Unknown names are cached as
// well, so their placeholder is made once and not for each material that asks. An empty name means
// no texture.
render::TextureId RenderSystem::NamedTexture(std::string_view name) {
    if (name.empty()) return {};
    auto it = named_textures_.find(std::string(name));
    if (it != named_textures_.end()) return it->second;
    render::Image img;
    bool known = false;
    for (const NamedImage& n : kNamedImages) {
        if (n.name == name) {
            img = n.make();
            known = true;
            break;
        }
    }
    if (!known) img = render::MakeCheckerTexture(16, 2, {1, 0, 1, 1}, {0, 0, 0, 1});  // unknown: loud placeholder
    const auto id = renderer_->CreateTexture(img);
    named_textures_.emplace(std::string(name), id);
    return id;
}

void RenderSystem::SceneLoaded(Scene&) {
    // Drawn once per renderer while the first scene loads: a piece that breaks into a cracked
    // material later shows it without drawing the texture in that frame.
    for (const NamedImage& n : kNamedImages) NamedTexture(n.name);
    // The new scene's renderers are put in order and their meshes, materials and textures
    // looked up (meshes uploaded) now, not in the scene's first frame.
    Engine& e = Engine::Current();
    RefreshOrder(e);
    for (const Ordered<MeshRenderer>& o : renderers_)
        if (MeshRenderer* r = o.ref.Get()) {
            LookUp(*r);
            // LookUp resolves named meshes only, so a mesh of the renderer's own is uploaded by
            // this separate call.
            if (r->ownData()) MeshFor(*r);
        }
    WarmUp();
}

void RenderSystem::SceneStarted(Scene&) {
    // The renderers' world matrices, as the Starts left them, are worked out now rather than by
    // the scene's first frame.
    RefreshOrder(Engine::Current());
    for (const Ordered<MeshRenderer>& o : renderers_)
        if (const MeshRenderer* r = o.ref.Get(); r && Live(*r)) r->transform().localToWorldMatrix();
    // Reserving comes after the Starts have run, so contributors can size the frame for what the
    // scene now holds.
    for (EngineSystem* sys : Engine::Current().systems())
        if (auto* contributor = dynamic_cast<render::FrameContributor*>(sys)) contributor->ReserveFrame(frame_);
}

// Follows the path of Render up to the final call, but also asks contributors for what is hidden
// at the moment, so the renderer can prepare for things that appear later. The frame is scratch:
// the next BuildFrame clears it. A renderer without pixels has nothing to prepare.
void RenderSystem::WarmUp() {
    if (!renderer_->DrawsPixels()) return;
    BuildFrame();
    for (EngineSystem* sys : Engine::Current().systems())
        if (auto* contributor = dynamic_cast<render::FrameContributor*>(sys)) contributor->ContributeHidden(frame_, viewport_);
    UseRendererSprites();
    renderer_->WarmUp(frame_);
}

// Until this runs, the UI's texture fields hold sprite numbers. It must run once per built frame,
// after BuildFrame: a second pass would take the texture ids for sprite numbers. A number without
// a texture becomes the null id.
void RenderSystem::UseRendererSprites() {
    if (!spriteImage || sprite_textures_.empty()) return;
    frame_.ui.RemapTextures([this](render::TextureId id) {
        auto it = sprite_textures_.find(id.value);
        return it != sprite_textures_.end() ? it->second : render::TextureId{};
    });
}

// Compares scene, then object, then component, so the components of one object stay together in
// their own order.
bool RenderSystem::WalkKey::operator<(const WalkKey& o) const {
    if (scene != o.scene) return scene < o.scene;
    if (object != o.object) return object < o.object;
    return component < o.component;
}

RenderSystem::WalkKey RenderSystem::KeyOf(Engine& e, const Component& c) {
    const GameObject& go = c.gameObject();
    WalkKey k;
    k.component = ComponentPlace(c);
    if (go.scene() == &e.activeScene()) {
        // Objects join the active scene only by being created in it, so there creation order
        // (the instance id) is list order.
        k.object = go.InstanceId();
        return k;
    }
    // Persistent objects were moved in at scene loads, in an order of their own: look it up.
    const auto& objects = e.persistentScene().objects();
    // Filled when the first persistent object is met after RefreshOrder has emptied it, then
    // reused for the rest of that sort. It is ordered by address, so each later lookup is a binary
    // search and not a walk through the list.
    if (persistent_places_.empty()) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            persistent_places_.emplace_back(objects[i].get(), static_cast<std::uint32_t>(i));
        std::sort(persistent_places_.begin(), persistent_places_.end());
    }
    // Zero is the lowest place a pair can have, so the search lands on this object's entry
    // whatever its real place is.
    const auto it = std::lower_bound(persistent_places_.begin(), persistent_places_.end(),
                                     std::pair<const GameObject*, std::uint32_t>(&go, 0));
    k.scene = 1;
    // An object missing from the list gets a place past the last one and so sorts behind the
    // others.
    k.object = it != persistent_places_.end() && it->first == &go ? it->second : objects.size();
    return k;
}

// One scratch vector per component type, held by the system so that its memory is reused from one
// sort to the next.
template <class T>
std::vector<RenderSystem::Ordered<T>>& RenderSystem::MergeScratch() {
    if constexpr (std::is_same_v<T, MeshRenderer>) return merge_renderers_;
    else return merge_lights_;
}

// Collects this engine's enabled components with their keys, then sorts them by repeatedly merging
// neighbouring runs that are already in order. The keys are worked out once, up front, because
// finding one means searching component and object lists.
template <class T>
void RenderSystem::Order(Engine& e, std::vector<Ordered<T>>& out) {
    out.clear();
    for (const Ref<T>& ref : EnabledList<T>::Items()) {
        const T* c = ref.Get();
        if (c && InEngine(e, *c)) out.push_back({KeyOf(e, *c), ref});  // not another engine's
    }
    // The enabled list is in switching-on order, which is mostly the scenes' order already
    // (objects are switched on as they are made), so it comes in a few sorted runs: merging them
    // takes a pass per halving of the runs, where a full sort of a busy level's renderers cost
    // a quarter of a frame each time one of them was switched on or off.
    auto less = [](const Ordered<T>& a, const Ordered<T>& b) { return a.key < b.key; };
    // Gives the index just past the ordered run that starts at from: for keys 1, 4, 2, 3 and from
    // 0 it is 2.
    auto runEnd = [&](std::size_t from) {
        std::size_t i = from + 1;
        while (i < out.size() && !less(out[i], out[i - 1])) ++i;
        return i;
    };
    std::vector<Ordered<T>>& merged = MergeScratch<T>();
    // Each pass merges runs in pairs. Keys 1 4 | 2 5 | 3 become 1 2 4 5 | 3 after the first pass,
    // which counts two groups, and 1 2 3 4 5 after the second, which counts one and stops. A list
    // already in order takes a single pass, and an empty one counts zero groups.
    for (;;) {
        merged.clear();
        merged.reserve(out.size());
        std::size_t runs = 0;
        for (std::size_t i = 0; i < out.size(); ++runs) {
            const std::size_t mid = runEnd(i);
            // An odd run at the end has no partner: its second range is empty and the merge just
            // moves it across.
            const std::size_t end = mid < out.size() ? runEnd(mid) : mid;
            std::merge(std::make_move_iterator(out.begin() + std::ptrdiff_t(i)),
                       std::make_move_iterator(out.begin() + std::ptrdiff_t(mid)),
                       std::make_move_iterator(out.begin() + std::ptrdiff_t(mid)),
                       std::make_move_iterator(out.begin() + std::ptrdiff_t(end)), std::back_inserter(merged), less);
            i = end;
        }
        // The result always ends up in out, and the old buffer becomes the scratch space for the
        // next pass.
        out.swap(merged);
        if (runs <= 1) break;
    }
}

void RenderSystem::RefreshOrder(Engine& e) {
    // Both counters only grow, so their sum changes whenever either list does.
    const std::uint64_t generation = EnabledList<MeshRenderer>::Generation() + EnabledList<Light>::Generation();
    // The lists are reused only while the enabled sets, the engine, its active scene and its load
    // count are all unchanged. The load count matters because a load can move objects into the
    // persistent scene without switching a component on or off.
    if (generation == ordered_generation_ && &e == ordered_for_ && &e.activeScene() == ordered_scene_ &&
        e.SceneLoadCount() == ordered_loads_)
        return;
    // The places belong to the previous object list and are keyed by raw addresses, so they must
    // go before KeyOf is used again.
    persistent_places_.clear();
    Order(e, renderers_);
    Order(e, lights_);
    ordered_generation_ = generation;
    ordered_for_ = &e;
    ordered_scene_ = &e.activeScene();
    ordered_loads_ = e.SceneLoadCount();
}

// Returns the renderer's mesh id, uploading when needed. A mesh of the renderer's own has its own
// id, created once and updated when its version moves on, while a named mesh is uploaded once and
// its id shared by the renderers that use the name.
render::MeshId RenderSystem::MeshFor(MeshRenderer& r) {
    if (const render::MeshData* own = r.ownData()) {
        if (r.uploaded_version_ != r.own_version_) {
            if (r.own_id_) {
                renderer_->UpdateMesh(r.own_id_, *own);
            } else {
                r.own_id_ = renderer_->CreateMesh(*own);
            }
            // Recorded whatever the outcome, so data the back end refuses is tried once per
            // version and not in every frame.
            r.uploaded_version_ = r.own_version_;
        }
        return r.own_id_;
    }
    auto it = named_meshes_.find(r.mesh.name);
    if (it != named_meshes_.end()) return it->second;
    render::MeshId id{};
    if (const auto* data = MeshLibrary::Get(r.mesh.name)) id = renderer_->CreateMesh(*data);
    // A name without a mesh is remembered too, with a null id, so content meshes have to be loaded
    // before their names are first used with this system.
    named_meshes_.emplace(r.mesh.name, id);
    return id;
}

MeshRenderer::LookUps& RenderSystem::LookUp(MeshRenderer& r) {
    // Names are looked up once per renderer and system, and again only when they change.
    MeshRenderer::LookUps& cache = r.looked_up_;
    // A different serial means the cache was filled by another system or not yet, so everything is
    // looked up afresh. Later changes of name are noticed by BuildFrame, which compares the stored
    // names with the current ones.
    if (cache.system != serial_) {
        cache = {};
        cache.system = serial_;
        cache.mesh_name = r.mesh.name;
        cache.material_name = r.material.name;
        cache.material = r.sharedMaterial();
        if (!r.ownData()) cache.mesh = MeshFor(r);
        if (cache.material) {
            cache.texture_name = cache.material->mainTexture;
            cache.texture = NamedTexture(cache.texture_name);
        }
    }
    return cache;
}

void RenderSystem::BuildFrame() {
    Engine& e = Engine::Current();
    frame_.Clear();
    // Emptied here because the test for a default light further down relies on the list holding
    // only this frame's lights.
    frame_.lights.clear();
    if (Camera* cam = Camera::main()) {
        frame_.camera.position = cam->transform().position();
        frame_.camera.rotation = cam->transform().rotation();
        frame_.camera.fov_y = cam->fieldOfView;
        frame_.camera.near_clip = cam->nearClipPlane;
        frame_.camera.far_clip = cam->farClipPlane;
        frame_.clear_color = cam->backgroundColor;
    }
    frame_.fog.enabled = RenderSettings::fog;
    frame_.fog.color = glm::vec3(RenderSettings::fogColor.get());
    frame_.fog.start = RenderSettings::fogStartDistance;
    frame_.fog.end = RenderSettings::fogEndDistance;
    frame_.ambient_sky = RenderSettings::ambientSky.get();
    frame_.ambient_ground = RenderSettings::ambientGround.get();
    // Needed before the two lists are walked, since components may have been switched on or off
    // since the last frame.
    RefreshOrder(e);
    for (const Ordered<MeshRenderer>& o : renderers_) {
        MeshRenderer* r = o.ref.Get();
        if (!r || !Live(*r)) continue;
        MeshRenderer::LookUps& cache = LookUp(*r);
        // Comparing the names in each frame is how an assignment to mesh or material is noticed;
        // the table search then runs only on a change.
        if (!r->ownData() && cache.mesh_name != r->mesh.name) {
            cache.mesh_name = r->mesh.name;
            cache.mesh = MeshFor(*r);
        }
        if (cache.material_name != r->material.name) {
            cache.material_name = r->material.name;
            cache.material = r->sharedMaterial();
        }
        // A mesh of the renderer's own goes through MeshFor in each frame, since that is where a
        // raised version triggers the upload.
        const render::MeshId id = r->ownData() ? MeshFor(*r) : cache.mesh;
        // Without an uploaded mesh nothing is added, not even the blob shadow.
        if (!id) continue;
        const Transform& t = r->transform();
        render::MeshDraw d;
        d.mesh = id;
        d.model = t.localToWorldMatrix();
        d.cast_shadow = r->castShadows;
        // Only the pointer and texture are cached. The other values are read from the material
        // now, so a changed colour shows in the next frame for all renderers that share it.
        if (const Material* m = cache.material) {
            if (cache.texture_name != m->mainTexture) {
                cache.texture_name = m->mainTexture;
                cache.texture = NamedTexture(cache.texture_name);
            }
            // The tint multiplies the material's colour part by part: 0.5 tinted with 0.5 gives
            // 0.25.
            d.material.base_color = m->color * r->tint;
            d.material.main_texture = cache.texture;
            d.material.texture_scale = m->textureScale;
            d.material.emission = m->emission;
            d.material.emission_color = m->emissionColor;
            d.material.smoothness = m->smoothness;
            d.material.metallic = m->metallic;
            d.material.unlit = m->unlit;
        } else {
            // Without a material the tint is the whole colour, and the other material values stay
            // at the defaults of MeshDraw.
            d.material.base_color = r->tint;
        }
        frame_.meshes.push_back(d);
        if (r->blobShadow) {
            render::BlobShadow b;
            b.position = t.position();
            b.radius = r->blobSize;
            // The blob lies flat, so it follows only the turn about the vertical axis.
            b.yaw = t.eulerAngles().y;
            frame_.shadows.push_back(b);
        }
    }
    for (const Ordered<Light>& o : lights_) {
        const Light* l = o.ref.Get();
        if (l && Live(*l)) frame_.lights.push_back({l->transform().forward(), l->color, l->intensity});
    }
    // With no live light in the scenes, one default light is used. The test comes before the
    // contributors run, so lights they add do not replace it.
    if (frame_.lights.empty()) frame_.lights.push_back({});
    // Contributors run after the scene's own parts are in the frame, and before the sprite scan,
    // which has to see the UI they add.
    for (EngineSystem* sys : e.systems())
        if (auto* contributor = dynamic_cast<render::FrameContributor*>(sys)) contributor->Contribute(frame_, viewport_);
    // Sprites named by the UI become textures of this renderer on first use (all of them are
    // made at set-up, PrepareSprites; this covers a renderer set up without it).
    if (spriteImage) {
        for (const auto& item : frame_.ui.rects()) {
            // At this stage the field still holds a sprite number, with zero for no picture. A
            // sprite whose image is not available gets no entry, so it is asked for again in the
            // next frame.
            const std::uint32_t sprite = item.texture.value;
            if (!sprite || sprite_textures_.count(sprite)) continue;
            if (const render::Image* img = spriteImage(sprite)) sprite_textures_[sprite] = renderer_->CreateTexture(*img);
        }
    }
}

// Makes the textures for sprites 1 to count ahead of time, so BuildFrame does not have to make
// them in the frame that first shows them. Sprites that already have a texture are skipped, which
// makes repeated calls harmless.
void RenderSystem::PrepareSprites(std::uint32_t count, const std::function<bool(std::uint32_t)>& isPicture) {
    const render::Image placeholder(1, 1);
    for (std::uint32_t sprite = 1; sprite <= count; ++sprite) {
        if (!isPicture(sprite) || sprite_textures_.count(sprite)) continue;
        // A renderer that draws nothing gets a one-pixel image for each sprite: the ids exist and
        // are counted, but the pictures themselves are never asked for.
        if (!renderer_->DrawsPixels()) {
            sprite_textures_[sprite] = renderer_->CreateTexture(placeholder);
        } else if (spriteImage) {
            if (const render::Image* img = spriteImage(sprite)) sprite_textures_[sprite] = renderer_->CreateTexture(*img);
        }
    }
}

void RenderSystem::Render() {
    BuildFrame();
    // This has to sit between building and drawing: BuildFrame looks sprites up by number, and the
    // renderer understands only its own texture ids.
    UseRendererSprites();  // sprites are drawn with this renderer's textures
    renderer_->Render(frame_);
}

void RegisterRenderComponents(ComponentRegistry& registry) {
    registry.Register<MeshRenderer>();
    registry.Register<Light>();
    registry.Register<Camera>();
}

}  // namespace engine
