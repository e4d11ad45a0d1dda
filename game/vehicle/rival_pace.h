#pragma once
// The rival's pace follows the car the player drives: a boss race's rival is tuned in content
// against the first car, and when the race starts its top speed and its engine are scaled up by
// a share of how much faster the player's car is than that car (by top speed). So a
// quicker car still has a race on its hands, and holding the throttle still wins it by about the
// same few seconds.

#include "platform/core/component.h"

namespace carsmash {

class RivalPace : public engine::Component {
    ENGINE_COMPONENT(RivalPace, engine::Component)
public:
    float referenceTopSpeed = 112.0f;  // km/h: the car the rival's own tuning was set against
    float share = 1.0f;                // of the player's car's lead over that car the rival takes

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
};

}  // namespace carsmash
