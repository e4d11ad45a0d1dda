#pragma once
// The window's input, turned into the game's: pointer presses go to the UI (the on-screen pedals
// are UI too), the keyboard and a game controller drive the shared touch-input record.

#include <vector>

#include "platform/core/object.h"

union SDL_Event;

namespace engine::render {
class Window;
}

namespace engine {
class Engine;
class PedalControl;
enum class Pedal;
}  // namespace engine

namespace carsmash {

class Runtime;

// Holds or lets go of an on-screen pedal as a finger on it would (the pedals publish the shared
// touch record every frame). With none on screen nothing is pressed; letting go clears the
// record.
void HoldPedal(engine::Engine& engine, engine::Pedal pedal, bool held);
// The same over pedals found once (active or not) and kept: those active now are pressed.
void HoldPedal(const std::vector<engine::Ref<engine::PedalControl>>& pedals, engine::Pedal pedal, bool held);

void InputEvent(Runtime& rt, engine::render::Window& window, const SDL_Event& ev);

}  // namespace carsmash
