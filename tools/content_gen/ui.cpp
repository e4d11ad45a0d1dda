/*
 * Builds the JSON components of the screens' widgets and assembles them into named objects. At and
 * Fill start an object with its RectTransform; Image, Text and Button return bare components,
 * which the composite builders add to such an object or to its children. Nothing is shared between
 * calls, so a widget depends on its arguments alone.
 */
#include "tools/content_gen/ui.h"

#include <algorithm>

namespace carsmash::content::ui {

namespace {
Json RectAt(glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
    // With both anchors at one point the rect doesn't stretch with its parent, and sizeDelta is
    // its whole size.
    return {{"type", "RectTransform"}, {"anchorMin", Vec(anchor)}, {"anchorMax", Vec(anchor)},
            {"anchoredPosition", Vec(pos)}, {"sizeDelta", Vec(size)}};
}
}  // namespace

Obj At(const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
    Obj o(name);
    o.Add(RectAt(anchor, pos, size));
    return o;
}

Obj Fill(const std::string& name, float inset) {
    Obj o(name);
    // The anchors span the parent, so sizeDelta is a difference from the parent's size: an inset
    // of 18 gives -36, 18 off each side.
    o.Add({{"type", "RectTransform"}, {"anchorMin", Vec(glm::vec2(0.0f))}, {"anchorMax", Vec(glm::vec2(1.0f))},
           {"anchoredPosition", Vec(glm::vec2(0.0f))}, {"sizeDelta", Vec(glm::vec2(-2.0f * inset))}});
    return o;
}

Json Image(const std::string& sprite, const Color& colour) {
    Json c = {{"type", "Image"}};
    if (!sprite.empty()) c["sprite"] = sprite;
    // Only opaque white is left out; white with a lower alpha is still written.
    if (colour != Color(1.0f)) c["color"] = Vec(colour);
    return c;
}

Json FilledImage(const std::string& sprite, const Color& colour, float fill, bool vertical) {
    Json c = Image(sprite, colour);
    c["fillMethod"] = vertical ? "vertical" : "horizontal";
    c["fillOrigin"] = vertical ? "bottom" : "left";
    c["fillAmount"] = Round3(fill);
    return c;
}

Json Text(const std::string& text, float size, const Color& colour, bool bold, const char* hAlign) {
    Json c = {{"type", "Text"}, {"text", text}, {"fontSize", Round3(size)}};
    if (colour != Color(1.0f)) c["color"] = Vec(colour);
    if (bold) c["bold"] = true;
    // Wrapped in a string to compare the text, not the pointers; hAlign must not be null.
    if (std::string(hAlign) != "center") c["hAlign"] = hAlign;
    c["outline"] = Round3(size >= 60.0f ? 4.0f : 2.0f);
    return c;
}

Json Button(const std::vector<std::string>& bindings) {
    // Starts as an array so that no bindings still gives an empty list.
    Json list = Json::array();
    for (const auto& b : bindings) list.push_back(b);
    return {{"type", "Button"}, {"onClick", list}};
}

// A panel's "Close" (or the store's "BackButton") is also what Escape presses.
static Json CloseOrButton(const std::string& name, const std::vector<std::string>& bindings) {
    Json b = Button(bindings);
    // The match is on the exact name, so renaming such a button drops its isCancel.
    if (name == "Close" || name == "BackButton") b["isCancel"] = true;
    return b;
}

Obj LabelButton(const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const std::string& caption,
                const Color& plate, const std::vector<std::string>& bindings, const std::string& icon) {
    Obj b = At(name, anchor, pos, size);
    b.Add(Image("button", plate)).Add(CloseOrButton(name, bindings));
    const float iconSize = size.y * 0.62f;
    // The caption's font: 42 % of the plate's height, smaller when the caption would not fit
    // (a bold capital is about 0.68 em wide).
    auto fontFor = [&](float width) {
        // Counts bytes, so accented letters in UTF-8 shrink the font sooner; the max avoids
        // dividing by zero on an empty caption.
        const float fit = width / (0.68f * static_cast<float>(std::max<std::size_t>(caption.size(), 1)));
        return std::min(size.y * 0.42f, fit);
    };
    if (!icon.empty()) {
        // The icon at the left; the caption centred in the room right of it, clear of both.
        const float left = 24.0f + iconSize + 16.0f, right = size.x - 20.0f;
        b.Child(At("Icon", {0.0f, 0.5f}, {iconSize * 0.5f + 24.0f, 0.0f}, {iconSize, iconSize}).Add(Image(icon)));
        b.Child(At("Caption", {0.0f, 0.5f}, {(left + right) * 0.5f, 0.0f}, {right - left, size.y})
                    .Add(Text(caption, fontFor(right - left), Color(1.0f), true)));
    } else {
        b.Child(Fill("Caption").Add(Text(caption, fontFor(size.x - 40.0f), Color(1.0f), true)));
    }
    return b;
}

Obj IconButton(const std::string& name, glm::vec2 anchor, glm::vec2 pos, float size, const std::string& icon,
               const std::vector<std::string>& bindings) {
    Obj b = At(name, anchor, pos, {size, size});
    b.Add(Image("circle", {0.1f, 0.12f, 0.2f, 0.75f})).Add(CloseOrButton(name, bindings));
    // An 18 % inset on each side leaves the icon 64 % of the circle's width.
    b.Child(Fill("Icon", size * 0.18f).Add(Image(icon)));
    return b;
}

Obj Label(const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const std::string& text,
          float fontSize, const Color& colour, bool bold) {
    Obj o = At(name, anchor, pos, size);
    o.Add(Text(text, fontSize, colour, bold));
    return o;
}

}  // namespace carsmash::content::ui
