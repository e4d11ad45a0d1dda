// The profile store opened on arbitrary bytes: it must load what it can or move the file
// aside, then read, write and save as usual. The file and its folder are writable, so a save
// that fails is a fault too: the player's progress would never reach the disk.
#include "platform/core/profile_store.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    const auto dir = fuzz::ScratchDir() / "profile";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    const auto file = fuzz::WriteInput("profile/profile.db", data, size);
    {
        engine::ProfileStore store(file);
        store.SetInt("Coins", store.GetInt("Coins") + 1);
        store.SetInt("LevelNo", store.GetInt("LevelNo"));
        store.EndFrame();
        store.Flush();
        if (store.SavesFailing()) std::abort();
    }
    engine::ProfileStore reopened(file);
    reopened.GetInt("Coins");
    return 0;
}
