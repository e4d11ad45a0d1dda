#include "game/flow/register.h"

#include "game/flow/cash_collection.h"
#include "game/flow/game_manager.h"
#include "services/ads/ad_triggers.h"

namespace carsmash {

void RegisterFlowComponents(engine::ComponentRegistry& registry) {
    // The ad triggers on the game's panels ask the live level controller for the level shown.
    AdsCaller::levelNumber = []() -> std::optional<int> {
        if (const GameManager* gm = GameManager::instance.Get()) return gm->tempLevel;
        return std::nullopt;
    };
    registry.Register<GameManager>();
    registry.Register<LevelFogSetting>();
    registry.Register<leveltext>();
    registry.Register<CashCollection>();
    registry.Register<SaveCoinStartingPos>();
}

}  // namespace carsmash
