/*
 * Converts between Image and PNG bytes with the stb libraries, in memory or through a file. The
 * file functions are thin layers over the memory ones: WritePng checks and encodes before it opens
 * the path, and ReadPng loads the whole file before decoding it. Failures return false or an empty
 * vector, with a reason where the caller passed a string for it.
 */
#include "platform/render/png.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

// The library's functions stay private to this file, and only its PNG reader is compiled.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine::render {
namespace {

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Sizes are multiplied as size_t to avoid int overflow, and the width limit keeps the row stride,
// width * 4, within an int.
bool Consistent(const Image& image) {
    return !image.empty() &&
           image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4 &&
           image.width <= INT_MAX / 4;
}

// The encoder's output callback: context is the vector EncodePng passed in, and each block goes on
// its end.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image) {
    std::vector<std::uint8_t> out;
    if (!Consistent(image)) return out;
    if (!stbi_write_png_to_func(Append, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4))
        out.clear();
    return out;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    if (!Consistent(image)) return Fail(error, "image is empty or its pixel buffer has the wrong size");
    // Encoding comes before the open, because opening truncates: an image that cannot be encoded
    // leaves an existing file as it was.
    const auto bytes = EncodePng(image);
    if (bytes.empty()) return Fail(error, "cannot encode the image for " + path);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return Fail(error, "cannot open " + path + " for writing");
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return Fail(error, "cannot write " + path);
    return true;
}

bool DecodePng(std::span<const std::uint8_t> file, Image& out, std::string* error) {
    // The stb functions take the length as an int, so a larger size must be refused before the
    // cast.
    if (file.size() > static_cast<std::size_t>(INT_MAX)) return Fail(error, "PNG file too large");
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int length = static_cast<int>(file.size());
    // Probing the header first separates a file of another kind from a PNG whose data is damaged.
    if (!stbi_info_from_memory(bytes, length, nullptr, nullptr, nullptr)) return Fail(error, "not a PNG file");
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes stb expand grey, RGB and palette files to RGBA; channels only
    // receives the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (!pixels) return Fail(error, std::string("damaged PNG file: ") + stbi_failure_reason());
    // The caller's image is replaced only here, after decoding has succeeded. The stb buffer is
    // copied and then released with stb's own function.
    out = Image(w, h);
    std::memcpy(out.rgba.data(), pixels, out.rgba.size());
    stbi_image_free(pixels);
    return true;
}

bool ReadPng(const std::string& path, Image& out, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return Fail(error, "cannot open " + path);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!DecodePng(bytes, out, error)) {
        // DecodePng does not know the path, so it is put in front of the reason here.
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace engine::render
