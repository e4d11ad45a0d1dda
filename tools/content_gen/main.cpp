// carsmash_content: writes the generated scenes and templates into the content folder, or with
// --check reports every file that differs from what it would write (exit 1 if any does).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tools/content_gen/generator.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    fs::path out = CARSMASH_CONTENT_DIR;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            // --out takes the next argument as its value, so a trailing --out with nothing after
            // it ends in the usage message.
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: carsmash_content [--out DIR] [--check]\n");
            return 2;
        }
    }
    const auto files = carsmash::content::GenerateContent();
    int differences = 0;
    std::set<std::string> written;
    for (const auto& f : files) {
        const fs::path path = out / f.path;
        // This name and the directory entries below are both normalised before they are compared;
        // a difference in spelling alone would make a freshly written file count as left over and
        // be deleted.
        written.insert(path.lexically_normal().string());
        if (check) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream have;
            have << in.rdbuf();
            // Reading through the buffer leaves the state of `in` untouched, so a false `in` here
            // means the file could not be opened, and that picks the word printed below.
            if (!in || have.str() != f.text) {
                std::printf("%s: %s\n", f.path.c_str(), in ? "differs" : "missing");
                ++differences;
            }
            continue;
        }
        fs::create_directories(path.parent_path());
        std::ofstream o(path, std::ios::binary);
        o << f.text;
        if (!o) {
            std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    // Files left in the generated folders from an older recipe.
    for (const auto& folder : carsmash::content::GeneratedFolders()) {
        // With the error code, a folder that does not exist gives an empty loop instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out / folder, ec)) {
            const std::string p = e.path().lexically_normal().string();
            if (written.count(p)) continue;
            if (check) {
                std::printf("%s: not generated\n", p.c_str());
                ++differences;
            } else {
                fs::remove(e.path());
            }
        }
    }
    if (check) {
        // Missing files and leftovers count too, so the second number can exceed the first.
        std::printf("content: %zu generated files, %d differ\n", files.size(), differences);
        return differences == 0 ? 0 : 1;
    }
    std::printf("content: wrote %zu files under %s\n", files.size(), out.string().c_str());
    return 0;
}
