#pragma once
// The local remote-configuration service. Fetched values come from a JSON file, from a JSON
// object given in code (a scenario's remote values) or from an HTTP(S) endpoint; the document is
// an object of names to flags, numbers or texts, e.g. {"InterAd_Time": 45, "Appopen_Status": true}.
// Work runs on a worker thread of its own and every completion is posted to the main-thread
// queue. A fetch that cannot read its source, or reads a document that is not such an object,
// fails with a logged reason and changes no value; fetched values take effect on Activate.
// A fetch reads at most kMaxConfigDocumentBytes and ends by its deadline whatever the source
// does (a server that never answers or trickles, an endless device file); destroying the
// service cancels a fetch in progress.

#include "platform/core/main_thread_queue.h"
#include "platform/sdk/remote_config_sdk.h"
#include "platform/sdk/remote_config_values.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

namespace engine::sdk {

struct RemoteConfigSource {
    enum class Kind { None, File, Json, Url };

    Kind kind = Kind::None;      // None: every fetch fails, as with an unreachable server
    std::string location;        // file path or URL
    nlohmann::json values;       // Kind::Json

    static RemoteConfigSource FromFile(std::string path) { return {Kind::File, std::move(path), {}}; }
    static RemoteConfigSource FromUrl(std::string url) { return {Kind::Url, std::move(url), {}}; }
    static RemoteConfigSource FromJson(nlohmann::json document) { return {Kind::Json, {}, std::move(document)}; }
    // A command-line argument: an http:// or https:// address, otherwise a file path.
    static RemoteConfigSource FromArgument(std::string_view argument);
};

struct RemoteConfigSettings {
    RemoteConfigSource source;
    DependencyStatus dependency = DependencyStatus::Available;  // what the dependency check reports
    std::chrono::milliseconds http_timeout{3000};               // read and write, each
    std::chrono::milliseconds connect_timeout{1000};            // also bounds how long cancelling can take
    std::chrono::milliseconds fetch_deadline{5000};             // one fetch, from start to the last byte
    std::function<bool()> online;  // network reachability, asked by each fetch on the worker; empty: always online
    // Do the work on the calling thread instead of the worker (deterministic headless runs);
    // completions still wait for the next drain of the queue. Reading the network or a file that
    // is not a regular one could block, so such a fetch (and the work after it) still goes to
    // the worker.
    bool work_inline = false;
};

class LocalRemoteConfig final : public RemoteConfigSdk {
public:
    LocalRemoteConfig(MainThreadQueue& main_thread, RemoteConfigSettings settings);
    ~LocalRemoteConfig() override;  // finishes the job in progress; drops jobs not started and their completions

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    void SetLogLevel(LogLevel level) override;
    void SetDefaults(ConfigDefaults defaults, std::function<void(TaskStatus)> done = {}) override;
    void Fetch(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done = {}) override;
    FetchInfo LastFetch() const override;
    void Activate(std::function<void(bool)> done = {}) override;
    ConfigValue GetValue(std::string_view name) const override;

    LogLevel GetLogLevel() const { return level_; }

private:
    using Job = std::function<void()>;
    struct Loaded {  // what reading the source gave
        std::optional<nlohmann::json> document;
        FetchFailure failure = FetchFailure::None;
        std::string detail;
    };

    // `may_block`: the job reads something that can take long, so it never runs inline.
    void Run(Job job, bool may_block = false);
    void WorkerLoop();
    void FetchNow(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done);
    bool SourceMayBlock() const;
    Loaded Load() const;
    Loaded LoadFile(const std::string& path) const;
    Loaded LoadUrl(const std::string& url) const;
    // Sleeps until `until` or until the service is being destroyed; false in that case.
    bool WaitUnlessCancelled(std::chrono::steady_clock::time_point until) const;
    void Say(LogLevel severity, const std::string& text) const;

    MainThreadQueue& queue_;
    const RemoteConfigSettings settings_;
    std::atomic<LogLevel> level_{LogLevel::Info};

    mutable std::mutex state_mutex_;  // guards the values, the fetch info and the cache time
    RemoteConfigValues values_;
    FetchInfo fetch_;
    std::optional<std::chrono::steady_clock::time_point> last_success_;

    std::mutex jobs_mutex_;
    std::condition_variable jobs_ready_;
    std::deque<Job> jobs_;
    std::size_t worker_busy_ = 0;  // jobs queued or running on the worker
    bool stopping_ = false;

    mutable std::mutex cancel_mutex_;
    mutable std::condition_variable cancel_changed_;
    bool cancelled_ = false;  // the service is going away: a fetch in progress gives up
    std::thread worker_;  // started with the first job
};

}  // namespace engine::sdk
