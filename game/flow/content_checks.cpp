/*
 * Compares the game scene's JSON with what the level controller will index at run time, and
 * gathers the mismatches in a list so that one run can report several. CheckGameContent takes the
 * scene document from the loader, searches its object tree for the GameManager component and
 * measures that component's lists. The helpers treat a missing or wrongly typed value as absent or
 * of length zero, so malformed content ends in a message or a skipped check, not a JSON exception.
 * CheckConfigFiles runs the loaders of the shared settings for their errors.
 */
#include "game/flow/content_checks.h"

#include <algorithm>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/flow/game_manager.h"
#include "platform/anim/animator.h"
#include "platform/sdk/ad_config.h"

namespace carsmash {

namespace {

using nlohmann::json;

// The GameManager component of the scene document and the path of its object.
const json* FindController(const json& objects, std::string& path, const std::string& prefix = "") {
    // Also guards the recursion: a `children` value of any type is passed in unchecked, and one
    // that is not an array comes back as null.
    if (!objects.is_array()) return nullptr;
    for (const json& o : objects) {
        if (!o.is_object()) continue;
        // A name or a type that is not text is the loader's to report; here it only must not stop the search.
        const auto n = o.find("name");
        const std::string name = n != o.end() && n->is_string() ? n->get<std::string>() : std::string("GameObject");
        const std::string here = prefix.empty() ? name : prefix + "/" + name;
        // An object's own components are tried before its children, so the first match in
        // depth-first document order wins. `path` is written only on a match.
        if (auto cs = o.find("components"); cs != o.end() && cs->is_array())
            for (const json& c : *cs)
                if (c.is_object() && c.contains("type") && c["type"].is_string() &&
                    c["type"].get<std::string>() == GameManager::kTypeName) {
                    path = here;
                    return &c;
                }
        if (auto ch = o.find("children"); ch != o.end())
            if (const json* found = FindController(*ch, path, here)) return found;
    }
    return nullptr;
}

// The object a root path ("Main Camera", "Canvas/Panel") names in the document, or null.
const json* FindObject(const json& objects, const std::string& path) {
    const json* level = &objects;
    const json* found = nullptr;
    std::size_t from = 0;
    // For "Canvas/Panel", 12 characters long, `from` takes 0 and 7, and the loop ends at 13. After
    // the last slash `find` gives npos, which the min turns into the end of the text.
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string name = path.substr(from, slash - from);
        found = nullptr;
        if (level->is_array())
            for (const json& o : *level)
                if (o.is_object() && o.contains("name") && o["name"].is_string() && o["name"].get<std::string>() == name) {
                    found = &o;
                    break;
                }
        if (!found) return nullptr;
        from = slash + 1;
        auto ch = found->find("children");
        level = ch != found->end() ? &*ch : nullptr;
        // Missing children matter only while names remain; without this test the next round would
        // dereference a null `level`.
        if (from <= path.size() && !level) return nullptr;
    }
    return found;
}

bool HasComponent(const json& object, const std::string& type) {
    auto cs = object.find("components");
    if (cs == object.end() || !cs->is_array()) return false;
    return std::any_of(cs->begin(), cs->end(), [&](const json& c) {
        return c.is_object() && c.contains("type") && c["type"].is_string() && c["type"].get<std::string>() == type;
    });
}

// A missing field and one that is not an array count as 0, like an empty list, so callers need
// only compare lengths.
std::size_t Count(const json& c, const char* field) {
    auto it = c.find(field);
    return it != c.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

std::vector<engine::ContentError> CheckGameContent(engine::ContentLoader& loader) {
    std::vector<engine::ContentError> errors;
    const auto file = loader.contentDir() / "scenes" / "Game.json";
    const json* doc = loader.Document(file);
    if (!doc || !doc->is_object()) return errors;  // the loader reports an unreadable scene itself
    std::string path;
    const auto objects = doc->find("objects");
    // `gm` points into the loader's document, not to a copy. The same search fills `path`, which
    // the `error` helper below captures by reference.
    const json* gm = objects != doc->end() ? FindController(*objects, path) : nullptr;
    auto error = [&](const std::string& field, const std::string& message) {
        errors.push_back({file.string(), path, std::string("GameManager.") + field, message});
    };
    if (!gm) {
        errors.push_back({file.string(), "", "", "the game scene has no GameManager"});
        return errors;
    }
    const std::size_t levels = Count(*gm, "levels");
    const std::size_t campaign = GameManager::kLastLevelIndex + 1;
    if (levels < campaign)
        error("levels", std::to_string(levels) + " entries; the campaign needs " + std::to_string(campaign));
    if (auto it = gm->find("levels"); it != gm->end() && it->is_array())
        for (std::size_t i = 0; i < it->size(); ++i)
            if ((*it)[i].is_string() && !loader.HasTemplate((*it)[i].get<std::string>()))
                error("levels[" + std::to_string(i) + "]", "no template named \"" + (*it)[i].get<std::string>() + "\"");
    // GameManager looks up the fill by level index modulo the length of `levels`, so the two lists
    // are compared with each other: 80 levels with 78 fills is an error.
    if (Count(*gm, "levelprogressionamount") < levels)
        error("levelprogressionamount", std::to_string(Count(*gm, "levelprogressionamount")) +
                                            " entries; needs one per entry of levels (" + std::to_string(levels) + ")");
    if (Count(*gm, "vehicles") == 0) error("vehicles", "no car templates");
    if (Count(*gm, "lights") < 5) error("lights", std::to_string(Count(*gm, "lights")) + " light rigs; needs 5");
    // Three gifts need four thresholds; with no gifts, neither thresholds nor pictures are
    // checked.
    const std::size_t gifts = Count(*gm, "giftindex");
    if (gifts > 0 && Count(*gm, "progressionRequiredLevels") != gifts + 1)
        error("progressionRequiredLevels", std::to_string(Count(*gm, "progressionRequiredLevels")) +
                                               " thresholds for " + std::to_string(gifts) + " gifts; needs one more");
    if (gifts > 0 && Count(*gm, "progressionsprite") == 0) error("progressionsprite", "no gift pictures");
    // The controller holds the chase camera as an object; the player's car needs its CameraFollow.
    if (auto it = gm->find("CameraFollow"); it != gm->end() && it->is_string() && objects != doc->end())
        if (const json* cam = FindObject(*objects, it->get<std::string>()); cam && !HasComponent(*cam, "CameraFollow"))
            error("CameraFollow", "object \"" + it->get<std::string>() + "\" has no CameraFollow");
    return errors;
}

std::vector<engine::ContentError> CheckConfigFiles(const std::filesystem::path& contentDir) {
    std::vector<engine::ContentError> errors;
    const auto config = contentDir / "config";
    engine::anim::AnimationLibrary::Load(config / "animations.json", &errors);
    std::vector<std::string> adErrors;
    engine::sdk::AdNetworkConfig::FromContent(contentDir, &adErrors);
    // The ad settings' errors arrive as bare text, so the file name is added here to match the
    // other entries.
    for (auto& a : adErrors) errors.push_back({(config / "ads.json").string(), "", "", a});
    return errors;
}

}  // namespace carsmash
