#include "tools/content_gen/levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/spline/spline_curve.h"
#include "tools/content_gen/builders.h"
#include "tools/content_gen/cars.h"
#include "tools/content_gen/obstacles.h"
#include "tools/content_gen/props.h"
#include "tools/content_gen/set_pieces.h"

namespace carsmash::content {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPointSpacing = 8.0;  // metres between control points
constexpr double kRunOut = 85.0;       // road after the finish line: room to brake to a stop

// Where a boss race is laid out: the track spline's position and the player's car in world space.
const glm::vec3 kBossOrigin{-1.4f, -2.58f, -2.855f};
const glm::vec3 kBossCar{-1.3f, -2.11f, -22.65f};
constexpr float kRivalLane = 3.0f;  // metres right of the centre line: the rival's own line
constexpr float kBossCameraYaw = 9.0f;  // degrees right of the track's axis

// Ramps: a car at full speed takes off from a wedge this long and high and lands straight; off
// a steeper one (1.1 m over 7 m) it flew far enough to spin on landing.
constexpr float kRampLength = 8.0f;
constexpr float kRampHeight = 0.7f;
// Spline following is off from near the top of a ramp until just past where a car at full speed
// lands: it flies straight on rather than steering in the air and snapping round at touchdown.
// Resuming later (40 m) left it unsteered through the landing's bounces, and on level 36 it
// veered off the road. Metres from the foot of the ramp.
constexpr float kFollowOffAt = kRampLength - 2.0f;
constexpr float kFollowOnAt = 24.0f;

// Degrees either way of the camera's axis that a normal level's road may head, and the band of a
// boss race (left of the axis negative) for its camera, which is turned kBossCameraYaw right.
constexpr double kHeadingLimit = 18.0;
constexpr double kBossHeadingLeft = -12.0;
constexpr double kBossHeadingRight = 22.0;

// Metres along the track spline where the player's car stands at the start.
constexpr double kStartMetres = 6.0;
constexpr double kBossStartMetres = 4.2;

// The set pieces (set_pieces.h): from this level entry on, on this share of the normal levels, one
// of the machinery its environment has.
constexpr int kSetPieceFrom = 6;
constexpr double kSetPieceShare = 0.75;
// Metres from a set piece's signal to the machinery, at most: the signal stands where the car
// being driven is 2.55 s from it at its top speed (CrossingSignal).
constexpr double kSignalAhead = 110.0;

const std::vector<SetPiece>& SetPiecesOf(Env env) {
    static const std::vector<SetPiece> kOf[] = {
        {SetPiece::Hammer, SetPiece::Train, SetPiece::Gate, SetPiece::Train},  // snow
        {SetPiece::Roller, SetPiece::Hammer, SetPiece::Cannon},  // grass
        {SetPiece::Pins, SetPiece::Cannon, SetPiece::Roller},    // beach
        {SetPiece::Cannon, SetPiece::Hammer, SetPiece::Gate},    // sand
        {SetPiece::Train, SetPiece::Gate, SetPiece::Pins, SetPiece::Train},    // city
    };
    return kOf[static_cast<int>(env)];
}
constexpr std::uint64_t kSetPieceSalt = 0x5345545049454345ull;

// The drum field: from this level entry on, on this share of the normal levels, a straight run of
// full oil drums in the car's line, one a row, more rows further into the campaign. A drum hit at
// top speed dents the car and works its parts loose on top of the hit itself, one rolled into
// slowly costs only the hit: flat out the field drains several times what it costs a driver who
// lets go and rolls through it. Each drum stands a little left or right of the line, in turn, so
// one knocked flying goes past the next instead of clearing it out of the car's way (three drums a
// row, knocked ahead, cleared the rows after the first and a flat-out car paid no more than a slow
// one).
constexpr int kFieldFrom = 8;
constexpr double kFieldShare = 0.45;
constexpr double kRowSpacing = 7.0;  // m from one drum to the next
constexpr float kRowOffset = 0.55f;  // m left or right of the car's line
// A level with no set piece has a longer field late in the campaign: there it is what decides the
// level for a car held flat out.
int FieldRows(int entry, bool setPiece) {
    return setPiece ? 6 + std::min(9, (entry - kFieldFrom) / 5) : 6 + std::min(30, (entry - kFieldFrom) / 2);
}
double FieldLength(int entry, bool setPiece) { return kRowSpacing * (FieldRows(entry, setPiece) - 1); }  // first drum to last
constexpr std::uint64_t kFieldSalt = 0x414C4C4559ull;

// The kinds that easy levels introduce one at a time, each on a level of its environment before
// later levels combine it with others.
struct Introduction {
    int entry;
    ObstacleKind kind;
};
const ObstacleKind* IntroducedOn(int entry) {
    static const Introduction kIntro[] = {
        {1, {"PinBall", Tier::Easy, Layout::Pair, 0.9f}},                     // level 2: a pair of pins
        {2, {"Roller", Tier::Medium, Layout::Single, 3.0f}},                  // level 3: a roller drum
        {3, {"Ragdoll", Tier::Easy, Layout::Single, 1.0f}},                   // level 4: a pedestrian dummy
        {4, {"Plate", Tier::Medium, Layout::Single, 2.4f}},                   // level 5: steel plates
        {6, {"Wood1", Tier::Easy, Layout::Single, 2.4f}},                     // level 7: a light fence
        {8, {"Wood5", Tier::Easy, Layout::Single, 2.4f}},                     // level 9: a pile of planks
        {10, {"WoodGate", Tier::Easy, Layout::Single, 2.8f}},                 // level 11: a wooden gate
        {13, {"Hammar", Tier::Hard, Layout::Side, 8.8f}},                     // level 14: a hammer
        {16, {"Vlc", Tier::Easy, Layout::Single, 2.5f}},                      // level 17: traffic cones
        {18, {"Cannon", Tier::Hard, Layout::Across, 7.0f, 1.0f, 180.0f}},     // level 19: a cannon
        {19, {"Stop", Tier::Medium, Layout::Across, 6.0f}},                   // level 20: a stop strip
        {24, {"Gate", Tier::Medium, Layout::Guarded, 3.2f}},                  // level 25: a metal gate
        {25, {"ParkedCar", Tier::Easy, Layout::Kerb, 1.8f}},                  // level 26: parked cars
        {26, {"RailBarrier", Tier::Easy, Layout::Single, 3.0f}},              // level 27: a rail barrier
        {27, {"Train", Tier::Hard, Layout::Across, 8.0f}},                    // level 28: a train
    };
    for (const Introduction& i : kIntro)
        if (i.entry == entry) return &i.kind;
    return nullptr;
}

// Which draws of a level's obstacles an introduced kind takes: the second, and for an easy one the
// second last as well.
bool IntroSlot(int entry, int i, int count) {
    const ObstacleKind* intro = IntroducedOn(entry);
    return intro && (i == 1 || (i == count - 2 && intro->tier == Tier::Easy));
}

// Where the campaign brings in heavier obstacles (level entries).
constexpr int kMediumFrom = 6;
constexpr int kHardFrom = 14;

// Levels grown again from another seed: a playtest of the first car held at full throttle
// (tests/tools, CARSMASH_PLAYTEST_LEVELS) found the first draw throwing it off the road.
struct Redraw {
    int entry;
    std::uint64_t salt;
};
constexpr Redraw kRedrawn[] = {{30, 1}, {74, 1}, {76, 1}, {77, 1}};

std::uint64_t SeedOf(int entry) {
    std::uint64_t seed = 0xC0FFEEull + static_cast<std::uint64_t>(entry) * 7919ull;
    for (const Redraw& r : kRedrawn)
        if (r.entry == entry) seed += r.salt;
    return seed;
}

// A small repeatable generator (splitmix64); the same entry always grows the same level.
struct Rng {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool Chance(double p) { return Uniform() < p; }
};

// ---------------------------------------------------------------- the centre line

struct Ramp {
    double s;  // metres from the start to the foot of the ramp
};

struct Line {
    std::vector<glm::dvec3> points;
    glm::dvec3 p{0.0};
    double heading = 0.0;  // radians from +z toward +x
    double s = 0.0;
    std::vector<Ramp> ramps;
    int bends = 0, hills = 0;
    double piece = -1.0;  // metres to the machinery of the set piece, if any
    double field = -1.0;     // metres to the first row of the drum field, if any

    void Start(const glm::dvec3& at) {
        p = at;
        points = {p};
    }
    // Drives `len` metres while turning by `turn` radians and rising by rise(t) for t in 0..1.
    template <class Rise>
    void Advance(double len, double turn, Rise rise) {
        const int n = std::max(1, static_cast<int>(std::ceil(len / kPointSpacing)));
        const double ds = len / n;
        const double y0 = p.y;
        for (int i = 1; i <= n; ++i) {
            heading += turn / n * 0.5;
            p.x += std::sin(heading) * ds;
            p.z += std::cos(heading) * ds;
            heading += turn / n * 0.5;
            p.y = y0 + rise(static_cast<double>(i) / n);
            points.push_back(p);
        }
        s += len;
    }
    void Straight(double len) { Advance(len, 0.0, [](double) { return 0.0; }); }
    void Bend(double degrees, double radius) {
        const double turn = degrees * kPi / 180.0;
        Advance(std::abs(turn) * radius, turn, [](double) { return 0.0; });
        ++bends;
    }
    // A crest: up by `height` and back down over `len` metres.
    void Hill(double len, double height) {
        Advance(len, 0.0, [height](double t) { return height * 0.5 * (1.0 - std::cos(2.0 * kPi * t)); });
        ++hills;
    }
    // A climb or a descent to a new level, eased at both ends.
    void Slope(double len, double dy) {
        Advance(len, 0.0, [dy](double t) { return dy * 0.5 * (1.0 - std::cos(kPi * t)); });
        ++hills;
    }
    void RampAhead(double approach, double landing) {
        Straight(approach);
        ramps.push_back({s - 4.0});
        Straight(landing);
    }
};

double TargetLength(int entry, bool boss) { return 260.0 + 9.0 * entry + (boss ? 60.0 : 0.0); }

// The recipe: a few segments drawn from what the level's place in the campaign allows.
Line GrowLine(int entry, bool boss, Rng& rng, double pieceFrom, double fieldFrom) {
    Line line;
    line.Start({0.0, 0.0, boss ? -24.0 : -6.0});
    if (entry == 0) {
        // The first level teaches holding the throttle: two gentle bends, nothing steep.
        line.Straight(56);
        line.Bend(16, 85);
        line.Straight(48);
        line.Bend(-30, 85);
        line.Straight(48);
        line.Straight(kRunOut + 40);
        return line;
    }
    const double target = TargetLength(entry, boss) - kRunOut;
    const double maxAngle = std::min(36.0, 24.0 + entry * 0.3);
    const double minRadius = std::max(42.0, 85.0 - entry * 0.7);
    line.Straight(48);
    int sinceRamp = 3;
    double lastTurn = rng.Chance(0.5) ? 1.0 : -1.0;
    while (line.s < target) {
        if (pieceFrom >= 0.0 && line.piece < 0.0 && line.s >= pieceFrom) {
            // The set piece's stretch: straight and level from before the signal to past the rails.
            line.Straight(kSignalAhead + 50.0);
            line.piece = line.s - 35.0;
            continue;
        }
        if (fieldFrom >= 0.0 && line.field < 0.0 && line.s >= fieldFrom) {
            // The field's stretch: turned back to the camera's axis (the knocked drums fly along
            // the road, not across the next bend), then straight past the last row.
            const double degrees = line.heading * 180.0 / kPi;
            if (std::abs(degrees) >= 1.0) line.Bend(-degrees, 90.0);
            line.Straight(FieldLength(entry, pieceFrom >= 0.0) + 45.0);
            line.field = line.s - FieldLength(entry, pieceFrom >= 0.0) - 25.0;
            continue;
        }
        const double roll = rng.Uniform();
        if (entry >= 4 && sinceRamp >= 3 && roll < 0.16 && std::abs(line.p.y) < 6.0) {
            line.RampAhead(34, 85);
            sinceRamp = 0;
            continue;
        }
        ++sinceRamp;
        if (entry >= 2 && roll < 0.36) {
            const double h = rng.Range(2.0, 2.5 + std::min(4.0, entry / 12.0));
            if (line.p.y > 8.0 || (line.p.y > 2.0 && rng.Chance(0.5)))
                line.Slope(std::max(50.0, 14.0 * line.p.y), -line.p.y);
            else if (rng.Chance(0.4))
                line.Slope(std::max(50.0, 14.0 * h), h);
            else
                line.Hill(std::max(60.0, 26.0 * h), h);
            continue;
        }
        if (roll < 0.82) {
            // Bends mostly alternate within a band of headings laid for the camera, which never
            // turns and looks along +z: within 18 degrees either way the car stays in the middle
            // of the picture and the road 30 m ahead in it, even with the camera trailing a fast
            // car. The boss camera sits to the left of the car and looks a little to the right,
            // so a boss race heads within its own band, wider to the right.
            double dir = rng.Chance(0.75) ? -lastTurn : lastTurn;
            double angle = rng.Range(14.0, maxAngle);
            const double lo = (boss ? kBossHeadingLeft : -kHeadingLimit) * kPi / 180.0,
                         hi = (boss ? kBossHeadingRight : kHeadingLimit) * kPi / 180.0;
            const double after = line.heading + dir * angle * kPi / 180.0;
            if (after > hi || after < lo) dir = -dir;
            angle = std::min(angle, ((dir > 0 ? hi - line.heading : line.heading - lo)) * 180.0 / kPi);
            lastTurn = dir;
            const double radius = rng.Range(minRadius, minRadius + 30.0);
            if (angle >= 1.0) line.Bend(dir * angle, radius);  // at the limit already: no bend
            line.Straight(rng.Range(18.0, 34.0));
            continue;
        }
        line.Straight(rng.Range(30.0, 60.0));
    }
    // Level out before the finish.
    if (std::abs(line.p.y) > 0.01) line.Slope(std::max(50.0, 14.0 * std::abs(line.p.y)), -line.p.y);
    line.Straight(kRunOut + 30);
    return line;
}

// ---------------------------------------------------------------- placing things along it

struct Frame {
    glm::vec3 pos, fwd, right;
    float yaw;  // degrees about y
};

Frame At(const engine::SplineCurve& curve, double metres) {
    const auto s = curve.Evaluate(metres / curve.Length());
    const float yaw = static_cast<float>(std::atan2(s.forward.x, s.forward.z) * 180.0 / kPi);
    glm::vec3 right = glm::normalize(glm::vec3(s.forward.z, 0.0f, -s.forward.x));
    return {s.position, s.forward, right, yaw};
}

std::vector<glm::vec3> Offset(const engine::SplineCurve& curve, const std::vector<glm::vec3>& pts, float offset) {
    std::vector<glm::vec3> out;
    out.reserve(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto s = curve.Evaluate(curve.PointPercent(i));
        const glm::vec3 right = glm::normalize(glm::vec3(s.forward.z, 0.0f, -s.forward.x));
        out.push_back(pts[i] + right * offset);
    }
    return out;
}

Obj Arch(const std::string& name, const Frame& f, float width, const glm::vec4& colour, const std::string& tag) {
    Obj arch(name);
    arch.Pos(f.pos).Rot({0, f.yaw, 0});
    if (!tag.empty()) arch.Tag(tag).Layer(kTriggerLayer).Add(BoxCollider({width + 2.0f, 6.0f, 2.0f}, {0, 3, 0}, true));
    const float half = width * 0.5f + 0.6f;
    for (int side : {-1, 1})
        arch.Child(Obj(side < 0 ? "PostL" : "PostR")
                       .Pos({side * half, 2.6f, 0})
                       .Scale({0.4f, 5.2f, 0.4f})
                       .Add(MeshRenderer("box", "prop", colour)));
    arch.Child(Obj("Banner").Pos({0, 5.0f, 0}).Scale({2.0f * half + 0.4f, 1.0f, 0.4f}).Add(MeshRenderer("box", "prop", colour)));
    return arch;
}

float Distance2D(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// Seconds from the level appearing until a car held at full throttle from the start reaches
// `metres` of road beyond where it stood: the bot presses start a second in, then the first car's
// run-up on the flat (measured on the road of level 10), then its top speed.
double ArrivalSeconds(double metres) {
    static const double kRunUp[][2] = {{0, 1.1},      {0.1, 1.18},   {1.2, 1.68},   {3.6, 2.18},   {7.5, 2.68},
                                      {12.8, 3.18},  {19.5, 3.68},  {27.5, 4.18},  {36.8, 4.68},  {47.1, 5.18},
                                      {58.2, 5.68},  {69.7, 6.18},  {81.5, 6.68},  {94.0, 7.18},  {107.2, 7.68},
                                      {121.3, 8.18}, {135.9, 8.68}, {150.7, 9.18}, {165.6, 9.68}, {180.6, 10.18}};
    constexpr int n = static_cast<int>(sizeof(kRunUp) / sizeof(kRunUp[0]));
    if (metres >= kRunUp[n - 1][0]) return kRunUp[n - 1][1] + (metres - kRunUp[n - 1][0]) / 29.4;
    int i = 1;
    while (kRunUp[i][0] < metres) ++i;
    const double u = (metres - kRunUp[i - 1][0]) / (kRunUp[i][0] - kRunUp[i - 1][0]);
    return kRunUp[i - 1][1] + u * (kRunUp[i][1] - kRunUp[i - 1][1]);
}

// ---------------------------------------------------------------- scenery that moves

// The movers draw from a generator of their own, so adding them left every earlier draw (and so
// every level's course, obstacles and props) as it was.
constexpr std::uint64_t kMoverSalt = 0x4D4F56455253ull;

// Windmills in the grass, carousels on the beach, pedestrians walking a small loop of waypoints
// beside the city's roads (a few metres beyond the kerb, on the ground below the road's level).
// Nothing here has a collider: the car never meets them. `road`: samples of the centre line;
// `taken`: where props stand already.
void AddMovers(Obj& scenery, const std::string& root, Env env, float width, double length, float groundY,
               const engine::SplineCurve& curve, const std::vector<glm::vec3>& road, std::vector<glm::vec3> taken, Rng rng) {
    auto clearOfRoad = [&](const glm::vec3& p, float room) {
        for (const auto& q : road)
            if (Distance2D(q, p) <= width * 0.5f + room) return false;
        return true;
    };
    auto clearOfTaken = [&](const glm::vec3& p, float room) {
        for (const auto& q : taken)
            if (Distance2D(q, p) <= room) return false;
        return true;
    };
    if (env == Env::Grass || env == Env::Beach) {
        const char* templ = env == Env::Grass ? kWindmillProp : kCarouselProp;
        int made = 0;
        for (int attempt = 0; attempt < 16 && made < 2; ++attempt) {
            const double s = rng.Range(40.0, length - 60.0);
            const float side = rng.Chance(0.5) ? -1.0f : 1.0f;
            const float off = static_cast<float>(rng.Range(width * 0.5 + 12.0, width * 0.5 + 26.0));
            const Frame f = At(curve, s);
            glm::vec3 at = f.pos + f.right * (side * off);
            if (!clearOfRoad(at, 9.0f) || !clearOfTaken(at, 8.0f)) continue;
            at.y = groundY;
            // Facing the road.
            const glm::vec3 toRoad = -f.right * side;
            const float yaw = static_cast<float>(std::atan2(toRoad.x, toRoad.z) * 180.0 / kPi);
            scenery.Child(Place(templ, std::string(env == Env::Grass ? "Windmill" : "Carousel") + std::to_string(++made), at, {0, yaw, 0}));
            taken.push_back(at);
        }
        return;
    }
    if (env != Env::City) return;
    // A walk: four corners of a 12 x 4 m loop along the road, each linked to its two neighbours.
    constexpr double kWalkLength = 12.0;
    constexpr float kWalkDepth = 4.0f;
    int walks = 0;
    for (int attempt = 0; attempt < 24 && walks < 3; ++attempt) {
        const double s = rng.Range(30.0, length - 100.0);
        const float side = rng.Chance(0.5) ? -1.0f : 1.0f;
        const float off = static_cast<float>(rng.Range(width * 0.5 + 3.5, width * 0.5 + 5.5));
        const Frame a = At(curve, s), b = At(curve, s + kWalkLength);
        // Only where the road runs at its lowest, so the walkers stand on the ground beside it.
        if (a.pos.y - groundY > 1.5f || b.pos.y - groundY > 1.5f) continue;
        const glm::vec3 corners[4] = {a.pos + a.right * (side * off), b.pos + b.right * (side * off),
                                      b.pos + b.right * (side * (off + kWalkDepth)), a.pos + a.right * (side * (off + kWalkDepth))};
        bool clear = true;
        for (int i = 0; i < 4; ++i) {
            const glm::vec3 halfway = (corners[i] + corners[(i + 1) % 4]) * 0.5f;
            clear = clear && clearOfRoad(corners[i], 2.5f) && clearOfRoad(halfway, 2.5f) && clearOfTaken(corners[i], 6.0f) &&
                    clearOfTaken(halfway, 6.0f);
        }
        if (!clear) continue;
        const std::string name = "Walk" + std::to_string(++walks);
        const std::string path = root + "/Scenery/" + name + "/";
        Obj walk(name);
        for (int i = 0; i < 4; ++i) {
            const glm::vec3 at{corners[i].x, groundY, corners[i].z};
            walk.Child(Obj("W" + std::to_string(i + 1))
                           .Pos(at)
                           .Add({{"type", "WayPoints"},
                                 {"Links", Json::array({path + "W" + std::to_string((i + 1) % 4 + 1), path + "W" + std::to_string((i + 3) % 4 + 1)})}}));
        }
        const int walkers = rng.Int(1, 2);
        for (int k = 0; k < walkers; ++k) {
            const int from = 2 * k;  // the first at W1, the second across the loop at W3
            const glm::vec3 at{corners[from].x, groundY, corners[from].z};
            walk.Child(Obj("Walker" + std::to_string(k + 1))
                           .Pos(at)
                           .Add({{"type", "Customer"},
                                 {"speed", Round3(rng.Range(1.1, 1.6))},
                                 {"CurrentWaypoint", path + "W" + std::to_string((from + 1) % 4 + 1)}})
                           .Child(Place(PedestrianTemplate(rng.Int(0, kPedestrianLooks - 1)), "Figure", {})));
        }
        scenery.Child(walk);
        for (const auto& c : corners) taken.push_back(c);
    }
}

// The train template runs a 16 s timetable from the level's appearance, on the road around 6.5 s
// and 14.5 s into it. Returns the crossing nearest `s` (within `slide` metres, where `allowed`)
// that a car driven flat out from the start reaches at least 2.6 s from a train, or -1.
template <class Allowed>
double TrainCrossingAt(double s, double startMetres, double slide, Allowed allowed) {
    for (double d = 0.0; d <= slide; d += 1.0) {
        for (double at : {s + d, s - d}) {
            if (!allowed(at)) continue;
            const double phase = std::fmod(ArrivalSeconds(at - startMetres), 16.0);
            const double gap = std::min({std::abs(phase - 6.5), std::abs(phase - 14.5), std::abs(phase + 16.0 - 14.5),
                                         std::abs(phase - 16.0 - 6.5)});
            if (gap >= 2.6) return at;
        }
    }
    return -1.0;
}


}  // namespace

// ---------------------------------------------------------------- environments

Env EnvOfEntry(int entry) {
    // Five blocks of six at the front; later levels cycle through them again in blocks, and the
    // last six take one environment each (the final boss race in the sand).
    if (entry >= 72 && entry <= 76) return static_cast<Env>((entry - 72 + 3) % 5);
    if (entry == 77) return Env::Sand;
    return static_cast<Env>((entry / 6) % 5);
}

const EnvStyle& StyleOf(Env env) {
    static const EnvStyle kStyles[] = {
        {"snow", 0, {0.92f, 0.95f, 1.0f, 1}, 40, 420, {0.44f, 0.47f, 0.52f, 1}, {0.85f, 0.88f, 0.95f, 1},
         {0.93f, 0.95f, 0.98f, 1}, {"Ice", "Wall", "Ice", "Wall", "BrickWall", "Stop"}},
        {"grass", 1, {0.72f, 0.82f, 0.9f, 1}, 80, 900, {0.3f, 0.3f, 0.32f, 1}, {0.55f, 0.5f, 0.42f, 1},
         {0.36f, 0.62f, 0.28f, 1}, {"Wood", "Wood1", "Wood2", "Wood3", "Wood4", "Wood5", "Wood6", "Roller"}},
        {"beach", 2, {0.78f, 0.87f, 0.96f, 1}, 80, 1000, {0.52f, 0.5f, 0.47f, 1}, {0.93f, 0.86f, 0.66f, 1},
         {0.94f, 0.86f, 0.64f, 1}, {"Bottles", "PinBall", "PinBall1", "Bottles", "Barrier"}},
        {"sand", 3, {1.0f, 0.86f, 0.64f, 1}, 40, 640, {0.5f, 0.39f, 0.29f, 1}, {0.78f, 0.6f, 0.4f, 1},
         {0.88f, 0.7f, 0.45f, 1}, {"Barrier", "Cannon", "Hammar", "BrickWall", "Ragdoll", "Stop"}},
        {"city", 4, {0.7f, 0.7f, 0.74f, 1}, 50, 700, {0.22f, 0.22f, 0.24f, 1}, {0.6f, 0.6f, 0.62f, 1},
         {0.48f, 0.5f, 0.5f, 1}, {"RoadC", "Car", "Gate", "RailBarrier", "Vlc", "Plate", "Train"}},
    };
    return kStyles[static_cast<int>(env)];
}

std::string LevelName(int entry) { return "Level" + std::to_string(entry + 1); }

bool IsBossEntry(int entry) { return (entry + 1) % 6 == 0; }

// ---------------------------------------------------------------- one level

namespace {

// What a level's sections are built from: its place in the campaign and its centre line.
struct LevelPlan {
    int entry = 0;
    Env env = Env::Snow;
    const EnvStyle* style = nullptr;
    bool boss = false;
    float width = 0.0f;
    std::string root;
    Line line;
    std::vector<glm::vec3> centre;
    engine::SplineCurve curve;
    double length = 0.0, finishAt = 0.0;
    bool hasPiece = false, introducesPiece = false;
    SetPiece piece = SetPiece::Train;
};

// Whether a level has a set piece, which, and from how far along its road its straight starts.
struct PieceDraw {
    bool placed = false;
    SetPiece kind = SetPiece::Train;
    double from = -1.0;
};

PieceDraw DrawPiece(int entry) {
    PieceDraw d;
    Rng rng{SeedOf(entry) ^ kSetPieceSalt};
    if (IsBossEntry(entry) || entry < kSetPieceFrom || !rng.Chance(kSetPieceShare)) return d;
    d.placed = true;
    // Far enough along for a car held flat out to be near its top speed at the signal.
    d.from = rng.Range(120.0, std::max(130.0, 0.55 * TargetLength(entry, false)));
    const std::vector<SetPiece>& kinds = SetPiecesOf(EnvOfEntry(entry));
    d.kind = kinds[static_cast<std::size_t>(rng.Int(0, static_cast<int>(kinds.size()) - 1))];
    return d;
}

// No earlier level has this level's set piece.
bool FirstOfItsKind(int entry) {
    const PieceDraw mine = DrawPiece(entry);
    for (int e = 0; e < entry; ++e) {
        const PieceDraw d = DrawPiece(e);
        if (d.placed && d.kind == mine.kind) return false;
    }
    return true;
}

// Decides the set pieces and grows the centre line (the first draws of the level's generator).
LevelPlan PlanLevel(int entry, Rng& rng) {
    LevelPlan p;
    p.entry = entry;
    p.env = EnvOfEntry(entry);
    p.style = &StyleOf(p.env);
    p.boss = IsBossEntry(entry);
    p.width = p.boss ? kBossRoadWidth : kRoadWidth;
    p.root = LevelName(entry);
    const bool boss = p.boss;

    // The set piece: from level 7 on most normal levels have machinery that a car sets off as it
    // passes the piece's signal (75-110 m before it, by the car), so that a car held flat out meets
    // it; a driver who lets go at once stops short and waits for it. Its road runs straight and
    // level from before the signal to past the machinery, with nothing else on the run-up. The
    // first level of each kind has it on its own: no drum field and fewer other obstacles.
    const PieceDraw piece = DrawPiece(entry);
    p.piece = piece.kind;
    p.hasPiece = piece.placed;
    p.introducesPiece = piece.placed && FirstOfItsKind(entry);
    double pieceFrom = piece.placed ? piece.from : -1.0;
    // The drum field, before the set piece when the level has both.
    Rng fieldRng{SeedOf(entry) ^ kFieldSalt};
    const bool field = !boss && entry >= kFieldFrom && fieldRng.Chance(kFieldShare) && !p.introducesPiece;
    const double fieldFrom = field ? fieldRng.Range(60.0, 0.4 * TargetLength(entry, boss)) : -1.0;
    if (field && piece.placed) pieceFrom = std::max(pieceFrom, fieldFrom + FieldLength(entry, true) + 160.0);
    p.line = GrowLine(entry, boss, rng, pieceFrom, fieldFrom);
    for (const auto& at : p.line.points) p.centre.push_back(glm::vec3(Round3(at.x), Round3(at.y), Round3(at.z)));
    p.curve.SetPositions(p.centre);
    p.length = p.curve.Length();
    p.finishAt = p.length - kRunOut;
    return p;
}

// The finish line, the multiplier gates after it, the level-centre marker.
void AddFinish(Obj& level, const LevelPlan& p) {
    const float width = p.width;
    const engine::SplineCurve& curve = p.curve;
    const double length = p.length;
    const double finishAt = p.finishAt;
    level.Child(Arch("Finish", At(curve, finishAt), width, {0.95f, 0.95f, 0.95f, 1}, "Finish")
                    .Child(Obj("Chequer").Pos({0, 0.02f, 0}).Scale({width, 1, 2.0f}).Add(MeshRenderer("plane", "finish_line", glm::vec4(1.0f), false))));
    const char* gates[] = {"1X", "2X", "3X", "4X", "5X"};
    const glm::vec4 gateColours[] = {{0.6f, 0.6f, 0.6f, 1}, {0.3f, 0.6f, 0.95f, 1}, {0.3f, 0.85f, 0.4f, 1},
                                     {0.95f, 0.75f, 0.2f, 1}, {0.95f, 0.3f, 0.3f, 1}};
    Obj gateRow("Gates");
    for (int g = 0; g < 5; ++g)
        gateRow.Child(Arch(std::string("Gate") + gates[g], At(curve, finishAt + 9.0 * (g + 1)), width, gateColours[g], gates[g]));
    level.Child(gateRow);
    {
        const Frame mid = At(curve, length * 0.5);
        level.Child(Obj("Centre").Tag("Event").Layer(kTriggerLayer).Pos(mid.pos).Rot({0, mid.yaw, 0}).Add(BoxCollider({width + 2, 6, 1}, {0, 3, 0}, true)));
    }
}

// Each ramp with the triggers that switch spline following off over its jump and on after it.
void AddRamps(Obj& level, const LevelPlan& p) {
    const EnvStyle& style = *p.style;
    const float width = p.width;
    const Line& line = p.line;
    const engine::SplineCurve& curve = p.curve;
    Obj ramps("Ramps");
    for (std::size_t i = 0; i < line.ramps.size(); ++i) {
        const Frame f = At(curve, line.ramps[i].s);
        const float l = kRampLength, h = kRampHeight, w = width - 1.0f;
        const float pitch = static_cast<float>(-std::atan2(h, l) * 180.0 / kPi);
        const float hyp = std::sqrt(l * l + h * h);
        ramps.Child(Obj("Ramp" + std::to_string(i + 1))
                        .Layer(kRoadLayer)
                        .Pos(f.pos)
                        .Rot({0, f.yaw, 0})
                        .Child(Obj("Wedge").Pos({0, 0, l * 0.5f}).Scale({w, h, l}).Add(MeshRenderer("ramp", "ramp", style.side)))
                        .Child(Obj("Slope")
                                   .Layer(kRoadLayer)
                                   .Pos({0, h * 0.5f - 0.15f, l * 0.5f})
                                   .Rot({pitch, 0, 0})
                                   .Add(BoxCollider({w, 0.3f, hyp})))
                        .Child(Obj("FollowOff")
                                   .Layer(kTriggerLayer)
                                   .Pos({0, 0, kFollowOffAt})
                                   .Add(BoxCollider({width + 2.0f, 6.0f, 1.0f}, {0, 3, 0}, true))
                                   .Add({{"type", "SplineTriggerExit1"}, {"LockCam_xAngle", true}, {"LockCam_zAngle", true}}))
                        .Child(Obj("FollowOn")
                                   .Layer(kTriggerLayer)
                                   .Pos({0, 0, kFollowOnAt})
                                   .Add(BoxCollider({width + 2.0f, 6.0f, 1.0f}, {0, 3, 0}, true))
                                   .Add({{"type", "SplineTrigger1"}})));
    }
    if (!line.ramps.empty()) level.Child(ramps);
}

// The obstacles: the environment's kinds across the car's line, spread over the middle of the
// track and clear of the ramps (and of the landing after them); more of them, and harder
// ones, further into the campaign; and the set pieces. Returns how many were placed.
int AddObstacles(Obj& level, const LevelPlan& p, Rng& rng) {
    const int entry = p.entry;
    const Env env = p.env;
    const bool boss = p.boss;
    const float width = p.width;
    const Line& line = p.line;
    const engine::SplineCurve& curve = p.curve;
    const double finishAt = p.finishAt;
    Obj obstacles("Obstacles");
    int placed = 0;
    {
        const std::vector<ObstacleKind>& kinds = ObstaclesOf(env);
        const int count = boss ? 3 + entry / 7 : p.introducesPiece ? 2 + entry * 8 / 77 : 3 + entry * 17 / 77;
        const int hard = entry < kHardFrom || p.introducesPiece ? 0 : std::min(3, 1 + (entry - kHardFrom) / 20);
        const double mediumWeight = entry < kMediumFrom ? 0.0 : 0.3 + 0.5 * std::min(1.0, (entry - kMediumFrom) / 40.0);
        const double from = 70.0, to = finishAt - 45.0, spacing = (to - from) / count;
        const double startMetres = boss ? kBossStartMetres : kStartMetres;
        auto clearOfRamps = [&](double s) {
            for (const Ramp& r : line.ramps)
                if (s > r.s - 20.0 && s < r.s + 65.0) return false;
            return true;
        };
        auto siteAt = [&](double s) {
            const Frame f = At(curve, s);
            const double slope = std::clamp(static_cast<double>(f.fwd.y), -1.0, 1.0);
            return Site{f.pos, f.right, f.yaw, static_cast<float>(-std::asin(slope) * 180.0 / kPi)};
        };
        int hardPlaced = 0, counter = 0;
        std::string last;

        double clearFrom = 1e9, clearTo = -1e9;
        if (line.piece > 0.0 && line.piece < finishAt - 30.0) {
            const ObstacleKind piece{SetPieceTemplate(p.piece), Tier::Hard, Layout::Across, 9.0f};
            Site site = siteAt(line.piece);
            site.pitch = 0.0f;
            placed += PlaceGroup(obstacles, piece, site, 0.0f, false, width, &counter);
            clearFrom = line.piece - kSignalAhead - 12.0;
            clearTo = line.piece + 25.0;
        }

        double fieldClearFrom = 1e9, fieldClearTo = -1e9;
        const double fieldLength = FieldLength(entry, p.hasPiece);
        if (line.field > 0.0 && line.field + fieldLength < finishAt - 20.0) {
            const ObstacleKind drum{"OilDrum", Tier::Medium, Layout::Single, 0.75f};
            for (int r = 0; r < FieldRows(entry, p.hasPiece); ++r) {
                const float lateral = r % 2 == 0 ? -kRowOffset : kRowOffset;
                placed += PlaceGroup(obstacles, drum, siteAt(line.field + kRowSpacing * r), lateral, false, width, &counter);
            }
            fieldClearFrom = line.field - 25.0;
            fieldClearTo = line.field + fieldLength + 15.0;
        }

        for (int i = 0; i < count && to > from; ++i) {
            double s = from + spacing * (i + 0.5) + rng.Range(-0.15, 0.15) * spacing;
            auto clearAt = [&](double at) {
                return clearOfRamps(at) && !(at > clearFrom && at < clearTo) && !(at > fieldClearFrom && at < fieldClearTo);
            };
            if (!clearAt(s)) {
                // A kind being introduced moves on past the ramp rather than missing its level.
                const bool introSlot = IntroSlot(entry, i, count);
                double moved = -1.0;
                for (double d = 5.0; introSlot && d <= spacing && moved < 0.0; d += 5.0)
                    if (s + d < to && clearAt(s + d)) moved = s + d;
                if (moved < 0.0) continue;
                s = moved;
            }
            // The hard ones stand at even steps through the level, never first.
            const bool hardSlot = hardPlaced < hard && i + 1 >= (hardPlaced + 1) * count / (hard + 1);
            // Machinery that sweeps the car's line stands only where the road runs straight up to it:
            // on a bend a driver judging its swing from the approach (the careful bot's look-ahead
            // drives straight on) misjudged it and was swept off the road.
            const bool straightRunUp = std::abs(At(curve, std::max(0.0, s - 40.0)).yaw - At(curve, s + 10.0).yaw) < 3.0f;
            auto weightOf = [&](const ObstacleKind& k) {
                if (k.layout == Layout::Timed && (boss || entry < kTimedFrom || !straightRunUp)) return 0.0;
                if (hardSlot) return k.tier == Tier::Hard ? static_cast<double>(k.weight) : 0.0;
                return k.weight * (k.tier == Tier::Easy ? 1.0 : k.tier == Tier::Medium ? mediumWeight : 0.0);
            };
            const ObstacleKind* kind = nullptr;
            if (entry == 0 && i < 3) {
                // The first level: a wall, a log pile and a table of bottles.
                static const char* kFirst[] = {"Wall", "Wood", "Bottles"};
                kind = FindObstacle(Env::Snow, kFirst[i]);
            } else if (const ObstacleKind* intro = IntroducedOn(entry); intro && IntroSlot(entry, i, count)) {
                // An easy level introduces a kind on its own before later levels combine it.
                kind = intro;
            } else {
                // A weighted draw; the kind just placed is drawn again only once.
                for (int attempt = 0; attempt < 2 && (!kind || kind->templ == last); ++attempt) {
                    double total = 0.0;
                    for (const ObstacleKind& k : kinds) total += weightOf(k);
                    double pick = rng.Range(0.0, total);
                    for (const ObstacleKind& k : kinds) {
                        if (weightOf(k) <= 0.0) continue;
                        kind = &k;
                        if ((pick -= weightOf(k)) < 0.0) break;
                    }
                }
            }
            if (!kind) continue;
            if (std::string(kind->templ) == "Train") {
                // Slide the crossing to where a car held flat out finds it empty.
                s = TrainCrossingAt(s, startMetres, spacing * 0.45, clearOfRamps);
                if (s < 0.0) continue;
            }
            const float lateral = kind->layout == Layout::Single ? static_cast<float>(rng.Range(-0.3, 0.3)) : 0.0f;
            // In a boss race the rival's lane is on the right: what stands at the side goes left.
            const bool left = boss || rng.Chance(0.5);
            if (kind->layout == Layout::Guarded)
                placed += PlaceGroup(obstacles, StopStrip(), siteAt(s - kGuardDistance), 0.0f, left, width, &counter);
            placed += PlaceGroup(obstacles, *kind, siteAt(s), lateral, left, width, &counter);
            hardPlaced += kind->tier == Tier::Hard;
            last = kind->templ;
            // In a boss race the rival meets an easy obstacle of its own on its line, unless a
            // wide pair already reaches into its lane (two at once knock it off its line).
            const bool wideMeet =
                kind->layout == Layout::Pair && kind->width + 0.05f > kRivalLane - kind->width * 0.5f;
            if (boss && kind->tier == Tier::Easy && (kind->layout == Layout::Single || kind->layout == Layout::Pair) &&
                kind->width <= 2.6f && !wideMeet) {
                ObstacleKind single = *kind;
                single.layout = Layout::Single;
                placed += PlaceGroup(obstacles, single, siteAt(s), kRivalLane, left, width, &counter);
            }
        }
    }
    level.Child(obstacles);
    return placed;
}

// Props beside the road (never on it or on another stretch of the track), the moving scenery,
// the ground below the whole level and the fail zone just above it.
void AddScenery(Obj& level, const LevelPlan& p, Rng& rng) {
    const int entry = p.entry;
    const Env env = p.env;
    const EnvStyle& style = *p.style;
    const float width = p.width;
    const std::vector<glm::vec3>& centre = p.centre;
    const engine::SplineCurve& curve = p.curve;
    const double length = p.length;
    const std::string& root = p.root;
    std::vector<glm::vec3> samples;
    for (double s = 0.0; s <= length; s += 6.0) samples.push_back(curve.Evaluate(s / length).position);
    Obj scenery("Scenery");
    std::vector<glm::vec3> propSpots;
    {
        int n = 0;
        for (double s = 10.0; s < length; s += 13.0) {
            for (int side : {-1, 1}) {
                if (!rng.Chance(0.7)) continue;
                const Frame f = At(curve, s);
                const float off = static_cast<float>(rng.Range(width * 0.5 + 7.0, width * 0.5 + 30.0));
                glm::vec3 at = f.pos + f.right * (side * off);
                bool clear = true;
                for (const auto& q : samples) clear = clear && Distance2D(q, at) > width * 0.5f + 5.0f;
                if (!clear) continue;
                at.y = f.pos.y - 0.9f;
                propSpots.push_back(at);
                const int kind = rng.Chance(0.65) ? 0 : 1;
                const float yaw = static_cast<float>(rng.Range(0.0, 360.0));
                float size = static_cast<float>(rng.Range(0.8, 1.3));
                Json prop = Place(PropTemplate(env, kind), "Prop" + std::to_string(++n), at, {0, yaw, 0});
                const glm::vec3 scale = env == Env::City && kind == 0 ? glm::vec3(1.0f, size * 1.8f, 1.0f) : glm::vec3(size);
                prop["transform"]["scale"] = Vec(scale);
                scenery.Child(prop);
            }
        }
    }
    // Ground below the whole level and the fail zone just above it: off the road is out.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& point : centre) {
        lo = glm::min(lo, point);
        hi = glm::max(hi, point);
    }
    const float margin = 160.0f;
    const glm::vec3 mid = (lo + hi) * 0.5f;
    const glm::vec2 span(hi.x - lo.x + 2 * margin, hi.z - lo.z + 2 * margin);
    const float groundY = lo.y - 1.2f;

    AddMovers(scenery, root, env, width, length, groundY, curve, samples, propSpots, Rng{SeedOf(entry) ^ kMoverSalt});
    level.Child(scenery);
    level.Child(Obj("Ground")
                    .Layer(kSceneryLayer)
                    .Pos({mid.x, groundY, mid.z})
                    .Add(BoxCollider({span.x, 1.0f, span.y}, {0, -0.5f, 0}))
                    .Child(Obj("Surface").Scale({span.x, 1, span.y}).Add(MeshRenderer("plane", "ground", style.ground, false))));
    level.Child(Obj("FailZone").Tag("Fail").Layer(kTriggerLayer).Pos({mid.x, groundY + 0.35f, mid.z}).Add(BoxCollider({span.x, 0.7f, span.y}, {}, true)));
}

// Hints on the first levels of the campaign (and their copies later on, which hide them).
void AddHints(Obj& level, const LevelPlan& p) {
    const int entry = p.entry;
    const std::string& root = p.root;
    const int hintLevel = entry < 30 ? entry : entry - 30;
    if (hintLevel <= 2) {
        static const char* kHints[][2] = {{"HOLD TO DRIVE", "LET GO TO BRAKE"},
                                          {"SMASH THROUGH!", "EVERY HIT COSTS HEALTH"},
                                          {"KEEP AN EYE ON YOUR HEALTH", "REACH THE FINISH"}};
        Obj hints("Hints");
        hints.Add({{"type", "Canvas"}, {"sortOrder", -1}});
        // Only over the drive: the screens that open over it hide the hints, and they step
        // aside while the throttle is held (the player has understood), back when it is let go.
        hints.Add({{"type", "CanvasShownWhile"},
                   {"whileActive", Json::array({"Canvas/GameplayPanel"})},
                   {"whileHidden", Json::array({"Canvas/UpgradePanel", "Canvas/ShopPanel", "Canvas/SettingPanel", "Canvas/BossPanel"})},
                   {"whileReleased", Json::array({"Canvas/GameplayPanel/Controls/Throttle"})}});
        for (int k = 0; k < 2; ++k)
            hints.Child(Obj(k == 0 ? "Hint" : "SubHint")
                            .Add({{"type", "RectTransform"}, {"anchorMin", Vec(glm::vec2(0.5f, 0.0f))}, {"anchorMax", Vec(glm::vec2(0.5f, 0.0f))},
                                  {"anchoredPosition", Vec(glm::vec2(0.0f, k == 0 ? 720.0f : 640.0f))}, {"sizeDelta", Vec(glm::vec2(1000.0f, 90.0f))}})
                            .Add({{"type", "Text"}, {"text", kHints[hintLevel][k]}, {"fontSize", k == 0 ? 64 : 44}, {"bold", k == 0},
                                  {"outline", 3}, {"color", Vec(glm::vec4(1.0f))}}));
        level.Child(hints);
        level.Add(LevelText({root + "/Hints"}));
    }
}

// The boss race: the rival car on its own line, with its own markers and projectors, and the
// race's camera.
void AddRival(Obj& level, const LevelPlan& p) {
    const int entry = p.entry;
    const std::vector<glm::vec3>& centre = p.centre;
    const engine::SplineCurve& curve = p.curve;
    const std::string& root = p.root;
    const float lane = kRivalLane;
    const auto rivalLine = Offset(curve, centre, lane);
    const glm::vec3 playerStart = kBossCar - kBossOrigin;
    level.Child(Obj("RivalTrack").Add(TrackSpline(rivalLine)));
    level.Child(Obj("RivalForwardFollower"));
    level.Child(Obj("RivalReverseFollower"));
    level.Child(Obj("RivalForwardProjector").Add(SplineProjector(root + "/RivalTrack", "", 0, false)));
    level.Child(Obj("RivalReverseProjector").Add(SplineProjector(root + "/RivalTrack", "", 0, false)));
    RivalSetup rival;
    rival.root = root;
    rival.spline = root + "/RivalTrack";
    rival.forwardFollower = root + "/RivalForwardFollower";
    rival.reverseFollower = root + "/RivalReverseFollower";
    rival.forwardProjector = root + "/RivalForwardProjector";
    rival.reverseProjector = root + "/RivalReverseProjector";
    level.Child(RivalCarObject(entry / 6, rival, playerStart + glm::vec3(lane, 0.0f, 0.0f)));
    level.Child(Obj("RivalSound").Add(AudioSource("train", 0.8f, true, false)));
    level.Add({{"type", "BossLevel"}, {"AICar", root + "/RivalCar"}, {"trainsound", root + "/RivalSound"}});
    // The boss camera sits 3.4 m left of the car: turned this far right, it keeps the car in
    // the middle of the picture from the standing start to full speed.
    level.Add({{"type", "CameraAngle"}, {"eulerAngles", Vec(glm::vec3(16.0f, kBossCameraYaw, 0.0f))}});
}

}  // namespace

Json BuildLevel(int entry, LevelSummary* summary) {
    Rng rng{SeedOf(entry)};
    const LevelPlan p = PlanLevel(entry, rng);
    const EnvStyle& style = *p.style;
    Obj level(p.root);
    if (p.boss) level.Pos(kBossOrigin);
    level.Add(TrackSpline(p.centre));
    level.Add(TrackLayout({}, p.width, style.road, style.side));
    level.Add(LevelFogSetting(style.fog, style.fogStart, style.fogEnd, style.light));
    level.Note(std::string(style.name) + (p.boss ? " boss race" : "") + ", " + std::to_string(static_cast<int>(p.length)) + " m");

    AddFinish(level, p);
    AddRamps(level, p);
    const int placed = AddObstacles(level, p, rng);
    AddScenery(level, p, rng);
    AddHints(level, p);
    if (p.boss) AddRival(level, p);

    if (summary) {
        summary->entry = entry;
        summary->env = p.env;
        summary->boss = p.boss;
        summary->length = p.length;
        summary->finishAt = p.finishAt;
        summary->bends = p.line.bends;
        summary->hills = p.line.hills;
        summary->ramps = static_cast<int>(p.line.ramps.size());
        summary->obstacles = placed;
        summary->centre = p.centre;
    }
    return level;
}

}  // namespace carsmash::content
