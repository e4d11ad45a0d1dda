#pragma once
// The window's input, turned into the game's: pointer presses go to the UI (the on-screen pedals
// are UI too), the keyboard and a game controller drive the shared touch-input record.

union SDL_Event;

namespace engine::render {
class Window;
}

namespace engine {
class Engine;
enum class Pedal;
}  // namespace engine

namespace carsmash {

class Runtime;

// Holds or lets go of an on-screen pedal as a finger on it would (the pedals publish the shared
// touch record every frame). With none on screen nothing is pressed; letting go clears the
// record.
void HoldPedal(engine::Engine& engine, engine::Pedal pedal, bool held);

void InputEvent(Runtime& rt, engine::render::Window& window, const SDL_Event& ev);

}  // namespace carsmash
