#pragma once
// Text through SDL2_ttf with the system's DejaVu fonts. Glyphs are rasterised at the exact pixel
// size they are shown at, so text stays crisp at any window size.

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include <glm/glm.hpp>

#include "platform/render/frame.h"
#include "platform/render/image.h"

typedef struct _TTF_Font TTF_Font;

namespace engine::render {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDefaultBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct TextStyle {
    int size = 32;          // pixels
    bool bold = false;
    int outline = 0;        // pixels
    int wrap_width = 0;     // pixels, 0: one line (newlines still break)
    HAlign align = HAlign::Left;  // of the lines within a wrapped block
};

class FontLibrary {
public:
    FontLibrary(std::string regular_path = kDefaultFontPath, std::string bold_path = kDefaultBoldFontPath);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    bool available();  // the font engine started and the regular font opens

    // Size of the text block in pixels. Without fonts, an estimate from the glyph count.
    glm::vec2 Measure(std::string_view utf8, const TextStyle& style);

    // The text as coverage: red holds the glyphs, green their outline (when style.outline > 0).
    // The image is padded by the outline width on every side. False for empty text or no font.
    bool Rasterise(std::string_view utf8, const TextStyle& style, Image& out);

private:
    TTF_Font* Font(int size, bool bold, int outline);

    std::string regular_path_, bold_path_;
    bool ttf_started_ = false;
    bool warned_ = false;
    std::map<std::tuple<int, bool, int>, TTF_Font*> fonts_;
};

}  // namespace engine::render
