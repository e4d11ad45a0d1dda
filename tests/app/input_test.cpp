// The keyboard drives the on-screen pedals as a finger would: a key presses the throttle only
// while its pedal shows, and a held key's repeats never press it again. Fingers tap what is under
// them on the real game screen: the buttons over the full-screen start control before the
// start, the throttle pedal after it.

#include <SDL.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/input.h"
#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "platform/core/log.h"
#include "platform/render/render_components.h"
#include "platform/render/window.h"
#include "platform/vehicle/touch_input.h"

namespace {

SDL_Event Key(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.keysym.sym = key;
    ev.key.repeat = repeat ? 1 : 0;
    return ev;
}

struct KeyboardPedals : ::testing::Test {
    std::unique_ptr<engine::render::Window> window;
    std::unique_ptr<carsmash::Runtime> rt;
    std::filesystem::path dataDir;

    void SetUp() override {
        engine::log::SetQuiet(true);
        engine::render::WindowDesc desc;
        desc.width = 90;
        desc.height = 160;
        desc.offscreen = true;
        desc.hidden = true;
        desc.vsync = false;
        desc.resizable = false;
        std::string error;
        window = engine::render::Window::Create(desc, &error);
        if (!window) GTEST_SKIP() << "no offscreen window: " << error;
        carsmash::AppOptions options;
        options.headless = true;
        options.fresh = true;
        rt = std::make_unique<carsmash::Runtime>(options);
        dataDir = rt->dataDir();
        rt->Start();
        for (int i = 0; i < 600 && rt->engine().activeScene().name() != "Game"; ++i) rt->StepFrame();
        ASSERT_EQ(rt->engine().activeScene().name(), "Game");
        rt->StepFrame();
    }
    void TearDown() override {
        rt.reset();
        window.reset();
        std::error_code ec;
        if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ec);
        engine::TouchInput::Shared().Clear();
    }

    void Send(const SDL_Event& ev) { carsmash::InputEvent(*rt, *window, ev); }
    engine::PedalControl* Throttle() {
        for (engine::PedalControl* p : rt->engine().FindObjectsOfType<engine::PedalControl>())
            if (p->pedal == engine::Pedal::Throttle) return p;
        return nullptr;
    }
};

TEST_F(KeyboardPedals, AKeyPressesNothingWhileNoPedalShows) {
    ASSERT_EQ(Throttle(), nullptr);  // the controls show once the start control is tapped
    Send(Key(SDLK_w, true));
    Send(Key(SDLK_w, true, true));
    rt->StepFrame();
    EXPECT_EQ(engine::TouchInput::Shared().throttle, 0.0f);
}

TEST_F(KeyboardPedals, AHeldKeysRepeatsDoNotPressThePedalAgain) {
    carsmash::GameManager::instance->MoveAI();
    rt->StepFrame();
    engine::PedalControl* throttle = Throttle();
    ASSERT_NE(throttle, nullptr);
    Send(Key(SDLK_UP, true));
    EXPECT_TRUE(throttle->held());
    rt->StepFrame();
    EXPECT_EQ(engine::TouchInput::Shared().throttle, 1.0f);

    throttle->Release();  // the finger is taken off the pedal (the controls went and came back)
    Send(Key(SDLK_UP, true, true));
    Send(Key(SDLK_UP, true, true));
    rt->StepFrame();
    EXPECT_FALSE(throttle->held());
    EXPECT_EQ(engine::TouchInput::Shared().throttle, 0.0f);

    Send(Key(SDLK_UP, false));
    Send(Key(SDLK_UP, true));  // a new press does
    EXPECT_TRUE(throttle->held());
}

// Touches at fractions of the screen, as SDL reports them (the phone and the browser).
SDL_Event Finger(Uint32 type, float x, float y) {
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.fingerId = 7;
    ev.tfinger.x = x;
    ev.tfinger.y = y;
    return ev;
}

struct Fingers : KeyboardPedals {
    void SetUp() override {
        KeyboardPedals::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        rt->render().SetViewport(glm::vec2(window->drawable_size()));
        rt->StepFrame();  // the UI takes the screen's size from the frame
    }
    void Tap(float x, float y) {
        Send(Finger(SDL_FINGERDOWN, x, y));
        rt->StepFrame();
        Send(Finger(SDL_FINGERUP, x, y));
        rt->StepFrame();
    }
};

TEST_F(Fingers, TheButtonsOverTheStartControlTakeTheirTapsBeforeTheStart) {
    carsmash::GameManager* gm = carsmash::GameManager::instance;
    ASSERT_NE(gm, nullptr);
    Tap(0.083f, 0.083f);  // the settings button, top left
    EXPECT_TRUE(gm->SettingPanel && gm->SettingPanel->activeSelf()) << "the settings panel opens";
    EXPECT_EQ(Throttle(), nullptr) << "and the drive has not started";
}

TEST_F(Fingers, AFingerOnTheThrottleAfterTheStartHoldsIt) {
    Tap(0.5f, 0.6f);  // the start control fills the screen
    engine::PedalControl* throttle = Throttle();
    ASSERT_NE(throttle, nullptr);
    Send(Finger(SDL_FINGERDOWN, 0.815f, 0.86f));  // the throttle pedal, bottom right
    rt->StepFrame();
    EXPECT_TRUE(throttle->held());
    EXPECT_GT(engine::TouchInput::Shared().throttle, 0.0f);
    Send(Finger(SDL_FINGERUP, 0.815f, 0.86f));
    rt->StepFrame();
    EXPECT_FALSE(throttle->held());
}

}  // namespace
