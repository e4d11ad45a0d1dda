#pragma once
// The player's profile: 32-bit integers under case-sensitive string keys, kept in a SQLite file.
// Reads come from memory. Writes are visible at once and collected during the frame; EndFrame
// hands that frame's changes to a writer thread, which commits them in one transaction, so a
// kill at any moment leaves the last committed frame whole and the frame never waits on disk.
// Main thread only, apart from the writer thread the store runs itself.
//
// When the file can be read but not written (a read-only file or folder, a full disk, another
// process holding it locked), the store loads what is there, plays on from memory and keeps
// trying: a failed commit is held and retried about once a second, so nothing is lost once the
// disk says yes again. SavesFailing() tells the game so it can tell the player.
//
// Transaction hooks (SetTransactionHooks) run on the writer thread around every attempt to write
// the file: the browser build keeps its copy of the file to the browser's storage from landing
// in the middle of a transaction, and copies it after each commit.
//
// With CARSMASH_SAVE_JOURNAL set to a file name, the writer appends to that file what it loaded
// and every commit it makes ("begin N ..." before, "saved N" after), so a test that kills the
// game can tell what the game knew to be saved.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace engine {

class ProfileStore {
public:
    // Opens or creates the store file, creating its parent folders. A file that is not a valid
    // store (not SQLite, a foreign table, a failed integrity check) is moved aside to
    // "<file>.damaged-<UTC time>" with a logged error and a fresh store starts in its place.
    // A file that cannot be opened for writing (permissions, locked, I/O error) is read from a
    // copy and left alone; writes are retried against it. A file that cannot be read at all is
    // never written this launch, so a profile the game could not see is never overwritten.
    // An empty path gives an in-memory store (tests).
    explicit ProfileStore(std::filesystem::path file = {});
    ~ProfileStore();  // hands over the open frame, commits everything, joins the writer

    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) const;  // from memory; allocates nothing
    bool HasKey(std::string_view key) const;
    void SetInt(std::string_view key, int value);                  // visible to reads at once
    void DeleteKey(std::string_view key);
    void DeleteAll();

    void EndFrame();           // hands this frame's changes to the writer (no-op if none); never waits on disk
    void Flush();              // blocks until everything handed over has had a commit attempt (exit, tests)
    void RequestCheckpoint();  // folds the write-ahead log into the file on the writer thread (scene load)
    // Room for a level's saves (keys written for the first time, the frame's changes, the
    // hand-over to the writer), so a frame that saves allocates nothing (scene load).
    void PrepareForFrames();

    const std::filesystem::path& Path() const;  // the file asked for; empty for an in-memory store
    bool Persistent() const;                    // false when nothing reaches the file this launch
    bool SavesFailing() const;                  // the last save failed, or the file cannot be written
    std::size_t CommittedTransactions() const;  // commits made by the writer so far (tests, bench)

    // Around each attempt of any store in the process to write its file, on its writer thread:
    // `begin` before the file is touched (it may wait), `end` once the attempt is over, told
    // whether it committed. Either may be nullptr.
    struct TransactionHooks {
        void (*begin)() = nullptr;
        void (*end)(bool committed) = nullptr;
    };
    static void SetTransactionHooks(TransactionHooks hooks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
