/*
 * Turns a UI draw list into textured quads and draws them over the frame in list order. Rectangles
 * become one quad each; a text becomes one or two quads per visible glyph when LineFromAtlas can
 * serve it, and otherwise a single quad with the cached image from Text. The vertices gather in
 * ui_vertices while ui_runs notes where the texture changes, then one upload is followed by one
 * draw call per run. These buffers and the line layout are scratch in the renderer's state,
 * overwritten by later use.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/render/gl_renderer_state.h"

namespace engine::render {

void GlRenderer::State::DrawUi(const UiDrawList& ui) {
    if (ui.empty()) return;
    // Build every quad first, remembering where each texture run starts.
    std::vector<UiRun>& runs = ui_runs;
    runs.clear();
    ui_vertices.clear();
    auto push_quad = [&](GLuint tex, const std::array<glm::vec2, 4>& pos, const glm::vec4& uv, const glm::vec4& color,
                         const glm::vec4& color2, const glm::vec3& size_radius, const glm::vec4& fill, const glm::vec4& clip) {
        // Only neighbours are merged, since sorting by texture would change what covers what.
        // Quads with textures A, A, B, A give three runs starting at vertices 0, 12 and 18.
        if (runs.empty() || runs.back().tex != tex) runs.push_back({tex, ui_vertices.size()});
        static constexpr std::array<glm::vec2, 4> kLocal = {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
        std::array<UiVertex, 4> q{};
        for (std::size_t k = 0; k < 4; ++k) {
            const glm::vec2 l = kLocal[k];
            // `uv` holds the first corner in xy and the opposite one in zw; the local coordinate
            // picks between them.
            q[k] = {pos[k], {glm::mix(uv.x, uv.z, l.x), glm::mix(uv.y, uv.w, l.y)}, l, color, color2, size_radius, fill, clip};
        }
        // Two triangles sharing the diagonal from corner 0 to 2, written out as six vertices
        // because the draw uses no index buffer.
        for (int k : {0, 1, 2, 0, 2, 3}) ui_vertices.push_back(q[static_cast<std::size_t>(k)]);
    };

    for (const auto& item : ui.items()) {
        if (item.kind == UiDrawList::Kind::Rect) {
            const UiRect& r = ui.rects()[item.index];
            if (r.size.x <= 0.0f || r.size.y <= 0.0f || r.color.a <= 0.0f) continue;
            // The shader discards only what lies beyond the amount, so an empty fill is dropped
            // here instead of leaving a sliver at its origin.
            if (r.fill != FillMethod::None && r.fill_amount <= 0.0f) continue;
            const glm::vec2 pivot = r.position + r.pivot * r.size;
            const float a = glm::radians(r.rotation), c = std::cos(a), s = std::sin(a);
            std::array<glm::vec2, 4> pos{};
            const std::array<glm::vec2, 4> corners = {r.position, r.position + glm::vec2(r.size.x, 0), r.position + r.size,
                                                      r.position + glm::vec2(0, r.size.y)};
            for (std::size_t k = 0; k < 4; ++k) {
                const glm::vec2 d = corners[k] - pivot;
                // With y down, a positive angle turns counter-clockwise on screen: at 90 degrees
                // an offset of (1, 0) becomes (0, -1), which is up. Unrotated corners skip the
                // arithmetic and stay exact.
                pos[k] = r.rotation == 0.0f ? corners[k] : pivot + glm::vec2(d.x * c + d.y * s, -d.x * s + d.y * c);
            }
            const float flags = r.fill_clockwise ? 1.0f : 0.0f;
            const glm::vec4 fill(static_cast<float>(r.fill), std::clamp(r.fill_amount, 0.0f, 1.0f), static_cast<float>(r.fill_origin), flags);
            // Corners cannot exceed half the shorter side: a 100 by 20 rectangle with radius 30
            // gets 10.
            const float radius = std::min(r.corner_radius, std::min(r.size.x, r.size.y) * 0.5f);
            push_quad(TextureFor(r.texture, white_tex), pos, r.uv, r.color, glm::vec4(0.0f), {r.size, std::max(radius, 0.0f)}, fill, r.clip);
            ++stats.ui_rects;
        } else {
            const auto& t = ui.texts()[item.index];
            const std::string_view str = ui.TextOf(t);
            if (str.empty() || (t.text.color.a <= 0.0f && t.text.outline_color.a <= 0.0f)) continue;
            TextStyle st;
            // Whole pixel sizes let nearly equal font sizes share cached glyphs and images. A thin
            // outline such as 0.3 still becomes 1, so it does not vanish.
            st.size = std::max(1, static_cast<int>(std::lround(t.text.font_size)));
            st.bold = t.text.bold;
            st.outline = t.text.outline > 0.0f ? std::max(1, static_cast<int>(std::lround(t.text.outline))) : 0;
            st.wrap_width = t.text.wrap ? std::max(1, static_cast<int>(t.text.size.x)) : 0;
            st.align = t.text.h_align;
            // The glyph block (the image less its outline padding) placed in the rect, on whole pixels.
            auto place = [&](int width, int height) {
                // Alignment uses the size without padding. An image 104 wide with outline 2 has a
                // block of 100; centred in a 300 wide rect at x = 0 the block starts at 100 and
                // the image at 98.
                const float w = static_cast<float>(width - 2 * st.outline), h = static_cast<float>(height - 2 * st.outline);
                float x = t.text.position.x, y = t.text.position.y;
                if (t.text.h_align == HAlign::Center) x += (t.text.size.x - w) * 0.5f;
                else if (t.text.h_align == HAlign::Right) x += t.text.size.x - w;
                if (t.text.v_align == VAlign::Middle) y += (t.text.size.y - h) * 0.5f;
                else if (t.text.v_align == VAlign::Bottom) y += t.text.size.y - h;
                return glm::vec2(std::round(x) - static_cast<float>(st.outline), std::round(y) - static_cast<float>(st.outline));
            };
            // On success line.glyphs and line_glyphs have the same length and order, so one index
            // serves both until the next layout.
            if (LineFromAtlas(str, st)) {
                // Quads from the atlas: every glyph's outline first, then every fill over them, as
                // the font engine's image of the whole line composes them.
                const glm::vec2 origin = place(line.width, line.height);
                const float page = static_cast<float>(GlyphAtlas::kPageSize);
                const glm::vec4 none(0.0f);
                auto glyphs = [&](const glm::vec4& color, const glm::vec4& color2) {
                    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
                        const AtlasGlyph& c = *line_glyphs[i];
                        // A glyph without pixels, such as a space, has an empty cell; its advance
                        // is already in the positions of the others.
                        if (c.w == 0) continue;
                        const glm::vec2 p = origin + glm::vec2(line.glyphs[i].x + c.left, line.baseline + c.top);
                        const glm::vec2 e(c.w, c.h);
                        const glm::vec4 uv(c.x / page, c.y / page, (c.x + c.w) / page, (c.y + c.h) / page);
                        // The fill vector means no fill method, full amount, origin 0 and flag 2,
                        // which selects the text branch of the shader.
                        push_quad(atlas.pages[c.page], {p, p + glm::vec2(e.x, 0), p + e, p + glm::vec2(0, e.y)}, uv, color, color2,
                                  {e, 0.0f}, glm::vec4(0, 1, 0, 2), t.text.clip);
                    }
                };
                // A fill alpha of 0 leaves just the outline in this pass, and the zero second
                // colour leaves just the fill in the next.
                if (st.outline > 0 && t.text.outline_color.a > 0.0f) glyphs(glm::vec4(glm::vec3(t.text.color), 0.0f), t.text.outline_color);
                if (t.text.color.a > 0.0f) glyphs(t.text.color, none);
                ++stats.ui_texts;
                continue;
            }
            // The fallback for wrapped text or glyphs the atlas cannot supply. One quad is enough,
            // as the shader composes fill and outline from the same image.
            const CachedText* e = Text(str, st);
            if (!e) continue;
            const glm::vec2 at = place(e->width, e->height);
            const float x = at.x, y = at.y;
            const float ew = static_cast<float>(e->width), eh = static_cast<float>(e->height);
            push_quad(e->tex, {glm::vec2(x, y), glm::vec2(x + ew, y), glm::vec2(x + ew, y + eh), glm::vec2(x, y + eh)}, {0, 0, 1, 1},
                      t.text.color, st.outline > 0 ? t.text.outline_color : glm::vec4(0.0f), {ew, eh, 0.0f}, glm::vec4(0, 1, 0, 2),
                      t.text.clip);
            ++stats.ui_texts;
        }
    }
    // Every item may have been skipped above.
    if (ui_vertices.empty()) return;
    Stream(ui_vbo, ui_capacity, ui_vertices);
    // The parameter `ui` hides the member of that name, hence the explicit this.
    glUseProgram(this->ui.id);
    glUniform2f(this->ui.viewport, static_cast<float>(size.x), static_cast<float>(size.y));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The shader's output is premultiplied, so the source factor is ONE; using source alpha would
    // apply it twice.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(ui_vao);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // A run ends where the next begins, and the last one at the end of the vertices.
        const std::size_t end = i + 1 < runs.size() ? runs[i + 1].first : ui_vertices.size();
        glBindTexture(GL_TEXTURE_2D, runs[i].tex);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(runs[i].first), static_cast<GLsizei>(end - runs[i].first));
        ++stats.draw_calls;
    }
    // Leaves blending off and depth test and culling on, whatever they were before the pass.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

}  // namespace engine::render
