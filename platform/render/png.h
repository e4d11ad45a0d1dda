#pragma once
// PNG files: screenshots out, and (for tests and tools) PNGs back in, through the stb image
// libraries (Debian's libstb-dev; header-only, so the same code builds for the web).
//
// The writer emits 8-bit RGBA. The reader takes any PNG the library reads (grey, grey-alpha,
// RGB, RGBA, palette, 16-bit, interlaced) and returns it as RGBA8. The reader does not check
// chunk checksums: it serves our own files, never downloads.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace engine::render {

// Empty when the image is empty or its pixel buffer does not match its size.
std::vector<std::uint8_t> EncodePng(const Image& image);
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr);

bool DecodePng(std::span<const std::uint8_t> file, Image& out, std::string* error = nullptr);
bool ReadPng(const std::string& path, Image& out, std::string* error = nullptr);

}  // namespace engine::render
