/*
 * Assembles the generated content in memory as relative paths paired with finished text, leaving
 * the disk untouched. Scenes come first, then cars, props, set pieces and levels, each document
 * passing through WriteJson.
 */
#include "tools/content_gen/generator.h"

#include "tools/content_gen/car_bodies.h"
#include "tools/content_gen/cars.h"
#include "tools/content_gen/levels.h"
#include "tools/content_gen/props.h"
#include "tools/content_gen/scenes.h"
#include "tools/content_gen/set_pieces.h"

namespace carsmash::content {

std::vector<GeneratedFile> GenerateContent() {
    std::vector<GeneratedFile> files;
    files.push_back({"scenes/Splash.json", WriteJson(BuildSplashScene())});
    files.push_back({"scenes/Game.json", WriteJson(BuildGameScene())});
    std::vector<Json> cars;
    for (int car = 0; car < kCarCount; ++car) {
        cars.push_back(BuildCar(car));
        files.push_back({"templates/cars/" + CarTemplateName(car) + ".json", WriteJson(cars.back())});
    }
    // The car templates must all be built by now, because the pictures are drawn from these
    // documents, not from the text already queued.
    for (auto& f : CarBodyFiles(cars)) files.push_back(std::move(f));
    for (const auto& [name, doc] : BuildProps()) files.push_back({"templates/props/" + name + ".json", WriteJson(doc)});
    // The grown set pieces stand beside the hand-made obstacle templates.
    for (const auto& [name, doc] : BuildSetPieces()) files.push_back({"templates/obstacles/" + name + ".json", WriteJson(doc)});
    for (int entry = 0; entry < kLevelCount; ++entry)
        files.push_back({"templates/levels/" + LevelName(entry) + ".json", WriteJson(BuildLevel(entry))});
    return files;
}

// The obstacles folder is left out because hand-made templates share it: owning it would make
// those count as stale.
std::vector<std::string> GeneratedFolders() { return {"templates/cars", "templates/levels", "templates/props", "meshes", "pictures"}; }

}  // namespace carsmash::content
