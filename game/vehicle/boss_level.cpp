/*
 * Puts the level controller into boss mode and passes it the rival. Enabling swaps the shop button
 * for the boss panel; Start then lays out the race and stores the rival car and its sound in the
 * controller. MoveAI reads the sound back from there, so it must run after Start.
 */
#include "game/vehicle/boss_level.h"

#include "game/flow/game_manager.h"
#include "game/flow/handles.h"
#include "game/vehicle/camera_follow.h"

namespace carsmash {

void BossLevel::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("AICar", AICar);
    v.Field("trainsound", trainsound);
}

void BossLevel::Methods(engine::MethodTable& t) { t.Add("MoveAI", &BossLevel::MoveAI); }

void BossLevel::OnEnable() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    SetActive(gm->Shopbutton, false);
    SetActive(gm->BossPanel, true);
}

void BossLevel::Start() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    if (gm->splineComputer) gm->splineComputer->transform().SetPosition(kSplinePosition);
    // The car's body follows its transform to the start of the race.
    if (gm->vehicleObj) gm->vehicleObj->transform().SetPosition(kCarPosition);
    if (CameraFollow* cam = ChaseCamera()) cam->offset = kCameraOffset;
    gm->AICar = AICar.Get();
    gm->isBoss = true;
    gm->trainsound = trainsound.Get();
    // Invoked by name: the string has to match the row added in Methods.
    Invoke("MoveAI", 0.2f);
}

void BossLevel::MoveAI() {
    GameManager* gm = GameManager::instance.Get();
    if (gm && gm->trainsound) gm->trainsound->Stop();
}

}  // namespace carsmash
