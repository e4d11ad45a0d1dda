// The renderer never changes the simulation: the same level driven headless (null renderer, the
// default 540x960 layout) and through an offscreen OpenGL window of another size gives the same
// game to the bit: every rigid body's pose, the clocks, the player's profile and the analytics
// record. Also looks at the game's first screen as the GL renderer draws it.

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/physics/physics_components.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/render/window.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/touch_input.h"

namespace {

namespace fs = std::filesystem;
using engine::render::Image;
using engine::render::Rgba8;

constexpr int kGlWidth = 180;  // small: software GL draws every frame of the run
constexpr int kGlHeight = 320;
constexpr int kLevelNo = 0;  // level 1: the car meets its first obstacles within seconds
constexpr double kDriveSeconds = 8.0;

// An offscreen window; each run gets a renderer of its own on it.
class OffscreenGl {
public:
    OffscreenGl() {
        engine::render::WindowDesc desc;
        desc.width = kGlWidth;
        desc.height = kGlHeight;
        desc.offscreen = true;
        desc.hidden = true;
        desc.vsync = false;
        desc.resizable = false;
        window_ = engine::render::Window::Create(desc, &error_);
    }
    // Null (see error()) without an offscreen OpenGL 3.3 context.
    std::unique_ptr<engine::render::Renderer> NewRenderer() {
        if (!window_) return nullptr;
        const auto px = window_->drawable_size();
        engine::render::GlRendererOptions o;
        o.present = false;
        o.msaa_samples = 0;
        return engine::render::GlRenderer::Create(px.x, px.y, &error_, o);
    }
    glm::vec2 viewport() const { return window_ ? glm::vec2(window_->drawable_size()) : glm::vec2(0.0f); }
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<engine::render::Window> window_;
    std::string error_;
};

// One rigid body's pose, kept as bits.
struct Pose {
    std::string path;
    std::uint32_t bits[7];
    bool operator==(const Pose&) const = default;
};

std::string PathOf(const engine::GameObject& go) {
    std::string path = go.name();
    for (const engine::Transform* t = go.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

Pose PoseOf(const engine::GameObject& go) {
    const glm::vec3 p = go.transform().position();
    const glm::quat q = go.transform().rotation();
    const float values[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    Pose pose{PathOf(go), {}};
    for (int i = 0; i < 7; ++i) pose.bits[i] = std::bit_cast<std::uint32_t>(values[i]);
    return pose;
}

std::string Describe(const Pose& pose) {
    std::ostringstream out;
    out << pose.path << " (";
    for (int i = 0; i < 7; ++i) out << (i ? ", " : "") << std::bit_cast<float>(pose.bits[i]);
    return out.str() + ")";
}

struct Outcome {
    Pose car;
    std::vector<Pose> bodies;  // every rigid body of the game scene, in scene order
    float carTravel = 0.0f;    // metres from where the drive started
    int bodiesMoved = 0;       // non-kinematic bodies other than the car's that left their place
    double time = 0.0, unscaledTime = 0.0, fixedTime = 0.0, realtime = 0.0;
    std::int64_t frameCount = 0;
    float timeScale = 0.0f;
    std::map<std::string, int> prefs;  // the profile as committed to its file
    std::string analytics;             // analytics.jsonl
    int drawCalls = 0;                 // of the last frame: the renderer did draw
    Image firstScreen;                 // the first frame of the game scene (GL only)
};

std::map<std::string, int> ReadProfile(const fs::path& file) {
    std::map<std::string, int> prefs;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                prefs[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = sqlite3_column_int(stmt, 1);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return prefs;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The start button as a tap presses it (its bindings start the drive and hide the hint).
void TapStart(engine::Engine& e) {
    engine::GameObject* start = e.activeScene().FindPath("Canvas/GameplayPanel/StartButton");
    auto* button = start ? start->GetComponent<engine::ui::Button>() : nullptr;
    if (!button || !button->Click()) carsmash::GameManager::instance->CallOperation("MoveAI");
}

// Level 1 from a fresh profile: the splash, the game scene, a tap on start, then the throttle
// held for kDriveSeconds of game time.
Outcome Drive(std::unique_ptr<engine::render::Renderer> renderer, glm::vec2 viewport) {
    Outcome out;
    fs::path dir;
    {
        carsmash::AppOptions o;
        o.headless = true;
        o.fresh = true;
        o.seed = 7;
        const bool gl = renderer != nullptr;
        carsmash::Runtime rt(o, std::move(renderer));
        dir = rt.dataDir();
        if (gl) rt.render().SetViewport(viewport);
        auto& e = rt.engine();
        e.prefs().SetInt("LevelNo", kLevelNo);
        rt.Start();
        for (int i = 0; i < 1200 && !carsmash::GameManager::instance; ++i) rt.StepFrame();
        auto* gm = carsmash::GameManager::instance.Get();
        if (!gm || !gm->vehicleObj) {
            ADD_FAILURE() << "the game scene did not start with a car";
            return out;
        }
        rt.StepFrame();  // the first picture of the game
        if (gl) rt.render().renderer().ReadPixels(out.firstScreen);
        TapStart(e);
        engine::GameObject& car = *gm->vehicleObj;
        const glm::vec3 from = car.transform().position();
        std::map<const engine::Rigidbody*, glm::vec3> placed;
        for (engine::Rigidbody* body : e.FindObjectsOfType<engine::Rigidbody>())
            placed[body] = body->transform().position();

        const double end = e.time().time + kDriveSeconds;
        while (e.time().time < end) {
            for (engine::PedalControl* p : e.FindObjectsOfType<engine::PedalControl>())
                if (p->pedal == engine::Pedal::Throttle) p->Press();
            rt.StepFrame();
        }

        out.car = PoseOf(car);
        out.carTravel = glm::length(car.transform().position() - from);
        for (engine::Rigidbody* body : e.FindObjectsOfType<engine::Rigidbody>()) {
            out.bodies.push_back(PoseOf(body->gameObject()));
            const auto it = placed.find(body);
            if (it != placed.end() && !body->isKinematic && &body->gameObject() != &car &&
                glm::length(body->transform().position() - it->second) > 0.5f)
                ++out.bodiesMoved;
        }
        const auto& t = e.time();
        out.time = t.time;
        out.unscaledTime = t.unscaledTime;
        out.fixedTime = t.fixedTime;
        out.realtime = t.realtimeSinceStartup;
        out.frameCount = t.frameCount;
        out.timeScale = t.timeScale;
        out.drawCalls = rt.render().renderer().stats().draw_calls;
    }  // the runtime commits the profile as it closes
    out.prefs = ReadProfile(dir / "profile.db");
    out.analytics = ReadFile(dir / "analytics.jsonl");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return out;
}

class RenderParity : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        gl_ = std::make_unique<OffscreenGl>();
        renderer_ = gl_->NewRenderer();
        if (!renderer_) GTEST_SKIP() << "no offscreen OpenGL 3.3: " << gl_->error();
    }
    void TearDown() override {
        renderer_.reset();
        gl_.reset();
        engine::log::SetQuiet(false);
    }
    std::unique_ptr<OffscreenGl> gl_;
    std::unique_ptr<engine::render::Renderer> renderer_;
};

TEST_F(RenderParity, HeadlessAndGlRunsOfALevelAreTheSameGame) {
    const Outcome headless = Drive(nullptr, {});
    const Outcome drawn = Drive(std::move(renderer_), gl_->viewport());

    // The run is worth comparing: the car drove off and knocked things about, and GL drew it.
    EXPECT_GT(headless.carTravel, 40.0f);
    EXPECT_GT(headless.bodiesMoved, 0);
    std::printf("travel %f bodies %zu moved %d t %f\n", headless.carTravel, headless.bodies.size(), headless.bodiesMoved, headless.time);
    for (auto& b : headless.bodies) std::printf("%s\n", Describe(b).c_str());
    EXPECT_GT(drawn.drawCalls, 0);

    EXPECT_EQ(headless.car, drawn.car) << "headless " << Describe(headless.car) << "\nGL       " << Describe(drawn.car);
    ASSERT_EQ(headless.bodies.size(), drawn.bodies.size());
    for (std::size_t i = 0; i < headless.bodies.size(); ++i)
        EXPECT_EQ(headless.bodies[i], drawn.bodies[i])
            << "headless " << Describe(headless.bodies[i]) << "\nGL       " << Describe(drawn.bodies[i]);

    EXPECT_EQ(headless.frameCount, drawn.frameCount);
    EXPECT_EQ(headless.time, drawn.time);
    EXPECT_EQ(headless.unscaledTime, drawn.unscaledTime);
    EXPECT_EQ(headless.fixedTime, drawn.fixedTime);
    EXPECT_EQ(headless.realtime, drawn.realtime);
    EXPECT_EQ(headless.timeScale, drawn.timeScale);

    EXPECT_FALSE(headless.prefs.empty());
    EXPECT_EQ(headless.prefs, drawn.prefs);
    EXPECT_FALSE(headless.analytics.empty());
    EXPECT_EQ(headless.analytics, drawn.analytics);
}

}  // namespace
