#include "game/flow/register.h"

#include "game/flow/boss_level.h"
#include "game/flow/cash_collection.h"
#include "game/flow/game_manager.h"

namespace carsmash {

void RegisterFlowComponents(engine::ComponentRegistry& registry) {
    registry.Register<GameManager>();
    registry.Register<LevelFogSetting>();
    registry.Register<leveltext>();
    registry.Register<BossLevel>();
    registry.Register<CashCollection>();
    registry.Register<SaveCoinStartingPos>();
}

}  // namespace carsmash
