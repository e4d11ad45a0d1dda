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
};

TEST(SplashHandler, FillsOverItsDurationAfterASecondThenLoadsTheGameScene) {
    Splash s(3);
    s.e.StepFrame();
    EXPECT_TRUE(s.bar.activeSelf());
    EXPECT_EQ(s.filler.fillAmount(), 0.0f);  // set after the loader started
    float shown = 0.0f;
    double loadedAt = -1.0;
    for (int i = 0; i < 6 * 60 && loadedAt < 0.0; ++i) {
        s.e.StepFrame();
        EXPECT_GE(s.filler.fillAmount(), shown) << "the bar only fills";
        shown = s.filler.fillAmount();
        EXPECT_FLOAT_EQ(s.slider.value(), shown);
        if (s.Loaded()) loadedAt = s.e.time().time;
    }
    ASSERT_GT(loadedAt, 0.0);
    EXPECT_NEAR(loadedAt, 4.0, 0.05);
    EXPECT_EQ(s.e.activeScene().buildIndex(), SplashHandler::kGameScene);
    EXPECT_LT(shown, 1.0f) << "the bar never shows full";
    EXPECT_GT(shown, 0.98f);
}

TEST(SplashHandler, ANoughtDurationLoadsAfterTheFirstSecondWithTheBarEmpty) {
    Splash s(0);
    for (int i = 0; i < 59; ++i) s.e.StepFrame();
    EXPECT_FALSE(s.Loaded());
    s.e.StepFrames(3);
    EXPECT_TRUE(s.Loaded());
    EXPECT_EQ(s.filler.fillAmount(), 0.0f);
}

TEST(SplashHandler, StandsStillWhileTheTimeScaleIsNought) {
    Splash s(2);
    s.e.StepSeconds(1.5);
    s.e.time().timeScale = 0.0f;
    s.e.StepFrame();  // shows the time reached before the pause
    const float before = s.filler.fillAmount();
    EXPECT_GT(before, 0.0f);
    s.e.StepSeconds(10.0);
    EXPECT_EQ(s.filler.fillAmount(), before);
    EXPECT_FALSE(s.Loaded());
    s.e.time().timeScale = 1.0f;
    s.e.StepSeconds(2.0);
    EXPECT_TRUE(s.Loaded());
}

}  // namespace
