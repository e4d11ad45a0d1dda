/*
 * Gives each test a directory keyed by process id and test name, so parallel test processes do not
 * collide, and removes it when the object goes out of scope.
 */
#pragma once
// Helpers shared by the analytics and remote-config tests: a private temporary directory and
// small file writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace sdk_test {

class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
        for (char& c : name) if (c == '/') c = '_';  // parameterised tests are named "Case/0"
        path_ = std::filesystem::temp_directory_path() / ("carsmash_sdk_" + std::to_string(::getpid()) + "_" + name);
        // Clears whatever an earlier process with the same id left behind, so the test starts
        // empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is disabled because two owners would both delete the same directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace sdk_test
