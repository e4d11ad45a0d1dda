/*
 * Builds the content that game flow tests run on: a temporary folder of level and car templates,
 * and JSON for a scene whose controller refers to them by name. The pieces fit together through
 * those names, so the counts given to the folder and to the scene have to agree, and a renamed
 * object must be renamed wherever a path mentions it. The car template and the ground also share a
 * layer number. Component types have to be registered before a scene or template that uses them is
 * loaded.
 */
#include "tests/game/support/game_test_support.h"

#include <fstream>
#include <random>

#include "game/flow/register.h"
#include "game/frontend/register.h"
#include "game/vehicle/register.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/physics_components.h"
#include "platform/render/render_components.h"
#include "platform/spline/spline_components.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/vehicle_controller.h"

namespace gametest {

namespace fs = std::filesystem;
using nlohmann::json;

// The list is made on the first call and lives until the process ends. Tests in one run therefore
// share it, and entries stay until a caller clears them.
std::vector<int>& Spawned() {
    static std::vector<int> spawned;
    return spawned;
}

TempContent::TempContent(int levelCount, int carCount, const std::string& carTemplate) {
    std::random_device rd;
    // The random number keeps test processes running side by side out of each other's folders.
    dir_ = fs::temp_directory_path() / ("carsmash-gametest-" + std::to_string(rd()));
    // Both folders must exist before the first Write, since opening a file stream creates no
    // directories. This call also makes the templates folder above levels.
    fs::create_directories(dir_ / "templates" / "levels");
    fs::create_directories(dir_ / "scenes");
    for (int i = 0; i < levelCount; ++i)
        Write("levels/L" + std::to_string(i), {{"name", "L" + std::to_string(i)},
                                               {"components", json::array({{{"type", "SpawnProbe"}, {"entry", i}}})}});
    for (int i = 0; i < carCount; ++i) {
        // The template text is parsed anew for every car and its name replaced, so three cars
        // become Car0, Car1 and Car2 with otherwise equal content. Without a template a car is a
        // bare object with just a name.
        json car = carTemplate.empty() ? json{{"name", "Car" + std::to_string(i)}} : json::parse(carTemplate);
        car["name"] = "Car" + std::to_string(i);
        Write("Car" + std::to_string(i), car);
    }
}

TempContent::~TempContent() {
    std::error_code ec;
    // The overload with an error code does not throw when a file can't be deleted. An exception
    // leaving a destructor would end the whole test run.
    fs::remove_all(dir_, ec);
}

void TempContent::Write(const std::string& name, const json& doc) const {
    // The name may hold a subfolder: "levels/L0" becomes templates/levels/L0.json. The stream is a
    // temporary that closes at the end of the statement, so the file is complete when Write
    // returns.
    std::ofstream(dir_ / "templates" / (name + ".json")) << doc.dump(1);
}

json GameSceneSnippet(int levelCount, int carCount, int amountCount) {
    // A negative count means one amount per level. Passing another number gives the controller a
    // list shorter or longer than its levels.
    if (amountCount < 0) amountCount = levelCount;
    json levels = json::array(), amounts = json::array(), cars = json::array(), lights = json::array();
    for (int i = 0; i < levelCount; ++i) levels.push_back("L" + std::to_string(i));
    // The amounts rise by 0.01 per level, so level 3 has 0.03 and a value seen in a test tells
    // which entry was read.
    for (int i = 0; i < amountCount; ++i) amounts.push_back(0.01 * i);
    for (int i = 0; i < carCount; ++i) cars.push_back("Car" + std::to_string(i));
    json rigs = json::array();
    // The paths and the rigs are made in the same loop so that "Lights/Rig2" finds the child Rig2
    // of Lights. The rigs start inactive, which lets a test see which one was switched on.
    for (int i = 0; i < 5; ++i) {
        lights.push_back("Lights/Rig" + std::to_string(i));
        rigs.push_back({{"name", "Rig" + std::to_string(i)}, {"active", false}});
    }
    // Text still reading "?" shows that nothing has written the label; the images below start half
    // filled for the same use.
    auto label = [](const std::string& name) {
        return json{{"name", name}, {"components", json::array({{{"type", "Text"}, {"text", "?"}}})}};
    };
    auto image = [](const std::string& name) {
        return json{{"name", name}, {"components", json::array({{{"type", "Image"}, {"fillAmount", 0.5}}})}};
    };
    auto sound = [](const std::string& name, const std::string& clip) {
        return json{{"name", name}, {"components", json::array({{{"type", "AudioSource"}, {"clip", clip}}})}};
    };
    auto panel = [](const std::string& name, bool on) { return json{{"name", name}, {"active", on}}; };
    // Most values are paths to objects in the array returned below, such as "UI/Health" for the
    // child Health of UI. The levels and vehicles are template names instead, and no object in
    // this scene bears them.
    json gm = {{"type", "GameManager"},
               {"splineComputer", "Track"},
               {"ForwardFollower", "ForwardFollower"},
               {"ReverseFollower", "ReverseFollower"},
               {"ForwardProjector", "ForwardProjector"},
               {"ReverseProjector", "ReverseProjector"},
               {"gameplayPanel", "UI/Gameplay"},
               {"controls", "UI/Controls"},
               {"BossPanel", "UI/Boss"},
               {"UpgradePanel", "UI/Upgrade"},
               {"Shopbutton", "UI/Shop"},
               {"Count", "UI/Count"},
               {"vehicles", cars},
               {"lights", lights},
               {"Healthbar", "UI/Health"},
               {"levelprogressionfiller", "UI/Progress"},
               {"levels", levels},
               {"levelprogressionamount", amounts},
               {"LevelParent", "Levels"},
               {"VehicleParent", "Vehicles"},
               {"coinsText", "UI/Coins"},
               {"CurrentLeveltxt", "UI/Level"},
               {"CurrentNewLeveltxt", "UI/LevelSmall"},
               {"CameraFollow", "Camera"},
               {"BreakButton", "UI/Brake"},
               {"btnclick", "Sounds/Click"},
               {"enginesound", "Sounds/Engine"},
               {"trainsound", "Sounds/Train"}};
    // json::array is spelled out because the JSON library turns a brace list made only of pairs
    // that begin with a string into an object. The track runs straight along z from -6 to 200, so
    // a distance along it is z plus 6.
    return json::array({
        {{"name", "GameManager"}, {"components", json::array({gm})}},
        {{"name", "Track"}, {"components", json::array({{{"type", "TrackSpline"}, {"points", json::array({json::array({0, 0, -6}), json::array({0, 0, 200})})}}})}},
        {{"name", "ForwardFollower"}},
        {{"name", "ReverseFollower"}},
        {{"name", "ForwardProjector"}, {"components", json::array({{{"type", "SplineProjector"}, {"spline", "Track"}, {"autoUpdate", false}}})}},
        {{"name", "ReverseProjector"}, {"components", json::array({{{"type", "SplineProjector"}, {"spline", "Track"}, {"autoUpdate", false}}})}},
        {{"name", "Camera"}, {"components", json::array({{{"type", "CameraFollow"}}})}},
        {{"name", "Lights"}, {"children", rigs}},
        {{"name", "Levels"}},
        {{"name", "Vehicles"}},
        {{"name", "Sounds"}, {"children", json::array({sound("Click", "click"), sound("Engine", "engine_start"), sound("Train", "train")})}},
        {{"name", "UI"},
         {"children", json::array({panel("Gameplay", true), panel("Controls", false), panel("Boss", false), panel("Upgrade", false),
                                   panel("Shop", false), panel("Count", false), label("Coins"), label("Level"), label("LevelSmall"),
                                   image("Health"), image("Progress"),
                                   {{"name", "Brake"}, {"components", json::array({{{"type", "BrakeButton"}}})}}})}},
    });
}

// The ai flag sets the tag, the outside control, the player mark and IsAI together, so a car can't
// be half of each. Paths that begin with "./" start at the car itself, which lets several cars
// made from one template find their own children. The smoke objects count from 1 because the
// particle paths do.
json CarTemplate(bool ai, float steerSensitivity) {
    json smoke = json::array();
    for (int i = 1; i <= 3; ++i) smoke.push_back({{"name", "Smoke" + std::to_string(i)}, {"active", false}});
    json children = smoke;
    children.push_back({{"name", "AIProjector"}, {"components", json::array({{{"type", "SplineProjector"}}})}});
    children.push_back({{"name", "Icon"}, {"active", false}});
    children.push_back({{"name", "RayPoint"}, {"transform", {{"position", json::array({0, 0.5, 0})}}}});
    return {{"name", "Car"},
            {"tag", ai ? "Untagged" : "Player"},
            {"components",
             json::array({{{"type", "Rigidbody"}, {"mass", 1200}, {"centerOfMass", json::array({0, 0.45, 0})}},
                          {{"type", "BoxCollider"}, {"size", json::array({1.8, 1.0, 4.0})}, {"center", json::array({0, 0.8, 0})}},
                          {{"type", "VehicleController"}, {"engineStartTime", 0.05}, {"externalController", ai}, {"playerVehicle", !ai}},
                          {{"type", "FollowTrack"},
                           {"IsAI", ai},
                           {"steerSensitivity", steerSensitivity},
                           {"maximumHeight", 1.2},
                           {"ai_projector", "./AIProjector"},
                           {"particles", json::array({"./Smoke1", "./Smoke2", "./Smoke3"})},
                           {"playericon", "./Icon"},
                           {"rayPoint", "./RayPoint"},
                           {"material", "test_glass"},
                           {"m_MainTexture", "crack"},
                           {"roadLayer", 1 << 3}}})},
            {"children", children}};
}

// The box is 1 high and its centre lies half a unit under the wanted height, so a top of 0 spans
// -1 to 0. Along z it reaches from -100 to 300, past both ends of the track. Layer 3 is the bit
// that the car's roadLayer mask of 1 << 3 selects.
json Ground(float top) {
    return {{"name", "Ground"},
            {"layer", 3},
            {"transform", {{"position", json::array({0, top - 0.5f, 100})}}},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", json::array({200, 1, 400})}}})}};
}

// SpawnProbe is needed for the level templates written above. The engine and the game both have a
// RegisterVehicleComponents, so the namespace decides which is called, and the car template needs
// the two of them.
void RegisterTestComponents(engine::ComponentRegistry& registry) {
    registry.Register<SpawnProbe>();
    engine::RegisterSplineComponents(registry);
    engine::RegisterAudioComponents(registry);
    engine::RegisterRenderComponents(registry);
    engine::RegisterPhysicsComponents(registry);
    engine::RegisterVehicleComponents(registry);
    engine::ui::RegisterUiComponents(registry);
    carsmash::RegisterFlowComponents(registry);
    carsmash::RegisterVehicleComponents(registry);
    carsmash::RegisterFrontendComponents(registry);
}

}  // namespace gametest
