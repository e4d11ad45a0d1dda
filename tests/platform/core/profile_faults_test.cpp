// What the player keeps when the profile on disk is damaged or cannot be written: one table of
// faults, each with what the store loads, whether saves fail, what it logs, and whether a save
// retried after the fault clears reaches the file.

#include "platform/core/profile_store.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Profile = std::map<std::string, int>;

// The fault table's test changes LevelNo and Coins but never Car3, so Car3 shows whether untouched
// rows survive.
const Profile kSaved = {{"Coins", 1234}, {"LevelNo", 7}, {"Car3", 1}, {"CurrentVehicle", 3}};

// Reads the rows over a separate read-only connection, so the checks see what is on disk and not
// what a store holds in memory. If the file cannot be opened or has no such table the result is
// empty, and a lookup with [] then gives 0.
Profile ReadFile(const fs::path& file) {
    Profile rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = sqlite3_column_int(stmt, 1);
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a connection even when opening fails, so it is closed on both
    // paths.
    sqlite3_close(db);
    return rows;
}

// ASSERT_EQ returns from the function it stands in, which is why this helper returns void; the
// calling test goes on after such a failure.
void Exec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void Overwrite(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Root ignores file permissions; the read-only cases drop that override on this thread while
// the store (and the writer thread it starts) is created, the way a player's process runs.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        // Without root the permissions already apply, and active_ stays false so the destructor
        // changes nothing.
        if (geteuid() != 0) return;
        // Pid 0 means the calling thread. Version 3 of the interface splits the sets over two
        // 32-bit words, hence the arrays of two.
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective bits are cleared. The permitted set keeps them, and that is what
        // allows the destructor to raise them again. All three capabilities have numbers below 32,
        // so they lie in the first word.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutPermissionOverride() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A process that holds the profile locked for itself until released.
class Locker {
public:
    explicit Locker(const fs::path& file) {
        // The child reports over ready with one byte; release carries no data, as closing its
        // write end is the signal to let go.
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must drop its own copy of the write end, or its read below would never see
            // the end of the pipe.
            close(release[1]);
            sqlite3* db = nullptr;
            sqlite3_open(file.string().c_str(), &db);
            const int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            const char byte = rc == SQLITE_OK ? 1 : 0;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            char wait = 0;
            [[maybe_unused]] const ssize_t got = read(release[0], &wait, 1);  // until the parent closes it
            // _exit skips the exit handlers and destructors copied from the test process by the
            // fork; the end of the process drops its file locks.
            _exit(0);
        }
        // With the parent's copy closed, the read below returns 0 if the child dies early, where
        // it would otherwise block.
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char byte = 0;
        // Waits until the child has tried to lock, so the caller never races it. Only a byte of 1
        // counts as locked.
        locked_ = read(ready[0], &byte, 1) == 1 && byte == 1;
        close(ready[0]);
    }
    ~Locker() { Release(); }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    bool Locked() const { return locked_; }
    // Closing the pipe ends the child's read, and waitpid makes sure the process, and its lock
    // with it, is gone on return. Setting pid_ to -1 makes a second call, such as the
    // destructor's, do nothing.
    void Release() {
        if (pid_ <= 0) return;
        close(release_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// Writes of any size past the first kilobyte fail, as on a full disk.
class DiskFull {
public:
    DiskFull() {
        // By default this signal ends the process when a write passes the limit; ignored, it lets
        // the write fail with an error the store can handle.
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        // Only the soft limit drops. The hard one stays, so Release can raise the limit again
        // without special rights. It applies to the whole process, the store's writer thread
        // included.
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskFull() { Release(); }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;
    void Release() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

// What a launch on the damaged file must load: all of kSaved, kSaved without the added rows of
// other types, or no saved key at all.
enum class Keeps { Everything, TheIntegerRows, Nothing };

struct Fault {
    const char* name;
    std::function<void(const fs::path& file)> before;  // done to the saved profile before the launch
    Keeps keeps;
    bool movedAside;                 // the file is kept beside a fresh store
    bool savesFail;                  // the store says so (the game tells the player)
    const char* says;                // in the log
    std::function<void(const fs::path& file)> during;  // after the launch (the disk fills, a lock)
    // Set for just those faults where savesFail is true. Like before and during, it may be empty
    // and is tested before the call.
    std::function<void()> clear;     // the fault goes away: the held save reaches the file
};

class ProfileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep runs that go on side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("carsmash-faults-" + std::to_string(getpid()) + "-" + test->name());
        Reset();
    }
    void TearDown() override {
        // A folder without write permission would not let its entries be deleted, so the rights
        // come back first.
        fs::permissions(dir_ / "data", fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    void Reset() {
        if (fs::exists(dir_ / "data")) fs::permissions(dir_ / "data", fs::perms::owner_all);
        fs::remove_all(dir_);
        // The store is destroyed at the end of Reset and writes its pending values then, so a
        // complete profile is on disk when the function returns.
        engine::ProfileStore store(File());
        for (const auto& [key, value] : kSaved) store.SetInt(key, value);
    }
    fs::path File() const { return dir_ / "data" / "profile.db"; }
    std::size_t MovedAside() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(File().parent_path())) {
            const std::string name = entry.path().filename().string();
            // Adds 1 for each file moved aside, leaving out the write-ahead log that may lie
            // beside it.
            n += name.find(".damaged-") != std::string::npos && !name.ends_with("-wal");
        }
        return n;
    }

    fs::path dir_;
};

TEST_F(ProfileFaults, EachFaultKeepsWhatItCanAndSaysWhatHappened) {
    // These two outlive the single callbacks: one callback of a fault creates the object and its
    // clear destroys it.
    std::unique_ptr<Locker> locker;
    std::unique_ptr<DiskFull> full;
    // Keeps the execute right on the folder, so files in it can still be reached while none can be
    // created or removed.
    const auto readOnly = [](const fs::path& path) { fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec); };
    const Fault faults[] = {
        {"truncated", [](const fs::path& f) { fs::resize_file(f, 1000); }, Keeps::Nothing, true, false, "damaged"},
        {"zero-filled", [](const fs::path& f) { Overwrite(f, std::string(fs::file_size(f), '\0')); }, Keeps::Nothing,
         true, false, "damaged"},
        {"garbage",
         [](const fs::path& f) {
             // The constant seed gives the same garbage in every run.
             std::mt19937 random(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) c = static_cast<char>(random());
             Overwrite(f, bytes);
         },
         Keeps::Nothing, true, false, "damaged"},
        {"a foreign table",
         [](const fs::path& f) {
             // Removes the saved profile first, or the foreign table would merely join the prefs
             // table already there.
             fs::remove(f);
             Exec(f, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('me', 3)");
         },
         Keeps::Nothing, true, false, "not a profile store"},
        {"a schema format no SQLite knows",
         [](const fs::path& f) {
             // Bytes 44 to 47 hold the schema format number, 1 to 4.
             std::fstream file(f, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(44);
             file.write("\xa1\xa1\xa1\xa1", 4);
         },
         Keeps::Nothing, true, false, "damaged (unsupported file format)"},
        {"a header that asks for a newer writer",
         [](const fs::path& f) {
             // Byte 18 is the file format's write version: above 2, SQLite opens the file read-only.
             std::fstream file(f, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(18);
             // Writes 10, above the 2 that SQLite can write. The read version in the next byte is
             // untouched, so the rows can still be read and carried over into a fresh store.
             file.put('\x0a');
         },
         Keeps::Everything, true, false, "cannot be written in its file format"},
        {"wrong value types",
         [](const fs::path& f) { Exec(f, "INSERT INTO prefs VALUES('Real', 1.5), ('Text', 'abc'), ('Big', 4294967296)"); },
         Keeps::TheIntegerRows, false, false, "not a 32-bit integer"},
        {"read-only file", [&](const fs::path& f) { fs::permissions(f, fs::perms::owner_read); }, Keeps::Everything,
         false, true, "cannot be written", nullptr,
         [&] {
             // The files beside it were made as read-only as the store.
             for (const char* suffix : {"", "-wal", "-shm"})
                 if (fs::exists(File().string() + suffix))
                     fs::permissions(File().string() + suffix, fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"read-only folder", [&](const fs::path& f) { readOnly(f.parent_path()); }, Keeps::Everything, false, true,
         "cannot be", nullptr, [&] { fs::permissions(File().parent_path(), fs::perms::owner_all); }},
        {"full disk", nullptr, Keeps::Everything, false, true, "failed", [&](const fs::path&) {
             // Set only after the launch, so the store opens and loads normally and the first save
             // is what fails.
             full = std::make_unique<DiskFull>();
         },
         [&] { full.reset(); }},
        {"locked by another process",
         [&](const fs::path& f) {
             locker = std::make_unique<Locker>(f);
             ASSERT_TRUE(locker->Locked());
         },
         Keeps::Everything, false, true, "cannot be opened", nullptr, [&] { locker.reset(); }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Comes before the capture starts, so that nothing this setup logs mixes with the messages
        // of the fault.
        Reset();
        if (fault.before) fault.before(File());

        std::vector<std::string> lines;
        engine::log::SetCapture(&lines);
        {
            // The store is destroyed before the capture ends, so whatever it logs on exit is in
            // lines too.
            std::unique_ptr<engine::ProfileStore> store;
            {
                // Covers only the construction. Capabilities belong to a thread and pass to those
                // it starts, so the writer thread stays restricted while this one gets its rights
                // back.
                WithoutPermissionOverride player;
                store = std::make_unique<engine::ProfileStore>(File());
            }
            if (fault.during) fault.during(File());

            // The default of -1 equals no saved value, so a missing key cannot pass for a loaded
            // one.
            for (const auto& [key, value] : kSaved)
                EXPECT_EQ(store->GetInt(key, -1), fault.keeps == Keeps::Nothing ? -1 : value) << key;
            if (fault.keeps == Keeps::TheIntegerRows) {
                EXPECT_FALSE(store->HasKey("Real"));
            }

            // The player plays on: a won level, saved or held.
            store->SetInt("LevelNo", 8);
            store->SetInt("Coins", 2000);
            store->EndFrame();
            store->Flush();
            EXPECT_EQ(store->SavesFailing(), fault.savesFail);
            EXPECT_EQ(store->GetInt("LevelNo"), 8);

            if (fault.clear) {
                fault.clear();
                // No new SetInt is made: this Flush has to retry the changes held since the failed
                // save.
                store->Flush();
                EXPECT_FALSE(store->SavesFailing()) << "the held save went in once the fault cleared";
                EXPECT_EQ(ReadFile(File())["LevelNo"], 8);
                EXPECT_EQ(ReadFile(File())["Coins"], 2000);
                EXPECT_EQ(ReadFile(File())["Car3"], 1) << "what the game did not change stays";
            }
        }
        engine::log::SetCapture(nullptr);
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        EXPECT_NE(all.find(fault.says), std::string::npos) << all;
        EXPECT_EQ(MovedAside(), fault.movedAside ? 1u : 0u);
        if (!fault.savesFail) {
            EXPECT_EQ(ReadFile(File())["LevelNo"], 8) << "saved at once";
            if (fault.keeps != Keeps::Nothing) EXPECT_EQ(ReadFile(File())["Car3"], 1) << "what it kept is saved too";
        }
        // By now each save has gone in, at once or after the fault cleared, so the exit message
        // about lost changes must not appear.
        EXPECT_EQ(all.find("are lost"), std::string::npos) << all;
    }
}

// A fault that never clears: the player was told while playing, and quitting names what is lost.
TEST_F(ProfileFaults, ChangesThatNeverReachTheDiskAreReportedAtExit) {
    std::vector<std::string> lines;
    engine::log::SetCapture(&lines);
    {
        WithoutPermissionOverride player;
        fs::permissions(File(), fs::perms::owner_read);
        engine::ProfileStore store(File());
        EXPECT_TRUE(store.SavesFailing()) << "known before the first save";
        store.SetInt("Coins", 1);
        // Three calls touch two keys, and the message at exit counts keys: Coins and LevelNo make
        // the 2 looked for below.
        store.SetInt("Coins", 2);
        store.EndFrame();
        store.SetInt("LevelNo", 9);
        store.EndFrame();
        store.Flush();
    }
    engine::log::SetCapture(nullptr);
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    EXPECT_NE(all.find("2 changed values could not be written"), std::string::npos) << all;
    EXPECT_EQ(ReadFile(File()), kSaved) << "the file is as the last launch left it";
}

// A profile that cannot be read at all is never written over: its progress may be in there.
TEST_F(ProfileFaults, AnUnreadableProfileIsNeverOverwritten) {
    const std::string before = [&] {
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    {
        WithoutPermissionOverride player;
        fs::permissions(File(), fs::perms::none);
        engine::ProfileStore store(File());
        // The file could be opened and written from here on, yet the store must not return to it
        // with values built on an empty profile.
        fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);  // readable again mid-run
        EXPECT_FALSE(store.Persistent());
        EXPECT_TRUE(store.SavesFailing());
        store.SetInt("Coins", 5);  // from a balance of 0 the game believed in
        store.EndFrame();
        store.Flush();
    }
    // Coins must still be 1234 here and not the 5 set above.
    EXPECT_EQ(ReadFile(File()), kSaved);
}

}  // namespace
