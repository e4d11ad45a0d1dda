/*
 * Gives the fuzz targets a folder on disk and a silent log. WriteInput turns raw bytes into a file
 * below ScratchDir, whose folder lives in a function-local static and so lasts until the process
 * exits.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <spdlog/spdlog.h>

#include "platform/core/log.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path dir;
    Scratch() {
        // mkdtemp replaces the X characters in place, so it needs this writable copy; when it
        // fails, a fixed name is used instead.
        std::string templ = (fs::temp_directory_path() / "carsmash-fuzz-XXXXXX").string();
        dir = ::mkdtemp(templ.data()) ? fs::path(templ) : fs::temp_directory_path() / "carsmash-fuzz";
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload reports failure without throwing out of the destructor.
        fs::remove_all(dir, ec);
    }
};

}  // namespace

const fs::path& ScratchDir() {
    static Scratch scratch;
    return scratch.dir;
}

fs::path WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    const fs::path file = ScratchDir() / fs::path(name);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

void Quiet() {
    static const bool once = [] {
        engine::log::SetQuiet(true);
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)once;
}

}  // namespace fuzz
