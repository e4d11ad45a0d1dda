// The render system finds meshes, lights and cameras through lists of the enabled ones; the frame
// it builds must be the one a walk over every object of the scenes gives, in the same order,
// whatever is switched on, off, reparented, destroyed or carried over a scene load in between,
// and with another engine alive beside it.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/null_renderer.h"
#include "platform/render/render_components.h"

namespace {

using engine::Camera;
using engine::Component;
using engine::GameObject;
using engine::Light;
using engine::MeshRenderer;
using engine::Ref;

// What a frame shows, by the numbers the test writes into each component.
struct Seen {
    std::vector<float> meshes;   // tint.x of each draw, in order
    std::vector<float> shadows;  // blob shadow x positions
    std::vector<float> lights;   // intensities
    float camera = 0.0f;         // field of view of the main camera, 0: none

    friend bool operator==(const Seen&, const Seen&) = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    auto list = [os](const char* name, const std::vector<float>& v) {
        *os << name << " [";
        for (float f : v) *os << f << " ";
        *os << "] ";
    };
    list("meshes", s.meshes);
    list("shadows", s.shadows);
    list("lights", s.lights);
    *os << "camera " << s.camera;
}

Seen FromFrame(const engine::render::FrameDesc& f) {
    Seen s;
    for (const auto& d : f.meshes) s.meshes.push_back(d.material.base_color.x);
    for (const auto& b : f.shadows) s.shadows.push_back(b.position.x);
    for (const auto& l : f.lights) s.lights.push_back(l.intensity);
    // Without lights the frame gets a default one (intensity 1, which no test light has).
    if (s.lights == std::vector<float>{1.0f}) s.lights.clear();
    return s;
}

// Every object of the active, then the persistent scene, every component in object order.
Seen ByWalking(engine::Engine& e) {
    Seen s;
    Camera* best = nullptr;
    for (engine::Scene* scene : {&e.activeScene(), &e.persistentScene()})
        for (const auto& go : scene->objects()) {
            if (go->IsDestroying() || !go->activeInHierarchy()) continue;
            for (const auto& c : go->components()) {
                if (!c->enabled() || c->IsDestroying()) continue;
                if (auto* r = dynamic_cast<MeshRenderer*>(c.get())) {
                    s.meshes.push_back(r->tint.x);
                    if (r->blobShadow) s.shadows.push_back(go->transform().position().x);
                } else if (auto* l = dynamic_cast<Light*>(c.get())) {
                    s.lights.push_back(l->intensity);
                } else if (auto* cam = dynamic_cast<Camera*>(c.get())) {
                    if (!best || cam->depth > best->depth) best = cam;
                }
            }
        }
    s.camera = best ? best->fieldOfView : 0.0f;
    return s;
}

// Runs after the render system in the same frame and checks what it built.
class Checker final : public engine::EngineSystem {
public:
    explicit Checker(engine::RenderSystem& render) : render_(render) {}
    void Render() override {
        engine::Engine& e = engine::Engine::Current();
        Seen expected = ByWalking(e);
        Seen built = FromFrame(render_.lastFrame());
        Camera* main = Camera::main();
        built.camera = main ? main->fieldOfView : 0.0f;
        ++frames;
        if (built == expected) return;
        ++mismatches;
        if (mismatches <= 3) ADD_FAILURE() << "frame " << e.time().frameCount << "\n built    " << testing::PrintToString(built)
                                           << "\n expected " << testing::PrintToString(expected);
    }
    int frames = 0;
    int mismatches = 0;

private:
    engine::RenderSystem& render_;
};

// One engine with a render system and a checker, and a pool of objects to change.
struct World {
    engine::Engine engine{{}};
    engine::RenderSystem render{std::make_unique<engine::render::NullRenderer>()};
    Checker checker{render};
    std::vector<Ref<GameObject>> objects;
    float next = 10.0f;  // numbers written into components

    World() {
        engine.AddSystem(&render);
        engine.AddSystem(&checker);
    }
    GameObject* Pick(std::mt19937& rng) {
        std::erase_if(objects, [](const Ref<GameObject>& r) { return !r; });
        if (objects.empty()) return nullptr;
        return objects[std::uniform_int_distribution<std::size_t>(0, objects.size() - 1)(rng)].Get();
    }
    template <class T>
    T* PickComponent(std::mt19937& rng) {
        GameObject* go = Pick(rng);
        if (!go) return nullptr;
        auto all = go->GetComponents<T>();
        return all.empty() ? nullptr : all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
    }
    void AddParts(GameObject& go, std::mt19937& rng) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind < 6) {
            auto& r = go.AddComponent<MeshRenderer>();
            r.mesh.name = kind % 2 ? "box" : "sphere";
            r.tint.x = next++;
            r.blobShadow = kind == 0;
        } else if (kind < 8) {
            go.AddComponent<Light>().intensity = next++;
        } else {
            auto& cam = go.AddComponent<Camera>();
            cam.fieldOfView = next++;
            cam.depth = kind - 8;  // equal depths: the first in object order wins
        }
    }
    void Create(std::mt19937& rng) {
        GameObject* parent = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? Pick(rng) : nullptr;
        GameObject& go = engine.CreateObject("o", parent ? &parent->transform() : nullptr);
        go.transform().SetPosition({next, 0, 0});
        const int parts = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < parts; ++i) AddParts(go, rng);
        objects.emplace_back(&go);
    }
    // One random change, of the kinds that move what the frame shows.
    void Change(std::mt19937& rng) {
        switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
            case 0:
            case 1:
                Create(rng);
                break;
            case 2:
                if (GameObject* go = Pick(rng)) go->SetActive(!go->activeSelf());
                break;
            case 3:
                if (auto* r = PickComponent<MeshRenderer>(rng)) r->SetEnabled(!r->enabled());
                break;
            case 4:
                if (auto* l = PickComponent<Light>(rng)) l->SetEnabled(!l->enabled());
                break;
            case 5:
                if (auto* c = PickComponent<Camera>(rng)) c->SetEnabled(!c->enabled());
                break;
            case 6:  // off and on again: listed again, drawn once, in its old place
                if (auto* r = PickComponent<MeshRenderer>(rng)) {
                    r->SetEnabled(false);
                    r->SetEnabled(true);
                } else if (GameObject* go = Pick(rng)) {
                    go->SetActive(false);
                    go->SetActive(true);
                }
                break;
            case 7:
                if (GameObject* go = Pick(rng)) {  // within its scene (across scenes is not carried over a load)
                    GameObject* to = Pick(rng);
                    const bool ok = to && to != go && to->scene() == go->scene();
                    go->transform().SetParent(ok ? &to->transform() : nullptr, true);
                }
                break;
            case 8:
                if (GameObject* go = Pick(rng)) engine.Destroy(go);  // gone at the end of the frame
                break;
            case 9:
                if (auto* r = PickComponent<MeshRenderer>(rng)) engine.Destroy(r);
                break;
            case 10:
                if (GameObject* go = Pick(rng)) AddParts(*go, rng);
                break;
            case 11:
                if (GameObject* go = Pick(rng)) {
                    if (!go->transform().parent()) engine.DontDestroyOnLoad(*go);
                    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) engine.LoadScene(1);
                }
                break;
        }
    }
};

TEST(RenderSystem, BuildsTheFrameAWalkOverEveryObjectWouldThroughChangesAndTwoEngines) {
    engine::log::SetQuiet(true);  // the scene loads have no content to read
    World a;
    World b;  // alive beside a, current between frames
    std::mt19937 rng(7);
    for (int i = 0; i < 12; ++i) {
        a.Create(rng);
        b.Create(rng);
    }
    for (int frame = 0; frame < 400; ++frame) {
        World& w = frame % 3 == 0 ? b : a;
        const int changes = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < changes; ++i) w.Change(rng);
        w.engine.StepFrame();
        if (frame % 3 == 0) a.engine.StepFrame();  // a draws with b's changes pending
    }
    engine::log::SetQuiet(false);
    EXPECT_GT(a.checker.frames, 300);
    EXPECT_GT(b.checker.frames, 100);
    EXPECT_EQ(a.checker.mismatches, 0);
    EXPECT_EQ(b.checker.mismatches, 0);
    EXPECT_GT(a.engine.persistentScene().objects().size(), 0u) << "some objects were carried over a scene load";
}

// Changes made by a component during the frame, before rendering: a renderer switched off and on
// again keeps its place, and one on an object destroyed this frame is not drawn.
class Flicker : public Component {
    ENGINE_COMPONENT(Flicker, Component)
public:
    Ref<MeshRenderer> toggle;
    Ref<GameObject> destroy;
    void Update() override {
        if (MeshRenderer* r = toggle.Get()) {
            r->SetEnabled(false);
            r->SetEnabled(true);
        }
        if (GameObject* go = destroy.Get()) engine::Engine::Current().Destroy(go);
    }
};

TEST(RenderSystem, ChangesDuringTheFrameShowInTheSameFrame) {
    engine::Engine e{{}};
    engine::RenderSystem render{std::make_unique<engine::render::NullRenderer>()};
    e.AddSystem(&render);
    MeshRenderer* renderers[3];
    for (int i = 0; i < 3; ++i) {
        renderers[i] = &e.CreateObject("r").AddComponent<MeshRenderer>();
        renderers[i]->mesh.name = "box";
        renderers[i]->tint.x = float(i + 1);
    }
    auto& flicker = e.CreateObject("flicker").AddComponent<Flicker>();
    flicker.toggle = renderers[0];
    e.StepFrame();
    auto drawn = [&] {
        std::vector<float> tints;
        for (const auto& d : render.lastFrame().meshes) tints.push_back(d.material.base_color.x);
        return tints;
    };
    EXPECT_EQ(drawn(), (std::vector<float>{1, 2, 3}));
    flicker.toggle = nullptr;
    flicker.destroy = &renderers[1]->gameObject();
    e.StepFrame();
    EXPECT_EQ(drawn(), (std::vector<float>{1, 3})) << "destroyed this frame: not drawn";
    flicker.destroy = nullptr;
    e.StepFrame();
    EXPECT_EQ(drawn(), (std::vector<float>{1, 3}));
}

}  // namespace
