#include "platform/sdk/remote_config_local.h"

#include "platform/core/log.h"
#include "platform/sdk/http_get.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine::sdk {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

RemoteConfigSource RemoteConfigSource::FromArgument(std::string_view argument) {
    if (StartsWithNoCase(argument, "http://") || StartsWithNoCase(argument, "https://"))
        return FromUrl(std::string(argument));
    return FromFile(std::string(argument));
}

LocalRemoteConfig::LocalRemoteConfig(MainThreadQueue& main_thread, RemoteConfigSettings settings)
    : queue_(main_thread), settings_(std::move(settings)) {}

LocalRemoteConfig::~LocalRemoteConfig() {
    {
        std::lock_guard lock(jobs_mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobs_ready_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void LocalRemoteConfig::Run(Job job) {
    if (settings_.work_inline) {
        job();
        return;
    }
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back(std::move(job));
        if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
    }
    jobs_ready_.notify_one();
}

void LocalRemoteConfig::WorkerLoop() {
    std::unique_lock lock(jobs_mutex_);
    for (;;) {
        jobs_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void LocalRemoteConfig::Say(LogLevel severity, const std::string& text) const {
    if (severity < level_.load()) return;
    switch (severity) {
        case LogLevel::Verbose:
        case LogLevel::Debug: log::Debug("remote config: {}", text); break;
        case LogLevel::Info: log::Info("remote config: {}", text); break;
        default: log::Warn("remote config: {}", text); break;  // the game goes on with its own values
    }
}

void LocalRemoteConfig::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    Run([this, done = std::move(done)]() mutable {
        const DependencyStatus status = settings_.dependency;
        if (status != DependencyStatus::Available)
            Say(LogLevel::Error, "dependency check failed with status " + std::to_string(static_cast<int>(status)));
        if (done) queue_.Post([done = std::move(done), status] { done(status); });
    });
}

void LocalRemoteConfig::SetLogLevel(LogLevel level) { level_ = level; }

void LocalRemoteConfig::SetDefaults(ConfigDefaults defaults, std::function<void(TaskStatus)> done) {
    {
        std::lock_guard lock(state_mutex_);
        values_.SetDefaults(std::move(defaults));
    }
    // The completion goes through the worker so completions keep the order of the calls.
    Run([this, done = std::move(done)]() mutable {
        if (done) queue_.Post([done = std::move(done)] { done(TaskStatus::Completed); });
    });
}

void LocalRemoteConfig::Fetch(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done) {
    {
        std::lock_guard lock(state_mutex_);
        fetch_ = FetchInfo{FetchStatus::Pending, FetchFailure::None, {}};
    }
    Run([this, cache_age, done = std::move(done)]() mutable { FetchNow(cache_age, std::move(done)); });
}

void LocalRemoteConfig::FetchNow(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done) {
    const auto now = std::chrono::steady_clock::now();
    bool cached = false;
    {
        std::lock_guard lock(state_mutex_);
        if (cache_age.count() > 0 && last_success_ && now - *last_success_ < cache_age) {
            fetch_ = FetchInfo{FetchStatus::Success, FetchFailure::None, {}};
            cached = true;
        }
    }
    bool succeeded = cached;
    if (!cached) {
        Loaded loaded = Load();  // no lock held while reading the source
        std::lock_guard lock(state_mutex_);
        std::optional<RemoteConfigValues::Values> values;
        if (loaded.document) {
            std::string error;
            values = values_.Parse(*loaded.document, error);
            if (!values) {
                loaded.failure = FetchFailure::InvalidContent;
                loaded.detail = error;
            }
        }
        if (values) {
            Say(LogLevel::Info, "fetched " + std::to_string(values->size()) + " values");
            values_.SetFetched(std::move(*values));
            fetch_ = FetchInfo{FetchStatus::Success, FetchFailure::None, {}};
            last_success_ = now;
            succeeded = true;
        } else {
            const auto& source = settings_.source;
            const std::string from = source.kind == RemoteConfigSource::Kind::Json ? "the given values"
                                     : source.location.empty()                     ? "nowhere"
                                                                                   : source.location;
            Say(LogLevel::Error, "fetch from " + from + " failed (" + std::string(ToString(loaded.failure)) +
                                     "): " + loaded.detail + "; values stay as they were");
            fetch_ = FetchInfo{FetchStatus::Failure, loaded.failure, loaded.detail};
        }
    } else {
        Say(LogLevel::Debug, "fetch answered from the cache");
    }
    if (!done) return;
    const TaskStatus status = succeeded ? TaskStatus::Completed : TaskStatus::Faulted;
    queue_.Post([done = std::move(done), status] { done(status); });
}

LocalRemoteConfig::Loaded LocalRemoteConfig::Load() const {
    if (settings_.online && !settings_.online()) return {std::nullopt, FetchFailure::NoNetwork, "the device is offline"};
    const RemoteConfigSource& source = settings_.source;
    switch (source.kind) {
        case RemoteConfigSource::Kind::None:
            return {std::nullopt, FetchFailure::SourceUnavailable, "no remote source is configured"};
        case RemoteConfigSource::Kind::Json: return {source.values, FetchFailure::None, {}};
        case RemoteConfigSource::Kind::Url: return LoadUrl(source.location);
        case RemoteConfigSource::Kind::File: break;
    }
    std::ifstream in(source.location, std::ios::binary);
    if (!in) {
        return {std::nullopt, FetchFailure::SourceUnavailable,
                "cannot read " + source.location + ": " + std::strerror(errno)};
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto document = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return {std::nullopt, FetchFailure::InvalidContent, source.location + " is not valid JSON"};
    return {std::move(document), FetchFailure::None, {}};
}

LocalRemoteConfig::Loaded LocalRemoteConfig::LoadUrl(const std::string& url) const {
    std::string error;
    auto response = HttpGet(url, settings_.http_timeout, error);
    if (!response) return {std::nullopt, FetchFailure::SourceUnavailable, error};
    if (response->status != 200) {
        return {std::nullopt, FetchFailure::SourceUnavailable,
                "GET " + url + " answered HTTP " + std::to_string(response->status)};
    }
    auto document = nlohmann::json::parse(response->body, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return {std::nullopt, FetchFailure::InvalidContent, "the answer of " + url + " is not valid JSON"};
    return {std::move(document), FetchFailure::None, {}};
}

FetchInfo LocalRemoteConfig::LastFetch() const {
    std::lock_guard lock(state_mutex_);
    return fetch_;
}

void LocalRemoteConfig::Activate(std::function<void(bool)> done) {
    // Through the worker, so a fetch asked for before is activated by it.
    Run([this, done = std::move(done)]() mutable {
        bool activated;
        {
            std::lock_guard lock(state_mutex_);
            activated = values_.Activate();
        }
        Say(LogLevel::Debug, activated ? "activated the fetched values" : "nothing new to activate");
        if (done) queue_.Post([done = std::move(done), activated] { done(activated); });
    });
}

ConfigValue LocalRemoteConfig::GetValue(std::string_view name) const {
    std::lock_guard lock(state_mutex_);
    return values_.Get(name);
}

}  // namespace engine::sdk
