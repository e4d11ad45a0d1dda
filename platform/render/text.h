#pragma once
// Text through SDL2_ttf with the system's DejaVu fonts. Glyphs are rasterised at the exact pixel
// size they are shown at, so text stays crisp at any window size.
//
// A single line is also laid out here, glyph by glyph, the way SDL_ttf lays it out (HarfBuzz's
// shaping where SDL_ttf uses it, FreeType's kerning where it does not), from glyph boxes kept per
// font and size: measuring it and placing its glyphs from an atlas allocate nothing once the
// font's size has been met, and match SDL_ttf's own measure and image pixel for pixel.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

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

// One line laid out: where each glyph's pen stands in the text's image (the image Rasterise
// makes, outline padding included) and that image's size.
struct LaidOutGlyph {
    std::uint32_t index = 0;      // the font's glyph
    std::uint32_t codepoint = 0;  // the character it was shaped from (the first of its cluster)
    int x = 0;                    // pen column
};

struct TextLine {
    std::vector<LaidOutGlyph> glyphs;
    int width = 0, height = 0;  // of the image
    int baseline = 0;           // the image's row the glyphs stand on
};

// A glyph's fill (red) and outline (green) coverage (alpha unused), over the box of its ink, and
// where its top-left pixel sits from the pen on the baseline (y down). Empty for a glyph
// without ink (a space).
struct GlyphImage {
    Image coverage;
    int left = 0, top = 0;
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

    // A text of one line (no wrap width, no newline) laid out glyph by glyph; false for any
    // other text, for empty text or without fonts. Allocates nothing once the style's font size
    // has been laid out before and `out` holds room for the glyphs.
    bool LayOut(std::string_view utf8, const TextStyle& style, TextLine& out);

    // Loads the boxes of the style's printable ASCII and the shaper's tables for its size, so
    // that texts of it measure and lay out without loading anything.
    void Prepare(const TextStyle& style);

    // One glyph as LayOut places it (by its character; the style's size, weight and outline).
    // False when the font cannot draw it alone.
    bool RasteriseGlyph(std::uint32_t codepoint, const TextStyle& style, GlyphImage& out);

    // The font's glyph for a character (0: none), as shaping a text of it alone would find it.
    std::uint32_t GlyphIndex(std::uint32_t codepoint, const TextStyle& style);

    struct LayoutFace;  // the shaping side of one font at one size (text.cpp)

private:
    TTF_Font* Font(int size, bool bold, int outline);
    LayoutFace* Face(int size, bool bold);

    std::string regular_path_, bold_path_;
    bool ttf_started_ = false;
    bool warned_ = false;
    std::map<std::tuple<int, bool, int>, TTF_Font*> fonts_;
    struct Shaping;  // FreeType's library and the kept shaping buffer
    std::unique_ptr<Shaping> shaping_;
    std::map<std::pair<int, bool>, std::unique_ptr<LayoutFace>> faces_;
    TextLine measured_;  // Measure's layout, kept for its room
    TextLine prepared_;
};

}  // namespace engine::render
