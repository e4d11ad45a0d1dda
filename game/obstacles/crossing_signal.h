#pragma once
// The signal of a level crossing: the trigger that sets the crossing's train off stands as far
// before the rails as the car the player drives covers at its top speed in `meetSeconds`, so a
// car held flat out meets the train whichever car it is, and a driver who lets go at the signal
// stops short. Placed on the crossing's object beside its trigger box (the box's centre moves
// along the crossing's own -z axis when the level starts).

#include "platform/core/component.h"

namespace carsmash {

class CrossingSignal : public engine::Component {
    ENGINE_COMPONENT(CrossingSignal, engine::Component)
public:
    float meetSeconds = 2.42f;  // from the signal to the rails at the car's set top speed
    float nearest = 60.0f;        // metres: the signal never stands closer
    float furthest = 110.0f;      // metres: nor further (the straight before the rails)

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    // Metres from the signal to the rails for a car of this top speed (km/h).
    float SignalAhead(float topSpeedKmh) const;
};

}  // namespace carsmash
