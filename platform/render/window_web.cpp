// The game window in the browser: SDL2 on the page's canvas, with a WebGL2 context.
#include "platform/render/window.h"

#include <SDL2/SDL.h>

#include "platform/core/log.h"

namespace engine::render {
namespace {

// WebGL2 on the page's canvas, without an alpha channel (the page behind must not show through)
// and without multisampling of its own: the renderer multisamples its own target.
void SetContextAttributes() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

}  // namespace

// The page always has its canvas.
bool DisplayAvailable() { return true; }

std::unique_ptr<Window> Window::Create(const WindowDesc& desc, std::string* error) {
    if (!StartVideo(false, error)) return nullptr;
    std::unique_ptr<Window> w(new Window());
    w->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    w->offscreen_ = false;
    // The page lays the canvas out; SDL keeps its drawing buffer at the canvas's size times the
    // device pixel ratio.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    SetContextAttributes();
    if (!w->OpenWithContext(desc, flags)) {
        if (error) *error = std::string("no WebGL2 context: ") + SDL_GetError();
        return nullptr;  // the destructor releases the video subsystem
    }
    log::Debug("render: canvas {}x{}, {}", desc.width, desc.height, w->gl_description());
    return w;
}

void Window::SetVSync(bool) {
    // The browser paces the frames (one an animation frame).
}

}  // namespace engine::render
