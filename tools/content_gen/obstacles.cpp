/*
 * Holds one table of obstacle kinds per environment and turns a chosen row into named objects
 * standing on the road. A caller takes a row from ObstaclesOf, FindObstacle or StopStrip, works
 * out a Site on the track and passes both to PlaceGroup, which applies the row's layout. The
 * tables are constant, and the returned references and pointers lead into static storage, so they
 * stay valid while the program runs. The running state is the caller's counter, which PlaceGroup
 * advances by one for each object.
 */
#include "tools/content_gen/obstacles.h"

namespace carsmash::content {

namespace {

using T = Tier;
using L = Layout;

// The hammer's head swings 3.35 m either way and comes down to 1.2 m above the road at the
// bottom of its swing: stood 2.7 m off the centre line it bottoms out in the outer lane and
// crosses the car's line high enough to clear the roof, its near post 0.4 m beside the car.
constexpr float kHammerOffset = 2.7f;

// The cannon fires across the road 8 m beyond its trigger, in time to hit a car going flat out:
// turned round, it stands on the left and its ball crosses just behind the car.
constexpr float kCannonTurn = 180.0f;

// Left-out trailing values mean weight 1 and turn 0. The easy weights here add up to 5.3, so Ice
// with 1.2 holds about 23 percent of its tier. Hammar has two rows, told apart by layout and
// weight.
const std::vector<ObstacleKind> kSnow = {
    {"Wall", T::Easy, L::Centred, 2.4f},
    {"Ice", T::Easy, L::Pair, 2.4f, 1.2f},
    {"BrickWall", T::Easy, L::Single, 3.0f},
    {"Wood", T::Easy, L::Single, 2.4f, 0.7f},
    {"Wood3", T::Easy, L::Single, 2.0f, 0.7f},
    {"Bottles", T::Easy, L::Single, 1.6f, 0.7f},
    {"Wood4", T::Medium, L::Pair, 2.4f},
    {"Wood6", T::Medium, L::Single, 3.2f},
    {"Plate", T::Medium, L::Single, 2.4f},
    {"Stop", T::Medium, L::Across, 6.0f, 0.6f},
    {"Hammar", T::Hard, L::Side, 8.8f},
    {"RoadBarrier", T::Hard, L::Guarded, 7.2f},
    {"Hammar", T::Hard, L::Timed, 8.8f, 1.5f},
};

// Wood1 is turned 90 degrees, so its 0.3 m width is what it takes up across the road after the
// turn.
const std::vector<ObstacleKind> kGrass = {
    {"Wood", T::Easy, L::Pair, 2.4f},
    {"Wood3", T::Easy, L::Single, 2.0f},
    {"Wood5", T::Easy, L::Single, 2.4f},
    {"Wood6", T::Easy, L::Single, 3.2f},
    {"Bottles", T::Easy, L::Single, 1.6f, 0.7f},
    {"Wood1", T::Easy, L::Kerb, 0.3f, 0.5f, 90.0f},
    {"WoodGate", T::Easy, L::Single, 2.8f, 0.5f},
    {"PinBall", T::Easy, L::Pair, 0.9f, 0.6f},
    {"Wood4", T::Medium, L::Pair, 2.4f},
    {"Roller", T::Medium, L::Single, 3.0f, 0.8f},
    {"Barrier", T::Medium, L::Single, 2.6f},
    {"Stop", T::Medium, L::Across, 6.0f, 0.5f},
    {"Hammar", T::Hard, L::Side, 8.8f},
    {"Cannon", T::Hard, L::Across, 7.0f, 1.0f, kCannonTurn},
    {"Hammar", T::Hard, L::Timed, 8.8f, 1.5f},
};

const std::vector<ObstacleKind> kBeach = {
    {"Bottles", T::Easy, L::Pair, 1.6f, 1.5f},
    {"PinBall", T::Easy, L::Pair, 0.9f},
    {"PinBall1", T::Easy, L::Single, 0.9f, 0.6f},
    {"Barrier", T::Easy, L::Single, 2.6f},
    {"Vlc", T::Easy, L::Single, 2.5f},
    {"Wood3", T::Easy, L::Single, 2.0f, 0.7f},
    {"Wall", T::Easy, L::Single, 2.4f, 0.7f},
    {"Wood5", T::Medium, L::Single, 2.4f},
    {"Plate", T::Medium, L::Single, 2.4f},
    {"Stop", T::Medium, L::Across, 6.0f, 0.5f},
    {"Cannon", T::Hard, L::Across, 7.0f, 1.0f, kCannonTurn},
    {"Hammar", T::Hard, L::Side, 8.8f},
    {"Hammar", T::Hard, L::Timed, 8.8f, 1.5f},
};

const std::vector<ObstacleKind> kSand = {
    {"Barrier", T::Easy, L::Pair, 2.6f},
    {"BrickWall", T::Easy, L::Single, 3.0f},
    {"Wall", T::Easy, L::Single, 2.4f},
    {"Wood3", T::Easy, L::Single, 2.0f, 0.7f},
    {"Vlc", T::Easy, L::Single, 2.5f, 0.7f},
    {"Ragdoll", T::Easy, L::Single, 1.0f, 0.7f},
    {"Wood4", T::Medium, L::Single, 2.4f},
    {"Plate", T::Medium, L::Single, 2.4f, 0.6f},
    {"Stop", T::Medium, L::Across, 6.0f, 0.6f},
    {"Cannon", T::Hard, L::Across, 7.0f, 1.0f, kCannonTurn},
    {"Hammar", T::Hard, L::Side, 8.8f},
    {"RoadBarrier", T::Hard, L::Guarded, 7.2f},
    {"Hammar", T::Hard, L::Timed, 8.8f, 1.5f},
};

// The two Guarded rows, Gate and RoadBarrier, need a stop strip that the caller places on a site
// of its own.
const std::vector<ObstacleKind> kCity = {
    {"Wall", T::Easy, L::Single, 2.4f},
    {"Barrier", T::Easy, L::Pair, 2.6f},
    {"Vlc", T::Easy, L::Single, 2.5f},
    {"RailBarrier", T::Easy, L::Single, 3.0f, 0.6f},
    {"Ragdoll", T::Easy, L::Single, 1.0f, 0.6f},
    {"ParkedCar", T::Easy, L::Kerb, 1.8f, 0.6f},
    {"Plate", T::Medium, L::Single, 2.4f},
    {"Gate", T::Medium, L::Guarded, 3.2f},
    {"Stop", T::Medium, L::Across, 6.0f, 0.5f},
    {"Train", T::Hard, L::Across, 8.0f, 1.5f},
    {"RoadBarrier", T::Hard, L::Guarded, 7.2f},
    {"Cannon", T::Hard, L::Across, 7.0f, 0.7f, kCannonTurn},
    {"FreightTrain", T::Hard, L::Timed, 9.0f, 1.2f},
};

}  // namespace

const std::vector<ObstacleKind>& ObstaclesOf(Env env) {
    switch (env) {
        case Env::Snow: return kSnow;
        case Env::Grass: return kGrass;
        case Env::Beach: return kBeach;
        case Env::Sand: return kSand;
        // City leaves the switch to share the final return, which also answers a value outside the
        // enum.
        case Env::City: break;
    }
    return kCity;
}

const ObstacleKind& StopStrip() {
    static const ObstacleKind kStrip{"Stop", T::Medium, L::Across, 6.0f};
    return kStrip;
}

const ObstacleKind* FindObstacle(Env env, const std::string& templ) {
    // The first match wins: where a table has Hammar, asking for it gives the Side row, not the
    // Timed one further down.
    for (const ObstacleKind& k : ObstaclesOf(env))
        if (templ == k.templ) return &k;
    return nullptr;
}

int PlaceGroup(Obj& parent, const ObstacleKind& kind, const Site& site, float lateral, bool left, float roadWidth,
               int* counter) {
    auto put = [&](float x) {
        // The counter goes up before use: from 4, a pair of Ice becomes Ice_5 and Ice_6.
        const std::string name = std::string(kind.templ) + "_" + std::to_string(++*counter);
        parent.Child(Place(kind.templ, name, site.pos + site.right * x, {site.pitch, site.yaw + kind.turn, 0.0f}));
    };
    const float side = left ? -1.0f : 1.0f;
    switch (kind.layout) {
        case Layout::Single:
        case Layout::Guarded:
            put(lateral);
            return 1;
        case Layout::Pair: {
            // For Ice, 2.4 m wide, x is 1.25: each piece starts 0.05 m from the lateral line,
            // leaving a 0.1 m gap between the two.
            const float x = kind.width * 0.5f + 0.05f;
            put(lateral - x);
            put(lateral + x);
            return 2;
        }
        case Layout::Centred:
        case Layout::Across:
        case Layout::Timed:
            // The lateral offset is ignored here, as these kinds are laid out from the centre
            // line.
            put(0.0f);
            return 1;
        case Layout::Side:
            put(side * kHammerOffset);
            return 1;
        case Layout::Kerb:
            // The outer edge stays 0.25 m inside the road's edge: a ParkedCar 1.8 m wide on a 9 m
            // road stands 3.35 m from the centre.
            put(side * (roadWidth * 0.5f - kind.width * 0.5f - 0.25f));
            return 1;
    }
    return 0;
}

}  // namespace carsmash::content
