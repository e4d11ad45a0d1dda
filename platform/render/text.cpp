/*
 * Measures, lays out and rasterises text at whole pixel sizes by two routes that have to agree.
 * Unwrapped single lines go through FreeType faces that Face opens and activates: LayOut places
 * glyphs from kept boxes, and RasteriseGlyph draws one glyph. Wrapped text and whole-text images
 * go through the SDL_ttf fonts that Font keeps, and Measure turns to them when LayOut gives no
 * height. Both routes open fonts on first use and take the regular file when the bold one fails.
 * Images carry fill coverage in red and outline coverage in green.
 */
#include "platform/render/text.h"

#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_SIZES_H
#include FT_STROKER_H
#if CARSMASH_TEXT_HARFBUZZ
#include <hb-ft.h>
#include <hb.h>
#endif

#include "platform/core/log.h"

namespace engine::render {
namespace {

// FreeType's 26.6 fixed point, as SDL_ttf rounds it.
constexpr int Floor26(long v) { return static_cast<int>((v & -64) / 64); }
// Adding 63 before the floor rounds a fraction up: 65 becomes 2, 64 stays 1 and -65 becomes -1.
constexpr int Ceil26(long v) { return Floor26(v + 63); }

// SDL_ttf's hinting for our fonts (TTF_HINTING_LIGHT).
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// The characters every face knows the boxes of from the start: printable ASCII.
constexpr std::uint32_t kFirstPrintable = 32, kLastPrintable = 126;

// One UTF-8 character at `i` (advanced past it); malformed bytes read as U+FFFD, as SDL_ttf and
// HarfBuzz read them.
std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
    // The caller keeps `i` below the size; the first byte is read unchecked.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07u;
    } else {
        ++i;
        return 0xFFFD;
    }
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
        // The byte that breaks the sequence is not consumed, so the next call starts on it: E2 41
        // reads as U+FFFD, then 'A'.
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233,
        // U+00E9.
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    return cp;
}

// Counts the bytes that are not continuation bytes, one per character in well-formed text;
// Measure's estimate uses it when no font opens.
int CountGlyphs(std::string_view utf8) {
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

int WrapAlign(HAlign a) {
    switch (a) {
        case HAlign::Center: return TTF_WRAPPED_ALIGN_CENTER;
        case HAlign::Right: return TTF_WRAPPED_ALIGN_RIGHT;
        default: return TTF_WRAPPED_ALIGN_LEFT;
    }
}

// The caller frees the surface; null means SDL_ttf failed. A line break needs the wrapped call
// even without a wrap width, and a width of 0 there breaks at newlines alone.
SDL_Surface* RenderWhite(TTF_Font* font, const std::string& text, const TextStyle& style) {
    const SDL_Color white{255, 255, 255, 255};
    const bool wrapped = style.wrap_width > 0 || text.find('\n') != std::string::npos;
    if (!wrapped) return TTF_RenderUTF8_Blended(font, text.c_str(), white);
    // The alignment stays on the font, which later calls share, so it is set before each wrapped
    // render.
    TTF_SetFontWrappedAlign(font, WrapAlign(style.align));
    return TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(std::max(style.wrap_width, 0)));
}

// Alpha of a 32-bit surface pixel.
std::uint8_t AlphaAt(const SDL_Surface* s, int x, int y) {
    // The pitch is in bytes and may include padding, so the row is found in bytes before it is
    // indexed by pixel.
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    return static_cast<std::uint8_t>((p & s->format->Amask) >> s->format->Ashift);
}

// A glyph's box as SDL_ttf keeps it: the bitmap's place and size, the hinted advance and the
// hinter's side-bearing changes (26.6).
struct GlyphBox {
    // In whole pixels from the pen; `top` counts upward from the baseline.
    int left = 0, top = 0, width = 0, rows = 0;
    long advance = 0, lsb_delta = 0, rsb_delta = 0;
    bool known = false;
};

}  // namespace

// The FreeType and HarfBuzz objects that the sizes in faces_ share. Face makes them on first use.
struct FontLibrary::Shaping {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};  // regular, bold: one face per file, a size per pixel size
    // Set on the first attempt even if it fails, so a file that will not open is tried once.
    bool opened[2] = {false, false};
    // Null if it could not be made: plain glyphs still rasterise, outlined ones fail.
    FT_Stroker stroker = nullptr;
#if CARSMASH_TEXT_HARFBUZZ
    hb_buffer_t* buffer = nullptr;  // cleared for each text; keeps its room
    // A shaper per file, its tables and plans shared by every size; it takes the scale of the
    // size it shapes at when that changes.
    hb_font_t* shapers[2] = {nullptr, nullptr};
    // LayOut compares this with the size in use, so a run of texts at one size keeps the shaper's
    // cached advances.
    FT_Size scaled_for[2] = {nullptr, nullptr};
#endif
    ~Shaping() {
#if CARSMASH_TEXT_HARFBUZZ
        // Users go before what they use: the shapers hold the faces without owning them, and the
        // stroker and faces belong to the library.
        if (buffer) hb_buffer_destroy(buffer);
        for (hb_font_t* f : shapers)
            if (f) hb_font_destroy(f);
#endif
        if (stroker) FT_Stroker_Done(stroker);
        for (FT_Face f : faces)
            if (f) FT_Done_Face(f);
        if (library) FT_Done_FreeType(library);
    }
};

// One pixel size of a font file. Sizes of a file share its FT_Face, so loading or measuring a
// glyph is right only while this size is the active one; Face activates it before returning it.
struct FontLibrary::LayoutFace {
    FT_Face face = nullptr;  // the file's face, shared by its sizes
    FT_Size size = nullptr;
    int file = 0;                  // 0 regular, 1 bold
    int ascent = 0, height = 0;    // whole pixels, as SDL_ttf rounds them
    std::vector<GlyphBox> boxes;  // by glyph index, loaded on first use

    ~LayoutFace() {
        // Closing a face frees its sizes too, so this has to run before Shaping is destroyed.
        if (size) FT_Done_Size(size);
    }

    // The face measures and draws at this size until another is activated.
    void Activate() const { FT_Activate_Size(size); }

    // Returns the kept box, loading it on first use at the active size. Null means an index out of
    // range or a glyph that would not load; such a failure is not kept, so the next call tries
    // again. The vector keeps its length after Face sizes it, so the pointer stays good as long as
    // the face.
    const GlyphBox* Box(FT_UInt index) {
        if (index >= boxes.size()) return nullptr;
        GlyphBox& b = boxes[index];
        if (b.known) return &b;
        if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return nullptr;
        const FT_GlyphSlot slot = face->glyph;
        b.left = slot->bitmap_left;
        b.top = slot->bitmap_top;
        b.rows = static_cast<int>(slot->bitmap.rows);
        b.width = static_cast<int>(slot->bitmap.width);
        // With no bitmap box in the slot, the box comes from the 26.6 metrics. A bearing of 70 and
        // a width of 500 give edges floor(70/64) = 1 and ceil(570/64) = 9, so 8 pixels wide.
        if (b.left == 0 && b.top == 0 && b.rows == 0 && b.width == 0) {
            const FT_Glyph_Metrics& m = slot->metrics;
            const int minx = Floor26(m.horiBearingX), maxx = Ceil26(m.horiBearingX + m.width);
            const int maxy = Floor26(m.horiBearingY), miny = maxy - Ceil26(m.height);
            b.left = minx;
            b.top = maxy;
            b.rows = maxy - miny;
            b.width = maxx - minx;
        }
        b.advance = slot->metrics.horiAdvance;
        b.lsb_delta = slot->lsb_delta;
        b.rsb_delta = slot->rsb_delta;
        b.known = true;
        return &b;
    }
};

// Opens nothing: a bad path shows up at the first call that needs a font.
FontLibrary::FontLibrary(std::string regular_path, std::string bold_path)
    : regular_path_(std::move(regular_path)), bold_path_(std::move(bold_path)) {}

// The sizes go before the faces they belong to, and the SDL_ttf fonts before TTF_Quit, which runs
// only if Font started the engine.
FontLibrary::~FontLibrary() {
    faces_.clear();
    shaping_.reset();
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    if (ttf_started_) TTF_Quit();
}

// Returns the face for a size and weight, already activated, or null. Every later FreeType call in
// the caller relies on that activation, so a caller must not fetch another size in between.
FontLibrary::LayoutFace* FontLibrary::Face(int size, bool bold) {
    const auto key = std::make_pair(size, bold);
    if (auto it = faces_.find(key); it != faces_.end()) {
        // Another size of the same file may have been activated since.
        if (it->second) it->second->Activate();
        return it->second.get();
    }
    if (!shaping_) {
        shaping_ = std::make_unique<Shaping>();
        if (FT_Init_FreeType(&shaping_->library) != 0) shaping_->library = nullptr;
        else if (FT_Stroker_New(shaping_->library, &shaping_->stroker) != 0) shaping_->stroker = nullptr;
#if CARSMASH_TEXT_HARFBUZZ
        shaping_->buffer = hb_buffer_create();
        hb_buffer_pre_allocate(shaping_->buffer, 256);
#endif
    }
    // The empty entry is made first, so each failure below leaves a null that later calls for this
    // key return at once.
    std::unique_ptr<LayoutFace>& slot = faces_[key];
    if (!shaping_->library) return nullptr;
    const int file = bold ? 1 : 0;
    if (!shaping_->opened[file]) {
        shaping_->opened[file] = true;
        FT_Face& face = shaping_->faces[file];
        // Bold falls back to the regular file, opened as a face of its own in the bold slot.
        if (FT_New_Face(shaping_->library, (bold ? bold_path_ : regular_path_).c_str(), 0, &face) != 0 &&
            (!bold || FT_New_Face(shaping_->library, regular_path_.c_str(), 0, &face) != 0))
            face = nullptr;
        // Bitmap-only fonts are refused: sizes here are set freely and the glyphs are drawn from
        // outlines.
        if (face && !FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            face = nullptr;
        }
#if CARSMASH_TEXT_HARFBUZZ
        if (face) {
            shaping_->shapers[file] = hb_ft_font_create(face, nullptr);
            // The same flags as Box uses, so shaped advances match the hinted boxes.
            hb_ft_font_set_load_flags(shaping_->shapers[file], kLoadFlags);
        }
#endif
    }
    if (!shaping_->faces[file]) return nullptr;
    auto f = std::make_unique<LayoutFace>();
    f->face = shaping_->faces[file];
    f->file = file;
    if (FT_New_Size(f->face, &f->size) != 0) {
        f->size = nullptr;
        return nullptr;
    }
    f->Activate();
    // A resolution of 0 means 72 dpi, where a point is a pixel: size 20 becomes 1280 in 26.6, an
    // em of 20 pixels.
    if (FT_Set_Char_Size(f->face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0) != 0) return nullptr;
    // Takes font units to 26.6. With 2048 units per em at size 16 the scale is one half, so an
    // ascender of 1900 gives 950, rounded up to 15 pixels.
    const FT_Fixed scale = f->face->size->metrics.y_scale;
    f->ascent = Ceil26(FT_MulFix(f->face->ascender, scale));
    f->height = Ceil26(FT_MulFix(f->face->ascender - f->face->descender, scale));
    // One unloaded box per glyph index, so Box can index directly.
    f->boxes.resize(static_cast<std::size_t>(std::max<FT_Long>(f->face->num_glyphs, 0)));
    // Stored only once complete; a face that failed halfway is freed and its entry stays null.
    slot = std::move(f);
    return slot.get();
}

// Does ahead of time the loading that the first text of this style would otherwise wait for.
// Without a font it does nothing.
void FontLibrary::Prepare(const TextStyle& style) {
    LayoutFace* f = Face(std::max(style.size, 1), style.bold);
    if (!f) return;
    for (std::uint32_t c = kFirstPrintable; c <= kLastPrintable; ++c) f->Box(FT_Get_Char_Index(f->face, c));
    // Shaping a sample loads the tables and plans that shaping keeps.
    if (prepared_.glyphs.capacity() == 0) prepared_.glyphs.reserve(16);
    TextStyle plain = style;
    // A wrap width would make LayOut return before shaping, and an outline only adds padding.
    plain.outline = plain.wrap_width = 0;
    LayOut("Ag 0.9%", plain, prepared_);
}

// Lays out one line, with glyph positions relative to the image including its outline margin.
// Returns false for empty, wrapped or multi-line text, for a font or glyph that fails, and for a
// line of no width. Only in the last case is the height set, which is how Measure tells them
// apart.
bool FontLibrary::LayOut(std::string_view utf8, const TextStyle& style, TextLine& out) {
    out.glyphs.clear();
    out.width = out.height = out.baseline = 0;
    if (utf8.empty() || style.wrap_width > 0 || utf8.find('\n') != std::string_view::npos) return false;
    LayoutFace* f = Face(std::max(style.size, 1), style.bold);
    if (!f) return false;
    // Pens in 26.6 first (x; y is the baseline offset), then moved into the image once its
    // left and top edges are known: the same sums as SDL_ttf's TTF_Size.
    int minx = 0, maxx = 0, miny = 0, maxy = f->height;
    const long ascent = static_cast<long>(f->ascent) * 64;
    // Positions run downward from the top of the line, so a top edge is the baseline less the
    // bearing: ascent 15 and top 12 put it at row 3.
    auto place = [&](std::uint32_t index, std::uint32_t codepoint, long pos_x, long pos_y, const GlyphBox& b) {
        out.glyphs.push_back({index, codepoint, Floor26(pos_x)});
        const int px = Floor26(pos_x) + b.left, py = Floor26(pos_y) - b.top;
        minx = std::min(minx, px);
        maxx = std::max(maxx, px + b.width);
        miny = std::min(miny, py);
        maxy = std::max(maxy, py + b.rows);
    };
    long x = 0;
#if CARSMASH_TEXT_HARFBUZZ
    hb_buffer_t* buffer = shaping_->buffer;
    hb_buffer_clear_contents(buffer);
    // Clearing the buffer also dropped its direction and script, so each text sets them again.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_UNKNOWN);
    const int length = static_cast<int>(utf8.size());
    hb_buffer_add_utf8(buffer, utf8.data(), length, 0, length);
    hb_font_t* shaper = shaping_->shapers[f->file];
    if (!shaper) return false;
    // Relies on Face having just activated f->size, since the shaper reads its scale from the
    // shared face.
    if (shaping_->scaled_for[f->file] != f->size) {
        hb_ft_font_changed(shaper);  // the active size's scale; its cached advances dropped
        shaping_->scaled_for[f->file] = f->size;
    }
    hb_shape(shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    long y = 0;
    for (unsigned g = 0; g < count; ++g) {
        // After shaping, this field holds a glyph index, no longer a character.
        const GlyphBox* b = f->Box(info[g].codepoint);
        if (!b) return false;
        // The cluster is a byte offset into the text; a ligature therefore reports its first
        // character.
        std::size_t at = info[g].cluster;
        const std::uint32_t cp = at < utf8.size() ? NextCodepoint(utf8, at) : 0;
        // HarfBuzz offsets point up while rows count down, hence the subtraction.
        place(info[g].codepoint, cp, x + pos[g].x_offset, y + ascent - pos[g].y_offset, *b);
        x += pos[g].x_advance;
        y += pos[g].y_advance;
    }
    // The pen's end counts too, or a trailing space, which has no pixels, would add no width.
    maxx = std::max(maxx, Floor26(x));
#else
    // FreeType's kerning and its smart rounding of pens to whole pixels.
    long prev_advance = 0, prev_delta = 0;
    FT_UInt prev_index = 0;
    bool first = true;
    const bool kerning = FT_HAS_KERNING(f->face);
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = NextCodepoint(utf8, i);
        // Byte order marks are skipped before the pending advance is applied, so they leave
        // spacing and kerning alone.
        if (cp == 0xFEFF || cp == 0xFFFE) continue;
        const FT_UInt index = FT_Get_Char_Index(f->face, cp);
        const GlyphBox* b = f->Box(index);
        if (!b) return false;
        // The previous glyph's advance waits until the next glyph is known, because kerning and
        // hinting adjust the gap between the two.
        x += prev_advance;
        prev_advance = b->advance;
        if (kerning) {
            if (prev_index && index) {
                FT_Vector delta{};
                // Unfitted kerning keeps its fraction; the pen is rounded once, below.
                FT_Get_Kerning(f->face, prev_index, index, FT_KERNING_UNFITTED, &delta);
                x += delta.x;
            }
            prev_index = index;
        }
        // When hinting moved the facing edges of two glyphs by more than about half a pixel in
        // total, the pen moves a whole pixel to make up for it: a right delta of 40 before a left
        // delta of 0 pulls the second glyph back by one.
        if (first) first = false;
        else if (prev_delta - b->lsb_delta > 32) x -= 64;
        else if (prev_delta - b->lsb_delta < -31) x += 64;
        prev_delta = b->rsb_delta;
        // Rounds to the nearest whole pixel: 95 becomes 64 and 96 becomes 128.
        x = (x + 32) & -64;
        place(index, cp, x, ascent, *b);
    }
    // The last glyph's advance is still pending and is added here.
    maxx = std::max(maxx, Floor26(x + prev_advance));
#endif
    const int pad = std::max(style.outline, 0);
    const int inner_w = maxx - minx;
    out.width = inner_w + 2 * pad;
    out.height = maxy - miny + 2 * pad;
    // Ink above the line pushes the baseline down: outline 2, miny -2 and ascent 15 give 2 + 2 +
    // 15 = 19.
    out.baseline = pad - miny + f->ascent;
    // Moves the leftmost edge to the margin: with minx -1 and outline 2, each glyph shifts right
    // by 3.
    for (LaidOutGlyph& g : out.glyphs) g.x += pad - minx;
    return inner_w > 0;
}

// Gives 0 both for a character the font lacks and when no face opens.
std::uint32_t FontLibrary::GlyphIndex(std::uint32_t codepoint, const TextStyle& style) {
    LayoutFace* f = Face(std::max(style.size, 1), style.bold);
    return f ? FT_Get_Char_Index(f->face, codepoint) : 0;
}

// Draws one glyph with its offset from the pen on the baseline; a negative top is above it. A
// glyph without ink, such as a space, succeeds with an empty image. On failure the image is left
// empty.
bool FontLibrary::RasteriseGlyph(std::uint32_t codepoint, const TextStyle& style, GlyphImage& out) {
    out.left = out.top = 0;
    out.coverage.width = out.coverage.height = 0;
    out.coverage.rgba.clear();
    LayoutFace* f = Face(std::max(style.size, 1), style.bold);
    if (!f) return false;
    const FT_UInt index = FT_Get_Char_Index(f->face, codepoint);
    if (!index || FT_Load_Glyph(f->face, index, kLoadFlags) != 0) return false;  // a character the font lacks
    const FT_GlyphSlot slot = f->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    // The glyph as SDL_ttf renders it: the outline stroked with round caps and joins, then the
    // fill, both as 8-bit coverage; each bitmap's left and top edges from the pen.
    FT_Glyph stroked = nullptr;
    const int pad = std::max(style.outline, 0);
    if (pad > 0) {
        // The outline is copied now because FT_Render_Glyph below turns the slot into a bitmap.
        if (!shaping_->stroker || FT_Get_Glyph(slot, &stroked) != 0) return false;
        // The radius is in 26.6, so an outline of 2 pixels is 128.
        FT_Stroker_Set(shaping_->stroker, static_cast<FT_Fixed>(pad) * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        // On success each call frees the glyph it replaces, leaving one to free here or at the
        // end.
        if (FT_Glyph_Stroke(&stroked, shaping_->stroker, 1) != 0 || FT_Glyph_To_Bitmap(&stroked, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
            if (stroked) FT_Done_Glyph(stroked);
            return false;
        }
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        if (stroked) FT_Done_Glyph(stroked);
        return false;
    }
    struct Layer {
        const FT_Bitmap* bitmap;
        int left, top;
    };
    // The cast holds because FT_Glyph_To_Bitmap made it a bitmap glyph; without an outline it is
    // null.
    const auto* outline_glyph = reinterpret_cast<FT_BitmapGlyph>(stroked);
    const Layer layers[2] = {{&slot->bitmap, slot->bitmap_left, slot->bitmap_top},
                             {outline_glyph ? &outline_glyph->bitmap : nullptr, outline_glyph ? outline_glyph->left : 0,
                              outline_glyph ? outline_glyph->top : 0}};
    // The box starts inside out, so if neither layer has pixels the size test below fails.
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    for (const Layer& l : layers) {
        if (!l.bitmap || l.bitmap->width == 0 || l.bitmap->rows == 0) continue;
        x0 = std::min(x0, l.left);
        // Tops count upward and rows downward. A fill at left 1, top 10, sized 8x10, and an
        // outline at left -1, top 12, sized 12x14, join into a 12x14 image with the fill at (2,
        // 2).
        y0 = std::min(y0, -l.top);
        x1 = std::max(x1, l.left + static_cast<int>(l.bitmap->width));
        y1 = std::max(y1, -l.top + static_cast<int>(l.bitmap->rows));
    }
    if (x1 > x0 && y1 > y0) {
        out.left = x0;
        out.top = y0;
        out.coverage.width = x1 - x0;
        out.coverage.height = y1 - y0;
        out.coverage.rgba.assign(static_cast<std::size_t>(out.coverage.width) * static_cast<std::size_t>(out.coverage.height) * 4, 0);
        // The layer number is the colour channel: fill in red, outline in green.
        for (std::size_t k = 0; k < 2; ++k) {
            const Layer& l = layers[k];
            if (!l.bitmap || l.bitmap->width == 0 || l.bitmap->rows == 0) continue;
            const bool mono = l.bitmap->pixel_mode == FT_PIXEL_MODE_MONO;
            for (unsigned y = 0; y < l.bitmap->rows; ++y) {
                const unsigned char* row = l.bitmap->buffer + static_cast<std::ptrdiff_t>(y) * l.bitmap->pitch;
                for (unsigned x = 0; x < l.bitmap->width; ++x) {
                    // A mono row packs eight pixels to a byte, highest bit first: x = 10 is bit 5
                    // of byte 1. Other rows are read as one coverage byte per pixel.
                    const std::uint8_t a = mono ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
                    const auto px = static_cast<std::size_t>(l.left - x0) + x;
                    const auto py = static_cast<std::size_t>(-l.top - y0) + y;
                    out.coverage.rgba[(py * static_cast<std::size_t>(out.coverage.width) + px) * 4 + k] = a;
                }
            }
        }
    }
    if (stroked) FT_Done_Glyph(stroked);
    return true;
}

// Returns a font that the library keeps and closes, or null. The outline is part of the key
// because it is set on the font itself.
TTF_Font* FontLibrary::Font(int size, bool bold, int outline) {
    const auto key = std::make_tuple(size, bold, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (!ttf_started_) {
        if (TTF_Init() != 0) {
            // One flag covers both warnings, so the library logs a single font failure. A failed
            // start is not stored in fonts_, so the next request tries again.
            if (!warned_) log::Warn("render: the font engine did not start: {}", TTF_GetError());
            warned_ = true;
            return nullptr;
        }
        ttf_started_ = true;
    }
    const std::string& path = bold ? bold_path_ : regular_path_;
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    if (!font && bold) font = TTF_OpenFont(regular_path_.c_str(), size);
    if (!font) {
        if (!warned_) log::Warn("render: cannot open font {}: {}", path, TTF_GetError());
        warned_ = true;
    } else {
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        if (outline > 0) TTF_SetFontOutline(font, outline);
    }
    // A null is kept as well, so a font that would not open is not opened again for this key.
    fonts_[key] = font;
    return font;
}

bool FontLibrary::available() {
    return Font(16, false, 0) != nullptr;
}

// Gives the size of the text with its outline margin. It needs the SDL_ttf font even for lines
// that LayOut measures.
glm::vec2 FontLibrary::Measure(std::string_view utf8, const TextStyle& style) {
    const int size = std::max(style.size, 1);
    TTF_Font* font = Font(size, style.bold, 0);
    // A rough guess that keeps layouts usable without a font: four characters at size 20 give 44
    // by 23.4.
    if (!font) return {0.55f * static_cast<float>(size * CountGlyphs(utf8)), 1.17f * static_cast<float>(size)};
    if (utf8.empty()) return {0.0f, static_cast<float>(TTF_FontHeight(font))};
    if (style.wrap_width <= 0 && utf8.find('\n') == std::string_view::npos) {
        // Laid out from the kept glyph boxes: the same sums as TTF_SizeUTF8, without its
        // shaping buffer made and freed for every text.
        TextStyle plain = style;
        // The margin is added to the result below, so it must not be counted here as well.
        plain.outline = 0;
        if (measured_.glyphs.capacity() == 0) measured_.glyphs.reserve(256);
        LayOut(utf8, plain, measured_);
        // Tests the height, not LayOut's result, which is also false for a line of zero width
        // whose height is good.
        if (measured_.height > 0)
            return {static_cast<float>(measured_.width + 2 * style.outline), static_cast<float>(measured_.height + 2 * style.outline)};
        const std::string text(utf8);
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        return {static_cast<float>(w + 2 * style.outline), static_cast<float>(h + 2 * style.outline)};
    }
    const std::string text(utf8);
    // Wrapped text is rendered in full just to learn its size, so this path costs far more than a
    // single line.
    SDL_Surface* s = RenderWhite(font, text, style);
    if (!s) return {0.0f, static_cast<float>(TTF_FontHeight(font))};
    const glm::vec2 result(static_cast<float>(s->w + 2 * style.outline), static_cast<float>(s->h + 2 * style.outline));
    SDL_FreeSurface(s);
    return result;
}

// Draws the whole text, wrapped if asked, into an opaque image with coverage in red and green. On
// failure `out` is left as it was.
bool FontLibrary::Rasterise(std::string_view utf8, const TextStyle& style, Image& out) {
    if (utf8.empty()) return false;
    const int size = std::max(style.size, 1);
    TTF_Font* font = Font(size, style.bold, 0);
    if (!font) return false;
    const std::string text(utf8);
    SDL_Surface* fill = RenderWhite(font, text, style);
    if (!fill) return false;
    SDL_Surface* outline = nullptr;
    const int pad = std::max(style.outline, 0);
    if (pad > 0) {
        // If the outline font fails, the fill is still drawn, inside the same margin.
        if (TTF_Font* ofont = Font(size, style.bold, pad)) {
            TextStyle os = style;
            // Outlined lines are wider by the margin on both sides, so the limit grows to match
            // and lines break where the fill's do: 100 with an outline of 2 becomes 104.
            if (os.wrap_width > 0) os.wrap_width += 2 * pad;
            outline = RenderWhite(ofont, text, os);
        }
    }
    const int w = std::max(fill->w + 2 * pad, outline ? outline->w : 0);
    const int h = std::max(fill->h + 2 * pad, outline ? outline->h : 0);
    out = Image(w, h, Rgba8{0, 0, 0, 255});
    SDL_LockSurface(fill);
    // The outline surface already includes its margin and is copied from (0, 0); the fill has none
    // and is moved in by `pad`.
    for (int y = 0; y < fill->h; ++y)
        for (int x = 0; x < fill->w; ++x) out.rgba[(static_cast<std::size_t>(y + pad) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x + pad)) * 4] = AlphaAt(fill, x, y);
    SDL_UnlockSurface(fill);
    if (outline) {
        SDL_LockSurface(outline);
        for (int y = 0; y < std::min(outline->h, h); ++y)
            for (int x = 0; x < std::min(outline->w, w); ++x) out.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 + 1] = AlphaAt(outline, x, y);
        SDL_UnlockSurface(outline);
        SDL_FreeSurface(outline);
    }
    SDL_FreeSurface(fill);
    return true;
}

}  // namespace engine::render
