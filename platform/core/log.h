#pragma once
// The debug log. Errors and warnings always reach it; debug lines only while it is enabled
// (the game's logging switch turns it on and off at start-up).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace engine::log {

void SetDebugEnabled(bool enabled);  // the game's logging switch
bool DebugEnabled();                 // safe from any thread
void SetQuiet(bool quiet);           // tests: keep info lines off the console (errors still show)
void SetCapture(std::vector<std::string>* lines);  // tests: also copy every line here (nullptr stops)

// The start of an outside value for a log line: at most `max_chars` characters, and the full
// length when it was cut, so a huge value never becomes a huge line.
std::string Excerpt(std::string_view text, std::size_t max_chars = 80);

template <class... Args> void Debug(spdlog::format_string_t<Args...> fmt, Args&&... args) {
    if (DebugEnabled()) spdlog::debug(fmt, std::forward<Args>(args)...);
}
template <class... Args> void Info(spdlog::format_string_t<Args...> fmt, Args&&... args) {
    spdlog::info(fmt, std::forward<Args>(args)...);
}
template <class... Args> void Warn(spdlog::format_string_t<Args...> fmt, Args&&... args) {
    spdlog::warn(fmt, std::forward<Args>(args)...);
}
template <class... Args> void Error(spdlog::format_string_t<Args...> fmt, Args&&... args) {
    spdlog::error(fmt, std::forward<Args>(args)...);
}

}  // namespace engine::log
