#pragma once
// The remote-configuration service, as an interface. The game registers defaults, fetches the
// remote values, activates them and reads values by name. Asynchronous operations take a
// completion; an implementation does the work wherever it likes but runs every completion on the
// main thread, through the MainThreadQueue it was given, so game handlers never see another
// thread. Local implementation: remote_config_local.h; scripted fake: remote_config_fake.h.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine::sdk {

// Result of the dependency check; 0 means the service can be used.
enum class DependencyStatus : int {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavailableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdateRequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};

// How much the service itself logs: messages below the level are dropped.
enum class LogLevel : int { Verbose = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Assert = 5 };

// How an asynchronous operation ended.
enum class TaskStatus { Completed, Faulted, Canceled };

enum class FetchStatus { NoFetchYet, Success, Failure, Pending };
enum class FetchFailure { None, NoNetwork, SourceUnavailable, InvalidContent };

struct FetchInfo {
    FetchStatus status = FetchStatus::NoFetchYet;
    FetchFailure failure = FetchFailure::None;  // set when status is Failure
    std::string detail;                          // the failure's reason, for logs and tests
};

// A default or remote value as stored: a flag, a number or a text.
using ConfigVariant = std::variant<bool, double, std::int64_t, std::string>;
using ConfigDefaults = std::vector<std::pair<std::string, ConfigVariant>>;  // in registration order

// Where a value read by name came from.
enum class ValueSource {
    StaticValue,   // neither fetched nor registered: false, 0 or empty text
    RemoteValue,   // an activated fetched value
    DefaultValue,  // the registered default
};

// A value read by name, readable as any of the four kinds. Texts parse as flags ("true",
// "false", "1", "0", "yes", "no", "on", "off", case-insensitive) and as numbers; a text that does
// not parse reads as false or 0. Numbers read as text in plain decimal.
class ConfigValue {
public:
    ConfigValue() = default;  // a static value
    ConfigValue(ConfigVariant value, ValueSource source) : value_(std::move(value)), source_(source) {}

    bool BooleanValue() const;
    double DoubleValue() const;
    std::int64_t LongValue() const;  // fractions are cut toward zero
    std::string StringValue() const;
    ValueSource Source() const { return source_; }

private:
    ConfigVariant value_ = std::string();
    ValueSource source_ = ValueSource::StaticValue;
};

class RemoteConfigSdk {
public:
    virtual ~RemoteConfigSdk() = default;

    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
    virtual void SetLogLevel(LogLevel level) = 0;
    // Replaces the registered defaults; reads see them at once.
    virtual void SetDefaults(ConfigDefaults defaults, std::function<void(TaskStatus)> done = {}) = 0;
    // Asks for fresh values unless the last successful fetch is younger than cache_age (zero:
    // always ask). Fetched values are held back until Activate.
    virtual void Fetch(std::chrono::milliseconds cache_age, std::function<void(TaskStatus)> done = {}) = 0;
    virtual FetchInfo LastFetch() const = 0;
    // Makes the last fetched values the active ones; true when there were new values to activate.
    virtual void Activate(std::function<void(bool)> done = {}) = 0;
    virtual ConfigValue GetValue(std::string_view name) const = 0;
};

std::string_view ToString(FetchStatus status);
std::string_view ToString(FetchFailure failure);

}  // namespace engine::sdk
