#include "tools/content_gen/cars.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tools/content_gen/builders.h"
#include "tools/content_gen/car_bodies.h"

namespace carsmash::content {

namespace {

// What makes one car drive and look like itself.
struct CarDesc {
    const char* label;
    glm::vec4 paint;
    bool sport;              // the low sports body
    float mass;              // kg
    float torque;            // multiplies the engine's torque curve
    float maxSpeed;          // km/h
    float maxSteer;          // degrees at a standstill
    float grip;              // tyre friction
    float stiffness;         // suspension rate per kg
    float downforce;
    float steerSensitivity;  // the follower's speed -> steering blend factor
    float brake;             // N
};

// Cost follows what a car does. From the cheapest way to have a car to the dearest (the free
// Family; a car for one ad, the Mint; the Taxi for 1,500 coins; two ads, the Shadow; the Racer
// for 3,000; two ads, the Royal; the Lime for 5,000; three ads, the Gold; the Snow for 8,000)
// each is quicker off the line (engine per kilogram), faster and stops harder (brake per
// kilogram) than the one before, so a car unlocked by ads sits just below the car on sale after
// it. The free Sport trades top speed for a quicker start than the Family. The faster a car, the
// more grip and down-force it carries, so it stays on the road at its speed.
const CarDesc kCars[] = {
    {"Family", {0.86f, 0.16f, 0.14f, 1}, false, 1200, 1.0f, 112, 34, 2.2f, 32, 1.2f, 0.06f, 10000},
    {"Sport", {0.12f, 0.42f, 0.92f, 1}, true, 1050, 0.945f, 108, 32, 2.2f, 32, 1.2f, 0.055f, 9000},
    {"Taxi", {0.98f, 0.78f, 0.12f, 1}, false, 1250, 1.19f, 120, 34, 2.35f, 33, 1.35f, 0.056f, 11000},
    {"Mint", {0.3f, 0.82f, 0.62f, 1}, false, 1150, 1.06f, 118, 33, 2.3f, 33, 1.3f, 0.056f, 10000},
    {"Racer", {0.95f, 0.45f, 0.1f, 1}, true, 1000, 1.2f, 128, 30, 2.5f, 36, 1.6f, 0.048f, 12000},
    {"Shadow", {0.14f, 0.14f, 0.16f, 1}, true, 1100, 1.21f, 126, 30, 2.45f, 35, 1.55f, 0.05f, 11000},
    {"Lime", {0.55f, 0.85f, 0.15f, 1}, false, 1180, 1.52f, 135, 31, 2.65f, 38, 1.85f, 0.044f, 14750},
    {"Royal", {0.45f, 0.2f, 0.75f, 1}, true, 1080, 1.35f, 132, 30, 2.6f, 38, 1.8f, 0.045f, 13200},
    {"Snow", {0.94f, 0.94f, 0.96f, 1}, false, 1220, 1.67f, 142, 30, 2.8f, 40, 2.6f, 0.04f, 16000},
    {"Gold", {0.9f, 0.72f, 0.25f, 1}, true, 1020, 1.36f, 140, 29, 2.75f, 40, 2.0f, 0.04f, 13050},
};
constexpr int kCarDescs = static_cast<int>(sizeof(kCars) / sizeof(kCars[0]));

const CarDesc& DescOf(int car) { return kCars[((car % kCarDescs) + kCarDescs) % kCarDescs]; }

// The engine's torque (N m) by revs, which each car's `torque` multiplies.
const std::pair<float, float> kTorqueCurve[] = {{1000, 235}, {3000, 275}, {5000, 260}, {6500, 210}};

// Wheels: front pair steers, rear pair holds the handbrake; all four drive.
Json Wheels(const CarDesc& c, const std::string& root) {
    const float x = 0.8f, y = 0.55f, front = c.sport ? 1.29f : 1.23f, rear = -front;
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const glm::vec3 at[] = {{-x, y, front}, {x, y, front}, {-x, y, rear}, {x, y, rear}};
    Json list = Json::array();
    for (int i = 0; i < 4; ++i) {
        const bool frontAxle = i < 2;
        list.push_back({{"model", root + "/" + names[i]},
                        {"position", Vec(at[i])},
                        {"radius", 0.35},
                        {"stiffness", Round3(c.stiffness)},
                        {"friction", Round3(c.grip)},
                        {"steer", frontAxle},
                        {"handbrake", !frontAxle}});
    }
    return list;
}

Json VehicleController(const CarDesc& c, const std::string& root, bool rival) {
    Json torque = Json::array();
    for (auto [rpm, nm] : kTorqueCurve) torque.push_back({{"rpm", Round3(rpm)}, {"torque", Round3(nm * c.torque)}});
    Json v = {{"type", "VehicleController"},
              {"wheels", Wheels(c, root)},
              {"torqueCurve", torque},
              {"maxSpeed", Round3(c.maxSpeed)},
              {"maxSteerAngle", Round3(c.maxSteer)},
              {"highSpeedSteerAngle", Round3(c.maxSteer * 0.36f)},
              {"brakeForce", Round3(c.brake)},
              {"downforce", Round3(c.downforce)},
              // The wheels stand on the road, the ramps and the ground, never on a roller, a
              // knocked-over dummy or a plate lying on the road: riding up on one at speed
              // threw the car into a spin.
              {"groundLayers", (1 << kRoadLayer) | (1 << kSceneryLayer)},
              // The delayed start: the engine catches 0.05 s after the starter sound.
              {"engineStartTime", 0.05},
              // The track follower keeps the engine's volumes between 0.009 and 0.065; six times
              // that sets the note under the hits and above the music.
              {"engineVolumeScale", 6}};
    if (rival) {
        // The rival's engine is the second note under the player's: two thirds as loud, so the
        // two engines, the starter, the rival's horn and the music of the boss countdown stay
        // within full scale together.
        v["engineVolumeScale"] = 4;
        v["externalController"] = true;
        v["playerVehicle"] = false;
        // Nothing starts the rival's engine during the race: it runs from the level's first
        // frame and the follower holds the throttle at 0 until the countdown releases it.
        v["runEngineAtStart"] = true;
    }
    return v;
}

// Detachable parts: bumpers, bonnet and mirrors, each hanging on a hinge once loose.
struct Part {
    const char* name;
    glm::vec3 pos, size;    // in the car's frame
    glm::vec3 hinge, axis;  // in the part's frame
    float limit;            // degrees either way
    float reach;            // m: hits closer than this to the part damage it
    float mass;             // kg once free
    bool paint;             // in the body colour, else dark trim
};

const glm::vec4 kTrim{0.16f, 0.16f, 0.18f, 1};

// The parts sit where the car's body puts them (car_bodies.cpp).
std::vector<Part> PartsOf(int car) {
    const CarLook& l = CarLookOf(car);
    const float bonnet = l.bonnetSize.z;
    const glm::vec3 mirrorL(-l.mirrorPos.x, l.mirrorPos.y, l.mirrorPos.z);
    return {
        {"FrontBumper", l.frontBumperPos, l.bumperSize, {-0.85f, 0, 0}, {0, 1, 0}, 35, 0.9f, 6, false},
        {"RearBumper", l.rearBumperPos, l.bumperSize, {0.85f, 0, 0}, {0, 1, 0}, 35, 0.9f, 6, false},
        {"Bonnet", l.bonnetPos, l.bonnetSize, {0, 0, -bonnet * 0.5f}, {1, 0, 0}, 40, 0.9f, 10, true},
        {"MirrorL", mirrorL, {0.12f, 0.1f, 0.16f}, {0.05f, 0, 0}, {0, 1, 0}, 60, 0.5f, 1, true},
        {"MirrorR", l.mirrorPos, {0.12f, 0.1f, 0.16f}, {-0.05f, 0, 0}, {0, 1, 0}, 60, 0.5f, 1, true},
    };
}

Json DamageParts(int car, const std::string& root) {
    Json list = Json::array();
    for (const Part& p : PartsOf(car))
        list.push_back({{"part", root + "/" + p.name},
                        {"hingePoint", Vec(p.hinge)},
                        {"hingeAxis", Vec(p.axis)},
                        {"hingeLimit", Round3(p.limit)},
                        {"reach", Round3(p.reach)},
                        {"mass", Round3(p.mass)}});
    return list;
}

// The car's object tree; `root` is the path other fields of the same document use to reach it.
Obj CarTree(int car, const CarDesc& c, const std::string& name, const std::string& root, bool rival) {
    const CarLook& look = CarLookOf(car);
    const std::string glassMaterial = rival ? "glass_rival" : "glass_car" + std::to_string(car);
    Obj o(name);
    o.Tag(rival ? "Untagged" : "Player").Layer(kCarLayer);
    Json rigid = Rigidbody(c.mass, 0.05f, 0.5f);
    rigid["continuous"] = true;  // fast enough to pass through a thin wall in one step
    rigid["centerOfMass"] = Vec(glm::vec3(0.0f, 0.45f, 0.0f));
    o.Add(rigid);
    o.Add(BoxCollider({1.76f, c.sport ? 0.8f : 1.0f, 4.0f}, {0, c.sport ? 0.72f : 0.8f, 0}));
    o.Add(VehicleController(c, root, rival));
    const char* lights[] = {"HeadlightL", "HeadlightR", "TaillightL", "TaillightR"};
    Json lightPaths = Json::array();
    for (const char* l : lights) lightPaths.push_back(root + "/" + l);
    // A knock from anything heavy at speed dents the body (and so costs health): an oil drum hit
    // flat out comes to about 300-900 N s, one rolled into at 45 km/h to less than a third of it.
    // The body takes a knock that changes the car's speed by up to 0.5 m/s without a dent, so a
    // heavier car is not dented by every jammed drum it noses into at walking pace.
    o.Add({{"type", "VehicleDamage"},
           {"minImpulse", Round3(0.5f * c.mass)},
           {"impulseToStrength", 0.00025},
           {"meshes", Json::array({root + "/Body"})},
           {"parts", DamageParts(car, root)},
           {"lights", lightPaths}});
    Json follow = {{"type", "FollowTrack"},
                   {"IsAI", rival},
                   {"maximumHeight", 1.2},
                   {"steerSensitivity", Round3(rival ? c.steerSensitivity * 1.1f : c.steerSensitivity)},
                   {"ai_projector", root + "/AIProjector"},
                   {"particles", Json::array({root + "/Smoke1", root + "/Smoke2", root + "/Smoke3"})},
                   {"rayPoint", root + "/RayPoint"},
                   {"material", glassMaterial},
                   {"m_MainTexture", "crack"},
                   {"finishpoint", root + "/FinishPoint"},
                   {"finishpoint1", root + "/FinishPoint1"},
                   {"playericon", root + "/PlayerIcon"},
                   {"roadLayer", 1 << kRoadLayer}};
    o.Add(follow);
    o.Child(Obj("Body").Add(MeshRenderer(look.body, "car_paint", c.paint)));
    o.Child(Obj("Glass").Add(MeshRenderer(look.glass, glassMaterial)));
    o.Child(Obj("Trim").Add(MeshRenderer(look.trim, "prop")));
    const float wx = 0.8f, wy = 0.35f, front = c.sport ? 1.29f : 1.23f;
    const char* wheels[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const glm::vec3 at[] = {{-wx, wy, front}, {wx, wy, front}, {-wx, wy, -front}, {wx, wy, -front}};
    for (int i = 0; i < 4; ++i) o.Child(Obj(wheels[i]).Pos(at[i]).Add(MeshRenderer(look.wheel, "wheel")));
    // Lights that a hard hit breaks.
    for (int i = 0; i < 4; ++i) {
        const bool head = i < 2;
        const glm::vec3 spot = head ? look.headlightPos : look.taillightPos;
        o.Child(Obj(lights[i])
                    .Pos({i % 2 == 0 ? -spot.x : spot.x, spot.y, spot.z})
                    .Scale(look.lightSize)
                    .Add(MeshRenderer("box", "prop", head ? glm::vec4(1.0f, 0.97f, 0.82f, 1) : glm::vec4(0.9f, 0.06f, 0.05f, 1), false)));
    }
    // The detachable parts carry the car's tag: the damage hooks drain health only for parts of
    // the player's car.
    for (const Part& p : PartsOf(car))
        o.Child(Obj(p.name).Tag(rival ? "Untagged" : "Player").Layer(kCarPartLayer).Pos(p.pos).Scale(p.size)
                    .Add(MeshRenderer("box", p.paint ? "car_paint" : "prop", p.paint ? c.paint : kTrim)));
    o.Child(Obj("RayPoint").Pos({0, 0.5f, 0}));
    o.Child(Obj("AIProjector").Add(SplineProjector("", root, 0, true)));
    const char* smoke[] = {"smoke_light", "smoke_heavy", "fire"};
    for (int i = 0; i < 3; ++i)
        o.Child(Obj("Smoke" + std::to_string(i + 1))
                    .Active(false)
                    .Pos(look.smokePos)
                    .Add({{"type", "ParticleSystem"}, {"preset", smoke[i]}}));
    o.Child(Obj("FinishPoint").Active(false).Pos({0, 2.2f, 0}).Add({{"type", "ParticleSystem"}, {"preset", "confetti"}}));
    o.Child(Obj("FinishPoint1").Active(false).Pos({0, 2.2f, 0}).Add({{"type", "ParticleSystem"}, {"preset", "sparks"}}));
    o.Child(Obj("PlayerIcon")
                .Active(false)
                .Pos({0, 3.0f, 0})
                .Rot({180, 0, 0})
                .Scale({0.7f, 0.9f, 0.7f})
                .Add(MeshRenderer("cone", "prop", rival ? glm::vec4(0.95f, 0.25f, 0.2f, 1) : glm::vec4(0.25f, 0.6f, 1.0f, 1), false)));
    return o;
}

}  // namespace

std::string CarTemplateName(int car) { return "Car" + std::to_string(car); }

Json BuildCar(int car) {
    const std::string name = CarTemplateName(car);
    Obj o = CarTree(car, DescOf(car), name, name, false);
    o.Note(std::string(DescOf(car).label) + " car");
    return o;
}

// The rival's pace. The first car held flat out loses time to every obstacle in its lane, more
// of them race by race, while the rival's lane is nearly clear: so the rival runs with a top
// speed below the car's that climbs race by race, and crosses the finish about 2.5-6 s behind a
// car held flat out. Its engine pulls nearly as hard as the first car's: letting go brakes the
// car and slows the rival with it (the stop damping works on every car), and a rival that gets
// going again as quickly as the car takes back what each let-go cost, so a player who keeps
// letting go loses. A faster car meets a rival as much faster (RivalPace). Measured with the
// level sweep of tests/tools, which checks the margins.
constexpr float kRivalTopSpeed[] = {74, 80, 86, 85, 90, 85, 95, 101, 100, 111, 99, 101, 88, 99};
constexpr float kRivalTorque = 0.91f;

float RivalTopSpeed(int race) {
    constexpr int n = static_cast<int>(sizeof(kRivalTopSpeed) / sizeof(kRivalTopSpeed[0]));
    return kRivalTopSpeed[std::clamp(race, 0, n - 1)];
}

Json RivalCarObject(int race, const RivalSetup& setup, const glm::vec3& position) {
    const std::string root = setup.root + "/RivalCar";
    const int car = 1 + race % 3;
    CarDesc desc = DescOf(car);
    desc.maxSpeed = RivalTopSpeed(race);
    desc.torque = kRivalTorque;
    Obj o = CarTree(car, desc, "RivalCar", root, true);
    o.Pos(position);
    // The pace above is set against the first car; the race scales it to the car being driven.
    const CarDesc& first = DescOf(0);
    o.Add({{"type", "RivalPace"}, {"referenceTopSpeed", Round3(first.maxSpeed)}, {"share", 1}});
    for (Json& c : o.j["components"]) {
        if (c["type"] != "FollowTrack") continue;
        c["ForwardFollower"] = setup.forwardFollower;
        c["ReverseFollower"] = setup.reverseFollower;
        c["ForwardProjector"] = setup.forwardProjector;
        c["ReverseProjector"] = setup.reverseProjector;
        c["splineComputer"] = setup.spline;
    }
    return o;
}

}  // namespace carsmash::content
