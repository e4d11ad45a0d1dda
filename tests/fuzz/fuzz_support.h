#pragma once
// Shared by the fuzz targets: a scratch folder per process for inputs the parsers read from
// files, and a quiet log (the parsers report every bad input, which is the point, not news).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace fuzz {

// The scratch folder of this process, made on first use and removed at exit.
const std::filesystem::path& ScratchDir();

// Writes the input to `name` below the scratch folder (parent folders made) and returns its path.
std::filesystem::path WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size);

// Logging off except for what the sanitizers print.
void Quiet();

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
