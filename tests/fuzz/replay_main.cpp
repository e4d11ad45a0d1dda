// Without libFuzzer (the dev and sanitizer builds), each fuzz target is a test that feeds it
// every file named on its command line, folders recursively: the seed corpus and every input
// that once crashed, so a fixed fault stays fixed.

#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int Feed(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file()) inputs += Feed(entry.path());
        } else if (fs::is_regular_file(path)) {
            inputs += Feed(path);
        }
    }
    std::printf("%s: %d inputs, no crash\n", argv[0], inputs);
    return 0;
}
