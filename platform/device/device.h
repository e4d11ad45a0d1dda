#pragma once
// What the game asks of the device beyond the window: keeping the screen awake, opening a web
// address in the browser, whether the network can be reached, and a buzz of the controller.
//
// A back end carries the requests out. The default one uses SDL when a real display is up (the
// windowed game) and only logs otherwise (headless runs, tests, the offscreen screenshot driver),
// so nothing outside the process is ever started from a test. Tests install their own back end
// to see the calls.
//
// Reachability means a route, not a working internet: the windowed game reports one when the
// machine has a network interface other than loopback that is up. Headless runs report a local
// network whatever the machine has, so a sandbox with loopback only still plays; --offline and
// scenarios force the answer with device::ForceReachability.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The screen's sleep setting: the device's own, or never dim and never sleep.
enum class SleepTimeout { SystemSetting, NeverSleep };

// How the device reaches the network, if at all.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual void OpenURL(const std::string& url) = 0;     // hand the address to the browser
    virtual void SetScreenSaver(bool allowed) = 0;        // false: the screen stays on
    // The route to the network now; a back end that does not say has one.
    virtual NetworkReachability Reachability() { return NetworkReachability::ReachableViaLocalAreaNetwork; }
    // Buzzes what can buzz (a game controller's motors) at `strength` 0..1 for `seconds`; a back
    // end without anything to buzz (the browser, headless runs) does nothing.
    virtual void Rumble(float /*strength*/, float /*seconds*/) {}
};

// Vibration: a short buzz through the back end, strength and length clamped (0..1, 0..1 s).
struct Haptics {
    static constexpr float kLongestSeconds = 1.0f;
    static void Rumble(float strength, float seconds);
};

struct Screen {
    static void SetSleepTimeout(SleepTimeout timeout);  // applied through the back end at once
    static SleepTimeout sleepTimeout();                 // the last one set (SystemSetting at start)
};

struct Application {
    // Opens an http or https address in the browser; anything else (another scheme, spaces or
    // control characters) is refused with an error in the log. True when the request went out.
    static bool OpenURL(std::string_view url);
    // Opens a page that ships with the game (an existing .html file) in the browser, as a file://
    // address of its full path. Anything else is refused with an error in the log.
    static bool OpenLocalPage(const std::filesystem::path& file);
    // The device's route to the network, asked afresh at each call (a forced answer wins).
    static NetworkReachability internetReachability();
};

namespace device {
// True for an address Application::OpenURL accepts.
bool IsWebAddress(std::string_view url);
// The file:// address of an absolute path, every byte outside letters, digits and "-._~/"
// percent-encoded.
std::string FileAddress(const std::filesystem::path& absolute);
// The back end in use; `backend` stays owned by the caller, nullptr restores the default.
DeviceBackend& Backend();
void SetBackend(DeviceBackend* backend);
// This build's own back end (SDL on the desktop, the page in the browser): what Backend() is
// when no other is set.
DeviceBackend& PlatformBackend();

// Makes internetReachability answer `forced` whatever the back end says (--offline, scenarios);
// std::nullopt asks the back end again.
void ForceReachability(std::optional<NetworkReachability> forced);
std::optional<NetworkReachability> ForcedReachability();

// One network interface as the system lists it, and the route a set of them gives: a local
// network through any interface that is up, running, has an address and is not loopback; carrier
// data when the only such interfaces are mobile modems (wwan, ppp, rmnet); else none.
struct NetworkInterface {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasAddress = false;  // an IPv4 or IPv6 address
};
NetworkReachability ReachabilityOf(const std::vector<NetworkInterface>& interfaces);
// The machine's interfaces, one entry per interface and address family.
std::vector<NetworkInterface> ListNetworkInterfaces();
}  // namespace device

}  // namespace engine
