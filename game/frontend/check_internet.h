#pragma once
// The connectivity guard. A few seconds after start, then every 10 s, it asks the device whether
// the network can be reached. With no route it freezes the game (time scale 0), pauses all sound
// and shows a blocking panel whose retry button runs the test again; with a route it hides the
// panel and sets the game going. Its object outlives the scene loads, the panel under it.

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/routine.h"

namespace carsmash {

class CheckInternet : public engine::Component {
    ENGINE_COMPONENT(CheckInternet, engine::Component)
public:
    engine::Ref<engine::GameObject> PanelToShow;  // the no-connection panel, its button bound to Retry
    float waitTime = 5.0f;                        // real seconds before the next test
    bool Running = false;                         // a test is pending or has just found a route

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    void Awake() override;  // kept across scene loads
    void Start() override;  // the first test, unless ads were bought off
    void Retry();           // the panel's button: a test in 0.1 s, unless one is pending

private:
    engine::Routine Check();
};

}  // namespace carsmash
