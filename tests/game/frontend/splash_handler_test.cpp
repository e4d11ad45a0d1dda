/*
 * Runs a splash handler on a bare engine and checks how its bar fills and when the game scene
 * loads. The fixture wires the handler while its object is inactive, then activates it; the tests
 * advance frames or seconds and read the last sampled fill. The load is expected about one second
 * plus the duration in, counted in scaled time.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/frontend/splash_handler.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/widgets.h"

namespace {

using carsmash::SplashHandler;

struct Splash {
    engine::Engine e{{}};
    engine::GameObject& bar = e.CreateObject("LoadingBar");
    engine::ui::Image& filler;
    engine::ui::Slider& slider;
    SplashHandler* handler = nullptr;

    explicit Splash(int seconds)
        : filler(e.CreateObject("Filler", &bar.transform()).AddComponent<engine::ui::Image>()),
          slider(e.CreateObject("Slider", &bar.transform()).AddComponent<engine::ui::Slider>()) {
        engine::log::SetQuiet(true);
        bar.SetActive(false);
        // Starts half full, so a later reading of 0 shows that the handler reset the bar.
        filler.SetFillAmount(0.5f);
        auto& go = e.CreateObject("SplashHandler");
        go.SetActive(false);
        handler = &go.AddComponent<SplashHandler>();
        handler->loadingBar = &bar;
        handler->loadingBarFiller = &filler;
        handler->slider = &slider;
        handler->loadingPannelDuration = seconds;
        go.SetActive(true);
    }
    bool Loaded() const { return e.SceneLoadCount() > 0; }
    // One frame; the bar's fill and the slider as the frame left them, while the splash scene
    // still stands (the scene load at the end of the frame takes them away).
    float fill = -1.0f, slide = -1.0f;
    void Step() {
        // These references test false once the scene load destroys the widgets, so fill and slide
        // then keep the previous frame's values.
        engine::Ref<engine::ui::Image> f = &filler;
        engine::Ref<engine::ui::Slider> sl = &slider;
        e.StepFrame();
        if (f) fill = f->fillAmount();
        if (sl) slide = sl->value();
    }
};

TEST(SplashHandler, FillsOverItsDurationAfterASecondThenLoadsTheGameScene) {
    Splash s(3);
    s.Step();
    EXPECT_TRUE(s.bar.activeSelf());
    EXPECT_EQ(s.fill, 0.0f);  // set after the loader started
    float shown = 0.0f;
    double loadedAt = -1.0;
    for (int i = 0; i < 6 * 60 && loadedAt < 0.0; ++i) {
        s.Step();
        if (s.Loaded()) {
            loadedAt = s.e.time().time;
            break;
        }
        EXPECT_GE(s.fill, shown) << "the bar only fills";
        shown = s.fill;
        EXPECT_FLOAT_EQ(s.slide, shown);
    }
    ASSERT_GT(loadedAt, 0.0);
    EXPECT_NEAR(loadedAt, 4.0, 0.05);
    EXPECT_EQ(s.e.activeScene().buildIndex(), SplashHandler::kGameScene);
    // At 60 frames a second, one frame adds 1/180 of a three-second fill, so the last sample sits
    // just under 1.
    EXPECT_LT(shown, 1.0f) << "the bar never shows full";
    EXPECT_GT(shown, 0.98f);
}

TEST(SplashHandler, ANoughtDurationLoadsAfterTheFirstSecondWithTheBarEmpty) {
    Splash s(0);
    // 59 frames fall just short of one second; the next three leave room for rounding.
    for (int i = 0; i < 59; ++i) s.Step();
    EXPECT_FALSE(s.Loaded());
    for (int i = 0; i < 3 && !s.Loaded(); ++i) s.Step();
    EXPECT_TRUE(s.Loaded());
    EXPECT_EQ(s.fill, 0.0f);
}

TEST(SplashHandler, StandsStillWhileTheTimeScaleIsNought) {
    Splash s(2);
    s.e.StepSeconds(1.5);
    s.e.time().timeScale = 0.0f;
    s.Step();  // shows the time reached before the pause
    const float before = s.fill;
    EXPECT_GT(before, 0.0f);
    s.e.StepSeconds(10.0);
    s.Step();
    EXPECT_EQ(s.fill, before);
    EXPECT_FALSE(s.Loaded());
    s.e.time().timeScale = 1.0f;
    // 1.5 + 2.0 scaled seconds pass the 1 + 2 needed; the ten paused seconds add nothing.
    s.e.StepSeconds(2.0);
    EXPECT_TRUE(s.Loaded());
}

}  // namespace
