// Lines laid out glyph by glyph against SDL_ttf's own measure and image of the same text.

#include <algorithm>
#include <string>
#include <vector>

#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include "platform/render/text.h"

namespace {

using namespace engine::render;

struct Case {
    const char* text;
    int size;
    bool bold;
    int outline;
};

// Kerned pairs (AV, To, Wa), ink left of the pen (j), wide and narrow glyphs, digits, a leading
// and a trailing space, a multiplication sign and a bullet outside ASCII.
const Case kCases[] = {
    {"AVATAR Towel Wave", 36, false, 0}, {"REWARD 950", 38, true, 3},   {"jiggly", 17, false, 0},
    {" 1% ", 24, true, 2},               {"x2 \u00d7 \u2022", 30, false, 1}, {"CLAIM", 39, true, 4},
    {"LEVEL 12", 11, false, 0},          {"Mmm..., WWW!", 64, true, 0},  {"7", 9, false, 1},
};

TEST(TextLayout, MeasuresLikeSdlTtfAndComposesItsImageFromGlyphs) {
    FontLibrary fonts;
    if (!fonts.available()) GTEST_SKIP() << "no fonts";
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.size) + (c.bold ? " bold" : "") + " outline " +
                     std::to_string(c.outline));
        TextStyle st;
        st.size = c.size;
        st.bold = c.bold;
        st.outline = c.outline;

        // SDL_ttf's own size of the line, with the hinting the library sets.
        TTF_Font* font = TTF_OpenFont(c.bold ? kDefaultBoldFontPath : kDefaultFontPath, c.size);
        ASSERT_NE(font, nullptr);
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeUTF8(font, c.text, &w, &h), 0);
        TTF_CloseFont(font);
        const glm::vec2 m = fonts.Measure(c.text, st);
        EXPECT_EQ(m.x, static_cast<float>(w + 2 * c.outline));
        EXPECT_EQ(m.y, static_cast<float>(h + 2 * c.outline));

        Image whole;
        ASSERT_TRUE(fonts.Rasterise(c.text, st, whole));
        TextLine line;
        ASSERT_TRUE(fonts.LayOut(c.text, st, line));
        ASSERT_EQ(line.width, whole.width);
        ASSERT_EQ(line.height, whole.height);
        Image composed(whole.width, whole.height, Rgba8{0, 0, 0, 255});
        for (const LaidOutGlyph& g : line.glyphs) {
            GlyphImage gi;
            ASSERT_TRUE(fonts.RasteriseGlyph(g.codepoint, st, gi));
            ASSERT_EQ(fonts.GlyphIndex(g.codepoint, st), g.index);
            for (int y = 0; y < gi.coverage.height; ++y)
                for (int x = 0; x < gi.coverage.width; ++x) {
                    const int px = g.x + gi.left + x, py = line.baseline + gi.top + y;
                    ASSERT_TRUE(px >= 0 && py >= 0 && px < whole.width && py < whole.height) << "glyph outside the image";
                    for (int ch = 0; ch < 2; ++ch) {
                        auto& dst = composed.rgba[(static_cast<std::size_t>(py) * whole.width + px) * 4 + ch];
                        dst |= gi.coverage.rgba[(static_cast<std::size_t>(y) * gi.coverage.width + x) * 4 + ch];
                    }
                }
        }
        int differ = 0;
        for (std::size_t i = 0; i < whole.rgba.size(); ++i) differ += whole.rgba[i] != composed.rgba[i];
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
