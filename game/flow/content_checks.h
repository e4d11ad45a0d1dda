#pragma once
// What the game scene's level controller needs of its lists, checked on the content files
// without running anything: at least 78 level names, each a template; a progress fill for every
// level entry; at least one car; five light rigs; gift thresholds one longer than the gifts; a
// chase camera object that carries a CameraFollow.
// `carsmash --check-content` adds these to the loader's own checks.

#include <filesystem>
#include <vector>

#include "platform/core/content_loader.h"

namespace carsmash {

std::vector<engine::ContentError> CheckGameContent(engine::ContentLoader& loader);

// The shared files under config/ that scenes lean on: the animation clips (every key of a track
// with its values) and the ad network's settings (every value in its range).
std::vector<engine::ContentError> CheckConfigFiles(const std::filesystem::path& contentDir);

}  // namespace carsmash
