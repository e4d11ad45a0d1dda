// The device layer's network reachability: the route a set of interfaces gives, the headless
// answer of the default back end, and a forced answer over any back end. And the rumble.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/device/device.h"

namespace {

using engine::NetworkReachability;
using engine::device::NetworkInterface;

// An interface that counts as a route: up, running, not loopback and with an address. The cases
// below clear one flag at a time, so each flag is shown to rule an interface out by itself.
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
    // Interfaces made by Up differ only in name, so the name alone has to tell a modem (wwan0,
    // ppp0) from a local network (enp3s0, wlp2s0). When both are there the local network wins,
    // even with the modem listed first.
    for (const auto& c : cases) EXPECT_EQ(engine::device::ReachabilityOf(c.interfaces), c.want) << c.what;
}

// Reads the real interfaces, so it needs a machine that has a loopback one.
TEST(Reachability, TheMachineListsItsLoopbackAsSuch) {
    bool loopback = false;
    for (const auto& i : engine::device::ListNetworkInterfaces())
        if (i.loopback) loopback = true;
    EXPECT_TRUE(loopback);
}

// A back end whose route the test can change between two questions.
struct ScriptedRoute : engine::DeviceBackend {
    NetworkReachability route = NetworkReachability::ReachableViaCarrierDataNetwork;
    void OpenURL(const std::string&) override {}
    void SetScreenSaver(bool) override {}
    NetworkReachability Reachability() override { return route; }
};

TEST(Reachability, HeadlessTheDefaultBackEndHasARouteWhateverTheMachineHas) {
    engine::log::SetQuiet(true);
    // Back end and forced answer outlive a single test, so both are reset here to reach the
    // default whatever ran before.
    engine::device::SetBackend(nullptr);
    engine::device::ForceReachability(std::nullopt);
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST(Reachability, AForcedAnswerWinsUntilItIsLifted) {
    ScriptedRoute device;
    engine::device::SetBackend(&device);
    // The back end would answer with the carrier network, so NotReachable can only come from the
    // forced value.
    engine::device::ForceReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::NotReachable);
    engine::device::ForceReachability(std::nullopt);
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
    device.route = NetworkReachability::NotReachable;
    EXPECT_EQ(engine::Application::internetReachability(), NetworkReachability::NotReachable) << "asked afresh";
    // The back end was handed over by address and is a local, so it is taken out before it goes
    // out of scope.
    engine::device::SetBackend(nullptr);
}

// What reaches the back end of a buzz: strength and length clamped, nothing for a buzz that
// could not be felt (none at all headless, where the default back end has no controller).
TEST(Haptics, RumbleReachesTheBackEndClamped) {
    struct Recorder : engine::DeviceBackend {
        std::vector<std::pair<float, float>> buzzes;
        void OpenURL(const std::string&) override {}
        void SetScreenSaver(bool) override {}
        void Rumble(float strength, float seconds) override { buzzes.emplace_back(strength, seconds); }
    } device;
    engine::device::SetBackend(&device);
    // Every ordered comparison with NaN is false, so a plain test for values at or below zero
    // would let it through; it has a case for strength and one for length.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The sent values are read only when sent is true, so the zeros in the other rows are fillers.
    // Strength 3 for 9 seconds must arrive as 1 for kLongestSeconds.
    struct Case {
        float strength, seconds;
        bool sent;
        float sentStrength, sentSeconds;
    } cases[] = {
        {0.5f, 0.2f, true, 0.5f, 0.2f}, {3.0f, 9.0f, true, 1.0f, engine::Haptics::kLongestSeconds},
        {0.0f, 0.2f, false, 0, 0},      {0.5f, 0.0f, false, 0, 0},
        {-1.0f, 0.2f, false, 0, 0},     {nan, 0.2f, false, 0, 0}, {0.5f, nan, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count below is that case's own: one buzz or none.
        device.buzzes.clear();
        engine::Haptics::Rumble(c.strength, c.seconds);
        // Has to be an ASSERT: going on with an empty list would read buzzes[0] out of range.
        ASSERT_EQ(device.buzzes.size(), c.sent ? 1u : 0u) << c.strength << " for " << c.seconds;
        if (c.sent) {
            EXPECT_FLOAT_EQ(device.buzzes[0].first, c.sentStrength);
            EXPECT_FLOAT_EQ(device.buzzes[0].second, c.sentSeconds);
        }
    }
    // Puts the default back end in place for the last call, and drops the pointer to the local
    // recorder before it is destroyed.
    engine::device::SetBackend(nullptr);
    engine::Haptics::Rumble(1.0f, 0.5f);  // the default back end, headless: nothing to buzz, no harm
}

}  // namespace
