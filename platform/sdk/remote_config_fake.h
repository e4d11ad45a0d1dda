#pragma once
// A scripted remote-configuration service for game tests: no threads, no files. Each call is
// recorded; its completion is posted to the queue at once (or, for fetches held back, when the
// test releases them), so it runs at the test's next drain, on the "main" thread.

#include "platform/core/main_thread_queue.h"
#include "platform/sdk/remote_config_sdk.h"
#include "platform/sdk/remote_config_values.h"

#include <optional>

#include <nlohmann/json.hpp>

namespace engine::sdk {

class FakeRemoteConfig final : public RemoteConfigSdk {
public:
    explicit FakeRemoteConfig(MainThreadQueue& main_thread) : queue_(main_thread) {}

    // Script.
    DependencyStatus dependency = DependencyStatus::Available;
    std::optional<nlohmann::json> remote = nlohmann::json::object();  // what a fetch gets; nullopt: no network
    bool hold_fetches = false;  // fetches stay pending until ReleaseFetches

    // Record.
    int dependency_checks = 0;
    std::vector<LogLevel> log_levels;
    std::vector<ConfigDefaults> defaults_calls;
    std::vector<std::chrono::milliseconds> fetch_cache_ages;
    int activate_calls = 0;

    void ReleaseFetches();  // completes the held fetches with the current script

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    void SetLogLevel(LogLevel level) override { log_levels.push_back(level); }
    void SetDefaults(ConfigDefaults defaults, std::function<void(TaskStatus)> done = {}) override;
    void Fetch(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done = {}) override;
    FetchInfo LastFetch() const override { return fetch_; }
    void Activate(std::function<void(bool)> done = {}) override;
    ConfigValue GetValue(std::string_view name) const override { return values_.Get(name); }

private:
    void CompleteFetch(std::function<void(TaskStatus)> done);

    MainThreadQueue& queue_;
    RemoteConfigValues values_;
    FetchInfo fetch_;
    std::vector<std::function<void(TaskStatus)>> held_;
};

}  // namespace engine::sdk
