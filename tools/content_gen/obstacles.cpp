#include "tools/content_gen/obstacles.h"

#include <cmath>

namespace carsmash::content {

namespace {

using T = Tier;
using L = Layout;

const std::vector<ObstacleKind> kSnow = {
    {"Wall", T::Easy, L::Pair, 2.4f},        {"Ice", T::Easy, L::Pair, 2.4f},
    {"BrickWall", T::Easy, L::Single, 3.0f}, {"Wood", T::Easy, L::Single, 2.4f},
    {"Wood3", T::Easy, L::Single, 2.0f},     {"Bottles", T::Easy, L::Single, 1.6f},
    {"Wood6", T::Medium, L::Single, 3.2f},   {"Wood4", T::Medium, L::Single, 2.4f},
    {"Stop", T::Medium, L::Across, 6.0f},    {"Plate", T::Medium, L::Single, 2.4f},
    {"RoadBarrier", T::Hard, L::Across, 7.2f}, {"Hammar", T::Hard, L::Across, 8.8f},
};

const std::vector<ObstacleKind> kGrass = {
    {"Wood", T::Easy, L::Pair, 2.4f},       {"Wood1", T::Easy, L::Pair, 2.4f},
    {"WoodGate", T::Easy, L::Single, 2.8f}, {"Wood3", T::Easy, L::Single, 2.0f},
    {"Wood5", T::Easy, L::Single, 2.4f},    {"Wood6", T::Easy, L::Single, 3.2f},
    {"Bottles", T::Easy, L::Single, 1.6f},  {"Wood4", T::Medium, L::Pair, 2.4f},
    {"Roller", T::Medium, L::Single, 3.0f}, {"Barrier", T::Medium, L::Single, 2.6f},
    {"Hammar", T::Hard, L::Across, 8.8f},   {"Cannon", T::Hard, L::Across, 7.0f},
};

const std::vector<ObstacleKind> kBeach = {
    {"Bottles", T::Easy, L::Pair, 1.6f},    {"PinBall", T::Easy, L::Pins, 2.2f},
    {"Barrier", T::Easy, L::Single, 2.6f},  {"Ragdoll", T::Easy, L::Crowd, 1.8f},
    {"Wood1", T::Easy, L::Single, 2.4f},    {"Vlc", T::Medium, L::Single, 2.5f},
    {"Roller", T::Medium, L::Single, 3.0f}, {"Wall", T::Medium, L::Pair, 2.4f},
    {"Cannon", T::Hard, L::Across, 7.0f},   {"Hammar", T::Hard, L::Across, 8.8f},
};

const std::vector<ObstacleKind> kSand = {
    {"Barrier", T::Easy, L::Pair, 2.6f},    {"BrickWall", T::Easy, L::Single, 3.0f},
    {"Wall", T::Easy, L::Single, 2.4f},     {"Ragdoll", T::Easy, L::Crowd, 1.8f},
    {"Wood3", T::Easy, L::Single, 2.0f},    {"Stop", T::Medium, L::Across, 6.0f},
    {"Wood4", T::Medium, L::Single, 2.4f},  {"Vlc", T::Medium, L::Single, 2.5f},
    {"Cannon", T::Hard, L::Across, 7.0f},   {"Hammar", T::Hard, L::Across, 8.8f},
    {"RoadBarrier", T::Hard, L::Across, 7.2f},
};

const std::vector<ObstacleKind> kCity = {
    {"Wall", T::Easy, L::Single, 2.4f},       {"RailBarrier", T::Easy, L::Pair, 3.0f},
    {"Vlc", T::Easy, L::Single, 2.5f},        {"Barrier", T::Easy, L::Single, 2.6f},
    {"ParkedCar", T::Easy, L::Kerb, 1.8f},    {"Plate", T::Medium, L::Single, 2.4f},
    {"Gate", T::Medium, L::Single, 3.2f},     {"RoadBarrier", T::Medium, L::Across, 7.2f},
    {"Train", T::Hard, L::Across, 8.0f},      {"Cannon", T::Hard, L::Across, 7.0f},
};

Json At(const std::string& templ, const std::string& name, const Site& s, float lateral, float along, float turn) {
    const glm::vec3 fwd(std::sin(glm::radians(s.yaw)), 0.0f, std::cos(glm::radians(s.yaw)));
    const glm::vec3 pos = s.pos + s.right * lateral + fwd * along;
    return Place(templ, name, pos, {s.pitch, s.yaw + turn, 0.0f});
}

}  // namespace

const std::vector<ObstacleKind>& ObstaclesOf(Env env) {
    switch (env) {
        case Env::Snow: return kSnow;
        case Env::Grass: return kGrass;
        case Env::Beach: return kBeach;
        case Env::Sand: return kSand;
        case Env::City: break;
    }
    return kCity;
}

const ObstacleKind* FindObstacle(Env env, const std::string& templ) {
    for (const ObstacleKind& k : ObstaclesOf(env))
        if (templ == k.templ) return &k;
    return nullptr;
}

int PlaceGroup(Obj& parent, const ObstacleKind& kind, const Site& site, float lateral, bool flip, float roadWidth,
               int* counter) {
    const std::string templ = kind.templ;
    // What spans the road or stands at its side keeps its own place across it.
    const float base = kind.layout == Layout::Across || kind.layout == Layout::Kerb ? 0.0f : lateral;
    auto put = [&](const std::string& t, float x, float z, float turn = 0.0f) {
        parent.Child(At(t, t + "_" + std::to_string(++*counter), site, base + x, z, turn));
    };
    switch (kind.layout) {
        case Layout::Single:
            put(templ, 0.0f, 0.0f);
            return 1;
        case Layout::Pair: {
            // Their inner edges meet on the centre line: the car takes both.
            const float x = kind.width * 0.5f + 0.05f;
            put(templ, -x, 0.0f);
            put(templ, x, 0.0f);
            return 2;
        }
        case Layout::Pins: {
            // Rows of one, two and three, the point toward the car; the two kinds of pin alternate.
            int n = 0;
            for (int row = 0; row < 3; ++row)
                for (int i = 0; i <= row; ++i, ++n) put(n % 2 ? "PinBall1" : "PinBall", (i - row * 0.5f) * 0.75f, row * 0.8f);
            return n;
        }
        case Layout::Crowd:
            put(templ, -0.5f, 0.0f);
            put(templ, 0.55f, 1.2f, 180.0f);
            return 2;
        case Layout::Across:
            // The cannon fires from its side of the road; turned round it stands on the other.
            put(templ, 0.0f, 0.0f, flip && templ == "Cannon" ? 180.0f : 0.0f);
            return 1;
        case Layout::Kerb: {
            const float x = roadWidth * 0.5f - kind.width * 0.5f - 0.25f;
            put(templ, flip ? -x : x, 0.0f);
            return 1;
        }
    }
    return 0;
}

}  // namespace carsmash::content
