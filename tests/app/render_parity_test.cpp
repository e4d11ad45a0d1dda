// The renderer never changes the simulation: the same level driven headless (null renderer, the
// default 540x960 layout) and through an offscreen OpenGL window of another size is the same
// game to the bit: the car's path, every object's place and active flag, the clocks, the
// player's profile and the analytics record. Also looks at the game's first screen as the GL
// renderer draws it.

#include <algorithm>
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
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/render/window.h"
#include "platform/ui/canvas.h"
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

// One object's place and state, kept as bits.
struct ObjectState {
    std::string path;
    bool active = false;
    std::uint32_t bits[10] = {};  // world position, rotation, local scale
    bool operator==(const ObjectState&) const = default;
};

std::string PathOf(const engine::GameObject& go) {
    std::string path = go.name();
    for (const engine::Transform* t = go.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

ObjectState StateOf(const engine::GameObject& go) {
    const glm::vec3 p = go.transform().position();
    const glm::quat q = go.transform().rotation();
    const glm::vec3 s = go.transform().localScale();
    const float values[10] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z};
    ObjectState state{PathOf(go), go.activeSelf()};
    for (int i = 0; i < 10; ++i) state.bits[i] = std::bit_cast<std::uint32_t>(values[i]);
    return state;
}

std::string Describe(const ObjectState& state) {
    std::ostringstream out;
    out.precision(9);
    out << state.path << (state.active ? " (" : " inactive (");
    for (int i = 0; i < 10; ++i) out << (i ? ", " : "") << std::bit_cast<float>(state.bits[i]);
    return out.str() + ")";
}

// Failures print an object's state, not its bytes.
void PrintTo(const ObjectState& state, std::ostream* out) { *out << Describe(state); }

// FNV-1a over the frames' car poses: any step where the two runs part shows.
void HashInto(std::uint64_t& hash, const ObjectState& state) {
    for (std::uint32_t word : state.bits)
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((word >> (8 * i)) & 0xffu)) * 0x100000001b3ull;
}

struct Outcome {
    ObjectState car;
    std::uint64_t carTrack = 0xcbf29ce484222325ull;  // every frame's car pose, hashed
    std::vector<ObjectState> objects;                // the game and persistent scenes, in order
    float carTravel = 0.0f;                          // metres from where the drive started
    int objectsMade = 0;                             // objects made or switched on on the way (pieces, a wall's broken copy)
    double time = 0.0, unscaledTime = 0.0, fixedTime = 0.0, realtime = 0.0;
    std::int64_t frameCount = 0;
    float timeScale = 0.0f;
    std::map<std::string, int> prefs;  // the profile as committed to its file
    std::string analytics;             // analytics.jsonl
    int drawCalls = 0;                 // of the last frame
    std::string renderer;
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

carsmash::AppOptions FreshHeadless() {
    carsmash::AppOptions o;
    o.headless = true;
    o.fresh = true;
    o.keepData = true;  // the profile and the analytics record are read after the run closes
    o.seed = 7;
    return o;
}

// Level 1 from a fresh profile, through the splash, up to the first picture of the game scene.
// False (with a failure) if the game scene did not come up with a car.
bool StartLevel(carsmash::Runtime& rt) {
    rt.engine().prefs().SetInt("LevelNo", kLevelNo);
    rt.Start();
    for (int i = 0; i < 1200 && !carsmash::GameManager::instance; ++i) rt.StepFrame();
    auto* gm = carsmash::GameManager::instance.Get();
    if (!gm || !gm->vehicleObj) {
        ADD_FAILURE() << "the game scene did not start with a car";
        return false;
    }
    rt.StepFrame();
    return true;
}

// Level 1 from a fresh profile: a tap on start, then the throttle held for kDriveSeconds of
// game time.
Outcome Drive(std::unique_ptr<engine::render::Renderer> renderer, glm::vec2 viewport) {
    Outcome out;
    fs::path dir;
    {
        const bool gl = renderer != nullptr;
        carsmash::Runtime rt(FreshHeadless(), std::move(renderer));
        dir = rt.dataDir();
        if (gl) rt.render().SetViewport(viewport);
        auto& e = rt.engine();
        if (!StartLevel(rt)) return out;
        auto* gm = carsmash::GameManager::instance.Get();
        TapStart(e);
        engine::GameObject& car = *gm->vehicleObj;
        const glm::vec3 from = car.transform().position();
        const auto objectsAtStart = static_cast<int>(e.activeScene().objects().size());
        std::vector<engine::Ref<engine::GameObject>> offAtStart;
        for (const auto& go : e.activeScene().objects())
            if (!go->activeSelf()) offAtStart.emplace_back(go.get());
        const double end = e.time().time + kDriveSeconds;
        while (e.time().time < end) {
            for (engine::PedalControl* p : e.FindObjectsOfType<engine::PedalControl>())
                if (p->pedal == engine::Pedal::Throttle) p->Press();
            rt.StepFrame();
            HashInto(out.carTrack, StateOf(car));
        }

        out.car = StateOf(car);
        out.carTravel = glm::length(car.transform().position() - from);
        out.objectsMade = static_cast<int>(e.activeScene().objects().size()) - objectsAtStart;
        for (const auto& go : offAtStart)
            if (go && go->activeSelf()) ++out.objectsMade;
        for (engine::Scene* scene : {&e.activeScene(), &e.persistentScene()})
            for (const auto& go : scene->objects())
                if (!go->IsDestroying()) out.objects.push_back(StateOf(*go));
        const auto& t = e.time();
        out.time = t.time;
        out.unscaledTime = t.unscaledTime;
        out.fixedTime = t.fixedTime;
        out.realtime = t.realtimeSinceStartup;
        out.frameCount = t.frameCount;
        out.timeScale = t.timeScale;
        out.drawCalls = rt.render().renderer().stats().draw_calls;
        out.renderer = rt.render().renderer().name();
    }  // the runtime commits the profile as it closes
    out.prefs = ReadProfile(dir / "profile.db");
    out.analytics = ReadFile(dir / "analytics.jsonl");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return out;
}

class OffscreenGame : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        gl_ = std::make_unique<OffscreenGl>();
        renderer_ = gl_->NewRenderer();
        if (!renderer_) GTEST_SKIP() << "no offscreen OpenGL 3.3: " << gl_->error();
    }
    void TearDown() override {
        if (rt_) {  // the runtime closes its profile before its directory goes
            const fs::path dir = rt_->dataDir();
            rt_.reset();
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        renderer_.reset();
        gl_.reset();  // the window last: the renderers draw into its context
        engine::log::SetQuiet(false);
    }
    std::unique_ptr<OffscreenGl> gl_;
    std::unique_ptr<engine::render::Renderer> renderer_;
    std::unique_ptr<carsmash::Runtime> rt_;
};

TEST_F(OffscreenGame, HeadlessAndGlRunsOfALevelAreTheSameGame) {
    const Outcome headless = Drive(nullptr, {});
    const Outcome drawn = Drive(std::move(renderer_), gl_->viewport());

    // The runs are worth comparing: the car drove off and smashed something, and each renderer
    // drew the frames.
    EXPECT_GT(headless.carTravel, 40.0f);
    EXPECT_GT(headless.objectsMade, 0) << "nothing was smashed on the way";
    EXPECT_EQ(headless.renderer, "null");
    EXPECT_EQ(drawn.renderer, "gl");
    EXPECT_GT(drawn.drawCalls, 0);

    EXPECT_EQ(headless.car, drawn.car);
    EXPECT_EQ(headless.carTrack, drawn.carTrack) << "the car's path differs on the way";
    ASSERT_EQ(headless.objects.size(), drawn.objects.size());
    int reported = 0;  // the first few that differ tell the story
    for (std::size_t i = 0; i < headless.objects.size() && reported < 10; ++i)
        if (headless.objects[i] != drawn.objects[i]) {
            ++reported;
            EXPECT_EQ(headless.objects[i], drawn.objects[i]);
        }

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

// Share of the pixels in [x0, x1) x [y0, y1) (clamped to the image) that pass `test`.
template <class Test>
float Share(const Image& img, glm::vec2 min, glm::vec2 max, Test&& test) {
    const int x0 = std::max(0, int(min.x)), y0 = std::max(0, int(min.y));
    const int x1 = std::min(img.width, int(max.x)), y1 = std::min(img.height, int(max.y));
    int passed = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) passed += test(img.At(x, y)) ? 1 : 0;
    return all ? float(passed) / float(all) : 0.0f;
}

bool White(Rgba8 c) { return c.r > 220 && c.g > 220 && c.b > 220; }
bool Dark(Rgba8 c) { return c.r < 70 && c.g < 70 && c.b < 70; }
// Asphalt: a dark grey (no channel far from the others), darker than the sky's ground band and
// than snow, sand or grass, not black.
bool Asphalt(Rgba8 c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return hi - lo < 30 && hi > 25 && hi < 110;
}

// The game's first screen as the GL renderer draws it: the start hint's white outlined letters
// inside the hint's rect, and the road on both sides of the car.
TEST_F(OffscreenGame, FirstScreenShowsTheStartHintAndTheRoad) {
    rt_ = std::make_unique<carsmash::Runtime>(FreshHeadless(), std::move(renderer_));
    carsmash::Runtime& rt = *rt_;
    const glm::vec2 viewport = gl_->viewport();
    rt.render().SetViewport(viewport);
    ASSERT_TRUE(StartLevel(rt));
    Image shot;
    ASSERT_TRUE(rt.render().renderer().ReadPixels(shot));
    ASSERT_EQ(glm::vec2(shot.width, shot.height), viewport);

    engine::GameObject* hint = rt.engine().activeScene().FindPath("Canvas/GameplayPanel/StartButton/Hint");
    auto* rect = hint ? hint->GetComponent<engine::ui::RectTransform>() : nullptr;
    ASSERT_NE(rect, nullptr) << "no start hint in the game scene";
    glm::vec2 corners[4];
    rect->GetWorldCorners(corners);
    // Canvas y runs up: the top-left corner is the second one, the bottom-right the fourth.
    const glm::vec2 topLeft = engine::ui::CanvasToScreen(corners[1], viewport);
    const glm::vec2 bottomRight = engine::ui::CanvasToScreen(corners[3], viewport);
    EXPECT_GT(Share(shot, topLeft, bottomRight, White), 0.03f) << "no letters in the hint's rect";
    EXPECT_GT(Share(shot, topLeft, bottomRight, Dark), 0.05f) << "no outline round the hint's letters";

    const engine::Transform& car = carsmash::GameManager::instance->vehicleObj->transform();
    const auto& camera = rt.render().lastFrame().camera;
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 beside = car.position() + car.right() * (2.2f * side);
        const glm::vec3 px = engine::render::WorldToScreen(camera, viewport, beside);
        ASSERT_GT(px.z, 0.0f) << "the road beside the car is behind the camera";
        EXPECT_GT(Share(shot, glm::vec2(px) - 4.0f, glm::vec2(px) + 4.0f, Asphalt), 0.6f)
            << "no road at pixel " << px.x << ", " << px.y << (side < 0 ? " (left of the car)" : " (right of the car)");
    }
}

}  // namespace
