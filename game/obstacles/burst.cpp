/*
 * Throws an obstacle's prebuilt pieces apart as a BurstRow describes. RunBurst settles the forward
 * impulse once, from the player's speed or the row's fixed number, then applies it to each piece
 * along with the row's other changes and schedules the removal. Sound plays before or after that
 * loop as the row asks.
 */
#include "game/obstacles/burst.h"

#include "game/flow/game_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/vehicle/vehicle_controller.h"

namespace carsmash {

float PlayerCarSpeed() {
    GameManager* gm = GameManager::instance.Get();
    // With no car the speed is 0, so a tiered burst falls to its low value.
    if (!gm || !gm->vehicleObj) return 0.0f;
    auto* controller = gm->vehicleObj->GetComponent<engine::VehicleController>();
    return controller ? controller->speed() : 0.0f;
}

float RunBurst(const BurstRow& burst, const engine::Transform& obstacle,
               std::span<const engine::Ref<engine::GameObject>> pieces, std::size_t first,
               engine::AudioSource* sound, engine::Component* animator) {
    if (burst.sound == HitSound::First && sound) sound->Play();
    if (burst.animatorOff && animator) animator->SetEnabled(false);

    // For kBarrier (60, 28, 16), 40 km/h gives 28, while exactly 50 gives 16.
    const float forward = burst.tiers.any() ? burst.tiers.Pick(PlayerCarSpeed()) : burst.forward;
    const glm::vec3 up = obstacle.up() * burst.up;
    const glm::vec3 ahead = obstacle.forward() * forward;
    engine::Engine& engine = engine::Engine::Current();

    for (std::size_t i = first; i < pieces.size(); ++i) {
        engine::GameObject* piece = pieces[i].Get();
        if (!piece) continue;
        auto* body = piece->GetComponent<engine::Rigidbody>();
        if (body) {
            // A kinematic body does not react to impulses, so this has to come before them.
            if (burst.wake) body->SetKinematic(false);
            // The vectors are the obstacle's world axes either way; "relative" hands them to the
            // piece as its own local axes.
            if (burst.relative) {
                if (burst.up != 0.0f) body->AddRelativeForce(up, engine::ForceMode::Impulse);
                body->AddRelativeForce(ahead, engine::ForceMode::Impulse);
            } else {
                if (burst.up != 0.0f) body->AddForce(up, engine::ForceMode::Impulse);
                body->AddForce(ahead, engine::ForceMode::Impulse);
            }
        }
        if (burst.detach) piece->transform().SetParent(nullptr, true);
        if (burst.scale != 0.0f) piece->transform().SetLocalScale(glm::vec3(burst.scale));
        // Removal::Body leaves the piece in the scene without physics; a piece that has no body is
        // then not removed at all.
        if (burst.removal == Removal::Piece)
            engine.Destroy(piece, burst.removeAfter);
        else if (body)
            engine.Destroy(body, burst.removeAfter);
    }

    if (burst.sound == HitSound::AfterLoop && sound) sound->Play();
    return forward;
}

}  // namespace carsmash
