// A start-up as the app does it: the splash scene places the analytics services from their
// template, the local services write analytics.jsonl in the data directory, the services
// survive the load of the game scene, and a level start and a level win leave their lines.

#include <filesystem>
#include <fstream>

#include "platform/sdk/analytics_jsonl.h"
#include "platform/sdk/attribution_jsonl.h"
#include "platform/sdk/remote_config_local.h"
#include "services_test_support.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace engine::sdk;
using carsmash::AnalyticsManager;
using carsmash::eventType;
using carsmash::RemoteValues;

// Creates the parent folders first, because an ofstream does not make missing directories. The
// stream is a temporary, so it is flushed and closed before the function returns and the engine
// can read the whole file.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class AnalyticsRecord : public ::testing::Test {
protected:
    // The order matters: the content files exist before the engine is built on them, the component
    // types are registered before a scene needs them, and the services are installed before the
    // splash scene creates the components that call them.
    AnalyticsRecord() {
        engine::log::SetQuiet(true);
        // Leftovers under the same name would add old lines to the record and would also make
        // copy_file below throw, since it refuses an existing target. A missing directory is no
        // error here.
        fs::remove_all(dir_);
        // The real template; two scenes that stand for the splash and game scenes.
        const fs::path content = dir_ / "content";
        fs::create_directories(content / "templates" / "services");
        fs::copy_file(fs::path(CARSMASH_CONTENT_DIR) / "templates" / "services" / "AnalyticsServices.json",
                      content / "templates" / "services" / "AnalyticsServices.json");
        Write(content / "scenes" / "Splash.json", R"({"name": "Splash", "objects": [{"template": "AnalyticsServices"}]})");
        Write(content / "scenes" / "Game.json", R"({"name": "Game", "objects": [{"name": "Level"}]})");
        engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.contentDir = content});
        carsmash::RegisterAnalyticsComponents(engine_->registry());

        // As the app installs them for a headless run without --remote-config.
        auto sink = std::make_shared<JsonlSink>(dir_ / "data" / std::string(kAnalyticsFileName));
        SdkRegistry sdks;
        // The four journalling services share one sink, so the file keeps the order of calls
        // across services and not just within each one.
        sdks.eventLog = std::make_shared<JsonlEventLog>(sink);
        sdks.designEvents = std::make_shared<JsonlDesignEvents>(sink);
        sdks.structuredEvents = std::make_shared<JsonlStructuredEvents>(sink);
        sdks.attribution = std::make_shared<JsonlAttribution>(sink);
        // The remote config gets the engine's own main-thread queue, so its completions depend on
        // the frames the test steps.
        sdks.remoteConfig = std::make_shared<LocalRemoteConfig>(engine_->mainThread(), RemoteConfigSettings{.work_inline = true});
        SdkRegistry::Install(std::move(sdks));
    }
    // The services go first because the remote config was built on the engine's main-thread queue,
    // which must still exist while it is released. The two log switches are process-wide and are
    // put back for later tests.
    ~AnalyticsRecord() override {
        SdkRegistry::Clear();
        engine_.reset();
        std::error_code ec;
        // The error_code overload reports a failure instead of throwing; an exception leaving a
        // destructor would end the process.
        fs::remove_all(dir_, ec);
        engine::log::SetDebugEnabled(false);
        engine::log::SetQuiet(false);
    }

    // The file's lines as written.
    std::vector<std::string> RecordedLines() const {
        // A missing file leaves the stream failed, so the loop ends at once and the result is an
        // empty list.
        std::ifstream in(dir_ / "data" / std::string(kAnalyticsFileName));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The process id keeps test processes that run side by side out of each other's directories.
    fs::path dir_ = fs::temp_directory_path() / ("carsmash_analytics_record_" + std::to_string(::getpid()));
    std::unique_ptr<engine::Engine> engine_;
};

TEST_F(AnalyticsRecord, ALevelStartAndWinWriteTheirLines) {
    engine_->LoadScene(0);
    engine_->StepFrames(5);  // the splash scene, the dependency check, the defaults, the failed fetch
    ASSERT_TRUE(engine_->content().errors().empty()) << engine_->content().errors().front().ToString();
    ASSERT_TRUE(AnalyticsManager::instance);
    ASSERT_TRUE(RemoteValues::Instance);
    // Both components sit on the one object the template places, so keeping that object across a
    // scene load keeps them both.
    EXPECT_EQ(&AnalyticsManager::instance->gameObject(), &RemoteValues::Instance->gameObject());

    engine_->LoadScene(1);
    engine_->StepFrame();
    ASSERT_EQ(engine_->activeScene().name(), "Game");
    ASSERT_TRUE(AnalyticsManager::instance) << "the router survives the scene load";
    ASSERT_TRUE(RemoteValues::Instance);

    AnalyticsManager& router = *AnalyticsManager::instance;
    router.ProgressionEvent(eventType::LevelStart, carsmash::GlobalConstant::CareerMode, 5);
    router.ProgressionEvent(eventType::FinishLine, carsmash::GlobalConstant::CareerMode, 5);
    router.ProgressionEvent(eventType::LevelComplete, carsmash::GlobalConstant::CareerMode, 5);

    // Three start-up lines, then four for each of the three level events, 15 in all. The design
    // line comes first because the router writes it on creation, while the eventlog lines wait for
    // the dependency check. The structured payload is itself JSON held in a string, hence the
    // escaped quotes.
    const std::vector<std::string> expected = {
        R"({"sdk":"design","init":true})",
        R"({"sdk":"eventlog","collection":true})",
        R"({"sdk":"eventlog","user_property":"sign_up_method","value":"Google"})",
        R"({"sdk":"eventlog","event":"GD_LVL_Start_5"})",
        R"({"sdk":"design","event":"GD_LVL_Start_5"})",
        R"({"sdk":"progression","status":1,"name":"GD_LVL_Start_5"})",
        R"({"sdk":"structured","type":"GameData","json":"{\"CareerMode\":{\"Level_5\":\"Start\"}}"})",
        R"({"sdk":"eventlog","event":"GD_LVL_FinishLine_5"})",
        R"({"sdk":"design","event":"GD_LVL_FinishLine_5"})",
        R"({"sdk":"progression","status":7,"name":"GD_LVL_FinishLine_5"})",
        R"({"sdk":"structured","type":"GameData","json":"{\"CareerMode\":{\"Level_5\":\"FinishLine\"}}"})",
        R"({"sdk":"eventlog","event":"GD_LVL_Complete_5"})",
        R"({"sdk":"design","event":"GD_LVL_Complete_5"})",
        R"({"sdk":"progression","status":2,"name":"GD_LVL_Complete_5"})",
        R"({"sdk":"structured","type":"GameData","json":"{\"CareerMode\":{\"Level_5\":\"Complete\"}}"})",
    };
    // Comparing the whole file also catches an extra, repeated or reordered line. The sink is
    // still open here, so each line must reach the file without waiting for shutdown.
    EXPECT_EQ(RecordedLines(), expected);
    // No fetch source: the built-in values stay.
    EXPECT_EQ(RemoteValues::InterAd_Status, 20.0);
    // This is the telling value: the registered default is false, so true shows that the failed
    // fetch did not apply the defaults. The pacing of 20 is the same either way.
    EXPECT_TRUE(RemoteValues::appopen_Status);
}

}  // namespace
