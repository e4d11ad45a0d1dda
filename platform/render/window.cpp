#include "platform/render/window.h"

#include <cstring>

#include <dlfcn.h>
#include <link.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/core/log.h"

namespace engine::render {
namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

bool IsHeadlessDriver(const char* name) {
    return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "evdev") == 0);
}

void SetContextAttributes(int msaa) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaa > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaa);
}

// Keeps the GL driver's modules loaded once a context has used them. Drivers hold one-time
// allocations for the life of the process; unloading them at exit left those as anonymous
// "leaks" in sanitizer runs, and loading them again for every window is slow.
void PinGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && *name &&
                (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") || std::strstr(name, "libGLX_mesa") ||
                 std::strstr(name, "libgallium") || std::strstr(name, "libglapi")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace

// Leak-checker suppressions for what the system's GL driver keeps until exit (the game cannot
// free it). Read by the sanitizer runtime at start-up, in sanitizer builds only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libgallium\nleak:libglapi.so\n";
}

bool DisplayAvailable() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const bool ok = !IsHeadlessDriver(SDL_GetCurrentVideoDriver()) && SDL_GetNumVideoDisplays() > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

std::unique_ptr<Window> Window::Create(const WindowDesc& desc, std::string* error) {
    if (!StartVideo(desc.offscreen, error)) return nullptr;
    std::unique_ptr<Window> w(new Window());
    w->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    w->offscreen_ = IsHeadlessDriver(w->driver_.c_str());

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;

    // Multisampling first; without it if the driver refuses the window or the context.
    for (int msaa : {desc.msaa_samples, 0}) {
        if (msaa < 0) continue;
        SetContextAttributes(msaa);
        if (w->OpenWithContext(desc, flags) || msaa == 0) break;
    }
    if (!w->context_) {
        Fail(error, std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
        return nullptr;  // the destructor releases the video subsystem
    }
    if (epoxy_gl_version() < 33) {
        Fail(error, "OpenGL 3.3 is needed, the driver gives " + std::to_string(epoxy_gl_version() / 10) + "." +
                        std::to_string(epoxy_gl_version() % 10));
        return nullptr;
    }
    PinGlDriver();
    w->SetVSync(desc.vsync);
    log::Debug("render: window {}x{} on '{}', {}", desc.width, desc.height, w->driver_, w->gl_description());
    return w;
}

void Window::SetVSync(bool on) {
    // Adaptive sync where offered, plain sync otherwise.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

}  // namespace engine::render
