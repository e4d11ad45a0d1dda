#include "platform/render/text.h"

#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "platform/core/log.h"

namespace engine::render {
namespace {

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

SDL_Surface* RenderWhite(TTF_Font* font, const std::string& text, const TextStyle& style) {
    const SDL_Color white{255, 255, 255, 255};
    const bool wrapped = style.wrap_width > 0 || text.find('\n') != std::string::npos;
    if (!wrapped) return TTF_RenderUTF8_Blended(font, text.c_str(), white);
    TTF_SetFontWrappedAlign(font, WrapAlign(style.align));
    return TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(std::max(style.wrap_width, 0)));
}

// Alpha of a 32-bit surface pixel.
std::uint8_t AlphaAt(const SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    return static_cast<std::uint8_t>((p & s->format->Amask) >> s->format->Ashift);
}

}  // namespace

FontLibrary::FontLibrary(std::string regular_path, std::string bold_path)
    : regular_path_(std::move(regular_path)), bold_path_(std::move(bold_path)) {}

FontLibrary::~FontLibrary() {
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    if (ttf_started_) TTF_Quit();
}

TTF_Font* FontLibrary::Font(int size, bool bold, int outline) {
    const auto key = std::make_tuple(size, bold, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (!ttf_started_) {
        if (TTF_Init() != 0) {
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
    fonts_[key] = font;
    return font;
}

bool FontLibrary::available() {
    return Font(16, false, 0) != nullptr;
}

glm::vec2 FontLibrary::Measure(std::string_view utf8, const TextStyle& style) {
    const int size = std::max(style.size, 1);
    TTF_Font* font = Font(size, style.bold, 0);
    if (!font) return {0.55f * static_cast<float>(size * CountGlyphs(utf8)), 1.17f * static_cast<float>(size)};
    if (utf8.empty()) return {0.0f, static_cast<float>(TTF_FontHeight(font))};
    const std::string text(utf8);
    if (style.wrap_width <= 0 && text.find('\n') == std::string::npos) {
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        return {static_cast<float>(w + 2 * style.outline), static_cast<float>(h + 2 * style.outline)};
    }
    SDL_Surface* s = RenderWhite(font, text, style);
    if (!s) return {0.0f, static_cast<float>(TTF_FontHeight(font))};
    const glm::vec2 result(static_cast<float>(s->w + 2 * style.outline), static_cast<float>(s->h + 2 * style.outline));
    SDL_FreeSurface(s);
    return result;
}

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
        if (TTF_Font* ofont = Font(size, style.bold, pad)) {
            TextStyle os = style;
            if (os.wrap_width > 0) os.wrap_width += 2 * pad;
            outline = RenderWhite(ofont, text, os);
        }
    }
    const int w = std::max(fill->w + 2 * pad, outline ? outline->w : 0);
    const int h = std::max(fill->h + 2 * pad, outline ? outline->h : 0);
    out = Image(w, h, Rgba8{0, 0, 0, 255});
    SDL_LockSurface(fill);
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
