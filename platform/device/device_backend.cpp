#include <cstring>

#include <SDL2/SDL.h>

#include "platform/core/log.h"
#include "platform/device/device.h"

namespace engine {
namespace {

// A display a person looks at: SDL's video is up on a driver that shows windows.
bool RealDisplay() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    for (const char* headless : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, headless) == 0) return false;
    return true;
}

class DefaultBackend final : public DeviceBackend {
public:
    void OpenURL(const std::string& url) override {
        if (!RealDisplay()) {
            log::Info("device: no display, not opening {}", url);
            return;
        }
        // SDL hands the address to the desktop's opener as one argument; no shell sees it.
        if (SDL_OpenURL(url.c_str()) != 0) log::Warn("device: cannot open {}: {}", url, SDL_GetError());
    }
    void SetScreenSaver(bool allowed) override {
        if (!RealDisplay()) {
            log::Debug("device: no display, screen saver request ({}) ignored", allowed ? "allow" : "block");
            return;
        }
        if (allowed) SDL_EnableScreenSaver();
        else SDL_DisableScreenSaver();
    }
    void Rumble(float strength, float seconds) override {
        // Controllers are only opened by a windowed game (which starts SDL's controller support).
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
        const auto level = static_cast<Uint16>(strength * 0xFFFF);
        const auto ms = static_cast<Uint32>(seconds * 1000.0f);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
            if (pad && SDL_GameControllerHasRumble(pad) && SDL_GameControllerRumble(pad, level, level, ms) != 0)
                log::Debug("device: controller rumble failed: {}", SDL_GetError());
        }
    }
    NetworkReachability Reachability() override {
        // Headless runs (tests, CI sandboxes with loopback only, the bot) play as connected.
        if (!RealDisplay()) return NetworkReachability::ReachableViaLocalAreaNetwork;
        return device::ReachabilityOf(device::ListNetworkInterfaces());
    }
};

}  // namespace

DeviceBackend& device::PlatformBackend() {
    static DefaultBackend backend;
    return backend;
}

}  // namespace engine
