#pragma once
// The level templates: one short recipe per level, grown into a track (bends, hills, ramps), its
// finish region and fail zone, the obstacle templates (obstacles.h), scenery, hints on the first
// levels, and on every sixth level the boss race with its rival car.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tools/content_gen/json_writer.h"

namespace carsmash::content {

enum class Env { Snow, Grass, Beach, Sand, City };

inline constexpr int kLevelCount = 84;    // entries of GameManager.levels (the campaign plays 78)
inline constexpr float kRoadWidth = 9.0f;
inline constexpr float kBossRoadWidth = 11.0f;

struct EnvStyle {
    const char* name;
    int light;                // light rig of the game scene
    glm::vec4 fog;
    float fogStart, fogEnd;
    glm::vec4 road, side, ground;
    std::vector<const char*> obstacles;  // tags met in this environment
};

Env EnvOfEntry(int entry);
const EnvStyle& StyleOf(Env env);
std::string LevelName(int entry);  // "Level1" for entry 0
bool IsBossEntry(int entry);       // shown level number (entry + 1) a multiple of 6

// What a level is made of, for checks and tests.
struct LevelSummary {
    int entry = 0;
    Env env = Env::Snow;
    bool boss = false;
    double length = 0.0;       // metres of road
    double finishAt = 0.0;     // metres from the start to the finish line
    int bends = 0, hills = 0, ramps = 0, obstacles = 0;
    std::vector<glm::vec3> centre;  // the track's control points (level-local)
};

Json BuildLevel(int entry, LevelSummary* summary = nullptr);

}  // namespace carsmash::content
