#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/png.h"

namespace {

using namespace engine::render;

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

Image Pattern(int w, int h, int kind) {
    Image img(w, h);
    std::uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const auto n = static_cast<std::uint8_t>(noise >> 16);
            switch (kind) {
                case 0: img.Set(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255}); break;
                case 1: img.Set(x, y, {n, static_cast<std::uint8_t>(n * 3), static_cast<std::uint8_t>(n ^ 0x5A), n}); break;
                default: img.Set(x, y, {40, 90, 200, 255}); break;
            }
        }
    return img;
}

TEST(Checksums, MatchTheirPublishedCheckValues) {
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32(Bytes("")), 0u);
    EXPECT_EQ(Adler32(Bytes("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(Adler32(Bytes("")), 1u);
    // Running sums over pieces equal the sum over the whole.
    const auto all = Bytes("carsmash smashes cars");
    EXPECT_EQ(Crc32(std::span(all).subspan(8), Crc32(std::span(all).first(8))), Crc32(all));
    std::vector<std::uint8_t> big(100000, 0xFF);  // long enough to overflow without the periodic modulo
    EXPECT_EQ(Adler32(std::span(big).subspan(50000), Adler32(std::span(big).first(50000))), Adler32(big));
}

// Walks a stored-block PNG by hand: chunk CRCs, the header, and the raw rows in the blocks.
TEST(PngWriter, StoredFileHasValidChunksAndTheRawPixels) {
    const Image img = Pattern(300, 60, 1);  // 1201-byte rows: more than one 64 KiB stored block
    const auto file = EncodePng(img, Deflate::Stored);
    ASSERT_GT(file.size(), 8u);
    const std::vector<std::uint8_t> sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(sig.begin(), sig.end(), file.begin()));

    std::vector<std::string> types;
    std::vector<std::uint8_t> idat;
    std::size_t pos = 8;
    while (pos + 12 <= file.size()) {
        const std::uint32_t len = Be32(file, pos);
        const std::string type(file.begin() + static_cast<long>(pos) + 4, file.begin() + static_cast<long>(pos) + 8);
        ASSERT_LE(pos + 12 + len, file.size());
        EXPECT_EQ(Crc32(std::span(file).subspan(pos + 4, 4 + len)), Be32(file, pos + 8 + len)) << type;
        if (type == "IHDR") {
            ASSERT_EQ(len, 13u);
            EXPECT_EQ(Be32(file, pos + 8), 300u);
            EXPECT_EQ(Be32(file, pos + 12), 60u);
            EXPECT_EQ(file[pos + 16], 8);  // bit depth
            EXPECT_EQ(file[pos + 17], 6);  // RGBA
            EXPECT_EQ(file[pos + 20], 0);  // not interlaced
        }
        if (type == "IDAT") idat.insert(idat.end(), file.begin() + static_cast<long>(pos) + 8, file.begin() + static_cast<long>(pos + 8 + len));
        types.push_back(type);
        pos += 12 + len;
    }
    EXPECT_EQ(pos, file.size());
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");

    ASSERT_GE(idat.size(), 6u);
    EXPECT_EQ(idat[0] & 0x0F, 8);
    EXPECT_EQ(((idat[0] << 8) | idat[1]) % 31, 0);
    std::vector<std::uint8_t> raw;
    std::size_t p = 2;
    int blocks = 0;
    for (bool last = false; !last; ++blocks) {
        ASSERT_LT(p + 5, idat.size());
        last = idat[p] & 1;
        ASSERT_EQ((idat[p] >> 1) & 3, 0) << "a stored block";
        const std::uint16_t len = static_cast<std::uint16_t>(idat[p + 1] | (idat[p + 2] << 8));
        const std::uint16_t nlen = static_cast<std::uint16_t>(idat[p + 3] | (idat[p + 4] << 8));
        ASSERT_EQ(static_cast<std::uint16_t>(~nlen), len);
        raw.insert(raw.end(), idat.begin() + static_cast<long>(p) + 5, idat.begin() + static_cast<long>(p + 5 + len));
        p += 5 + len;
    }
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(Be32(idat, p), Adler32(raw));
    EXPECT_EQ(p + 4, idat.size());

    ASSERT_EQ(raw.size(), 60u * (300 * 4 + 1));
    for (int y = 0; y < 60; ++y) {
        const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * 1201;
        ASSERT_EQ(row[0], 0) << "filter of row " << y;
        ASSERT_TRUE(std::equal(row + 1, row + 1201, img.rgba.begin() + y * 1200)) << "row " << y;
    }
}

TEST(PngWriter, CompressedFilesDecodeToTheSamePixels) {
    struct Case {
        const char* name;
        Image image;
    };
    const Case cases[] = {{"gradient", Pattern(256, 64, 0)}, {"noise", Pattern(97, 31, 1)}, {"flat", Pattern(540, 96, 2)},
                          {"one pixel", Pattern(1, 1, 1)}, {"one column", Pattern(1, 300, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Deflate mode : {Deflate::Stored, Deflate::Fast}) {
            const auto file = EncodePng(c.image, mode);
            Image back;
            std::string error;
            ASSERT_TRUE(DecodePng(file, back, &error)) << error;
            EXPECT_EQ(back.width, c.image.width);
            EXPECT_EQ(back.height, c.image.height);
            EXPECT_EQ(back.rgba, c.image.rgba);
        }
    }
    // Smooth pictures shrink a lot.
    const Image flat = Pattern(540, 96, 2);
    EXPECT_LT(EncodePng(flat, Deflate::Fast).size() * 50, EncodePng(flat, Deflate::Stored).size());
}

TEST(Inflate, ReadsAStreamFromAnotherEncoder) {
    // zlib at level 9 chose a dynamic-Huffman block for these 300 bytes.
    const std::vector<std::uint8_t> stream = {0x78, 0xda, 0xed, 0xca, 0xb1, 0x11, 0x00, 0x30, 0x08, 0x02, 0xc0,
                                              0x59, 0xf1, 0x50, 0x51, 0xf6, 0xef, 0xad, 0xb2, 0x45, 0xbe, 0x7e,
                                              0xa8, 0x97, 0x88, 0xf4, 0x9a, 0x70, 0x28, 0x73, 0x18, 0x14, 0x59,
                                              0x9e, 0x81, 0xaa, 0xf1, 0xc3, 0x0b, 0x07, 0x47, 0x98, 0x77, 0x87};
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 300; ++i) expected.push_back(static_cast<std::uint8_t>((i * i * 7 + i / 3) % 11 + 97));
    std::vector<std::uint8_t> out;
    std::string error;
    ASSERT_TRUE(ZlibDecompress(stream, out, &error)) << error;
    EXPECT_EQ(out, expected);

    auto corrupt = stream;
    corrupt.back() ^= 1;
    EXPECT_FALSE(ZlibDecompress(corrupt, out, &error));
    EXPECT_NE(error.find("Adler"), std::string::npos);
}

TEST(PngReader, RejectsDamagedFiles) {
    const auto good = EncodePng(Pattern(16, 16, 0));
    Image out;
    std::string error;
    ASSERT_TRUE(DecodePng(good, out, &error)) << error;

    auto flipped = good;
    flipped[45] ^= 0x10;  // inside the IDAT data
    EXPECT_FALSE(DecodePng(flipped, out, &error));
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;

    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size()) - 20);
    EXPECT_FALSE(DecodePng(truncated, out, &error));
    EXPECT_FALSE(DecodePng(Bytes("GIF89a not a png at all"), out, &error));
}

TEST(PngWriter, RefusesAnImageWhoseBufferDoesNotMatchItsSize) {
    Image broken(4, 4);
    broken.rgba.resize(10);
    std::string error;
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", broken, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", Pattern(2, 2, 0), &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
