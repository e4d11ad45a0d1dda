#pragma once
// The benchmarks' way into the game: a headless runtime on a fresh profile, in the game scene
// at a chosen level index, and driving it as a player does (start pressed, throttle held).

#include <filesystem>
#include <memory>
#include <system_error>

#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/vehicle/touch_input.h"

namespace bench {

struct GameLevel {
    std::unique_ptr<carsmash::Runtime> rt;
    std::filesystem::path dir;

    explicit GameLevel(int levelIndex, std::unique_ptr<engine::render::Renderer> renderer = nullptr) {
        engine::log::SetQuiet(true);
        carsmash::AppOptions o;
        o.headless = true;
        o.fresh = true;
        rt = std::make_unique<carsmash::Runtime>(o, std::move(renderer));
        dir = rt->dataDir();
        rt->engine().prefs().SetInt("LevelNo", levelIndex);
        rt->Start();
        auto& e = rt->engine();
        for (int i = 0; i < 600 && e.activeScene().name() != "Game"; ++i) rt->StepFrame();
        rt->StepFrame();
    }
    ~GameLevel() {
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Start pressed and the on-screen throttle pedal held down, as a finger would.
    void Drive() {
        if (auto* gm = carsmash::GameManager::instance.Get()) {
            gm->CallOperation("MoveAI");
            if (gm->UpgradePanel) gm->UpgradePanel->SetActive(false);
        }
        for (engine::PedalControl* p : rt->engine().FindObjectsOfType<engine::PedalControl>())
            if (p->pedal == engine::Pedal::Throttle) p->Press();
    }
    void Step() { rt->StepFrame(); }
};

}  // namespace bench
