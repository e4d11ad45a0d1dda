/*
 * Turns a fetched JSON document into typed values and answers reads by name from them. Text passes
 * ParseConfigDocument first, then RemoteConfigValues::Parse checks each entry against the
 * registered defaults and returns a set without storing it. The caller hands that set to
 * SetFetched, and Activate copies it to where Get looks. Defaults must be registered before Parse
 * for the kind check to see them. The same text parsers serve the check and the later ConfigValue
 * reads, so a text accepted for a flag or number default also converts when read.
 */
#include "platform/sdk/remote_config_values.h"

#include "platform/core/log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>

namespace engine::sdk {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Succeeds only when the whole trimmed text is one integer in range: " +42 " gives 42, while
// "12.5", "12abc" and an empty text give nullopt.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    text = Trim(text);
    // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Cut toward zero, saturating at the ends of the range; NaN reads as 0.
std::int64_t Truncate(double value) {
    if (std::isnan(value)) return 0;
    // As a double this constant rounds up to 2^63, one past the largest int64. The comparison must
    // therefore be >=, since casting 2^63 itself would be undefined; every double below it casts
    // cleanly.
    constexpr double kMax = 9223372036854775807.0;
    if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// std::to_chars without a precision writes the shortest text that reads back as the same double
// and ignores the locale: 45.0 gives "45" and 0.1 gives "0.1".
std::string NumberText(double value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

// The cases follow the order of alternatives in ConfigVariant; both numeric kinds share one
// wording because Fits treats them alike.
const char* KindName(const ConfigVariant& value) {
    switch (value.index()) {
        case 0: return "a boolean";
        case 1:
        case 2: return "a number";
        default: return "a text";
    }
}

// Whether a fetched value can be read as the kind of its default.
bool Fits(const ConfigVariant& fetched, const ConfigVariant& default_value) {
    // Every kind has a text form through StringValue, so a text default accepts anything.
    if (std::holds_alternative<std::string>(default_value)) return true;
    if (std::holds_alternative<bool>(default_value)) {
        if (std::holds_alternative<bool>(fetched)) return true;
        if (const auto* text = std::get_if<std::string>(&fetched)) return ParseConfigBool(*text).has_value();
        // For a flag default only the integers 0 and 1 pass; 2 is refused, and so is a fractional
        // number, even 1.0.
        if (const auto* integer = std::get_if<std::int64_t>(&fetched)) return *integer == 0 || *integer == 1;
        return false;
    }
    // A number: integer and fractional defaults take any number.
    if (std::holds_alternative<double>(fetched) || std::holds_alternative<std::int64_t>(fetched)) return true;
    if (const auto* text = std::get_if<std::string>(&fetched)) return ParseConfigNumber(*text).has_value();
    return false;
}

// The deepest nesting of arrays and objects in a JSON text, outside strings; stops counting
// once past `limit`.
std::size_t TextDepth(std::string_view text, std::size_t limit) {
    // Runs on raw text before parsing, so brackets need not match; the parser rejects such text
    // later. For example {"a":[1]} gives 2, and {"a":"[["} gives 1 because brackets inside strings
    // are skipped.
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// A value for a log line: its JSON text cut short.
std::string Shown(const nlohmann::json& item) {
    // Writing JSON out recurses into nested values, so the depth is checked before dump is called.
    if (JsonDepth(item, kMaxConfigDepth) > kMaxConfigDepth) return "a value nested too deep";
    return log::Excerpt(item.dump(), 60);
}

}  // namespace

std::optional<nlohmann::json> ParseConfigDocument(std::string_view text, std::string& error) {
    if (text.size() > kMaxConfigDocumentBytes) {
        error = "the document is larger than " + std::to_string(kMaxConfigDocumentBytes) + " bytes";
        return std::nullopt;
    }
    // The order matters: the size check bounds this scan, and the scan bounds the nesting before a
    // document is built.
    if (TextDepth(text, kMaxConfigDepth) > kMaxConfigDepth) {
        error = "the document nests deeper than " + std::to_string(kMaxConfigDepth) + " levels";
        return std::nullopt;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
    // before use.
    auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    return document;
}

std::size_t JsonDepth(const nlohmann::json& value, std::size_t limit) {
    std::size_t deepest = 0;
    // An explicit stack of values and the number of containers around each replaces recursion. For
    // {"a":[1]} the object is pushed with 0 and counts 1, the array with 1 and counts 2, and the
    // scalar is skipped.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> stack{{&value, 0}};
    while (!stack.empty()) {
        // Copied rather than bound by reference, because pop_back and the pushes below would
        // invalidate a reference.
        const auto [item, depth] = stack.back();
        stack.pop_back();
        if (!item->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit) return deepest;
        for (const auto& child : *item) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

std::optional<bool> ParseConfigBool(std::string_view text) {
    const std::string word = Lower(Trim(text));
    if (word == "true" || word == "1" || word == "yes" || word == "on" || word == "t" || word == "y") return true;
    // Blank text counts as false rather than as unparsable, so it also passes Fits for a flag
    // default.
    if (word == "false" || word == "0" || word == "no" || word == "off" || word == "f" || word == "n" || word.empty())
        return false;
    return std::nullopt;
}

std::optional<double> ParseConfigNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// --- ConfigValue ---

bool ConfigValue::BooleanValue() const {
    switch (value_.index()) {
        case 0: return std::get<bool>(value_);
        case 1: return std::get<double>(value_) != 0.0;
        case 2: return std::get<std::int64_t>(value_) != 0;
        default: return ParseConfigBool(std::get<std::string>(value_)).value_or(false);
    }
}

double ConfigValue::DoubleValue() const {
    switch (value_.index()) {
        case 0: return std::get<bool>(value_) ? 1.0 : 0.0;
        case 1: return std::get<double>(value_);
        case 2: return static_cast<double>(std::get<std::int64_t>(value_));
        default: return ParseConfigNumber(std::get<std::string>(value_)).value_or(0.0);
    }
}

std::int64_t ConfigValue::LongValue() const {
    switch (value_.index()) {
        case 0: return std::get<bool>(value_) ? 1 : 0;
        case 1: return Truncate(std::get<double>(value_));
        case 2: return std::get<std::int64_t>(value_);
        default: {
            const auto& text = std::get<std::string>(value_);
            // Integer parsing comes first to keep every digit: "9007199254740993" would lose its
            // last unit as a double. Texts such as "12.9" fall through and are cut to 12, and
            // integers beyond the range saturate.
            if (auto integer = ParseInteger(text)) return *integer;
            return Truncate(ParseConfigNumber(text).value_or(0.0));
        }
    }
}

std::string ConfigValue::StringValue() const {
    switch (value_.index()) {
        case 0: return std::get<bool>(value_) ? "true" : "false";
        case 1: return NumberText(std::get<double>(value_));
        case 2: return std::to_string(std::get<std::int64_t>(value_));
        default: return std::get<std::string>(value_);
    }
}

std::string_view ToString(FetchStatus status) {
    switch (status) {
        case FetchStatus::NoFetchYet: return "no fetch yet";
        case FetchStatus::Success: return "success";
        case FetchStatus::Failure: return "failure";
        case FetchStatus::Pending: return "pending";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "?";
}

std::string_view ToString(FetchFailure failure) {
    switch (failure) {
        case FetchFailure::None: return "none";
        case FetchFailure::NoNetwork: return "no network";
        case FetchFailure::SourceUnavailable: return "source unavailable";
        case FetchFailure::InvalidContent: return "invalid content";
    }
    return "?";
}

// --- RemoteConfigValues ---

void RemoteConfigValues::SetDefaults(ConfigDefaults defaults) {
    defaults_ = std::move(defaults);
    default_index_.clear();
    // The list keeps repeated names in order, while the index lets the last one win. Values
    // already fetched or active are not checked again against the new defaults.
    for (const auto& [name, value] : defaults_) default_index_.insert_or_assign(name, value);
}

std::optional<RemoteConfigValues::Values> RemoteConfigValues::Parse(const nlohmann::json& document,
                                                                    std::string& error) const {
    if (!document.is_object()) {
        error = "expected an object of names to values";
        return std::nullopt;
    }
    // Repeated here because a document may arrive as an object built in code, without passing the
    // text check.
    if (JsonDepth(document, kMaxConfigDepth) > kMaxConfigDepth) {
        error = "the document nests deeper than " + std::to_string(kMaxConfigDepth) + " levels";
        return std::nullopt;
    }
    Values values;
    // A bad entry is skipped with a warning and the rest are kept; only a document of the wrong
    // shape or depth yields nullopt. An empty object is valid and gives an empty set.
    for (const auto& [name, item] : document.items()) {
        ConfigVariant value;
        // Unsigned integers above the int64 maximum would wrap if stored as int64, so they become
        // doubles: 9223372036854775808 is held as 2^63.
        if (item.is_boolean()) value = item.get<bool>();
        else if (item.is_number_integer() && !(item.is_number_unsigned() &&
                                               item.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())))
            value = item.get<std::int64_t>();
        else if (item.is_number()) value = item.get<double>();
        else if (item.is_string()) value = item.get<std::string>();
        else {
            // A value of no usable kind is left out: the name reads its default.
            log::Warn("remote config: \"{}\" must be a boolean, a number or a text, not {}; its default stays",
                      log::Excerpt(name), Shown(item));
            continue;
        }
        if (auto found = default_index_.find(name); found != default_index_.end() && !Fits(value, found->second)) {
            // As real remote-config services do, a value that does not parse as its default's
            // kind yields the default; the rest of the fetch still applies.
            log::Warn("remote config: \"{}\" must be {} like its default, not {}; its default stays", name,
                      KindName(found->second), Shown(item));
            continue;
        }
        values.emplace(name, std::move(value));
    }
    return values;
}

void RemoteConfigValues::SetFetched(Values values) {
    // Replaces the whole pending set, so a second fetch before activation discards the first.
    fetched_ = std::move(values);
    has_unactivated_ = true;
}

bool RemoteConfigValues::Activate() {
    if (!has_unactivated_) return false;
    // The active set is replaced, not merged: a name missing from the latest fetch goes back to
    // its default.
    active_ = fetched_;
    has_unactivated_ = false;
    return true;
}

ConfigValue RemoteConfigValues::Get(std::string_view name) const {
    // Active values win over defaults, and pending fetched ones are never consulted. The map's
    // std::less<> allows the lookup by string_view without building a string.
    if (auto found = active_.find(name); found != active_.end()) return {found->second, ValueSource::RemoteValue};
    if (auto found = default_index_.find(name); found != default_index_.end())
        return {found->second, ValueSource::DefaultValue};
    return {};
}

}  // namespace engine::sdk
