/*
 * Plays the remote-configuration service from its public script fields and records the calls made
 * to it. State changes take effect inside the call, while callbacks wait in the queue, so
 * LastFetch can show a result before its callback has run. Fetches, immediate or released, all
 * finish in CompleteFetch.
 */
#include "platform/sdk/remote_config_fake.h"

namespace engine::sdk {

void FakeRemoteConfig::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    ++dependency_checks;
    // The status is captured now; changing the script later does not alter a callback already
    // posted.
    if (done) queue_.Post([done = std::move(done), status = dependency] { done(status); });
}

void FakeRemoteConfig::SetDefaults(ConfigDefaults defaults, std::function<void(TaskStatus)> done) {
    // The record takes its copy before the move below empties the argument.
    defaults_calls.push_back(defaults);
    values_.SetDefaults(std::move(defaults));
    if (done) queue_.Post([done = std::move(done)] { done(TaskStatus::Completed); });
}

void FakeRemoteConfig::Fetch(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done) {
    fetch_cache_ages.push_back(cache_age);
    fetch_ = FetchInfo{FetchStatus::Pending, FetchFailure::None, {}};
    if (hold_fetches) {
        held_.push_back(std::move(done));
        return;
    }
    CompleteFetch(std::move(done));
}

void FakeRemoteConfig::ReleaseFetches() {
    // Emptied before completing, so each held fetch completes once; clear() is needed because a
    // moved-from vector has no guaranteed content.
    auto held = std::move(held_);
    held_.clear();
    for (auto& done : held) CompleteFetch(std::move(done));
}

void FakeRemoteConfig::CompleteFetch(std::function<void(TaskStatus)> done) {
    std::string error;
    std::optional<RemoteConfigValues::Values> values;
    if (!remote) {
        fetch_ = FetchInfo{FetchStatus::Failure, FetchFailure::NoNetwork, "the device is offline"};
    } else if (values = values_.Parse(*remote, error); !values) {
        // Earlier fetched values stay in place when parsing fails.
        fetch_ = FetchInfo{FetchStatus::Failure, FetchFailure::InvalidContent, error};
    } else {
        values_.SetFetched(std::move(*values));
        fetch_ = FetchInfo{FetchStatus::Success, FetchFailure::None, {}};
    }
    const TaskStatus status = fetch_.status == FetchStatus::Success ? TaskStatus::Completed : TaskStatus::Faulted;
    if (done) queue_.Post([done = std::move(done), status] { done(status); });
}

void FakeRemoteConfig::Activate(std::function<void(bool)> done) {
    ++activate_calls;
    const bool activated = values_.Activate();
    if (done) queue_.Post([done = std::move(done), activated] { done(activated); });
}

}  // namespace engine::sdk
