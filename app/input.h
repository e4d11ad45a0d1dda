#pragma once
// The window's input, turned into the game's: pointer presses go to the UI (the on-screen pedals
// are UI too), the keyboard and a game controller drive the shared touch-input record.

union SDL_Event;

namespace engine::render {
class Window;
}

namespace carsmash {

class Runtime;

void InputEvent(Runtime& rt, engine::render::Window& window, const SDL_Event& ev);

}  // namespace carsmash
