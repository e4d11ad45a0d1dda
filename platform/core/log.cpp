/*
 * Sends spdlog's default logger to a coloured stderr console and an optional in-memory capture.
 * Each setter stores its flag, then calls Apply, which installs the logger on its first run and
 * sets the levels from the flags on every run. Until a setter has been called, messages go to
 * spdlog's own default logger.
 */
#include "platform/core/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <atomic>
#include <mutex>

namespace engine::log {
namespace {

// Read from any thread that logs (the profile writer, the SDK workers); written on the main one.
std::atomic<bool> g_debug{false};
std::atomic<bool> g_quiet{false};
std::atomic<std::vector<std::string>*> g_capture{nullptr};
std::mutex g_apply_mutex;

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (auto* lines = g_capture.load()) lines->emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
};

void Apply() {
    std::lock_guard lock(g_apply_mutex);
    static bool installed = false;
    if (!installed) {
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto capture = std::make_shared<CaptureSink>();
        auto logger = std::make_shared<spdlog::logger>("carsmash", spdlog::sinks_init_list{console, capture});
        logger->set_pattern("[%l] %v");
        spdlog::set_default_logger(logger);
        installed = true;
    }
    auto* logger = spdlog::default_logger_raw();
    // Index 0 is the console because it comes first in the sink list. Quiet hides warnings there
    // too, while the capture sink still gets them.
    logger->sinks()[0]->set_level(g_quiet ? spdlog::level::err : spdlog::level::trace);
    logger->set_level(g_debug ? spdlog::level::debug : spdlog::level::info);
}

}  // namespace

void SetDebugEnabled(bool enabled) { g_debug = enabled; Apply(); }
bool DebugEnabled() { return g_debug.load(std::memory_order_relaxed); }
void SetQuiet(bool quiet) { g_quiet = quiet; Apply(); }
void SetCapture(std::vector<std::string>* lines) { g_capture = lines; Apply(); }

std::string Excerpt(std::string_view text, std::size_t max_chars) {
    if (text.size() <= max_chars) return std::string(text);
    // The count is of the full text: 100 characters with a limit of 80 give the first 80, then
    // "... (100 characters)".
    return std::string(text.substr(0, max_chars)) + "... (" + std::to_string(text.size()) + " characters)";
}

}  // namespace engine::log
