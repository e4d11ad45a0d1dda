/*
 * Drives a level with the throttle held and prints the car's pose, speed and steering as it goes.
 * The level comes from the LV environment variable, and without it the test is skipped. It checks
 * nothing: the printed trace is the whole result.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/vehicle/touch_input.h"
#include "runtime_parts.h"
TEST(ZZDebug, Trace) {
    const char* lv = std::getenv("LV");
    if (!lv) GTEST_SKIP();
    engine::log::SetQuiet(true);
    // Declared before the runtime so that it is destroyed after it.
    engine::PhysicsSystem physics;
    carsmash::AppOptions o; o.headless = true; o.fresh = true;
    carsmash::Runtime rt(o);
    gametest::AddGameParts(rt, physics);
    rt.engine().prefs().SetInt("LevelNo", std::atoi(lv));
    rt.engine().prefs().SetInt("CarSelection", 1);
    rt.Start();
    auto& e = rt.engine();
    while (e.activeScene().name() != "Game") rt.StepFrame();
    rt.StepFrame();
    auto* gm = carsmash::GameManager::instance.Get();
    gm->MoveAI();
    const double from = std::getenv("FROM") ? std::atof(std::getenv("FROM")) : 0, to = std::getenv("TO") ? std::atof(std::getenv("TO")) : 30;
    // Frames count as 1/60 s, so the default end of 30 gives 1800 frames.
    for (int i = 0; i < int(to * 60); ++i) {
        for (auto* p : e.FindObjectsOfType<engine::PedalControl>()) if (p->pedal == engine::Pedal::Throttle) p->Press();
        rt.StepFrame();
        auto* f = carsmash::FollowTrack::instance.Get();
        auto* c = f->carController.Get();
        // Prints each 15th frame, four lines per game second. FROM only silences the earlier
        // lines; those frames are still simulated.
        if (i % 15 == 0 && i >= from * 60) {
            auto p = f->transform().position(); auto up = f->transform().up(); auto fw = f->transform().forward();
            std::printf("t=%.2f pos=(%.1f %.1f %.1f) up=(%.2f %.2f %.2f) fw=(%.2f %.2f) kmh=%.1f dir=%d stop=%d steer=%.2f gnd=%d pct=%.3f thr=%.2f\n",
                i / 60.0, p.x, p.y, p.z, up.x, up.y, up.z, fw.x, fw.z, c->speed(), c->direction(), f->StopCar, c->steerInput,
                c->IsGrounded(), f->ai_projector->percent(), engine::TouchInput::Shared().throttle);
        }
    }
}
