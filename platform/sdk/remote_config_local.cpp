/*
 * Loads a configuration document from given JSON, a file or a URL and keeps its values for
 * GetValue. Operations with a completion become jobs, which Run executes on the calling thread or
 * on a single worker; a fetch passes through FetchNow and Load, and completions are posted to the
 * main-thread queue. jobs_mutex_ guards the job queue, state_mutex_ the values and fetch status,
 * and cancel_mutex_ the shutdown flag. A fetch only stores its values as fetched; Activate is a
 * separate step after it.
 */
#include "platform/sdk/remote_config_local.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include "platform/sdk/http_get.h"
#else
#include <httplib.h>
#endif

namespace engine::sdk {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // std::equal walks the length of the prefix, so a shorter text must be refused before it would
    // be read past its end.
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        // tolower is undefined for negative values other than EOF, which a signed char could give.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

RemoteConfigSource RemoteConfigSource::FromArgument(std::string_view argument) {
    // Only these two prefixes, in any letter case, make a URL; any other argument, an empty one
    // included, is taken as a file path.
    if (StartsWithNoCase(argument, "http://") || StartsWithNoCase(argument, "https://"))
        return FromUrl(std::string(argument));
    return FromFile(std::string(argument));
}

LocalRemoteConfig::LocalRemoteConfig(MainThreadQueue& main_thread, RemoteConfigSettings settings)
    : queue_(main_thread), settings_(std::move(settings)) {}

// The order matters: cancelling first lets a running load give up early, then the queued jobs are
// dropped without their completions, and the join comes last because jobs use this object's
// members.
LocalRemoteConfig::~LocalRemoteConfig() {
    {
        std::lock_guard lock(cancel_mutex_);
        // Set under the mutex, so a waiter cannot check the flag, miss the notification and then
        // sleep on.
        cancelled_ = true;
    }
    cancel_changed_.notify_all();
    {
        std::lock_guard lock(jobs_mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobs_ready_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Runs a job at once or queues it for the worker. With work_inline set, a URL fetch still goes to
// the worker and makes worker_busy_ 1; an Activate called meanwhile is queued behind it instead of
// overtaking it.
void LocalRemoteConfig::Run(Job job, bool may_block) {
    {
        std::lock_guard lock(jobs_mutex_);
        // Inline only while the worker has nothing of ours: completions keep the order of the calls.
        if (!settings_.work_inline || may_block || worker_busy_ > 0) {
            jobs_.push_back(std::move(job));
            ++worker_busy_;
            // The worker is started by the first job that needs it. It blocks on jobs_mutex_ until
            // this scope ends, then finds the job already queued.
            if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
            // An empty job tells the code below that it was queued; an inline job runs there,
            // after the lock is released.
            job = nullptr;
        }
    }
    if (job) job();
    else jobs_ready_.notify_one();
}

void LocalRemoteConfig::WorkerLoop() {
    std::unique_lock lock(jobs_mutex_);
    for (;;) {
        // The predicate covers spurious wake-ups and a notification sent before the wait began.
        jobs_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs, so other threads can queue more work during a slow fetch.
        lock.unlock();
        job();
        lock.lock();
        // Counted down after the job has finished, not when it is taken, so the count covers the
        // running job and Run does not start an inline one beside it.
        --worker_busy_;
    }
}

// True when the time came without a cancellation, false once cancelled. Callers that pass the
// current time use it as a check that does not wait.
bool LocalRemoteConfig::WaitUnlessCancelled(std::chrono::steady_clock::time_point until) const {
    std::unique_lock lock(cancel_mutex_);
    return !cancel_changed_.wait_until(lock, until, [this] { return cancelled_; });
}

void LocalRemoteConfig::Say(LogLevel severity, const std::string& text) const {
    // Relies on the LogLevel values rising with severity: a message below the set level is
    // dropped.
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
        // The posted callback holds only `done` and the status, not this object, so it can still
        // run after the service is destroyed.
        if (done) queue_.Post([done = std::move(done), status] { done(status); });
    });
}

void LocalRemoteConfig::SetLogLevel(LogLevel level) { level_ = level; }

void LocalRemoteConfig::SetDefaults(ConfigDefaults defaults, std::function<void(TaskStatus)> done) {
    {
        // Defaults are stored before the call returns, without waiting for jobs in the queue; only
        // the completion takes its turn there.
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
        // Set on the calling thread, so LastFetch reports Pending as soon as the fetch is asked
        // for, even while older jobs still run.
        fetch_ = FetchInfo{FetchStatus::Pending, FetchFailure::None, {}};
    }
    Run([this, cache_age, done = std::move(done)]() mutable { FetchNow(cache_age, std::move(done)); },
        SourceMayBlock());
}

// Decides whether a fetch must go to the worker even with work_inline set. Regular and missing
// files answer quickly and may run inline; a URL, a pipe or a device may keep the caller waiting.
bool LocalRemoteConfig::SourceMayBlock() const {
    const RemoteConfigSource& source = settings_.source;
    if (source.kind == RemoteConfigSource::Kind::Url) return true;
    if (source.kind != RemoteConfigSource::Kind::File) return false;
    std::error_code ec;
    const auto status = std::filesystem::status(source.location, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

void LocalRemoteConfig::FetchNow(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done) {
    // Taken before loading, so the age of a result counts from the start of its fetch, not from
    // its end.
    const auto now = std::chrono::steady_clock::now();
    bool cached = false;
    {
        std::lock_guard lock(state_mutex_);
        // A cache age of zero or less forces a load. With a success at 10 s and an age of 60 s, a
        // fetch at 40 s is answered from the cache, while one at 70 s loads again because the
        // comparison is strict. Failures leave last_success_ as it was.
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
                // The source could be read but its content was refused, so the failure kind from
                // Load is replaced before the shared error path below reports it.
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
    // A fetch cut short because the service is going away reports to no one.
    if (!done || !WaitUnlessCancelled(std::chrono::steady_clock::now())) return;
    const TaskStatus status = succeeded ? TaskStatus::Completed : TaskStatus::Faulted;
    queue_.Post([done = std::move(done), status] { done(status); });
}

LocalRemoteConfig::Loaded LocalRemoteConfig::Load() const {
    // The online check is optional: without a callback the source is tried directly. When the
    // device is offline, even given JSON values are not used.
    if (settings_.online && !settings_.online()) return {std::nullopt, FetchFailure::NoNetwork, "the device is offline"};
    const RemoteConfigSource& source = settings_.source;
    switch (source.kind) {
        case RemoteConfigSource::Kind::None:
            return {std::nullopt, FetchFailure::SourceUnavailable, "no remote source is configured"};
        case RemoteConfigSource::Kind::Json:
            // Refused before it is copied: a copy of a deeply nested value recurses.
            if (JsonDepth(source.values, kMaxConfigDepth) > kMaxConfigDepth)
                return {std::nullopt, FetchFailure::InvalidContent,
                        "the given values nest deeper than " + std::to_string(kMaxConfigDepth) + " levels"};
            return {source.values, FetchFailure::None, {}};
        case RemoteConfigSource::Kind::Url: return LoadUrl(source.location);
        case RemoteConfigSource::Kind::File: break;
    }
    return LoadFile(source.location);
}

// Reads the whole file into memory, then parses it. Failures inside the loop set `failure` and
// break instead of returning, so the descriptor is closed on one path for all outcomes.
LocalRemoteConfig::Loaded LocalRemoteConfig::LoadFile(const std::string& path) const {
    // Non-blocking reads with a size cap and the fetch deadline: a device or a pipe (/dev/zero,
    // a FIFO nobody writes) ends the fetch like a server that never stops talking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, FetchFailure::SourceUnavailable, "cannot read " + path + ": " + std::strerror(errno)};
    const auto deadline = std::chrono::steady_clock::now() + settings_.fetch_deadline;
    std::string text;
    std::string failure;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            // Tested after appending, so a document of exactly the limit passes and the text
            // exceeds the limit by at most one buffer, 64 KiB.
            if (text.size() > kMaxConfigDocumentBytes) {
                failure = path + " is larger than " + std::to_string(kMaxConfigDocumentBytes) + " bytes";
                break;
            }
            continue;
        }
        if (got == 0) break;
        if (errno == EINTR) continue;
        // These two codes mean that no data is ready yet on the non-blocking descriptor; anything
        // else is a real read error.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failure = "cannot read " + path + ": " + std::strerror(errno);
            break;
        }
        // Nothing yet: wait a little for more, giving up at the deadline or when cancelled.
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = path + " did not end within the fetch deadline";
            break;
        }
        // Sleeps at most 50 ms or until data comes, so a cancellation is noticed soon. The result
        // of poll is not needed: the next read shows what happened.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 50);
        if (!WaitUnlessCancelled(std::chrono::steady_clock::now())) {
            failure = "cancelled";
            break;
        }
    }
    ::close(fd);
    if (!failure.empty()) {
        // The kind of failure is chosen by the wording of the size message above, so the two must
        // change together.
        const bool too_large = failure.find("larger than") != std::string::npos;
        return {std::nullopt, too_large ? FetchFailure::InvalidContent : FetchFailure::SourceUnavailable, failure};
    }
    std::string error;
    auto document = ParseConfigDocument(text, error);
    if (!document) return {std::nullopt, FetchFailure::InvalidContent, path + ": " + error};
    return {std::move(*document), FetchFailure::None, {}};
}

LocalRemoteConfig::Loaded LocalRemoteConfig::LoadUrl(const std::string& url) const {
#ifdef __EMSCRIPTEN__
    // In the browser the page's fetch does the request, held to the one deadline.
    std::string error;
    auto response = HttpGet(url, settings_.fetch_deadline, error);
    if (!response) return {std::nullopt, FetchFailure::SourceUnavailable, error};
    // Only 200 is taken as a document; other statuses count as an unavailable source, and their
    // bodies are not parsed.
    if (response->status != 200) {
        return {std::nullopt, FetchFailure::SourceUnavailable,
                "GET " + url + " answered HTTP " + std::to_string(response->status)};
    }
    auto document = ParseConfigDocument(response->body, error);
    if (!document) return {std::nullopt, FetchFailure::InvalidContent, "the answer of " + url + ": " + error};
    return {std::move(*document), FetchFailure::None, {}};
#else
    // Split "scheme://host[:port]" from the path the client asks for; the client wants the
    // scheme in lower case ("HTTP://" is the same address).
    const auto scheme_end = url.find("://");
    // Needs "://" in the URL, which FromArgument ensures for those it recognises. The search skips
    // the scheme's slashes: for "HTTPS" scheme_end is 5 and the search starts at 8. Only those
    // first 5 characters are put in lower case, so the rest stays as given.
    const auto path_start = url.find('/', scheme_end + 3);
    std::string origin = url.substr(0, path_start);
    std::transform(origin.begin(), origin.begin() + static_cast<std::ptrdiff_t>(scheme_end), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string path = path_start == std::string::npos ? "/" : url.substr(path_start);

    httplib::Client client(origin);
    if (!client.is_valid()) return {std::nullopt, FetchFailure::SourceUnavailable, "cannot make a client for " + url};
    // Connecting may not outlast the whole fetch: a connect timeout of 10 s with a deadline of 4 s
    // becomes 4 s.
    client.set_connection_timeout(std::min(settings_.connect_timeout, settings_.fetch_deadline));
    client.set_read_timeout(settings_.http_timeout);
    client.set_write_timeout(settings_.http_timeout);
    client.set_follow_location(true);

    // The read timeout restarts with every byte, so a watchdog holds the whole fetch to its
    // deadline (and ends it when the service goes away) by shutting the connection.
    std::mutex done_mutex;
    std::condition_variable done_changed;
    // These three flags are shared with the watchdog and guarded by done_mutex until it is joined.
    bool done = false;
    bool timed_out = false;
    bool cut_short = false;  // the service is going away
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + settings_.fetch_deadline;
        std::unique_lock lock(done_mutex);
        while (!done) {
            // Cancellation signals a different condition variable, so it is polled here on each
            // round, about every 20 ms.
            const bool cancelled = !WaitUnlessCancelled(std::chrono::steady_clock::now());
            const bool late = std::chrono::steady_clock::now() >= deadline;
            if (cancelled || late) {
                // Cancellation takes precedence: if both happen in the same round, the fetch is
                // reported as cancelled and not as late.
                timed_out = !cancelled;
                cut_short = cancelled;
                // A stop that lands before the request is under way does nothing: repeat until it ends.
                do client.stop();
                while (!done_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }));
                return;
            }
            // The wait releases done_mutex, which lets finish() set `done`; its notification ends
            // the wait without using up the 20 ms.
            done_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
        }
    });
    // Must run after Get and before the locals go away: the watchdog refers to them and to the
    // client, and destroying a joinable std::thread terminates the program. After the join the
    // flags can be read without the lock.
    auto finish = [&] {
        {
            std::lock_guard lock(done_mutex);
            done = true;
        }
        done_changed.notify_all();
        watchdog.join();
    };

    std::string body;
    bool too_large = false;
    auto response = client.Get(
        path, httplib::Headers{},
        [&](const httplib::Response& head) {
            // A declared length over the limit stops the request before its body is read. An
            // answer without the header, or with one that does not parse and so gives 0, is held
            // to the limit by the receiver below.
            if (head.has_header("Content-Length")) {
                const auto length = std::strtoull(head.get_header_value("Content-Length").c_str(), nullptr, 10);
                if (length > kMaxConfigDocumentBytes) too_large = true;
            }
            return !too_large;
        },
        [&](const char* data, std::size_t size) {
            // Tested before appending, so the body never grows past the limit. Returning false
            // makes the client abandon the request.
            if (body.size() + size > kMaxConfigDocumentBytes) {
                too_large = true;
                return false;
            }
            body.append(data, size);
            return true;
        });
    finish();

    // Stopping the request from this side also makes `response` fail, so the known reasons are
    // tested first; otherwise they would be reported as a general client error.
    if (too_large) {
        return {std::nullopt, FetchFailure::InvalidContent,
                "the answer of " + url + " is larger than " + std::to_string(kMaxConfigDocumentBytes) + " bytes"};
    }
    if (cut_short) return {std::nullopt, FetchFailure::SourceUnavailable, "GET " + url + " cancelled: the game is closing"};
    if (timed_out) {
        return {std::nullopt, FetchFailure::SourceUnavailable,
                "GET " + url + " did not finish within " + std::to_string(settings_.fetch_deadline.count()) + " ms"};
    }
    if (!response)
        return {std::nullopt, FetchFailure::SourceUnavailable, "GET " + url + " failed: " + httplib::to_string(response.error())};
    if (response->status != 200) {
        return {std::nullopt, FetchFailure::SourceUnavailable,
                "GET " + url + " answered HTTP " + std::to_string(response->status)};
    }
    std::string error;
    auto document = ParseConfigDocument(body, error);
    if (!document) return {std::nullopt, FetchFailure::InvalidContent, "the answer of " + url + ": " + error};
    return {std::move(*document), FetchFailure::None, {}};
#endif
}

FetchInfo LocalRemoteConfig::LastFetch() const {
    // The copy is made under the lock, because the worker may be replacing the fetch information
    // at that moment.
    std::lock_guard lock(state_mutex_);
    return fetch_;
}

void LocalRemoteConfig::Activate(std::function<void(bool)> done) {
    // Through the worker, so a fetch asked for before is activated by it.
    Run([this, done = std::move(done)]() mutable {
        bool activated;
        {
            std::lock_guard lock(state_mutex_);
            // Holding state_mutex_ keeps GetValue from reading the values while they are switched.
            // The logging and posting below happen after it is released.
            activated = values_.Activate();
        }
        Say(LogLevel::Debug, activated ? "activated the fetched values" : "nothing new to activate");
        if (done) queue_.Post([done = std::move(done), activated] { done(activated); });
    });
}

ConfigValue LocalRemoteConfig::GetValue(std::string_view name) const {
    // Lookups do not queue behind jobs: they see the values as they are now, so a fetch still
    // loading does not hold them up.
    std::lock_guard lock(state_mutex_);
    return values_.Get(name);
}

}  // namespace engine::sdk
