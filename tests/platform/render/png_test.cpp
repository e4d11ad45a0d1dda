/*
 * Checks the PNG writer and reader against each other and against fixed bytes. Generated pictures
 * are encoded, their header is read byte by byte, and the decoded pixels must equal the input
 * exactly. The header and the greyscale sample matter because a writer and reader sharing one
 * mistake would still agree with each other. The remaining tests feed in damaged data, mismatched
 * buffers and unusable paths, and expect a failed result with a reason where one is asked for.
 */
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

// Reads four bytes, highest first, as PNG stores its numbers: 0, 0, 1, 0 gives 256. The caller
// must make sure that at + 3 is inside the buffer. Widening before the shift keeps a top byte of
// 128 or more out of the sign bit of an int.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

Image Pattern(int w, int h, int kind) {
    Image img(w, h);
    std::uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned overflow wraps, so the sequence is the same on each run. The byte is taken
            // from bits 16 to 23 because the low bits of such a generator repeat after short
            // cycles.
            noise = noise * 1103515245u + 12345u;
            const auto n = static_cast<std::uint8_t>(noise >> 16);
            switch (kind) {
                // The casts keep the low 8 bits, so in the 300-pixel column row 256 starts again
                // at 0.
                case 0: img.Set(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255}); break;
                // Alpha varies as well, so colours under a low alpha must come back unchanged too.
                case 1: img.Set(x, y, {n, static_cast<std::uint8_t>(n * 3), static_cast<std::uint8_t>(n ^ 0x5A), n}); break;
                default: img.Set(x, y, {40, 90, 200, 255}); break;
            }
        }
    return img;
}

TEST(PngWriter, WritesAnRgbaHeaderAndDecodesToTheSamePixels) {
    struct Case {
        const char* name;
        Image image;
    };
    const Case cases[] = {{"gradient", Pattern(256, 64, 0)}, {"noise", Pattern(97, 31, 1)}, {"flat", Pattern(540, 96, 2)},
                          {"one pixel", Pattern(1, 1, 1)}, {"one column", Pattern(1, 300, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = EncodePng(c.image);
        // The signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, together 33.
        // Passing this keeps the fixed offsets below inside the file.
        ASSERT_GT(file.size(), 33u);
        const std::vector<std::uint8_t> sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        ASSERT_TRUE(std::equal(sig.begin(), sig.end(), file.begin()));
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
        EXPECT_EQ(Be32(file, 16), static_cast<std::uint32_t>(c.image.width));
        EXPECT_EQ(Be32(file, 20), static_cast<std::uint32_t>(c.image.height));
        EXPECT_EQ(file[24], 8);  // bit depth
        EXPECT_EQ(file[25], 6);  // RGBA
        Image back;
        std::string error;
        ASSERT_TRUE(DecodePng(file, back, &error)) << error;
        EXPECT_EQ(back.width, c.image.width);
        EXPECT_EQ(back.height, c.image.height);
        EXPECT_EQ(back.rgba, c.image.rgba);
    }
    // Smooth pictures shrink a lot.
    const Image flat = Pattern(540, 96, 2);
    // The raw picture is 540 * 96 * 4 = 207360 bytes, so the file may be at most 4147 bytes.
    EXPECT_LT(EncodePng(flat).size() * 50, flat.rgba.size());
}

// A 2x1 greyscale PNG made by another encoder comes back as RGBA.
TEST(PngReader, ReadsOtherColourTypesAsRgba) {
    const std::vector<std::uint8_t> grey = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0xd1, 0x49, 0x20,
        0x56, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xf8, 0x0f, 0x00,
        0x01, 0x02, 0x01, 0x00, 0x42, 0xbe, 0xbc, 0x68, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
        0xae, 0x42, 0x60, 0x82};
    Image out;
    std::string error;
    ASSERT_TRUE(DecodePng(grey, out, &error)) << error;
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 1);
    EXPECT_EQ(out.At(0, 0), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(out.At(1, 0), (Rgba8{255, 255, 255, 255}));
}

TEST(PngReader, RejectsWhatIsNotAWholePng) {
    const auto good = EncodePng(Pattern(16, 16, 0));
    Image out;
    std::string error;
    ASSERT_TRUE(DecodePng(good, out, &error)) << error;

    // Half a file still opens with the right signature, so the decoder has to notice the missing
    // rest.
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size()) / 2);
    EXPECT_FALSE(DecodePng(truncated, out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DecodePng(Bytes("GIF89a not a png at all"), out, &error));
    EXPECT_FALSE(DecodePng({}, out, &error));
    EXPECT_FALSE(ReadPng("/nonexistent-dir/x.png", out, &error));
    // The path was not passed to the earlier calls, so finding it here proves that ReadPng wrote
    // this message.
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST(PngWriter, RefusesAnImageWhoseBufferDoesNotMatchItsSize) {
    Image broken(4, 4);
    // A 4 by 4 picture needs 64 bytes; with 10, an encoder trusting width and height would read
    // past the end.
    broken.rgba.resize(10);
    EXPECT_TRUE(EncodePng(broken).empty());
    EXPECT_TRUE(EncodePng(Image{}).empty());
    std::string error;
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", broken, &error));
    EXPECT_FALSE(error.empty());
    // This picture is valid, so the path is what makes the write fail.
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", Pattern(2, 2, 0), &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
