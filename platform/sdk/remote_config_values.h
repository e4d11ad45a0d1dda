#pragma once
// The value store shared by the remote-config implementations: registered defaults, the last
// fetched values and the active ones, and the check a fetched document must pass. Not
// thread-safe; its owner locks.

#include "platform/sdk/remote_config_sdk.h"

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace engine::sdk {

class RemoteConfigValues {
public:
    using Values = std::map<std::string, ConfigVariant, std::less<>>;

    void SetDefaults(ConfigDefaults defaults);
    const ConfigDefaults& Defaults() const { return defaults_; }

    // Checks a fetched document: an object of names to flags, numbers or texts, where a name
    // with a registered default must hold a value readable as the default's kind (a number for
    // a number, a flag for a flag). Returns the values, or sets `error` to the reason.
    std::optional<Values> Parse(const nlohmann::json& document, std::string& error) const;

    void SetFetched(Values values);  // held back until Activate
    bool Activate();                 // false when nothing new was fetched since the last activation
    ConfigValue Get(std::string_view name) const;

private:
    ConfigDefaults defaults_;
    Values default_index_;  // name -> default, the last registration of a name winning
    Values fetched_;
    Values active_;
    bool has_unactivated_ = false;
};

// Limits on a fetched document: the configuration is a flat object of a few dozen values, so
// anything far larger or deeper is refused before it is parsed (a deep value would otherwise
// exhaust the stack of whatever walks it).
inline constexpr std::size_t kMaxConfigDocumentBytes = 1 << 20;
inline constexpr std::size_t kMaxConfigDepth = 32;

// Parses a fetched document's text within those limits; nullopt with `error` set when the text
// is too large, nested too deep or not JSON.
std::optional<nlohmann::json> ParseConfigDocument(std::string_view text, std::string& error);
// How deeply a value nests (a scalar is 0, [] or {} is 1), counted without recursion and
// stopping once past `limit`.
std::size_t JsonDepth(const nlohmann::json& value, std::size_t limit);

// Reads of a text as a flag or a number; nullopt when it is not one.
std::optional<bool> ParseConfigBool(std::string_view text);
std::optional<double> ParseConfigNumber(std::string_view text);

}  // namespace engine::sdk
