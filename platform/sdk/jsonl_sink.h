#pragma once
// An append-only log of JSON records, one per line: the analytics and attribution stand-ins all
// write into one of these (analytics.jsonl in the data directory), so what the game reported is
// a real, inspectable record. Each line reaches the file with a single write, so a killed game
// loses at most the line being written and never leaves a half line in the middle of the file.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::sdk {

inline constexpr std::string_view kAnalyticsFileName = "analytics.jsonl";  // file name in the data directory

// Appends `text` as the inside of a JSON string: quotes, backslashes and control characters
// escaped as the JSON library escapes them, everything else (UTF-8 included) as it is.
void AppendJsonEscaped(std::string& out, std::string_view text);

// One JSON object written straight into text, byte for byte as the JSON library writes it
// (`dump()` without indent: no spaces, UTF-8 kept, control characters escaped, doubles in
// their shortest form with ".0" on whole numbers). The sink keeps one and reuses its buffer,
// so a line built with it allocates nothing once the buffer has grown to the longest line.
class JsonlLine {
public:
    JsonlLine& Text(std::string_view key, std::string_view value);
    JsonlLine& Number(std::string_view key, double value);  // NaN and infinities as null
    JsonlLine& Integer(std::string_view key, long long value);
    JsonlLine& Flag(std::string_view key, bool value);
    JsonlLine& OpenObject(std::string_view key);  // members added next go inside it
    JsonlLine& CloseObject();

    std::string_view View() const { return text_; }

private:
    friend class JsonlSink;
    void Start();   // "{"
    void Finish();  // closes the object
    void Key(std::string_view key);
    void Quoted(std::string_view text);

    std::string text_;
    bool first_member_ = true;
};

class JsonlSink {
public:
    JsonlSink();                                                        // memory only (tests): lines kept for Lines()
    explicit JsonlSink(const std::filesystem::path& file, bool keep_lines = false);  // appends to file, creating it
    ~JsonlSink();
    JsonlSink(const JsonlSink&) = delete;
    JsonlSink& operator=(const JsonlSink&) = delete;

    // Game time in seconds added to every record as "t" (optional; called on the writing thread).
    void SetClock(std::function<double()> clock);

    void Write(nlohmann::ordered_json record);  // thread-safe; one line, written and on disk before returning

    // The same for a line filled by `fill(JsonlLine&)` in the sink's kept buffer, under its
    // lock: what the game sends while it plays, without a JSON tree or a string per record.
    template <class Fill>
    void Compose(Fill&& fill) {
        std::lock_guard lock(mutex_);
        line_.Start();
        fill(line_);
        if (clock_) line_.Number("t", clock_());
        line_.Finish();
        WriteLineLocked(line_.text_);
    }
    std::vector<std::string> Lines() const;     // lines kept in memory, oldest first
    bool HasFile() const { return fd_ >= 0; }   // false for a memory sink or when the file could not be opened
    const std::filesystem::path& Path() const { return path_; }

private:
    void WriteLineLocked(std::string& line);  // appends the newline, writes, keeps a copy when asked

    std::filesystem::path path_;
    int fd_ = -1;
    bool keep_lines_ = true;
    std::function<double()> clock_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    JsonlLine line_;
};

// Reading a log back (tests, the scenario driver). Blank lines are skipped; a line that is not
// JSON (a torn last line after a kill) is skipped with a warning.
std::vector<nlohmann::json> ParseJsonl(std::string_view text);
std::vector<nlohmann::json> ParseJsonl(const std::vector<std::string>& lines);
std::vector<nlohmann::json> ReadJsonlFile(const std::filesystem::path& file);

}  // namespace engine::sdk
