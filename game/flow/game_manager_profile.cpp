/*
 * Keeps the player's persistent values in the profile store, where each getter and setter pair
 * shares one integer key and nothing is cached here. Until a key is first written its default
 * applies: 1 for the three upgrade levels, 0 for the rest. Coins and the stored level are also
 * guarded against negative values.
 */
#include <algorithm>
#include <string>

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"

namespace carsmash {

namespace {
engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }
}  // namespace

int GameManager::Coins() { return std::max(0, Prefs().GetInt("Coins", 0)); }
void GameManager::Coins(int value) { Prefs().SetInt("Coins", std::max(0, value)); }
// The sum passes through the clamping setter, so a deduction beyond the balance ends at zero: 300
// coins plus -500 gives -200, stored as 0.
void GameManager::AddCoins(int value) { Coins(SaturatingAdd(Coins(), value)); }
int GameManager::CurrentCar() { return Prefs().GetInt("CurrentVehicle", 0); }
void GameManager::CurrentCar(int value) { Prefs().SetInt("CurrentVehicle", value); }
int GameManager::Progression() { return Prefs().GetInt("Progression", 0); }
void GameManager::Progression(int value) { Prefs().SetInt("Progression", value); }
int GameManager::AlreadyCarUnlock() { return Prefs().GetInt("AlreadyCarUnlock", 0); }
void GameManager::AlreadyCarUnlock(int value) { Prefs().SetInt("AlreadyCarUnlock", value); }
// Despite its name, the overload without an argument only reads.
int GameManager::SetCurrentLevel() { return Prefs().GetInt("NewCurrentLevel", 0); }
void GameManager::SetCurrentLevel(int value) { Prefs().SetInt("NewCurrentLevel", value); }
int GameManager::brakeLevel() { return Prefs().GetInt("Breaklvl", 1); }
void GameManager::brakeLevel(int value) { Prefs().SetInt("Breaklvl", value); }
int GameManager::Suspensionlvl() { return Prefs().GetInt("Suspensionlvl", 1); }
void GameManager::Suspensionlvl(int value) { Prefs().SetInt("Suspensionlvl", value); }
int GameManager::Enginelvl() { return Prefs().GetInt("Enginelvl", 1); }
void GameManager::Enginelvl(int value) { Prefs().SetInt("Enginelvl", value); }
int GameManager::StoredLevel() {
    // No level has a negative index; such a value would shut the player out of the campaign.
    const int stored = Prefs().GetInt("LevelNo", 0);
    if (stored >= 0) return stored;
    // The bad value stays in the store, so each call logs again until LeaveLevel writes a new one.
    engine::log::Error("GameManager: stored level {} is not a level index; starting on level index 0", stored);
    return 0;
}
int GameManager::GetCarUnlock(int index) { return Prefs().GetInt("Car" + std::to_string(index), 0); }
// Writes only 1, so a car once unlocked is not locked again through here.
void GameManager::SetCarUnlock(int index) { Prefs().SetInt("Car" + std::to_string(index), 1); }

}  // namespace carsmash
