// Every screen of the game at phone sizes from 9:16 to 9:21 (the splash, the start screen and
// the drive, the boss intro, win, fail and gift claim, the upgrades, the store, the settings,
// the loading cover and the no-connection panel): each text, shown or waiting hidden on its
// panel, fits its box at the size it is drawn, and its box lies on the screen. Texts the
// game writes at run time are given their longest form first (the last level, a large balance).

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime.h"
#include "game/flow/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"

namespace {

std::string PathOf(const engine::GameObject& go) {
    std::string path = go.name();
    for (const engine::Transform* t = go.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

// Every screen of the game: each must hold texts, and every one of them is checked.
const char* const kPanels[] = {
    "Canvas/PrivacyPrompt",  // the splash
    "Canvas/LoadingBar",
    "Canvas/GameplayPanel",
    "Canvas/BossPanel",
    "Canvas/CompletePanel",
    "Canvas/FailPanel",
    "Canvas/ProgressionPanel",
    "Canvas/UpgradePanel",
    "Canvas/ShopPanel",
    "Canvas/SettingPanel",
    "Canvas/LoadingPanel",
    "CheckInternet/NoInternetCanvas/NoInternetPanel",
};

// The problems of every text of the scene: a box off the screen, a text wider than its box even
// at its smallest fitted size. `checked` counts the texts seen under each panel of kPanels.
std::vector<std::string> LayoutProblems(const engine::Scene& scene, std::map<std::string, int>& checked) {
    std::vector<std::string> problems;
    const glm::vec2 screen = engine::ui::CanvasSize();
    for (const auto& go : scene.objects()) {
        for (const auto* text : go->GetComponents<engine::ui::Text>()) {
            if (text->text.empty()) continue;
            const engine::ui::Rect local = text->rect();
            const glm::mat4& m = go->transform().localToWorldMatrix();
            glm::vec2 lo(1e9f), hi(-1e9f);
            for (const glm::vec2 c : {local.min, local.max(), glm::vec2(local.min.x, local.max().y), glm::vec2(local.max().x, local.min.y)}) {
                const glm::vec2 p(m * glm::vec4(c, 0.0f, 1.0f));
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            const std::string path = PathOf(*go);
            for (const char* panel : kPanels)
                if (path.starts_with(std::string(panel) + "/")) ++checked[panel];
            const std::string where = path + " \"" + text->text + "\"";
            if (lo.x < -1.0f || lo.y < -1.0f || hi.x > screen.x + 1.0f || hi.y > screen.y + 1.0f)
                problems.push_back(where + ": box off the screen");
            const glm::vec2 box = hi - lo;
            const float size = text->FittedFontSize(local.size);
            const glm::vec2 block = text->Measure(size, text->wrap ? local.size.x : 0.0f);
            if ((!text->wrap && block.x > local.size.x + 1.0f) || block.y > local.size.y * 1.3f + 1.0f)
                problems.push_back(where + ": " + std::to_string(int(block.x)) + "x" + std::to_string(int(block.y)) + " in a box of " +
                                   std::to_string(int(box.x)) + "x" + std::to_string(int(box.y)));
        }
    }
    return problems;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += "  " + l + "\n";
    return all;
}

TEST(ScreenLayout, EveryTextFitsItsBoxAndTheScreenOnEveryPanelAtEveryPhoneSize) {
    engine::log::SetQuiet(true);
    const glm::ivec2 sizes[] = {{540, 960}, {720, 1280}, {1080, 2340}, {540, 1260}};
    for (const glm::ivec2 size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        engine::ui::FitCanvasToScreen(glm::vec2(size));
        carsmash::AppOptions o;
        o.headless = true;
        o.fresh = true;
        o.width = size.x;
        o.height = size.y;
        carsmash::Runtime rt(o);
        auto& e = rt.engine();
        // The last level (a boss level, the longest titles) with a balance of seven digits.
        e.prefs().SetInt("LevelNo", 77);
        e.prefs().SetInt("Coins", 9999999);
        e.prefs().SetInt("CarSelection", 1);
        rt.Start();
        rt.StepFrame();
        std::map<std::string, int> checked;
        std::vector<std::string> problems = LayoutProblems(e.activeScene(), checked);
        for (int i = 0; i < 1200 && !carsmash::GameManager::instance; ++i) rt.StepFrame();
        ASSERT_TRUE(carsmash::GameManager::instance);
        rt.StepFrame();
        // What the outcome screens write when they open, at its longest.
        const std::map<std::string, std::string> runTime = {
            {"Canvas/CompletePanel/CompleteLeveltxt", "LEVEL 78 DONE"}, {"Canvas/FailPanel/FailLeveltxt", "LEVEL 78 FAILED !"},
            {"Canvas/CompletePanel/bonusReward", "1000"},             {"Canvas/CompletePanel/RewardCoins", "5000"},
            {"Canvas/CompletePanel/CoinCounter/CoinsTxt", "9999999"},  {"Canvas/ShopPanel/Cashbar/Price", "8000"}};
        for (const auto& [path, text] : runTime) {
            engine::GameObject* go = e.activeScene().FindPath(path);
            ASSERT_TRUE(go) << path;
            go->GetComponent<engine::ui::Text>()->SetText(text);
        }
        for (auto& p : LayoutProblems(e.activeScene(), checked)) problems.push_back(p);
        for (auto& p : LayoutProblems(e.persistentScene(), checked)) problems.push_back(p);
        EXPECT_TRUE(problems.empty()) << problems.size() << " texts out of place:\n" << Join(problems);
        for (const char* panel : kPanels) EXPECT_GT(checked[panel], 0) << panel << ": no text of it was checked";
    }
    engine::ui::FitCanvasToScreen(glm::vec2(engine::ui::kReferenceSize));
}

}  // namespace
