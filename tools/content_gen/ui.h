#pragma once
// Builders for the screens: rects in the 1080 x 1920 portrait canvas (x right, y up, origin at
// the bottom-left), images, labels and buttons.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tools/content_gen/builders.h"

namespace carsmash::content::ui {

// A rect anchored at one point of its parent (fractions), its centre `pos` canvas units from it.
Obj At(const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size);
// A rect covering its parent, inset by `inset` on every side.
Obj Fill(const std::string& name, float inset = 0.0f);

Json Image(const std::string& sprite, const Color& colour = Color(1.0f));
// A bar that fills from the left (or from the bottom when vertical).
Json FilledImage(const std::string& sprite, const Color& colour, float fill, bool vertical = false);
Json Text(const std::string& text, float size, const Color& colour = Color(1.0f), bool bold = false,
          const char* hAlign = "center");
Json Button(const std::vector<std::string>& bindings);

// A labelled button: a rounded plate with a caption (and an icon to its left when given).
Obj LabelButton(const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const std::string& caption,
                const Color& plate, const std::vector<std::string>& bindings, const std::string& icon = "");
// A round icon button.
Obj IconButton(const std::string& name, glm::vec2 anchor, glm::vec2 pos, float size, const std::string& icon,
               const std::vector<std::string>& bindings);
// A label on its own.
Obj Label(const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const std::string& text,
          float fontSize, const Color& colour = Color(1.0f), bool bold = false);

inline const glm::vec2 kCentre{0.5f, 0.5f};
inline const glm::vec2 kTop{0.5f, 1.0f};
inline const glm::vec2 kBottom{0.5f, 0.0f};
inline const glm::vec2 kTopLeft{0.0f, 1.0f};
inline const glm::vec2 kTopRight{1.0f, 1.0f};
inline const glm::vec2 kBottomLeft{0.0f, 0.0f};
inline const glm::vec2 kBottomRight{1.0f, 0.0f};

inline const Color kGreen{0.22f, 0.74f, 0.33f, 1.0f};
inline const Color kOrange{0.98f, 0.6f, 0.15f, 1.0f};
inline const Color kBlue{0.2f, 0.52f, 0.95f, 1.0f};
inline const Color kRed{0.9f, 0.25f, 0.22f, 1.0f};
inline const Color kGrey{0.45f, 0.47f, 0.52f, 1.0f};
inline const Color kDim{0.02f, 0.03f, 0.08f, 0.72f};
inline const Color kPanel{0.1f, 0.12f, 0.2f, 0.94f};
inline const Color kGold{1.0f, 0.82f, 0.2f, 1.0f};

}  // namespace carsmash::content::ui
