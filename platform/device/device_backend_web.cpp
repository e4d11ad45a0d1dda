// The device in the browser: addresses open in a new tab, the screen is kept awake with a wake
// lock where the browser has one, and the route to the network is navigator.onLine together
// with what the page saw of its last requests (a failed fetch counts as no route until one
// succeeds).
#include <emscripten.h>

#include "platform/core/log.h"
#include "platform/device/device.h"

namespace engine {
namespace {

EM_JS(void, PageOpenUrl, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});

EM_JS(void, PageKeepAwake, (int awake), {
    if (typeof carsmashPage !== "undefined") carsmashPage.keepAwake(awake !== 0);
});

EM_JS(int, PageOnline, (), {
    if (typeof carsmashPage !== "undefined") return carsmashPage.online() ? 1 : 0;
    return navigator.onLine ? 1 : 0;
});

class PageBackend final : public DeviceBackend {
public:
    void OpenURL(const std::string& url) override { PageOpenUrl(url.c_str()); }
    void SetScreenSaver(bool allowed) override { PageKeepAwake(allowed ? 0 : 1); }
    NetworkReachability Reachability() override {
        return PageOnline() ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
    }
};

}  // namespace

DeviceBackend& device::PlatformBackend() {
    static PageBackend backend;
    return backend;
}

}  // namespace engine
