#pragma once
// PNG files of our own: screenshots out, and (for tests and tools) PNGs back in.
//
// The writer emits 8-bit RGBA, non-interlaced, with per-row filters chosen by the usual
// minimum-sum heuristic and a zlib stream from our own deflate (LZ77 with fixed Huffman codes,
// or stored blocks). The reader takes any 8-bit grey/RGB/RGBA/grey-alpha, non-interlaced PNG
// and understands all three deflate block types.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace engine::render {

enum class Deflate {
    Stored,  // no compression: raw blocks of at most 65535 bytes
    Fast,    // LZ77 matches with fixed Huffman codes
};

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);  // as PNG chunks use it
std::uint32_t Adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);  // as zlib uses it

std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> bytes, Deflate mode = Deflate::Fast);
bool ZlibDecompress(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& out, std::string* error = nullptr);

std::vector<std::uint8_t> EncodePng(const Image& image, Deflate mode = Deflate::Fast);
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr);

bool DecodePng(std::span<const std::uint8_t> file, Image& out, std::string* error = nullptr);
bool ReadPng(const std::string& path, Image& out, std::string* error = nullptr);

}  // namespace engine::render
