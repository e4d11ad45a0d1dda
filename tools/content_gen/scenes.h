#pragma once
// The two scenes of the build list: the splash loader (scene 0) and the game scene (scene 1)
// with the level controller and every screen, sound, light rig and marker it refers to.

#include "tools/content_gen/json_writer.h"

namespace carsmash::content {

inline constexpr int kCarCount = 10;

Json BuildSplashScene();
Json BuildGameScene();

}  // namespace carsmash::content
