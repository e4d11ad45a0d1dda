/*
 * Paints ads and the consent form over the game's frame and routes presses to whatever was
 * painted. Contribute draws from back to front: banners, then the full-screen overlay, then the
 * consent form. PointerDown asks in the reverse order, so the thing on top gets the press. Both
 * derive their rectangles from the same layout helpers and the viewport, so a press matches the
 * picture only if both are given the same viewport. The banner list is refilled by each of them
 * before use, so neither depends on the other having run first.
 */
#include "app/ad_overlay.h"

#include <cmath>
#include <string>

#include "platform/sdk/ad_network.h"
#include "platform/sdk/consent_local.h"

namespace carsmash {

namespace {

using engine::render::HAlign;
using engine::render::UiRect;
using engine::render::UiText;

// Pixels per layout unit: the overlay is laid out for a 540x960 screen.
float ScaleOf(const glm::vec2& viewport) { return std::min(viewport.x / 540.0f, viewport.y / 960.0f); }

// The full-screen overlay's close button, in pixels, shared by drawing and hit testing.
struct Layout {
    glm::vec2 closePos, closeSize;
};

// Anchored to the right edge: 64 units in with a 48 unit button leaves a 16 unit margin. At
// 1080x1920 the scale is 2, so the button is 96 pixels square at (952, 32).
Layout LayoutFor(const glm::vec2& viewport) {
    const float s = ScaleOf(viewport);
    return {{viewport.x - 64.0f * s, 16.0f * s}, {48.0f * s, 48.0f * s}};
}

// The consent form's card and its answer button, in pixels.
struct ConsentLayout {
    glm::vec2 cardPos, cardSize, buttonPos, buttonSize;
    float scale;
};

// Widths follow the viewport while heights follow the scale, so the card keeps its share of a wide
// screen without growing taller. At 540x960 the card is 464.4x420 at (37.8, 270), and the button's
// top is 270 + 420 - 64 - 36 = 590.
ConsentLayout ConsentLayoutFor(const glm::vec2& viewport) {
    const float s = ScaleOf(viewport);
    ConsentLayout l;
    l.scale = s;
    l.cardSize = {viewport.x * 0.86f, 420.0f * s};
    l.cardPos = (viewport - l.cardSize) * 0.5f;
    l.buttonSize = {l.cardSize.x * 0.7f, 64.0f * s};
    l.buttonPos = {(viewport.x - l.buttonSize.x) * 0.5f, l.cardPos.y + l.cardSize.y - l.buttonSize.y - 36.0f * s};
    return l;
}

// Edges count as inside, and the test is a plain rectangle: the cut-off corners of a rounded
// button still take a press.
bool Inside(const glm::vec2& p, const glm::vec2& at, const glm::vec2& size) {
    return p.x >= at.x && p.y >= at.y && p.x <= at.x + size.x && p.y <= at.y + size.y;
}

// A rounded plate with a bold caption centred on it.
void AddButton(engine::render::UiDrawList& ui, const glm::vec2& at, const glm::vec2& size, float radius,
               const glm::vec4& plate, std::string_view caption, float fontSize, const glm::vec4& ink) {
    UiRect r;
    r.position = at;
    r.size = size;
    r.corner_radius = radius;
    r.color = plate;
    ui.AddRect(r);
    UiText t;
    t.position = at;
    t.size = size;
    t.font_size = fontSize;
    t.bold = true;
    t.color = ink;
    ui.AddText(t, caption);
}

// Where a banner strip or a medium rectangle sits, in pixels: at its corner or edge of the screen.
struct BannerBox {
    glm::vec2 position, size;
};

// Starts from bottom centre and moves only for the positions named below, so any other value lands
// there. A 320x50 banner at bottom centre of a 1080x1920 screen (scale 2) becomes 640x100 at (220,
// 1820).
BannerBox BannerBoxFor(const engine::sdk::AdBannerState& b, const glm::vec2& viewport, float s) {
    using engine::sdk::AdPosition;
    // kAdFullWidth is a marker, not a width in units, so it must be tested before scaling; the
    // height is scaled either way.
    const glm::vec2 size{b.width == engine::sdk::kAdFullWidth ? viewport.x : float(b.width) * s, float(b.height) * s};
    float x = (viewport.x - size.x) * 0.5f;
    if (b.position == AdPosition::TopLeft || b.position == AdPosition::CenterLeft || b.position == AdPosition::BottomLeft) x = 0.0f;
    if (b.position == AdPosition::TopRight || b.position == AdPosition::CenterRight || b.position == AdPosition::BottomRight)
        x = viewport.x - size.x;
    float y = viewport.y - size.y;
    if (b.position == AdPosition::TopLeft || b.position == AdPosition::TopCenter || b.position == AdPosition::TopRight) y = 0.0f;
    if (b.position == AdPosition::CenterLeft || b.position == AdPosition::Center || b.position == AdPosition::CenterRight)
        y = (viewport.y - size.y) * 0.5f;
    return {{x, y}, size};
}

}  // namespace

// With no consent SDK set there is never a form, and a true result also guarantees that consent_
// can be dereferenced.
bool AdOverlay::ConsentShown() const { return consent_ && consent_->FormOverlay().visible; }

// Gives the button's centre, which PointerDown accepts as a hit when called with the same
// viewport.
std::optional<glm::vec2> AdOverlay::ConsentButton(const glm::vec2& viewport) const {
    if (!ConsentShown()) return std::nullopt;
    const ConsentLayout l = ConsentLayoutFor(viewport);
    return l.buttonPos + l.buttonSize * 0.5f;
}

// Banners alone do not count, since they leave the rest of the screen to the game.
bool AdOverlay::Covering() const { return network_->Overlay().Visible() || ConsentShown(); }

void AdOverlay::DrawConsent(engine::render::FrameDesc& frame, const glm::vec2& viewport) const {
    auto& ui = frame.ui;
    const ConsentLayout l = ConsentLayoutFor(viewport);
    const float s = l.scale;
    UiRect shade;
    shade.size = viewport;
    shade.color = {0.0f, 0.0f, 0.0f, 0.6f};
    ui.AddRect(shade);
    UiRect card;
    card.position = l.cardPos;
    card.size = l.cardSize;
    card.corner_radius = 18.0f * s;
    card.color = {0.98f, 0.98f, 0.99f, 1.0f};
    ui.AddRect(card);
    UiText title;
    title.position = l.cardPos + glm::vec2(0.0f, 30.0f * s);
    title.size = {l.cardSize.x, 50.0f * s};
    title.font_size = 34.0f * s;
    title.bold = true;
    title.color = {0.12f, 0.12f, 0.16f, 1.0f};
    ui.AddText(title, "Your privacy");
    // Copying the title keeps its box width and colour. The position is advanced before each line
    // is added, so at 540x960 the title sits at y 300 and the lines at 340, 380 and 420.
    UiText body = title;
    body.bold = false;
    body.font_size = 20.0f * s;
    const char* lines[] = {"This game and its ad partners use", "data from your device to show ads",
                           "that fit you and to measure them."};
    for (const char* line : lines) {
        body.position.y += 40.0f * s;
        ui.AddText(body, line);
    }
    AddButton(ui, l.buttonPos, l.buttonSize, 14.0f * s, {0.2f, 0.45f, 0.9f, 1.0f}, "Consent", 26.0f * s, {1, 1, 1, 1});
}

void AdOverlay::Contribute(engine::render::FrameDesc& frame, const glm::vec2& viewport) {
    auto& ui = frame.ui;
    const float s = ScaleOf(viewport);
    // Banners and medium rectangles of either SDK, at their place on the screen; later ones on top.
    network_->Banners(banners_);
    for (const auto& b : banners_) {
        // PointerDown skips banners by this same test; if the two differed, an undrawn banner
        // could take presses.
        if (!b.visible || !b.loaded) continue;
        const BannerBox box = BannerBoxFor(b, viewport, s);
        UiRect r;
        r.size = box.size;
        r.position = box.position;
        r.color = {0.95f, 0.95f, 0.97f, 1.0f};
        ui.AddRect(r);
        UiText t;
        t.position = r.position;
        t.size = r.size;
        t.font_size = 16.0f * s;
        t.color = {0.25f, 0.25f, 0.3f, 1.0f};
        label_ = "Ad  ·  ";
        label_ += b.network_name.empty() ? std::string_view("banner") : std::string_view(b.network_name);
        ui.AddText(t, label_);
    }
    const auto o = network_->Overlay();
    if (!o.Visible()) {
        // This early exit needs its own call, because the form must also appear when no
        // full-screen overlay is up.
        if (ConsentShown()) DrawConsent(frame, viewport);
        return;
    }
    UiRect shade;
    shade.size = viewport;
    shade.color = {0.06f, 0.07f, 0.1f, 0.96f};
    ui.AddRect(shade);
    UiRect card;
    card.size = {viewport.x * 0.8f, viewport.y * 0.42f};
    card.position = (viewport - card.size) * 0.5f;
    card.corner_radius = 24.0f * s;
    card.color = o.rewarded ? glm::vec4(0.22f, 0.55f, 0.32f, 1.0f) : glm::vec4(0.25f, 0.36f, 0.7f, 1.0f);
    ui.AddRect(card);
    UiText title;
    title.position = card.position + glm::vec2(0, 40.0f * s);
    title.size = {card.size.x, 60.0f * s};
    title.font_size = 40.0f * s;
    title.bold = true;
    // Every kind other than Ad shows its own title and gets no countdown.
    const bool debug = o.kind != engine::sdk::AdOverlayKind::Ad;
    ui.AddText(title, debug ? o.title : (o.rewarded ? "Rewarded video" : "Advertisement"));
    UiText sub = title;
    sub.position.y += 80.0f * s;
    sub.font_size = 24.0f * s;
    sub.bold = false;
    ui.AddText(sub, o.network_name.empty() ? std::string() : "by " + o.network_name);
    if (!debug) {
        UiText count = sub;
        count.position.y += 70.0f * s;
        count.font_size = 30.0f * s;
        // Rounded up so the count reaches zero only when the time is really over: 4.2 seconds left
        // reads 5, 0.3 reads 1, and zero or less switches to the finished text.
        const int left = int(std::ceil(o.seconds_left));
        ui.AddText(count, left > 0 ? (o.rewarded ? "Reward in " : "Closes in ") + std::to_string(left) + " s"
                                   : (o.rewarded ? std::string("Reward earned") : std::string("Done")));
    }
    // Depends on the network's flag alone, not on the countdown shown above.
    if (o.close_available) {
        const Layout l = LayoutFor(viewport);
        AddButton(ui, l.closePos, l.closeSize, l.closeSize.x * 0.5f, {1, 1, 1, 0.9f}, "X", 28.0f * s, {0.1f, 0.1f, 0.1f, 1});
    }
    // Drawn last so the form covers the ad and its close button, matching its first claim on
    // presses.
    if (ConsentShown()) DrawConsent(frame, viewport);
}

bool AdOverlay::PointerDown(const glm::vec2& p, const glm::vec2& viewport) {
    if (ConsentShown()) {
        const ConsentLayout l = ConsentLayoutFor(viewport);
        if (Inside(p, l.buttonPos, l.buttonSize)) consent_->DismissConsentForm();
        return true;  // the form takes every press while it is up
    }
    const auto o = network_->Overlay();
    if (o.Visible()) {
        const Layout l = LayoutFor(viewport);
        // The close button is tested first because it lies within the area that otherwise counts
        // as a click on the ad. Until closing is available, a press on that corner is an ad click
        // too. Screens of other kinds swallow presses outside the button without acting on them.
        if (o.close_available && Inside(p, l.closePos, l.closeSize))
            network_->CloseOverlay();
        else if (o.kind == engine::sdk::AdOverlayKind::Ad)
            network_->ClickOverlay();
        return true;  // nothing under a full-screen ad takes presses
    }
    const float s = ScaleOf(viewport);
    // Read afresh, so the press is judged against the banners as they are now rather than those of
    // the last drawn frame.
    network_->Banners(banners_);
    // The topmost shown banner under the press takes it (the last drawn).
    for (auto it = banners_.rbegin(); it != banners_.rend(); ++it) {
        if (!it->visible || !it->loaded) continue;
        const BannerBox box = BannerBoxFor(*it, viewport, s);
        if (Inside(p, box.position, box.size)) {
            network_->ClickBanner(it->id);
            return true;
        }
    }
    return false;
}

}  // namespace carsmash
