// The bootstrap over the local remote-config service fetching from a real HTTP endpoint on
// loopback: a configuration, garbage, and a server that never answers. Frames keep running
// while the fetch is out.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <thread>

#include "platform/sdk/remote_config_local.h"
#include "services_test_support.h"

namespace {

using namespace engine::sdk;
using namespace std::chrono_literals;
using carsmash::RemoteValues;
using carsmash::MediationLink;

class Endpoint : public analytics_test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        server_.Get("/config", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"InterAd_Time": 45, "Appopen_Status": true, "Snow_Mode": 2, "City_Mode": 0})",
                            "application/json");
        });
        server_.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>not a configuration", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        listener_ = std::thread([this] { server_.listen_after_bind(); });
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        while (!server_.is_running() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(server_.is_running());
        MediationLink::Current().restartInterPacing = [this] { ++pacing_resets_; };
    }
    void TearDown() override {
        SdkRegistry::Clear();  // joins the remote config's worker while the engine's queue is alive
        server_.stop();
        if (listener_.joinable()) listener_.join();
        if (silent_fd_ >= 0) ::close(silent_fd_);
        ServicesTest::TearDown();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Installs the local remote config (on its worker thread) and places the bootstrap.
    LocalRemoteConfig& Start(const std::string& url, std::chrono::milliseconds timeout = 3000ms) {
        auto remote = std::make_shared<LocalRemoteConfig>(
            engine_.mainThread(), RemoteConfigSettings{.source = RemoteConfigSource::FromArgument(url), .http_timeout = timeout});
        InstallFakes(remote);
        engine_.CreateObject("firebasecall").AddComponent<RemoteValues>();
        return *remote;
    }
    // Steps frames on the virtual clock until `done`; a real-time bound keeps a broken build
    // from hanging the suite. Returns the frames stepped.
    int FramesUntil(const std::function<bool()>& done) {
        int frames = 0;
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < give_up) {
            engine_.StepFrame();
            ++frames;
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(done()) << "gave up waiting";
        return frames;
    }
    // A port that takes connections and never answers them.
    std::string SilentUrl() {
        silent_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(silent_fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(silent_fd_, 4), 0);
        EXPECT_EQ(::getsockname(silent_fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/config";
    }

    httplib::Server server_;
    std::thread listener_;
    int port_ = 0;
    int silent_fd_ = -1;
    int pacing_resets_ = 0;
};

TEST_F(Endpoint, AServedConfigurationReachesTheStaticFields) {
    Start(Url("/config"));
    FramesUntil([&] { return pacing_resets_ > 0; });
    EXPECT_TRUE(RemoteValues::remoteConfigReady);
    EXPECT_TRUE(RemoteValues::appopen_Status);
    EXPECT_EQ(RemoteValues::InterAd_Status, 45.0);
    EXPECT_EQ(RemoteValues::inter_FirstAd, 1.0) << "not served: its default";
    EXPECT_EQ(RemoteValues::snow_status, 2.0);
    EXPECT_EQ(RemoteValues::city_status, 0.0);
    EXPECT_EQ(pacing_resets_, 1);
}

TEST_F(Endpoint, GarbageKeepsTheInitialValues) {
    LocalRemoteConfig& remote = Start(Url("/garbage"));
    FramesUntil([&] { return remote.LastFetch().status == FetchStatus::Failure; });
    engine_.StepFrames(3);  // the fetch's completion and anything it might start
    EXPECT_EQ(remote.LastFetch().failure, FetchFailure::InvalidContent);
    EXPECT_TRUE(RemoteValues::appopen_Status) << "initial value, not the default";
    EXPECT_EQ(RemoteValues::InterAd_Status, 20.0);
    EXPECT_EQ(pacing_resets_, 0);
}

TEST_F(Endpoint, AServerThatNeverAnswersTimesOutWhileTheGameRuns) {
    LocalRemoteConfig& remote = Start(SilentUrl(), 300ms);
    const std::int64_t first_frame = engine_.time().frameCount;
    // The dependency check and the defaults take a frame each; the fetch then waits on the socket.
    FramesUntil([&] { return remote.LastFetch().status == FetchStatus::Pending; });
    const int frames_while_pending = FramesUntil([&] { return remote.LastFetch().status != FetchStatus::Pending; });
    engine_.StepFrames(3);
    EXPECT_GT(frames_while_pending, 10) << "frames go on while the request hangs";
    EXPECT_GT(engine_.time().frameCount - first_frame, frames_while_pending);
    EXPECT_EQ(remote.LastFetch().status, FetchStatus::Failure);
    EXPECT_EQ(remote.LastFetch().failure, FetchFailure::SourceUnavailable);
    EXPECT_EQ(RemoteValues::InterAd_Status, 20.0);
    EXPECT_TRUE(RemoteValues::appopen_Status);
    EXPECT_EQ(pacing_resets_, 0);
}

}  // namespace
