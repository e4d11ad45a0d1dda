/*
 * Writes JSON records as lines to an append-only file, to memory or to both, and parses such lines
 * back. A record arrives either as a JSON tree through Write or is composed in the sink's own
 * JsonlLine; both end in WriteLineLocked, which needs mutex_ held. JsonlLine builds its text
 * strictly front to back, so calls must come in output order, with Start first and Finish last.
 * The ParseJsonl overloads and ReadJsonlFile share ParseLineInto, so they skip the same lines.
 */
#include "platform/sdk/jsonl_sink.h"

#include "platform/core/log.h"

#include <charconv>
#include <cerrno>
#include <cmath>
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
        // An interrupted call wrote nothing, so the same bytes are tried again. Other errors leave
        // errno untouched for the caller's warning.
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // If 60 of 100 bytes were taken, the next round writes the remaining 40 from offset 60.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ParseLineInto(std::string_view line, std::vector<nlohmann::json>& out) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) return;
    // With exceptions off, bad input comes back as a discarded value, so one broken line does not
    // end the reading of the rest.
    auto parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        log::Warn("jsonl: skipping a line that is not JSON: {}", line.substr(0, 80));
        return;
    }
    out.push_back(std::move(parsed));
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 where there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // char may be signed, and then 0xC2 would compare as a negative number; the cast keeps the
    // range checks below right.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;                 // no overlong forms
    else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;                // no surrogates
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;                // nothing past U+10FFFF
    else return 0;
    // The length test comes first so that a sequence cut off by the end of the text is refused
    // before its missing bytes are read. E2 82 AC passes with length 3; E2 82 alone gives 0.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    // The second byte had its own range above; later ones need only the continuation form
    // 10xxxxxx.
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

bool IsWellFormedUtf8(std::string_view text) {
    // Steps from lead byte to lead byte; length is at least 1 here, so the loop ends. Empty text
    // is well formed.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const auto code = static_cast<unsigned char>(c);
                    const char escaped[] = {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
                    out.append(escaped, sizeof escaped);
                } else {
                    out.push_back(c);
                }
        }
    }
}

// --- JsonlLine ---

void JsonlLine::Start() {
    text_.clear();
    text_.push_back('{');
    first_member_ = true;
}

void JsonlLine::Finish() { text_.push_back('}'); }

void JsonlLine::Key(std::string_view key) {
    // The comma goes before a member, not after it, so no trailing comma has to be removed when
    // the object closes.
    if (!first_member_) text_.push_back(',');
    first_member_ = false;
    Quoted(key);
    text_.push_back(':');
}

void JsonlLine::Quoted(std::string_view text) {
    if (!IsWellFormedUtf8(text)) {
        // Texts from outside the game may be broken UTF-8: the JSON library's replacement
        // characters, exactly as a record written through Write() gets them.
        text_ += nlohmann::ordered_json(std::string(text)).dump(-1, ' ', false,
                                                                nlohmann::ordered_json::error_handler_t::replace);
        return;
    }
    text_.push_back('"');
    AppendJsonEscaped(text_, text);
    text_.push_back('"');
}

JsonlLine& JsonlLine::Text(std::string_view key, std::string_view value) {
    Key(key);
    Quoted(value);
    return *this;
}

JsonlLine& JsonlLine::Number(std::string_view key, double value) {
    Key(key);
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char digits[64];
    // Returns the end of the digits and writes no terminator, so the range is appended rather than
    // a C string.
    char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, end);
    return *this;
}

JsonlLine& JsonlLine::Integer(std::string_view key, long long value) {
    Key(key);
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion fits
    // and its error code needs no check.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, result.ptr);
    return *this;
}

JsonlLine& JsonlLine::Flag(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonlLine& JsonlLine::OpenObject(std::string_view key) {
    Key(key);
    text_.push_back('{');
    first_member_ = true;
    return *this;
}

JsonlLine& JsonlLine::CloseObject() {
    text_.push_back('}');
    // The parent now has at least this object as a member, so one flag is enough for any nesting:
    // after "p":{"x":1} the next key gets its comma.
    first_member_ = false;
    return *this;
}

// --- JsonlSink ---

JsonlSink::JsonlSink() { line_.text_.reserve(1024); }

JsonlSink::JsonlSink(const std::filesystem::path& file, bool keep_lines) : path_(file), keep_lines_(keep_lines) {
    line_.text_.reserve(1024);
    std::error_code ec;
    // A failure here is not reported on its own: the open below then fails and gives the warning.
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
    // Write and Compose use clock_ under this mutex, so it can be replaced while other threads
    // write.
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void JsonlSink::Write(nlohmann::ordered_json record) {
    std::lock_guard lock(mutex_);
    // Replaces a "t" the record already holds. The clock runs with mutex_ held, so it must not
    // call back into this sink.
    if (clock_) record["t"] = clock_();
    // Texts from outside the game (network names) may not be valid UTF-8: replace, never throw.
    std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    WriteLineLocked(line);
}

void JsonlSink::WriteLineLocked(std::string& line) {
    // The newline joins the buffer so that it goes out together with its line, and is taken off
    // again so that kept lines do not carry it. A failed write is only logged; the line is still
    // kept when keep_lines_ is set.
    line.push_back('\n');
    if (fd_ >= 0 && !WriteAll(fd_, line.data(), line.size())) {
        log::Warn("jsonl: write to {} failed ({})", path_.string(), std::strerror(errno));
    }
    line.pop_back();
    if (keep_lines_) lines_.push_back(line);
}

std::vector<std::string> JsonlSink::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<nlohmann::json> ParseJsonl(std::string_view text) {
    std::vector<nlohmann::json> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Without a further newline, end is npos and substr takes the whole rest, so an
        // unterminated last line is parsed too.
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
    // A file that cannot be opened reads like an empty log.
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseJsonl(text.str());
}

}  // namespace engine::sdk
