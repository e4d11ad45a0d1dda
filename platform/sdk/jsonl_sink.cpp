#include "platform/sdk/jsonl_sink.h"

#include "platform/core/log.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace engine::sdk {
namespace {

// Loops over partial writes and interruptions; with O_APPEND the kernel places each write at the
// end of the file even when another process appends too.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ParseLineInto(std::string_view line, std::vector<nlohmann::json>& out) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) return;
    auto parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        log::Warn("jsonl: skipping a line that is not JSON: {}", line.substr(0, 80));
        return;
    }
    out.push_back(std::move(parsed));
}

}  // namespace

JsonlSink::JsonlSink() = default;

JsonlSink::JsonlSink(const std::filesystem::path& file, bool keep_lines) : path_(file), keep_lines_(keep_lines) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        // Keep the record in memory rather than lose it: the run goes on without the file.
        log::Warn("jsonl: cannot open {} for appending ({}); keeping lines in memory", file.string(),
                  std::strerror(errno));
        keep_lines_ = true;
    }
}

JsonlSink::~JsonlSink() {
    if (fd_ >= 0) ::close(fd_);
}

void JsonlSink::SetClock(std::function<double()> clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void JsonlSink::Write(nlohmann::ordered_json record) {
    std::lock_guard lock(mutex_);
    if (clock_) record["t"] = clock_();
    // Texts from outside the game (network names) may not be valid UTF-8: replace, never throw.
    std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line.push_back('\n');
    if (fd_ >= 0 && !WriteAll(fd_, line.data(), line.size())) {
        log::Warn("jsonl: write to {} failed ({})", path_.string(), std::strerror(errno));
    }
    if (keep_lines_) {
        line.pop_back();
        lines_.push_back(std::move(line));
    }
}

std::vector<std::string> JsonlSink::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<nlohmann::json> ParseJsonl(std::string_view text) {
    std::vector<nlohmann::json> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        ParseLineInto(text.substr(0, end), out);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::vector<nlohmann::json> ParseJsonl(const std::vector<std::string>& lines) {
    std::vector<nlohmann::json> out;
    out.reserve(lines.size());
    for (const auto& line : lines) ParseLineInto(line, out);
    return out;
}

std::vector<nlohmann::json> ReadJsonlFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseJsonl(text.str());
}

}  // namespace engine::sdk
