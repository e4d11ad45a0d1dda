#include "platform/core/profile_store.h"

#include "platform/core/log.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// BINARY collation (the default) keeps keys case-sensitive: "Car1" and "car1" are two rows.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM prefs";

// synchronous=NORMAL with the write-ahead log: a commit is complete once its pages are written
// to the log, so a killed process loses nothing committed (the kernel still holds those pages).
// Only a power cut or OS crash can lose the last few commits, and even then the file rolls back
// to an earlier whole commit, never a torn one. FULL would add an fsync to every frame that
// writes (every coin of the cash animation) for that rarer case.
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";

// Another process writing the same file. The wait is on the writer thread; past it the batch
// stays queued and is tried again with the next one.
constexpr int kBusyTimeoutMs = 200;

// While saves fail (read-only, full disk, locked), the held changes are tried again this often,
// also when the game writes nothing new.
constexpr auto kRetryInterval = std::chrono::seconds(1);

enum class OpenResult { Ok, Damaged, Unavailable };

std::atomic<void (*)()> g_beginTransaction{nullptr};
std::atomic<void (*)(bool)> g_endTransaction{nullptr};

// Runs the transaction hooks around one attempt to write the file.
class TransactionScope {
public:
    TransactionScope() {
        if (const auto begin = g_beginTransaction.load(std::memory_order_acquire)) begin();
    }
    ~TransactionScope() {
        if (const auto end = g_endTransaction.load(std::memory_order_acquire)) end(committed);
    }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    bool committed = false;
};

struct Entry {
    int value = 0;
    bool present = false;   // false: deleted this launch, kept so the deletion reaches the disk
    bool dirty = false;     // changed since the last EndFrame
    int pendingIndex = -1;  // its change in the batch not yet handed to the writer
};

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

using Values = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

// Made ahead while a scene loads (PrepareForFrames): map nodes for keys written for the first
// time, with room for a long key, and batches for the hand-over.
constexpr std::size_t kSpareKeys = 16;
constexpr std::size_t kKeyRoom = 32;
constexpr std::size_t kSpareBatches = 4;

// The changes of one or more whole frames, one change per key. Batches are recycled between the
// main thread and the writer, and `changes` only ever grows, so a steady frame reuses the key
// strings' storage.
struct Change {
    std::string key;
    int value = 0;
    bool present = false;
};

struct Batch {
    bool clearAll = false;
    std::size_t count = 0;  // changes[0, count) are in use
    std::vector<Change> changes;
};

// Database damage, as opposed to a file we cannot get at right now. A plain error from the
// store's own fixed statements comes from the file's contents too ("unsupported file format": a
// schema this SQLite cannot read), which no retry or later launch will change.
bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT || primary == SQLITE_ERROR;
}

OpenResult Classify(int rc) { return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable; }

class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const char* sql) {
        Finalize();
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    void Finalize() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement that returns no rows we need, leaving it ready for the next run.
int Run(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// Checks that the open file is a whole profile store (creating the table in an empty file),
// switches it to the write-ahead log and loads every row into `values`.
OpenResult Prepare(sqlite3* db, bool inMemory, Values& values, std::string& why) {
    auto fail = [&](int rc) {
        why = sqlite3_errmsg(db);
        return Classify(rc);
    };
    Statement stmt;
    int rc = stmt.Prepare(db, "SELECT count(*) FROM sqlite_master");  // reads the header
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return fail(rc);
    const bool emptyFile = sqlite3_column_int(stmt.get(), 0) == 0;

    if (!inMemory) {
        rc = stmt.Prepare(db, "PRAGMA integrity_check(1)");
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) return fail(rc);
        const std::string verdict = ColumnText(stmt.get(), 0);
        if (verdict != "ok") {
            why = "integrity check failed: " + verdict;
            return OpenResult::Damaged;
        }
    }

    // The table must be exactly (key primary key, value); anything else is not ours to write into.
    rc = stmt.Prepare(db, "PRAGMA table_info(prefs)");
    if (rc != SQLITE_OK) return fail(rc);
    int columns = 0;
    bool shapeOk = true;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const std::string name = ColumnText(stmt.get(), 1);
        const bool primaryKey = sqlite3_column_int(stmt.get(), 5) != 0;
        shapeOk = shapeOk && ((columns == 0 && name == "key" && primaryKey) ||
                              (columns == 1 && name == "value" && !primaryKey));
        ++columns;
    }
    if (rc != SQLITE_DONE) return fail(rc);
    if (columns == 0) {
        if (!emptyFile) {
            why = "no prefs table: not a profile store";
            return OpenResult::Damaged;
        }
        rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    } else if (!shapeOk || columns != 2) {
        why = "the prefs table has the wrong columns";
        return OpenResult::Damaged;
    }

    if (!inMemory) {
        rc = stmt.Prepare(db, "PRAGMA journal_mode=WAL");
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) return fail(rc);
        const std::string mode = ColumnText(stmt.get(), 0);
        if (mode != "wal") log::Warn("profile store: journal mode is '{}', not the write-ahead log", mode);
        rc = sqlite3_exec(db, kSynchronous, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    }

    rc = stmt.Prepare(db, "SELECT key, value FROM prefs");
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // Types are read before the values: reading a value may convert it.
        const bool keyIsText = sqlite3_column_type(stmt.get(), 0) == SQLITE_TEXT;
        const bool valueIsInteger = sqlite3_column_type(stmt.get(), 1) == SQLITE_INTEGER;
        if (!keyIsText) {
            log::Warn("profile store: skipping a row whose key is not text");
            continue;
        }
        std::string key = ColumnText(stmt.get(), 0);
        const std::int64_t value = sqlite3_column_int64(stmt.get(), 1);
        if (!valueIsInteger || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            log::Warn("profile store: skipping '{}': its value is not a 32-bit integer", key);
            continue;
        }
        values.insert_or_assign(std::move(key), Entry{static_cast<int>(value), true, false});
    }
    if (rc != SQLITE_DONE) {
        values.clear();
        return fail(rc);
    }
    return OpenResult::Ok;
}

OpenResult Open(const fs::path& file, sqlite3** out, Values& values, std::string& why) {
    const bool inMemory = file.empty();
    *out = nullptr;
    const std::string name = inMemory ? std::string(":memory:") : file.string();
    sqlite3* db = nullptr;
    // The connection is used by one thread at a time: this one while opening, then the writer.
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return OpenResult::Unavailable;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const OpenResult result = Prepare(db, inMemory, values, why);
    if (result != OpenResult::Ok) {
        sqlite3_close(db);
        return result;
    }
    *out = db;
    return OpenResult::Ok;
}

std::string UtcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// True when the file's header asks for a newer writer than this SQLite (write version above 2):
// such a file opens only for reading, though the file itself may be writable.
bool HeaderForbidsWriting(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[20] = {};
    if (!in.read(header, sizeof header)) return false;
    return std::string_view(header, 16) == std::string_view("SQLite format 3\0", 16) &&
           static_cast<unsigned char>(header[18]) > 2;
}

// Moves a damaged store (and its write-ahead log, so the copy stays readable) out of the way.
bool MoveAside(const fs::path& file, fs::path& movedTo, std::string& why) {
    const std::string base = file.string() + ".damaged-" + UtcStamp();
    movedTo = base;
    std::error_code ec;
    for (int n = 2; fs::exists(movedTo, ec); ++n) movedTo = base + "-" + std::to_string(n);
    fs::rename(file, movedTo, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    const fs::path wal = file.string() + "-wal";
    if (fs::exists(wal, ec)) {
        fs::rename(wal, movedTo.string() + "-wal", ec);
        // A stale log next to the fresh file would be replayed into it.
        if (ec && !fs::remove(wal, ec)) {
            why = "cannot move or remove " + wal.string();
            return false;
        }
    }
    fs::remove(file.string() + "-shm", ec);  // an index of the log, rebuilt on open
    return true;
}

// Reads a store that cannot be opened in place (no write access to it or its folder, or another
// process holding it locked) from a private copy of the file and its write-ahead log, so the
// player keeps what is on disk. The copy goes when the values are in memory.
OpenResult LoadCopy(const fs::path& file, Values& values, std::string& why) {
    std::string folder = (fs::temp_directory_path() / "carsmash-profile-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        why = "cannot make a folder for a copy";
        return OpenResult::Unavailable;
    }
    std::error_code ec;
    const fs::path copy = fs::path(folder) / "profile.db";
    fs::copy_file(file, copy, ec);
    if (!ec) {
        const fs::path wal = file.string() + "-wal";
        if (fs::exists(wal, ec)) fs::copy_file(wal, copy.string() + "-wal", ec);
    }
    OpenResult result = OpenResult::Unavailable;
    if (ec) {
        why = "cannot copy it: " + ec.message();
    } else {
        sqlite3* db = nullptr;
        result = Open(copy, &db, values, why);
        sqlite3_close(db);
    }
    fs::remove_all(folder, ec);
    return result;
}

// Merges later held batches into the first, one change per key, so a store that cannot write
// holds one batch however long the player goes on.
void Coalesce(std::vector<Batch>& held, std::vector<Batch>& freed) {
    if (held.size() < 2) return;
    Batch& into = held.front();
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < into.count; ++i) index.emplace(into.changes[i].key, i);
    for (std::size_t b = 1; b < held.size(); ++b) {
        Batch& batch = held[b];
        if (batch.clearAll) {
            into.clearAll = true;
            into.count = 0;
            index.clear();
        }
        for (std::size_t i = 0; i < batch.count; ++i) {
            const Change& change = batch.changes[i];
            auto it = index.find(change.key);
            if (it == index.end()) {
                if (into.changes.size() <= into.count) into.changes.resize(into.count + 1);
                into.changes[into.count].key = change.key;
                it = index.emplace(into.changes[into.count].key, into.count).first;
                ++into.count;
            }
            into.changes[it->second].value = change.value;
            into.changes[it->second].present = change.present;
        }
    }
    for (std::size_t b = 1; b < held.size(); ++b) freed.push_back(std::move(held[b]));
    held.resize(1);
}

// Keys are written with spaces, '=', '%' and control bytes as %XX so a journal line splits on spaces.
void AppendKey(std::string& line, std::string_view key) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || c == '=' || c == '%' || byte >= 0x7f) {
            line += '%';
            line += kHex[byte >> 4];
            line += kHex[byte & 15];
        } else {
            line += c;
        }
    }
}

// The save journal for kill tests: one write per line, so a kill leaves whole lines behind.
class SaveJournal {
public:
    SaveJournal() {
        if (const char* file = std::getenv("CARSMASH_SAVE_JOURNAL"); file && *file)
            fd_ = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    ~SaveJournal() {
        if (fd_ >= 0) ::close(fd_);
    }
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;

    bool On() const { return fd_ >= 0; }
    void Loaded(const Values& values) {
        if (!On()) return;
        std::string line = "load";
        for (const auto& [key, entry] : values) {
            if (!entry.present) continue;
            line += ' ';
            AppendKey(line, key);
            line += '=' + std::to_string(entry.value);
        }
        Write(line);
    }
    void Begin(std::size_t number, const std::vector<Batch>& held) {
        if (!On()) return;
        std::string line = "begin " + std::to_string(number);
        for (const Batch& batch : held) {
            if (batch.clearAll) line += " !clear";
            for (std::size_t i = 0; i < batch.count; ++i) {
                line += ' ';
                if (!batch.changes[i].present) line += '-';
                AppendKey(line, batch.changes[i].key);
                if (batch.changes[i].present) line += '=' + std::to_string(batch.changes[i].value);
            }
        }
        Write(line);
    }
    void Saved(std::size_t number) {
        if (On()) Write("saved " + std::to_string(number));
    }

private:
    void Write(std::string line) {
        line += '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd_, line.data(), line.size());
    }
    int fd_ = -1;
};

}  // namespace

struct ProfileStore::Impl {
    fs::path path;
    bool persistent = false;  // writes go to the file (perhaps after retries)
    std::atomic<bool> savesFailing{false};
    SaveJournal journal;

    // Main thread.
    Values values;
    std::vector<Values::node_type> spareNodes;  // made ahead, for keys written the first time
    std::vector<Values::value_type*> dirty;  // nodes of `values` changed this frame (stable across rehash)
    bool clearAll = false;                   // DeleteAll this frame
    Batch pending;                           // ended frames not yet handed to the writer

    // Shared, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake;  // writer: work arrived
    std::condition_variable done;  // Flush: an attempt finished
    std::vector<Batch> queue;      // handed over, not yet taken by the writer
    std::vector<Batch> spare;      // committed, ready for reuse
    bool kick = false;             // Flush wants an attempt even with nothing new
    bool checkpoint = false;
    bool stopping = false;
    std::uint64_t attemptsStarted = 0;
    std::uint64_t attemptsFinished = 0;
    std::atomic<std::size_t> committed{0};  // read from any thread

    // Writer thread (the opening thread until the writer starts).
    sqlite3* db = nullptr;
    std::vector<Batch> held;  // taken, not yet committed: kept across a failed attempt
    Statement upsert, erase, eraseAll;
    bool failing = false;
    std::string failure;  // why the file cannot be written yet, while `db` is not connected
    std::chrono::steady_clock::time_point lastConnect{};
    std::chrono::steady_clock::time_point lastAttempt{};
    std::thread writer;

    void OpenStore();
    bool Connect(bool now);
    void Disconnect();
    void MarkDirty(Values::value_type& node);
    Values::iterator Insert(std::string_view key);
    void HandOver(bool force);
    void WriterLoop();
    bool CommitHeld(bool now);
    bool Failed(const char* what);
    void Checkpoint();
};

void ProfileStore::Impl::OpenStore() {
    std::string why;
    if (path.empty()) {
        if (Open(path, &db, values, why) != OpenResult::Ok)
            throw std::runtime_error("profile store: cannot open an in-memory database: " + why);
        return;
    }
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    OpenResult result = Open(path, &db, values, why);
    if (result == OpenResult::Damaged) {
        fs::path movedTo;
        const std::string damage = why;
        if (MoveAside(path, movedTo, why)) {
            log::Error("profile store {} is damaged ({}); moved it to {} and starting a fresh store", path.string(),
                       damage, movedTo.string());
            result = Open(path, &db, values, why);
        } else {
            // Not ours to write over: whatever the player had stays in the file.
            log::Error("profile store {} is damaged ({}) and could not be moved aside ({}); this launch keeps the "
                       "profile in memory only",
                       path.string(), damage, why);
            values.clear();
            persistent = false;
            savesFailing = true;
            failing = true;
            failure = "damaged";
            return;
        }
    }
    persistent = true;
    if (result == OpenResult::Ok && sqlite3_db_readonly(db, "main") == 1 && HeaderForbidsWriting(path)) {
        // Readable but never writable, whatever the permissions: without this every launch would
        // hold the player's progress and lose it at exit. The file is kept aside and what it held
        // goes on in a fresh store.
        Disconnect();
        fs::path movedTo;
        if (MoveAside(path, movedTo, why)) {
            log::Error("profile store {} cannot be written in its file format; moved it to {} and saving its "
                       "values in a fresh store",
                       path.string(), movedTo.string());
            Values loaded = std::move(values);
            values.clear();
            result = Open(path, &db, values, why);
            for (auto& [key, entry] : loaded) {
                auto& node = *values.insert_or_assign(key, entry).first;
                MarkDirty(node);  // written with the first frame
            }
        } else {
            why = "its file format cannot be written, and it could not be moved aside: " + why;
        }
    }
    if (result == OpenResult::Ok && sqlite3_db_readonly(db, "main") == 1) {
        why = "the file is read-only";
        Disconnect();
        result = OpenResult::Unavailable;
    }
    if (result == OpenResult::Ok) {
        journal.Loaded(values);
        return;
    }

    // Loaded (or nothing to load), but not writable for now: play on, and retry the writes.
    failure = why;
    savesFailing = true;
    failing = true;
    if (!values.empty() || !fs::exists(path, ec)) {
        log::Error("profile store {} cannot be written ({}); playing on, progress is not saved until it can be",
                   path.string(), why);
    } else if (values.clear(); LoadCopy(path, values, why) == OpenResult::Ok) {
        log::Error("profile store {} cannot be opened ({}); loaded it from a copy, progress is not saved until "
                   "it can be written",
                   path.string(), failure);
    } else {
        // Never written this launch: the player's progress may be in there.
        values.clear();
        persistent = false;
        log::Error("profile store {} cannot be read ({}; {}); this launch keeps the profile in memory only and "
                   "leaves the file alone",
                   path.string(), failure, why);
    }
    journal.Loaded(values);
}

// Writer thread: opens the file for writing again after it could not be written. Tried at
// most once a retry interval unless `now`.
bool ProfileStore::Impl::Connect(bool now) {
    if (db) return true;
    if (!persistent) return false;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - lastConnect < kRetryInterval) return false;
    lastConnect = time;
    Values scratch;  // memory already holds the player's values
    std::string why;
    const OpenResult result = Open(path, &db, scratch, why);
    if (result == OpenResult::Ok && sqlite3_db_readonly(db, "main") != 1) {
        log::Info("profile store {}: the file can be written again", path.string());
        return true;
    }
    Disconnect();
    failure = result == OpenResult::Ok ? "the file is read-only" : why;
    return false;
}

void ProfileStore::Impl::Disconnect() {
    upsert.Finalize();
    erase.Finalize();
    eraseAll.Finalize();
    sqlite3_close(db);
    db = nullptr;
}

void ProfileStore::Impl::MarkDirty(Values::value_type& node) {
    if (node.second.dirty) return;
    node.second.dirty = true;
    dirty.push_back(&node);
}

// Hands the pending frames to the writer. While the previous hand-over still waits for the
// writer, later frames stay pending (one change per key) and go with the next one, so a main
// thread faster than the disk neither piles up batches nor waits.
void ProfileStore::Impl::HandOver(bool force) {
    if (pending.count == 0 && !pending.clearAll) return;
    if (!force) {
        std::lock_guard lock(mutex);
        if (!queue.empty()) return;  // only the writer empties it, so it is still empty below
    }
    for (std::size_t i = 0; i < pending.count; ++i) {
        const auto it = values.find(pending.changes[i].key);
        if (it != values.end()) it->second.pendingIndex = -1;
    }
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(pending));
        if (!spare.empty()) {
            pending = std::move(spare.back());
            spare.pop_back();
        } else {
            pending = Batch{};
        }
        pending.clearAll = false;
        pending.count = 0;
    }
    wake.notify_one();
}

void ProfileStore::Impl::WriterLoop() {
    std::vector<Batch> taken;
    std::vector<Batch> freed;
    taken.reserve(kSpareBatches);
    freed.reserve(kSpareBatches);
    held.reserve(kSpareBatches);
    std::unique_lock lock(mutex);
    for (;;) {
        const auto ready = [&] { return !queue.empty() || kick || checkpoint || stopping; };
        if (held.empty())
            wake.wait(lock, ready);
        else
            wake.wait_for(lock, kRetryInterval, ready);  // held changes: retried at the timeout as well
        const bool stop = stopping;
        const bool doCheckpoint = checkpoint;
        const bool asked = kick;
        kick = checkpoint = false;
        ++attemptsStarted;
        taken.swap(queue);
        lock.unlock();

        for (Batch& batch : taken) held.push_back(std::move(batch));
        taken.clear();
        // While saves fail, new frames join the held changes and the next try waits for the retry
        // interval, unless a flush or quitting asks for one now.
        const auto now = std::chrono::steady_clock::now();
        const bool attempt = !failing || stop || asked || now - lastAttempt >= kRetryInterval;
        if (attempt) lastAttempt = now;
        bool ok = attempt && !held.empty() && CommitHeld(asked);
        // Quitting: a lock held for a moment by another process gets two more chances.
        for (int retry = 0; stop && !ok && !held.empty() && persistent && retry < 2; ++retry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ok = CommitHeld(true);
        }
        if (!ok) Coalesce(held, freed);  // nothing committed: the held changes stay, one per key
        if (doCheckpoint && db) Checkpoint();

        lock.lock();
        if (ok) {
            for (Batch& batch : held) spare.push_back(std::move(batch));
            held.clear();
        }
        for (Batch& batch : freed) spare.push_back(std::move(batch));
        freed.clear();
        ++attemptsFinished;
        done.notify_all();
        if (stop) break;
    }
    lock.unlock();
    if (!held.empty())
        log::Error("profile store {}: {} changed values could not be written ({}) and are lost", path.string(),
                   held.front().count, failure.empty() ? "see above" : failure);
    Disconnect();  // the last connection folds the log into the file
}

// Commits every held batch in one transaction. A frame is never split; when a try failed, the
// batches waiting go in together.
bool ProfileStore::Impl::CommitHeld(bool now) {
    TransactionScope scope;  // ends after a failure's rollback, too
    if (!db) {
        if (!Connect(now)) {
            if (!persistent) failure = "the file could not be read at start; it is left as it was";
            return Failed("opening the file");
        }
    }
    if (!upsert && (upsert.Prepare(db, kUpsert) != SQLITE_OK || erase.Prepare(db, kDelete) != SQLITE_OK ||
                    eraseAll.Prepare(db, kDeleteAll) != SQLITE_OK)) {
        upsert.Finalize();
        return Failed("preparing statements");
    }
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed("BEGIN");
    for (const Batch& batch : held) {
        if (batch.clearAll && Run(eraseAll.get()) != SQLITE_DONE) return Failed("DELETE all");
        for (std::size_t i = 0; i < batch.count; ++i) {
            const Change& change = batch.changes[i];
            sqlite3_stmt* stmt = change.present ? upsert.get() : erase.get();
            sqlite3_bind_text(stmt, 1, change.key.data(), static_cast<int>(change.key.size()), SQLITE_STATIC);
            if (change.present) sqlite3_bind_int(stmt, 2, change.value);
            if (Run(stmt) != SQLITE_DONE) return Failed(change.present ? "INSERT" : "DELETE");
        }
    }
    const std::size_t number = committed.load(std::memory_order_relaxed) + 1;
    journal.Begin(number, held);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed("COMMIT");
    committed.fetch_add(1, std::memory_order_relaxed);
    journal.Saved(number);
    scope.committed = true;
    if (failing) {
        log::Info("profile store {}: saving again, the held changes are written", path.string());
        failing = false;
        failure.clear();
    }
    savesFailing.store(false, std::memory_order_relaxed);
    return true;
}

bool ProfileStore::Impl::Failed(const char* what) {
    // Logged once per run of failures; the batches stay held and go with the next one.
    if (db) failure = sqlite3_errmsg(db);
    if (!failing)
        log::Error("profile store {}: {} failed: {}; keeping the changes for the next try", path.string(), what,
                   failure);
    failing = true;
    savesFailing.store(true, std::memory_order_relaxed);
    if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

void ProfileStore::Impl::Checkpoint() {
    if (!persistent) return;
    int logFrames = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
    if (rc != SQLITE_OK)
        log::Warn("profile store {}: checkpoint failed: {}", path.string(), sqlite3_errmsg(db));
    else
        log::Debug("profile store: checkpoint copied {} of {} log frames", copied, logFrames);
}

ProfileStore::ProfileStore(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(file);
    impl_->OpenStore();
    impl_->writer = std::thread([impl = impl_.get()] { impl->WriterLoop(); });
}

ProfileStore::~ProfileStore() {
    EndFrame();
    impl_->HandOver(true);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_one();
    impl_->writer.join();
}

int ProfileStore::GetInt(std::string_view key, int defaultValue) const {
    const auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.present ? it->second.value : defaultValue;
}

bool ProfileStore::HasKey(std::string_view key) const {
    const auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.present;
}

// A new key's entry, in a node made ahead when there is one.
Values::iterator ProfileStore::Impl::Insert(std::string_view key) {
    if (spareNodes.empty()) return values.emplace(std::string(key), Entry{}).first;
    Values::node_type node = std::move(spareNodes.back());
    spareNodes.pop_back();
    node.key().assign(key);
    node.mapped() = Entry{};
    return values.insert(std::move(node)).position;
}

void ProfileStore::PrepareForFrames() {
    Impl& s = *impl_;
    s.spareNodes.reserve(kSpareKeys);
    while (s.spareNodes.size() < kSpareKeys) {
        // A node of the map's own making, taken out again: a key of no other form ("\x01" first).
        std::string key;
        key.reserve(kKeyRoom);
        key.push_back('\x01');
        key.append(std::to_string(s.spareNodes.size()));
        const auto made = s.values.emplace(std::move(key), Entry{});
        if (!made.second) break;
        s.spareNodes.push_back(s.values.extract(made.first));
    }
    s.values.reserve(s.values.size() + kSpareKeys);
    s.dirty.reserve(s.values.size() + kSpareKeys);
    auto roomIn = [&](Batch& b) {
        if (b.changes.size() < s.values.size() + kSpareKeys) b.changes.resize(s.values.size() + kSpareKeys);
        for (Change& c : b.changes) c.key.reserve(kKeyRoom);
    };
    roomIn(s.pending);
    std::lock_guard lock(s.mutex);
    s.queue.reserve(kSpareBatches);
    s.spare.reserve(kSpareBatches);
    while (s.spare.size() < 2) s.spare.emplace_back();
    for (Batch& b : s.spare) roomIn(b);
}

void ProfileStore::SetInt(std::string_view key, int value) {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) it = impl_->Insert(key);
    it->second.value = value;
    it->second.present = true;
    impl_->MarkDirty(*it);
}

void ProfileStore::DeleteKey(std::string_view key) {
    // A key missing from memory may still be on disk (a row skipped at load), so the deletion
    // is written either way.
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) it = impl_->Insert(key);
    it->second.present = false;
    impl_->MarkDirty(*it);
}

void ProfileStore::DeleteAll() {
    impl_->values.clear();
    impl_->dirty.clear();
    impl_->clearAll = true;
}

void ProfileStore::EndFrame() {
    Impl& s = *impl_;
    Batch& batch = s.pending;
    if (s.clearAll) {
        // Supersedes the pending changes; their entries went with DeleteAll.
        batch.clearAll = true;
        batch.count = 0;
    }
    for (auto* node : s.dirty) {
        auto& [key, entry] = *node;
        if (entry.pendingIndex < 0) {
            entry.pendingIndex = static_cast<int>(batch.count++);
            if (batch.changes.size() < batch.count) batch.changes.resize(batch.count);
            batch.changes[batch.count - 1].key.assign(key);
        }
        Change& change = batch.changes[static_cast<std::size_t>(entry.pendingIndex)];
        change.value = entry.value;
        change.present = entry.present;
        entry.dirty = false;
    }
    s.dirty.clear();
    s.clearAll = false;
    s.HandOver(false);
}

void ProfileStore::Flush() {
    Impl& s = *impl_;
    s.HandOver(true);  // frames ended but still pending; never the open frame
    std::unique_lock lock(s.mutex);
    // The attempt after the one now running (if any) takes everything handed over before this call.
    const std::uint64_t target = s.attemptsStarted + 1;
    s.kick = true;
    s.wake.notify_one();
    s.done.wait(lock, [&] { return s.attemptsFinished >= target; });
}

void ProfileStore::RequestCheckpoint() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->checkpoint = true;
    }
    impl_->wake.notify_one();
}

const std::filesystem::path& ProfileStore::Path() const { return impl_->path; }

bool ProfileStore::Persistent() const { return impl_->persistent; }

bool ProfileStore::SavesFailing() const { return impl_->savesFailing.load(std::memory_order_relaxed); }

std::size_t ProfileStore::CommittedTransactions() const {
    return impl_->committed.load(std::memory_order_relaxed);
}

void ProfileStore::SetTransactionHooks(TransactionHooks hooks) {
    g_beginTransaction.store(hooks.begin, std::memory_order_release);
    g_endTransaction.store(hooks.end, std::memory_order_release);
}

}  // namespace engine
