#pragma once
// The cars' bodies: ten cars on eight silhouettes (hatchback, sports car, sedan with a taxi
// sign, van, racer, muscle car, off-roader, grand tourer, pickup, supercar), each built from
// meshes here (a bevelled lower body with wheel arches, a cabin with its windows, trim, lights
// and rims), written into content/meshes, and a picture of every car drawn from its own
// template into content/pictures for the store and the gift screens.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tools/content_gen/generator.h"
#include "tools/content_gen/json_writer.h"

namespace carsmash::content {

// Where one car's meshes and body-mounted pieces sit, in the car's frame (nose +z).
struct CarLook {
    std::string style;                     // "hatchback", "pickup"...
    std::string body, glass, trim, wheel;  // mesh names
    glm::vec3 bonnetPos{0.0f}, bonnetSize{0.0f};
    glm::vec3 frontBumperPos{0.0f}, rearBumperPos{0.0f}, bumperSize{0.0f};
    glm::vec3 mirrorPos{0.0f};             // the right mirror; the left one mirrors it
    glm::vec3 headlightPos{0.0f}, taillightPos{0.0f}, lightSize{0.0f};  // right side
    glm::vec3 smokePos{0.0f};
};

const CarLook& CarLookOf(int car);
std::string CarPictureName(int car);  // the sprite drawn from car `car`'s model: "car_picture0"...

// The mesh files and the car pictures; `cars` are the car templates, by index.
std::vector<GeneratedFile> CarBodyFiles(const std::vector<Json>& cars);

}  // namespace carsmash::content
