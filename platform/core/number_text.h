#pragma once
// Doubles to and from text: the shortest text that reads back as the same double, and a reading
// that takes the whole text or nothing, both independent of the locale. Where the C++ library
// has no floating-point to_chars/from_chars (the browser toolchain's), fmt writes and strtod
// reads (the browser's C library knows only the "C" locale).

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>
#endif

namespace engine {

inline std::string ShortestText(double value) {
#if defined(__cpp_lib_to_chars)
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
#else
    return fmt::format("{}", value);
#endif
}

// The double the whole of `text` spells (no spaces, no leading '+'); nullopt otherwise.
inline std::optional<double> ParseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
#if defined(__cpp_lib_to_chars)
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
#else
    // strtod also reads what from_chars refuses: spaces, a '+', hexadecimal.
    const char c = text.front();
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'i' || c == 'I' || c == 'n' || c == 'N')) return std::nullopt;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return std::nullopt;
    if (text.size() > 2 && text[0] == '-' && text[1] == '0' && (text[2] == 'x' || text[2] == 'X')) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno == ERANGE) return std::nullopt;
    return value;
#endif
}

}  // namespace engine
