#include "tools/content_gen/set_pieces.h"

#include <glm/glm.hpp>

#include "tools/content_gen/builders.h"

namespace carsmash::content {

namespace {

const Color kSteel{0.5f, 0.5f, 0.55f, 1.0f};
const Color kIron{0.25f, 0.25f, 0.28f, 1.0f};
const Color kWarning{0.95f, 0.75f, 0.15f, 1.0f};
const Color kRed{0.9f, 0.2f, 0.2f, 1.0f};
const Color kWhite{0.95f, 0.95f, 0.95f, 1.0f};

// Every moving part reaches the right-hand edge of the car's line (1.2 m right of the centre)
// this long after the signal: a car held flat out arrives about 2.55 s after it, a slower one a
// little later, and the parts keep the line for most of a second more.
constexpr float kFrontAt = 2.35f;
constexpr float kLineEdge = 1.2f;
// What runs across the road as a column or slides shut reaches the car's line a little later, as
// a car held flat out is already on it: the first part strikes its side and shoves it off the road
// (a car that met the column's face instead was only stopped).
constexpr float kSideOnAt = 2.5f;

Json Key(float t, const glm::vec3& v) { return {{"t", Round3(t)}, {"v", Vec(v)}}; }
Json Step(float t, bool on) { return {{"t", Round3(t)}, {"v", Json::array({on ? 1 : 0})}}; }

Json Track(const std::string& path, const std::string& property, Json keys, const char* interpolation = "linear") {
    return {{"path", path}, {"property", property}, {"interpolation", interpolation}, {"keys", std::move(keys)}};
}

// The piece's run: one clip, played once from the moment the signal switches the animator on.
Json Run(float length, Json tracks) {
    return {{"type", "Animator"},
            {"enabled", false},
            {"defaultState", "run"},
            {"clips", Json::array({{{"name", "run"}, {"length", Round3(length)}, {"loop", false}, {"tracks", std::move(tracks)}}})}};
}

Obj Block(const std::string& name, const glm::vec3& pos, const glm::vec3& scale, const Color& tint, const char* mesh = "box") {
    return Obj(name).Pos(pos).Scale(scale).Add(MeshRenderer(mesh, "prop", tint));
}

// A moving part: a kinematic body with a box the car meets (what the careful driver watches),
// drawn by `look` inside it.
Obj Body(const std::string& name, const glm::vec3& pos, const glm::vec3& box, Obj look) {
    return Obj(name).Layer(kObstacleLayer).Pos(pos).Add(BoxCollider(box)).Add(Rigidbody(2000.0f, 0.05f, 0.2f, true)).Child(std::move(look));
}

// The piece's root: the signal's trigger box (moved out along -z by CrossingSignal when the level
// starts), tagged so that the contact rules switch the piece's animator on, and the warning posts
// either side of the road just before the machinery.
Obj Root(const std::string& name, const std::string& tag, const std::string& note) {
    Obj root(name);
    root.Tag(tag).Layer(kTriggerLayer).Note(note).Add(BoxCollider({16.0f, 8.0f, 1.0f}, {0.0f, 2.5f, -75.0f}, true));
    for (int side : {-1, 1}) {
        const std::string s = side < 0 ? "L" : "R";
        root.Child(Block("Signal" + s, {side * 5.6f, 1.4f, -4.0f}, {0.25f, 2.8f, 0.25f}, kSteel));
        root.Child(Block("Lamp" + s, {side * 5.6f, 2.9f, -4.0f}, {0.45f, 0.45f, 0.45f}, kRed, "sphere"));
        root.Child(Block("Board" + s, {side * 5.6f, 2.2f, -4.0f}, {1.2f, 0.35f, 0.1f}, kWarning));
    }
    return root;
}

Json Signal() { return {{"type", "CrossingSignal"}, {"meetSeconds", kMeetSeconds}, {"nearest", 60}, {"furthest", 110}}; }
Json Starter() { return {{"type", "Hammar"}, {"anim", "."}}; }

// Parts that run across the road from the right, one behind the other, `gap` seconds apart, at
// `speed` m/s, from where the first one's leading face reaches the car's line `at` seconds after
// the signal, to `to`.
struct Column {
    int count;
    float width;   // across the road (the direction they run), m
    float gap;     // s between one and the next
    float speed;   // m/s
    float y;       // height of their centres
    float to;      // x where they end up
    float at;      // s after the signal that the first one reaches the car's line
};

float FirstStart(const Column& c) { return kLineEdge + c.width * 0.5f + c.speed * c.at; }

// The hammer: a heavy ram hung from a gantry on two arms, raised to the right. The signal lets it
// go: it swings down across the road, up the far side, back across and comes to rest raised. Its
// head (6 m along the road, at bumper height at the bottom) crosses the car's line 2.6 s and 3.35 s
// after the signal, at 16 m/s.
Json Hammer() {
    Obj root = Root("SignalHammer", "Hammar",
                    "a ram hung from a gantry that swings across the road twice when a car passes its signal: its head "
                    "crosses the car's line 2.6 s and 3.35 s later, so a car held flat out is rammed off the road and a "
                    "driver who lets go at once watches it swing");
    root.Add(Starter()).Add(Signal());
    for (int zs : {-1, 1}) {
        const std::string z = zs < 0 ? "Front" : "Back";
        for (int side : {-1, 1})
            root.Child(Block(std::string("Post") + (side < 0 ? "L" : "R") + z, {side * 6.4f, 3.3f, zs * 3.6f}, {0.4f, 6.6f, 0.4f}, kSteel));
        root.Child(Block("Beam" + z, {0.0f, 6.6f, zs * 3.6f}, {13.2f, 0.4f, 0.4f}, kSteel));
    }
    root.Child(Block("Axle", {0.0f, 6.4f, 0.0f}, {0.3f, 0.3f, 7.6f}, kIron));
    Obj pivot("Pivot");
    pivot.Pos({0.0f, 6.2f, 0.0f}).Rot({0.0f, 0.0f, 85.0f});
    for (int zs : {-1, 1}) pivot.Child(Block(zs < 0 ? "ArmFront" : "ArmBack", {0.0f, -2.65f, zs * 2.4f}, {0.2f, 5.3f, 0.2f}, kSteel));
    pivot.Child(Body("hammar", {0.0f, -5.3f, 0.0f}, {1.2f, 1.2f, 6.0f}, Block("Head", {}, {1.2f, 1.2f, 6.0f}, kIron)));
    root.Child(pivot);
    Json keys = Json::array({Key(0.0f, {0, 0, 85}), Key(2.2f, {0, 0, 85}), Key(2.95f, {0, 0, -70}), Key(3.7f, {0, 0, 60}),
                             Key(4.3f, {0, 0, 85})});
    root.Add(Run(4.4f, Json::array({Track("Pivot", "localEulerAngles", keys)})));
    return root;
}

// The cannon: fires a volley of eight balls across the road from the right-hand side.
Json Cannon() {
    Obj root = Root("SignalCannon", "Cannon",
                    "a cannon beside the road that fires a volley of eight balls across it when a car passes its signal; "
                    "the first crosses the car's line 2.35 s later and the last 0.65 s after it, so a car held flat out is "
                    "knocked off the road and a driver who lets go at once waits for the volley");
    const Column c{8, 1.1f, 0.09f, 28.0f, 1.0f, -40.0f, kFrontAt};
    const float muzzle = 7.5f;
    root.Add({{"type", "Cannon"}, {"ball", "./LoadedBall"}, {"ballnew", "./Volley"}, {"meshRenderer", "./Fuse"}, {"anim", "."}})
        .Add(Signal());
    root.Child(Obj("Barrel").Pos({muzzle + 0.8f, 1.0f, 0.0f}).Rot({0.0f, 0.0f, 90.0f}).Scale({1.4f, 2.4f, 1.4f}).Add(MeshRenderer("cylinder", "prop", kIron)));
    root.Child(Block("Carriage", {muzzle + 1.0f, 0.35f, 0.0f}, {1.6f, 0.7f, 1.8f}, kSteel));
    root.Child(Block("LoadedBall", {muzzle - 0.3f, 1.0f, 0.0f}, glm::vec3(c.width), kIron, "sphere"));
    root.Child(Block("Fuse", {muzzle + 1.9f, 1.6f, 0.0f}, {0.1f, 0.3f, 0.1f}, kWarning, "cylinder"));
    Obj volley("Volley");
    volley.Active(false);
    Json tracks = Json::array();
    // The first ball leaves the muzzle as late as still reaches the car's line on time.
    const float travel = (muzzle - kLineEdge - c.width * 0.5f) / c.speed;
    float end = 0.0f;
    for (int i = 0; i < c.count; ++i) {
        const std::string shot = "Shot" + std::to_string(i + 1);
        volley.Child(Obj(shot).Pos({muzzle, c.y, 0.0f}).Child(Body("Ball", {}, glm::vec3(c.width), Block("Look", {}, glm::vec3(c.width), kIron, "sphere"))));
        const float fired = c.at - travel + c.gap * i;
        const float landed = fired + (muzzle - c.to) / c.speed;
        tracks.push_back(Track("Volley/" + shot, "localPosition",
                               Json::array({Key(0.0f, {muzzle, c.y, 0}), Key(fired, {muzzle, c.y, 0}), Key(landed, {c.to, c.y, 0})})));
        end = landed;
    }
    tracks.push_back(Track("Volley", "active", Json::array({Step(0.0f, true), Step(end + 0.1f, false)}), "step"));
    root.Child(volley);
    root.Add(Run(end + 0.2f, tracks));
    return root;
}

// Parts that stand off the road to the right and run across it in a column: the roller's drums,
// the bowling balls.
void AddColumn(Obj& root, const Column& c, const std::string& name, const std::string& bodyName, const glm::vec3& box,
               const Obj& look, Json& tracks, float* end, float z = 0.0f) {
    const float first = FirstStart(c);
    for (int i = 0; i < c.count; ++i) {
        const std::string part = name + std::to_string(i + 1);
        // One behind the other, `gap` seconds apart: they start further out.
        const float from = first + c.speed * c.gap * i;
        root.Child(Obj(part).Pos({from, c.y, z}).Child(Body(bodyName, {}, box, look)));
        const float arrive = (from - c.to) / c.speed;
        tracks.push_back(Track(part, "localPosition", Json::array({Key(0.0f, {from, c.y, z}), Key(arrive, {c.to, c.y, z})})));
        *end = std::max(*end, arrive);
    }
}

// The roller: four heavy roller drums coupled one behind the other, parked in the field to the
// right, that roll across the road when a car passes the signal.
Json Roller() {
    Obj root = Root("SignalRoller", "Hammar",
                    "four coupled roller drums parked in the field to the right that roll across the road at 24 m/s when "
                    "a car passes the signal: the first reaches the car's line 2.5 s later and the last leaves it about "
                    "0.6 s after, so a car held flat out is swept off the road and a driver who lets go waits for them");
    root.Add(Starter()).Add(Signal());
    const Column c{4, 2.4f, 0.13f, 24.0f, 1.2f, -60.0f, kSideOnAt};
    Obj look = Obj("Drum").Rot({90.0f, 0.0f, 0.0f}).Scale({2.4f, 4.0f, 2.4f}).Add(MeshRenderer("cylinder", "prop", kWarning));
    Json tracks = Json::array();
    float end = 0.0f;
    AddColumn(root, c, "Drum", "roller", {2.4f, 2.4f, 4.0f}, look, tracks, &end);
    root.Add(Run(end + 0.1f, tracks));
    return root;
}

// The gate: a long sliding gate parked beside the road on its rails that slides shut across the
// road when a car passes the signal, stays shut for a second and a half and slides open again.
Json Gate() {
    Obj root = Root("SignalGate", "Hammar",
                    "a 12 m sliding gate that slides shut across the road at 26 m/s when a car passes its signal (its "
                    "leading end crosses the car's line 2.65 s later), stays shut until 4.2 s and is open again at 5.1 s: "
                    "a car held flat out is pushed off the road or rams the shut gate (which dents it); a driver who lets "
                    "go waits for it to open");
    root.Add(Starter()).Add(Signal());
    const float length = 12.0f, shut = -2.5f, open = 11.5f, speed = 26.0f, at = 2.65f;
    const float start = at - (open - length * 0.5f - kLineEdge) / speed;
    const float closed = start + (open - shut) / speed;
    for (int zs : {-1, 1}) root.Child(Block(zs < 0 ? "RailFront" : "RailBack", {4.0f, 0.03f, zs * 0.4f}, {24.0f, 0.06f, 0.12f}, kIron));
    root.Child(Block("PostShut", {-8.9f, 1.4f, 0.0f}, {0.4f, 2.8f, 0.8f}, kSteel));
    Obj look("Panel");
    look.Scale({length, 2.4f, 0.5f}).Add(MeshRenderer("box", "prop", kSteel));
    Obj body = Obj("Gate").Tag("Gate").Layer(kObstacleLayer).Pos({open, 1.2f, 0.0f}).Add(BoxCollider({length, 2.4f, 0.5f}))
                   .Add(Rigidbody(2000.0f, 0.05f, 0.2f, true)).Child(look);
    for (int i = 0; i < 4; ++i) body.Child(Block("Stripe" + std::to_string(i + 1), {-4.5f + 3.0f * i, 0.0f, 0.0f}, {0.5f, 2.42f, 0.52f}, kRed));
    root.Child(body);
    Json keys = Json::array({Key(0.0f, {open, 1.2f, 0}), Key(start, {open, 1.2f, 0}), Key(closed, {shut, 1.2f, 0}),
                             Key(4.2f, {shut, 1.2f, 0}), Key(5.1f, {open, 1.2f, 0})});
    root.Add(Run(5.2f, Json::array({Track("Gate", "localPosition", keys)})));
    return root;
}

// The bowling run: big bowling balls rolled across the road from the right, four pairs abreast, when
// a car passes the signal, and a rack of pins standing in the car's line just beyond, knocked
// flying by a car that drives on.
Json Pins() {
    Obj root = Root("SignalPins", "Hammar",
                    "eight big bowling balls, in pairs abreast, rolled across the road at 24 m/s when a car passes the "
                    "signal (the first reaches the car's line 2.5 s later, the last leaves it about 0.5 s after), and a "
                    "rack of six pins (PinBall) in the car's line 6 m beyond: a car held flat out is bowled off the road, a driver who lets "
                    "go waits and then scatters the pins");
    root.Add(Starter()).Add(Signal());
    // Two balls abreast, one behind the other along the road: a car arriving a moment late meets
    // the side of the second rather than the face of a single ball, which only stopped it.
    const Column c{4, 2.2f, 0.11f, 24.0f, 1.1f, -60.0f, kSideOnAt};
    Json tracks = Json::array();
    float end = 0.0f;
    const Obj look = Block("Look", {}, glm::vec3(c.width), kIron, "sphere");
    AddColumn(root, c, "RollNear", "Ball", glm::vec3(c.width), look, tracks, &end, -c.width * 0.5f);
    AddColumn(root, c, "RollFar", "Ball", glm::vec3(c.width), look, tracks, &end, c.width * 0.5f);
    // The rack: rows of 1, 2 and 3 pins.
    int n = 0;
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k <= row; ++k) {
            const float x = (k - row * 0.5f) * 0.9f;
            root.Child(Obj("Pin" + std::to_string(++n))
                           .Tag("PinBall")
                           .Layer(kObstacleLayer)
                           .Pos({x, 0.0f, 6.0f + 0.9f * row})
                           .Add({{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 1.4}, {"center", Vec(glm::vec3(0.0f, 0.7f, 0.0f))}, {"isTrigger", true}})
                           .Child(Block("Pin", {0.0f, 0.7f, 0.0f}, {0.5f, 1.4f, 0.5f}, kWhite, "cylinder"))
                           .Child(Block("Stripe", {0.0f, 0.98f, 0.0f}, {0.52f, 0.12f, 0.52f}, kRed, "cylinder")));
        }
    root.Add(Run(end + 0.1f, tracks));
    return root;
}

}  // namespace

const char* SetPieceTemplate(SetPiece piece) {
    switch (piece) {
        case SetPiece::Train: return "SignalTrain";
        case SetPiece::Hammer: return "SignalHammer";
        case SetPiece::Cannon: return "SignalCannon";
        case SetPiece::Roller: return "SignalRoller";
        case SetPiece::Gate: return "SignalGate";
        case SetPiece::Pins: break;
    }
    return "SignalPins";
}

std::vector<std::pair<std::string, Json>> BuildSetPieces() {
    return {{"SignalHammer", Hammer()}, {"SignalCannon", Cannon()}, {"SignalRoller", Roller()}, {"SignalGate", Gate()}, {"SignalPins", Pins()}};
}

}  // namespace carsmash::content
