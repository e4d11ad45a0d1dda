// The device layer's network reachability: the route a set of interfaces gives, the headless
// answer of the default back end, and a forced answer over any back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/device/device.h"

namespace {

using engine::NetworkReachability;
using engine::device::NetworkInterface;

NetworkInterface Up(std::string name) { return {std::move(name), true, true, false, true}; }

TEST(Reachability, TheRouteOfASetOfInterfaces) {
    NetworkInterface loopback{"lo", true, true, true, true};
    NetworkInterface down = Up("eth0");
    down.up = false;
    NetworkInterface noCarrier = Up("eth1");
    noCarrier.running = false;
    NetworkInterface noAddress = Up("wlan0");
    noAddress.hasAddress = false;
    struct Case {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        NetworkReachability want;
    } cases[] = {
        {"nothing at all", {}, NetworkReachability::NotReachable},
        {"loopback only (a sandbox)", {loopback}, NetworkReachability::NotReachable},
        {"switched off, unplugged or without an address", {loopback, down, noCarrier, noAddress},
         NetworkReachability::NotReachable},
        {"a wired or wireless network", {loopback, Up("enp3s0")}, NetworkReachability::ReachableViaLocalAreaNetwork},
        {"a mobile modem only", {loopback, Up("wwan0"), Up("ppp0")}, NetworkReachability::ReachableViaCarrierDataNetwork},
        {"a modem and a local network", {Up("wwan0"), Up("wlp2s0")}, NetworkReachability::ReachableViaLocalAreaNetwork},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::device::ReachabilityOf(c.interfaces), c.want) << c.what;
}

TEST(Reachability, TheMachineListsItsLoopbackAsSuch) {
    bool loopback = false;
    for (const auto& i : engine::device::ListNetworkInterfaces())
        if (i.loopback) loopback = true;
    EXPECT_TRUE(loopback);
}

struct ScriptedRoute : engine::DeviceBackend {
    NetworkReachability route = NetworkReachability::ReachableViaCarrierDataNetwork;
    void OpenURL(const std::string&) override {}
    void SetScreenSaver(bool) override {}
    NetworkReachability Reachability() override { return route; }
};

TEST(Reachability, HeadlessTheDefaultBackEndHasARouteWhateverTheMachineHas) {
    engine::log::SetQuiet(true);
    engine::device::SetBackend(nullptr);
    engine::device::ForceReachability(std::nullopt);
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST(Reachability, AForcedAnswerWinsUntilItIsLifted) {
    ScriptedRoute device;
    engine::device::SetBackend(&device);
    engine::device::ForceReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::NotReachable);
    engine::device::ForceReachability(std::nullopt);
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
    device.route = NetworkReachability::NotReachable;
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::NotReachable) << "asked afresh";
    engine::device::SetBackend(nullptr);
}

}  // namespace
