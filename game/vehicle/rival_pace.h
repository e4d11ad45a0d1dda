#pragma once
// The rival's pace follows the car the player drives: a boss race's rival is tuned in content
// against the first car without upgrades, and when the race starts its top speed and its engine
// are scaled up by part of how much faster the player's car (with its upgrades) is than that car. So a quicker car still has a race on its hands, and holding the throttle still wins it by
// about the same few seconds.

#include "platform/core/component.h"

namespace carsmash {

class RivalPace : public engine::Component {
    ENGINE_COMPONENT(RivalPace, engine::Component)
public:
    float referenceTopSpeed = 112.0f;  // km/h: the car the rival's own tuning was set against
    float share = 0.6f;                // of the player's car's lead over that car the rival takes

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
};

}  // namespace carsmash
