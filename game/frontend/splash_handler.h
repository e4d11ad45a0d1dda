#pragma once
// The splash loader of scene 0: shows the loading bar, fills it over a fixed number of seconds
// (a timed animation, not a measure of loading) and then loads the game scene.

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/routine.h"

namespace engine::ui {
class Image;
class Slider;
}  // namespace engine::ui

namespace carsmash {

class SplashHandler : public engine::Component {
    ENGINE_COMPONENT(SplashHandler, engine::Component)
public:
    static constexpr int kGameScene = 1;

    engine::Ref<engine::GameObject> loadingBar;      // the bar group, shown when loading starts
    engine::Ref<engine::ui::Image> loadingBarFiller; // its fill, 0..1
    engine::Ref<engine::ui::Slider> slider;          // a second display of the same value
    int loadingPannelDuration = 0;                   // seconds the fill takes
    float t = 0.0f;                                  // elapsed fill time

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& m);
    void Start() override;
    void loadBar();

private:
    engine::Routine Loading();
};

}  // namespace carsmash
