#pragma once
// What the game asks of the device beyond the window: keeping the screen awake and opening a web
// address in the browser.
//
// A back end carries the requests out. The default one uses SDL when a real display is up (the
// windowed game) and only logs otherwise (headless runs, tests, the offscreen screenshot driver),
// so nothing outside the process is ever started from a test. Tests install their own back end
// to see the calls.

#include <string>
#include <string_view>

namespace engine {

// The screen's sleep setting: the device's own, or never dim and never sleep.
enum class SleepTimeout { SystemSetting, NeverSleep };

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual void OpenURL(const std::string& url) = 0;     // hand the address to the browser
    virtual void SetScreenSaver(bool allowed) = 0;        // false: the screen stays on
};

struct Screen {
    static void SetSleepTimeout(SleepTimeout timeout);  // applied through the back end at once
    static SleepTimeout sleepTimeout();                 // the last one set (SystemSetting at start)
};

struct Application {
    // Opens an http or https address in the browser; anything else (another scheme, spaces or
    // control characters) is refused with an error in the log. True when the request went out.
    static bool OpenURL(std::string_view url);
};

namespace device {
// True for an address Application::OpenURL accepts.
bool IsWebAddress(std::string_view url);
// The back end in use; `backend` stays owned by the caller, nullptr restores the default.
DeviceBackend& Backend();
void SetBackend(DeviceBackend* backend);
}  // namespace device

}  // namespace engine
