#pragma once
// A small game scene for the level controller's tests: a content folder of its own with one
// template per level entry (each records that it was spawned) and a car template, and a scene
// snippet with the controller, its panels, labels and light rigs.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"

namespace gametest {

// Entries of `levels` spawned so far, in order (each level template's probe adds its entry).
std::vector<int>& Spawned();

// Records its level entry when it is created.
class SpawnProbe : public engine::Component {
    ENGINE_COMPONENT(SpawnProbe, engine::Component)
public:
    int entry = -1;
    void Fields(engine::FieldVisitor& v) override { v.Field("entry", entry); }
    void Awake() override { Spawned().push_back(entry); }
};

// A temporary content folder: templates/levels/L<i>.json for i < levelCount, templates/Car<i>.json.
class TempContent {
public:
    explicit TempContent(int levelCount = 84, int carCount = 2, const std::string& carTemplate = {});
    ~TempContent();
    const std::filesystem::path& dir() const { return dir_; }
    // Writes one more template file.
    void Write(const std::string& name, const nlohmann::json& doc) const;

private:
    std::filesystem::path dir_;
};

// The controller and everything it names, as a JSON snippet; `levels` and `vehicles` as given.
nlohmann::json GameSceneSnippet(int levelCount, int carCount, int amountCount = -1);

// A drivable car: body, collider, vehicle controller and track follower with its own projector
// and three smoke stages; `ai` makes it a rival.
nlohmann::json CarTemplate(bool ai = false, float steerSensitivity = 0.05f);
// A flat box of ground whose top is at `top`.
nlohmann::json Ground(float top = 0.0f);

// Registers what the snippet and the templates use.
void RegisterTestComponents(engine::ComponentRegistry& registry);

}  // namespace gametest
