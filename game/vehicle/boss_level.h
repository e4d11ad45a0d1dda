#pragma once
// The boss race set-up, carried by a boss level template. When the template is spawned it turns
// the level controller into boss mode, and before its first frame it places the track and the
// player's car for the race, moves the chase camera and hands its rival car to the controller.

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace carsmash {

class BossLevel : public engine::Component {
    ENGINE_COMPONENT(BossLevel, engine::Component)
public:
    // Where the race is laid out: boss templates are built around these positions.
    static constexpr glm::vec3 kSplinePosition{-1.4f, -2.58f, -2.855f};
    static constexpr glm::vec3 kCarPosition{-1.3f, -2.11f, -22.65f};
    static constexpr glm::vec3 kCameraOffset{-3.4f, 3.65f, -11.0f};

    engine::Ref<engine::GameObject> AICar;        // the rival car inside this template
    engine::Ref<engine::AudioSource> trainsound;  // the rival's sound

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    void OnEnable() override;  // shop button hidden, boss intro shown
    void Start() override;     // race set-up
    void MoveAI();             // "MoveAI": silences the rival's sound after the set-up
};

}  // namespace carsmash
