/*
 * Exercises ProfileStore, which answers from memory and has its changes written to an SQLite file
 * by a writer thread. SetInt and the delete calls change memory at once, EndFrame hands the
 * frame's changes over as one transaction, and Flush returns after they have been tried. The tests
 * then look at the result through a second store or a plain SQLite connection. Others damage the
 * file, lock it from another connection or kill a process mid-write, to see what is kept.
 */
#include "platform/core/profile_store.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged, zeros included; a file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same size and seed give the same bytes in every run, and different seeds make files that can
// be told apart.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

void WriteBytes(const fs::path& file, const std::string& bytes, std::size_t offset = 0) {
    // Opening for both reading and writing keeps the existing content, so bytes can be replaced in
    // the middle. It fails if the file is missing, and the plain output mode on the next line then
    // creates it.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) out.open(file, std::ios::binary | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL against a file directly, the way another program would see it.
void ExecSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The condition is pasted into the SQL as it stands, so "1" counts every row. A failure gives -1,
// which cannot be mistaken for an empty result.
int CountRows(const fs::path& file, const char* where) {
    sqlite3* db = nullptr;
    sqlite3_open(file.string().c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM prefs WHERE ") + where;
    int count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

class ProfileStoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("carsmash-profile-" + std::to_string(getpid()) + "-" + test->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // SetUp does not create the data folder, so a store opened on a fresh path has to make it.
    fs::path File() const { return dir_ / "data" / "profile.db"; }

    std::vector<fs::path> MovedAside() const {
        std::vector<fs::path> moved;
        for (const auto& entry : fs::directory_iterator(File().parent_path())) {
            const std::string name = entry.path().filename().string();
            // SQLite's companion files are skipped, so each profile moved aside counts once. The
            // folder must exist, or the iterator above throws.
            if (name.starts_with("profile.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
                moved.push_back(entry.path());
        }
        return moved;
    }

    fs::path dir_;
};

TEST_F(ProfileStoreFile, ValuesSurviveIntoTheNextInstance) {
    {
        engine::ProfileStore store(File());
        ASSERT_TRUE(store.Persistent());
        store.SetInt("Coins", 500);
        store.SetInt("Coins", 725);  // the last write of a frame wins
        store.SetInt("Min", INT_MIN);
        store.SetInt("Max", INT_MAX);
        store.SetInt("Zero", 0);
        store.SetInt("Gone", 1);
        store.EndFrame();
        // Deletes in a later frame than the one that wrote the key, so the removal must reach the
        // file as a change of its own.
        store.DeleteKey("Gone");
        store.SetInt("Unframed", 9);  // never handed over by EndFrame: the destructor does it
        EXPECT_EQ(store.GetInt("Coins"), 725);
        EXPECT_FALSE(store.HasKey("Gone"));
    }
    // The first store is gone by now, so these values can only come from the file.
    engine::ProfileStore store(File());
    EXPECT_EQ(store.Path(), File());
    EXPECT_EQ(store.GetInt("Coins"), 725);
    EXPECT_EQ(store.GetInt("Min"), INT_MIN);
    EXPECT_EQ(store.GetInt("Max"), INT_MAX);
    EXPECT_TRUE(store.HasKey("Zero"));
    EXPECT_EQ(store.GetInt("Zero", 1), 0);  // a stored 0 is not a missing key
    EXPECT_EQ(store.GetInt("Unframed"), 9);
    EXPECT_FALSE(store.HasKey("Gone"));
    EXPECT_EQ(store.GetInt("Gone", 42), 42);
}

TEST_F(ProfileStoreFile, KeysFirstWrittenAfterALoadPreparedTheStoreAreStoredAsAnyOther) {
    // More new keys than are made ahead, long and short, some deleted again; the store is
    // prepared twice, as two scene loads do.
    std::vector<std::string> keys;
    // Every third key is long and the rest are short, so both lengths are met before and after the
    // second preparation.
    for (int i = 0; i < 40; ++i) keys.push_back(i % 3 ? "K" + std::to_string(i) : "AlreadyCarUnlockLongerThanRoomFor" + std::to_string(i));
    {
        engine::ProfileStore store(File());
        store.SetInt("Before", 1);
        store.PrepareForFrames();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i == 20) store.PrepareForFrames();
            EXPECT_FALSE(store.HasKey(keys[i]));
            store.SetInt(keys[i], static_cast<int>(i) + 100);
            // Set and deleted within one frame, for i = 0, 7, 14, 21, 28 and 35: six keys that
            // must leave no row.
            if (i % 7 == 0) store.DeleteKey(keys[i]);
            store.EndFrame();
        }
        store.DeleteKey("NeverWritten");
        store.EndFrame();
        EXPECT_FALSE(store.HasKey("NeverWritten"));
    }
    engine::ProfileStore store(File());
    EXPECT_EQ(store.GetInt("Before"), 1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i % 7 == 0) EXPECT_FALSE(store.HasKey(keys[i])) << keys[i];
        else EXPECT_EQ(store.GetInt(keys[i]), static_cast<int>(i) + 100) << keys[i];
    }
    // Nothing but the game's keys reached the file.
    EXPECT_EQ(CountRows(File(), "1"), 1 + static_cast<int>(keys.size()) - 6);
}

TEST_F(ProfileStoreFile, KeysAreCaseSensitiveAndMissingKeysGiveTheDefault) {
    struct Case {
        const char* key;
        std::optional<int> stored;
    };
    // Around the stored Car1 and Car10 lie near misses: other case, a shorter and a longer name, a
    // trailing space and the empty key. None of them may match.
    const Case cases[] = {
        {"Car1", 1},          {"Car10", 10},        {"car1", std::nullopt}, {"CAR1", std::nullopt},
        {"Car", std::nullopt}, {"Car100", std::nullopt}, {"Car1 ", std::nullopt}, {"", std::nullopt},
        {"Breaklvl", std::nullopt},
    };
    // Run on the store that was written and on one loaded from the file, so both ways of filling
    // memory follow the same key rules.
    auto check = [&](const engine::ProfileStore& store, const char* when) {
        for (const Case& c : cases) {
            EXPECT_EQ(store.HasKey(c.key), c.stored.has_value()) << when << " '" << c.key << "'";
            EXPECT_EQ(store.GetInt(c.key, -7), c.stored.value_or(-7)) << when << " '" << c.key << "'";
        }
        EXPECT_EQ(store.GetInt("car1"), 0);  // the default default
    };
    {
        engine::ProfileStore store(File());
        for (const Case& c : cases) EXPECT_FALSE(store.HasKey(c.key)) << "fresh '" << c.key << "'";
        store.SetInt("Car1", 1);
        store.SetInt("Car10", 10);
        check(store, "in memory");
    }
    engine::ProfileStore store(File());
    check(store, "reloaded");
}

TEST_F(ProfileStoreFile, EachFrameWithChangesIsOneTransaction) {
    engine::ProfileStore store(File());
    store.EndFrame();
    store.Flush();
    EXPECT_EQ(store.CommittedTransactions(), 0u) << "a frame without changes writes nothing";

    for (int i = 0; i < 50; ++i) store.SetInt("Key" + std::to_string(i), i);
    // Set and deleted in the same frame, so 49 of the 50 keys remain; Coins later brings the file
    // back to the 50 rows checked at the end.
    store.DeleteKey("Key3");
    store.EndFrame();
    store.Flush();
    EXPECT_EQ(store.CommittedTransactions(), 1u);

    store.SetInt("Coins", 3);
    store.EndFrame();
    store.EndFrame();  // nothing new since the last one
    store.Flush();
    EXPECT_EQ(store.CommittedTransactions(), 2u);
    EXPECT_EQ(CountRows(File(), "1"), 50);
}

// The transaction hooks (the browser copies the file to its storage between transactions, and
// after each commit): every attempt is bracketed, a commit is in the file when its end runs, and
// a failed attempt ends uncommitted.
fs::path g_hookedFile;
// The hooks are plain functions without a context argument, so the record of calls and the path
// they look at are globals.
std::string g_hookCalls;
void HookBegin() { g_hookCalls += "["; }
void HookEnd(bool committed) {
    g_hookCalls += committed ? "commit" : "failed";
    // Looks through a connection of its own, which sees committed data only; "+7" therefore means
    // the commit was already in the file when the hook ran.
    if (committed) g_hookCalls += CountRows(g_hookedFile, "key = 'Coins' AND value = 7") == 1 ? "+7" : "-7";
    g_hookCalls += "]";
}

TEST_F(ProfileStoreFile, TransactionHooksBracketEveryAttemptAndSeeEachCommitInTheFile) {
    g_hookedFile = File();
    g_hookCalls.clear();
    engine::ProfileStore store(File());
    // The hooks are set on the class and not on this store, so they are taken off again below
    // before other tests open stores.
    engine::ProfileStore::SetTransactionHooks({&HookBegin, &HookEnd});

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().string().c_str(), &other), SQLITE_OK);
    // Takes the write lock at once, so the store's transactions fail until the rollback.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.SetInt("Coins", 7);
    store.EndFrame();
    store.Flush();
    // The writer may take the frame before Flush does, and Flush then tries once more: one
    // attempt or two, each failed.
    EXPECT_TRUE(g_hookCalls == "[failed]" || g_hookCalls == "[failed][failed]") << "the file was locked: " << g_hookCalls;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    g_hookCalls.clear();
    // Retries the frame held since the lock, which makes the first commit; Other then makes the
    // second. The Coins row is 7 at both, hence two times "+7".
    store.Flush();
    store.SetInt("Other", 1);
    store.EndFrame();
    store.Flush();
    engine::ProfileStore::SetTransactionHooks({});
    EXPECT_EQ(g_hookCalls, "[commit+7][commit+7]");
    EXPECT_EQ(store.CommittedTransactions(), 2u);
}

TEST_F(ProfileStoreFile, DeleteAllClearsMemoryAtOnceAndTheFileWithTheFrame) {
    {
        engine::ProfileStore store(File());
        store.SetInt("A", 1);
        store.SetInt("B", 2);
        store.EndFrame();
        // A and B were already handed over, and C is set after this call, so the file must get the
        // three steps in order: write, clear, write C.
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("A"));
        store.SetInt("C", 3);
    }
    engine::ProfileStore store(File());
    EXPECT_FALSE(store.HasKey("A"));
    EXPECT_FALSE(store.HasKey("B"));
    EXPECT_EQ(store.GetInt("C"), 3);
}

TEST_F(ProfileStoreFile, DamagedFileIsMovedAsideAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"random bytes", [](const fs::path& file) { WriteBytes(file, RandomBytes(8192, 1)); }},
        {"another program's database",
         [](const fs::path& file) {
             ExecSql(file, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('me', 3)");
         }},
        {"prefs table with other columns",
         [](const fs::path& file) { ExecSql(file, "CREATE TABLE prefs(name TEXT, amount INTEGER, extra)"); }},
        {"a store with a trashed page",
         [](const fs::path& file) {
             {
                 engine::ProfileStore store(file);
                 // 400 rows give the table more than a trivial amount of data. The damage below
                 // starts at byte 4096, so the SQLite header at the start of the file stays whole.
                 for (int i = 0; i < 400; ++i) store.SetInt("Key" + std::to_string(i), i);
             }
             WriteBytes(file, RandomBytes(4096, 2), 4096);  // the table's root page
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        // The damage functions write the file without a store to create its folder.
        fs::create_directories(File().parent_path());
        c.damage(File());
        // Taken before the store opens the file, to prove later that the copy moved aside matches
        // byte for byte.
        const std::string original = ReadBytes(File());

        std::vector<std::string> lines;
        engine::log::SetCapture(&lines);
        {
            engine::ProfileStore store(File());
            // Ends the capture straight after construction, so lines holds only what loading the
            // damaged file logged.
            engine::log::SetCapture(nullptr);
            EXPECT_TRUE(store.Persistent());
            EXPECT_FALSE(store.HasKey("Key1"));
            store.SetInt("Coins", 5);
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("damaged"), std::string::npos) << lines[0];

        const auto moved = MovedAside();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(ReadBytes(moved[0]), original) << "the player's old file is kept as it was";

        // Opened a second time to show that the fresh store reads back its value and is not moved
        // aside in turn.
        engine::ProfileStore reopened(File());
        EXPECT_EQ(reopened.GetInt("Coins"), 5);
        EXPECT_EQ(MovedAside().size(), 1u) << "the fresh store is not itself damaged";
    }
}

TEST_F(ProfileStoreFile, ASecondDamageKeepsTheFirstCopy) {
    fs::create_directories(File().parent_path());
    WriteBytes(File(), RandomBytes(4096, 3));
    { engine::ProfileStore store(File()); }
    // Removes the fresh store the first launch made, as WriteBytes would otherwise only overwrite
    // the start of it.
    fs::remove(File());
    WriteBytes(File(), RandomBytes(4096, 4));
    { engine::ProfileStore store(File()); }
    const auto moved = MovedAside();
    // Both launches had to pick different names; a repeated one would have replaced the first
    // copy.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_NE(ReadBytes(moved[0]), ReadBytes(moved[1]));
}

TEST_F(ProfileStoreFile, RowsThatAreNotInt32AreSkippedAndTheRestLoad) {
    fs::create_directories(File().parent_path());
    // An INTEGER column in SQLite still stores 1.5, 'abc' and a blob as they are. 4294967296 is an
    // integer but needs more than 32 bits, while -2147483648 is the lowest value that fits.
    ExecSql(File(),
            "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
            "INSERT INTO prefs VALUES('Coins', 10), ('Real', 1.5), ('Text', 'abc'), ('Big', 4294967296),"
            "('Blob', x'00'), ('Low', -2147483648)");
    {
        engine::ProfileStore store(File());
        EXPECT_TRUE(store.Persistent());
        EXPECT_EQ(store.GetInt("Coins"), 10);
        EXPECT_EQ(store.GetInt("Low"), INT_MIN);
        for (const char* key : {"Real", "Text", "Big", "Blob"}) EXPECT_FALSE(store.HasKey(key)) << key;
        // A row skipped at loading counts as missing in memory, yet setting its key must replace
        // the row on disk.
        store.SetInt("Real", 2);
        store.DeleteKey("Text");  // only on disk, never loaded: still removed there
    }
    EXPECT_TRUE(MovedAside().empty());
    EXPECT_EQ(CountRows(File(), "key = 'Real' AND value = 2"), 1);
    EXPECT_EQ(CountRows(File(), "key = 'Text'"), 0);
    EXPECT_EQ(CountRows(File(), "key = 'Big'"), 1) << "rows the game never touched stay as they are";
}

TEST_F(ProfileStoreFile, AFileThatCannotBeOpenedIsLeftAloneAndTheStoreRunsInMemory) {
    fs::create_directories(File());  // a folder where the file should be
    engine::ProfileStore store(File());
    EXPECT_FALSE(store.Persistent());
    store.SetInt("Coins", 4);
    // Ending a frame and flushing must return normally although there is no file to write to.
    store.EndFrame();
    store.Flush();
    EXPECT_EQ(store.GetInt("Coins"), 4);
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_TRUE(MovedAside().empty());
}

TEST_F(ProfileStoreFile, AFailedWriteIsKeptAndCommittedLater) {
    engine::ProfileStore store(File());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().string().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);  // holds the write lock

    store.SetInt("A", 1);
    store.EndFrame();
    // Returns after the attempt has failed; the change to A stays queued for a later try.
    store.Flush();
    EXPECT_EQ(store.CommittedTransactions(), 0u);
    EXPECT_EQ(store.GetInt("A"), 1);

    // Frames ended while the writer is stuck are kept as well, the last value of a key winning.
    store.SetInt("B", 2);
    store.EndFrame();
    store.SetInt("B", 3);
    store.SetInt("C", 1);
    store.EndFrame();
    // C was set in the frame before, so the held changes must keep the delete as the last word on
    // it.
    store.DeleteKey("C");
    store.EndFrame();

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    store.Flush();
    // How many transactions the held frames become depends on when the writer picks them up, so
    // only a lower bound is sure.
    EXPECT_GE(store.CommittedTransactions(), 1u);
    // Counts 2 only if A arrived and B holds 3, the later of its two values.
    EXPECT_EQ(CountRows(File(), "(key = 'A' AND value = 1) OR (key = 'B' AND value = 3)"), 2);
    EXPECT_EQ(CountRows(File(), "key = 'C'"), 0);
}

// A child process plays frames that each set every key to the frame's number, and is killed
// mid-run; the file must then hold one whole frame. Three rounds, each carrying on from the
// file the last kill left behind.
TEST_F(ProfileStoreFile, AKilledProcessLeavesTheLastCommittedFrameWhole) {
    const char* const keys[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    // The frame number found after the previous kill. Each child gets its current value through
    // the fork.
    int last = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The store (and its writer thread) is created only after the fork.
            close(ready[0]);
            engine::ProfileStore store(File());
            // A missing A reads as 0, so the first round starts at frame 1 and later ones at the
            // stored number plus one. The loop has no end: the child stops only by the kill.
            for (int n = store.GetInt("A") + 1;; ++n) {
                for (const char* key : keys) store.SetInt(key, n);
                store.EndFrame();
                if (n == last + 1) {
                    // Only the first frame is flushed before the parent is told, which guarantees
                    // one commit. Later frames run without waiting, so the kill may land anywhere
                    // in a write.
                    store.Flush();
                    const char byte = 1;
                    if (write(ready[1], &byte, 1) != 1) _exit(1);
                }
            }
        }
        // Without this the read below would block for good if the child died before writing its
        // byte.
        close(ready[1]);
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (started) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // SIGKILL cannot be caught, so no destructor or final flush runs in the child.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Checked only after waitpid, so a child that failed to start is still collected.
        ASSERT_TRUE(started) << "the child never committed its first frame";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        engine::ProfileStore store(File());
        EXPECT_TRUE(MovedAside().empty());
        const int a = store.GetInt("A");
        EXPECT_GT(a, last) << "the child's first frame was committed";
        // Every frame gives all eight keys the same number, so one key that differs from A would
        // mean a frame written in part.
        for (const char* key : keys) EXPECT_EQ(store.GetInt(key, -1), a) << key;
        last = a;
    }
}

}  // namespace
