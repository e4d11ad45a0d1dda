#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (in the browser, WebGL2 on the
// page's canvas: window_web.cpp). With SDL's offscreen video driver (SDL_VIDEODRIVER=offscreen,
// or WindowDesc::offscreen) the same code gives a hidden EGL surface, which headless screenshots
// render into. Events and input belong to the app; this
// only owns the window, its context and the swap.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

struct SDL_Window;

namespace engine::render {

struct WindowDesc {
    std::string title = "carsmash";
    int width = 540;   // portrait, as the game is laid out
    int height = 960;
    bool resizable = true;
    bool fullscreen = false;  // desktop-sized, borderless
    bool vsync = true;
    bool hidden = false;
    bool offscreen = false;   // use SDL's offscreen driver (no display needed)
    int msaa_samples = 0;     // of the window surface; the GL renderer multisamples its own target
};

// Whether a real display can show a window (not the offscreen or dummy driver).
bool DisplayAvailable();

class Window {
public:
    static std::unique_ptr<Window> Create(const WindowDesc& desc, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl_window() const { return window_; }
    void* gl_context() const { return context_; }
    glm::ivec2 size() const;           // window units (what mouse events report)
    glm::ivec2 drawable_size() const;  // pixels of the GL surface (what the renderer draws)
    bool offscreen() const { return offscreen_; }
    const std::string& driver() const { return driver_; }
    std::string gl_description() const;  // vendor, renderer, version

    void MakeCurrent();
    void Swap();
    void SetFullscreen(bool fullscreen);
    bool fullscreen() const;
    void SetVSync(bool on);
    void SetTitle(const std::string& title);

private:
    Window() = default;
    // For Create, in both builds (sdl_window.cpp).
    static bool StartVideo(bool offscreen, std::string* error);
    bool OpenWithContext(const WindowDesc& desc, std::uint32_t flags);  // false: neither is left open

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool offscreen_ = false;
    std::string driver_;
};

}  // namespace engine::render
