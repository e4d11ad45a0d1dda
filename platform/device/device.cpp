/*
 * Checks and tidies the game's requests to the device, then passes them to whichever back end is
 * in use. Screen, Haptics and Application are the entry points; each refuses or clamps bad input
 * first, so a back end sees only web addresses, encoded file addresses and rumble values in range.
 * The sleep setting and a forced reachability answer are remembered here. Backend() picks the
 * installed back end or, when none is set, the platform's own.
 */
#include "platform/device/device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/core/log.h"
#include "platform/core/session.h"

namespace engine {
namespace {

// Not owned: whoever installs a back end must keep it alive until it is replaced or reset to null.
DeviceBackend* g_backend = nullptr;
SessionValue<SleepTimeout> g_sleep{SleepTimeout::SystemSetting};
SessionValue<std::optional<NetworkReachability>> g_forced;

bool MobileModem(std::string_view name) {
    for (std::string_view prefix : {"wwan", "ppp", "rmnet"})
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace

namespace device {

bool IsWebAddress(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("https://")) rest = url.substr(8);
    else if (url.starts_with("http://")) rest = url.substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/') return false;  // no host
    // Read as unsigned so that bytes of 0x80 and above, as in UTF-8 text, are not negative and
    // mistaken for control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

std::string FileAddress(const std::filesystem::path& absolute) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolute.generic_string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                           c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

DeviceBackend& Backend() { return g_backend ? *g_backend : PlatformBackend(); }
void SetBackend(DeviceBackend* backend) { g_backend = backend; }

void ForceReachability(std::optional<NetworkReachability> forced) { g_forced = forced; }
std::optional<NetworkReachability> ForcedReachability() { return g_forced; }

NetworkReachability ReachabilityOf(const std::vector<NetworkInterface>& interfaces) {
    bool modem = false;
    for (const auto& i : interfaces) {
        if (!i.up || !i.running || i.loopback || !i.hasAddress) continue;
        // One usable interface that is no modem settles the answer, whatever the order of the
        // list; a modem is only noted, since a later entry may still be better.
        if (!MobileModem(i.name)) return NetworkReachability::ReachableViaLocalAreaNetwork;
        modem = true;
    }
    return modem ? NetworkReachability::ReachableViaCarrierDataNetwork : NetworkReachability::NotReachable;
}

std::vector<NetworkInterface> ListNetworkInterfaces() {
    std::vector<NetworkInterface> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        log::Warn("device: cannot list the network interfaces: {}", std::strerror(errno));
        // An empty list makes ReachabilityOf answer NotReachable.
        return out;
    }
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        NetworkInterface i;
        i.name = a->ifa_name ? a->ifa_name : "";
        i.up = (a->ifa_flags & IFF_UP) != 0;
        i.running = (a->ifa_flags & IFF_RUNNING) != 0;
        i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        // ifa_addr can be null for an interface without an address, so it is tested before the
        // family is read.
        i.hasAddress = a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
        out.push_back(std::move(i));
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace device

void Screen::SetSleepTimeout(SleepTimeout timeout) {
    g_sleep = timeout;
    device::Backend().SetScreenSaver(timeout == SleepTimeout::SystemSetting);
}

SleepTimeout Screen::sleepTimeout() { return g_sleep; }

void Haptics::Rumble(float strength, float seconds) {
    // NaN and negatives become 0; nothing to feel is nothing to send.
    strength = strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
    // The same comparison as above turns NaN into 0. The default back end converts both values to
    // unsigned integers, which needs them finite and not negative.
    seconds = seconds > 0.0f ? std::min(seconds, kLongestSeconds) : 0.0f;
    if (strength == 0.0f || seconds == 0.0f) return;
    device::Backend().Rumble(strength, seconds);
}

bool Application::OpenURL(std::string_view url) {
    if (!device::IsWebAddress(url)) {
        log::Error("device: \"{}\" is not a web address, not opened", url);
        return false;
    }
    // True means only that the request was passed on; a back end without a display just logs it.
    device::Backend().OpenURL(std::string(url));
    return true;
}

bool Application::OpenLocalPage(const std::filesystem::path& file) {
    std::error_code ec;
    const auto ext = file.extension().string();
    if (!std::filesystem::is_regular_file(file, ec) || (ext != ".html" && ext != ".htm")) {
        log::Error("device: {} is not a page that ships with the game, not opened", file.string());
        return false;
    }
    const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    if (ec) {
        log::Error("device: cannot resolve {}: {}", file.string(), ec.message());
        return false;
    }
    device::Backend().OpenURL(device::FileAddress(full));
    return true;
}

NetworkReachability Application::internetReachability() {
    if (g_forced) return *g_forced.get();
    return device::Backend().Reachability();
}

}  // namespace engine
