// The shipped content loads without a single problem, and a damaged file is named in the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "game/flow/content_checks.h"
#include "platform/core/log.h"

namespace {

namespace fs = std::filesystem;

// Starts a headless Runtime on the given content and joins the reports of three checks: the
// engine's content check, the game's own and the one for config files. An empty path leaves the
// content folder of AppOptions at its default. Problems are returned, not asserted, so the same
// call serves intact and damaged content.
std::vector<engine::ContentError> CheckContent(const fs::path& contentDir) {
    engine::log::SetQuiet(true);
    carsmash::AppOptions o;
    o.headless = true;
    o.fresh = true;
    if (!contentDir.empty()) o.contentDir = contentDir;
    std::vector<engine::ContentError> errors;
    fs::path data;
    {
        // The inner block ends the Runtime before its data folder is deleted. The path is copied
        // out first, since it can't be asked for once the Runtime is gone.
        carsmash::Runtime rt(o);
        data = rt.dataDir();
        auto& e = rt.engine();
        errors = e.content().CheckAll(e.options().buildList);
        for (auto& extra : carsmash::CheckGameContent(e.content())) errors.push_back(extra);
        for (auto& extra : carsmash::CheckConfigFiles(e.content().contentDir())) errors.push_back(extra);
    }
    std::error_code ec;
    fs::remove_all(data, ec);
    return errors;
}

// A private copy of the shipped content to damage.
fs::path CopyContent() {
    std::random_device rd;
    // The random number in the name keeps copies of separate tests and runs apart. The caller
    // removes the folder.
    const fs::path copy = fs::temp_directory_path() / ("carsmash-content-" + std::to_string(rd()));
    fs::copy(CARSMASH_CONTENT_DIR, copy, fs::copy_options::recursive);
    return copy;
}

// Rewrites a JSON file of the copy after `edit` has changed its document.
void EditJson(const fs::path& file, const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json doc;
    {
        // The reader closes at the end of this block, because opening the same file for writing
        // below empties it. parse throws on malformed JSON, so only an intact file can be edited
        // this way.
        std::ifstream in(file);
        doc = nlohmann::json::parse(in);
    }
    edit(doc);
    std::ofstream(file) << doc.dump(1);
}

TEST(Content, EverySceneAndTemplateLoadsCleanly) {
    const auto errors = CheckContent({});
    std::string all;
    for (const auto& e : errors) all += e.ToString() + "\n";
    EXPECT_TRUE(errors.empty()) << errors.size() << " problems:\n" << all.substr(0, 4000);
}

TEST(Content, ADamagedLevelFileIsNamedAndSoIsAShortLevelList) {
    const fs::path copy = CopyContent();
    {
        std::ofstream(copy / "templates" / "levels" / "Level7.json") << "{\"name\": \"Level7\", \"children\": [";
    }
    // The game scene names a level list shorter than the campaign, and a chase camera that is
    // the controller's own object.
    EditJson(copy / "scenes" / "Game.json", [](nlohmann::json& doc) {
        for (auto& c : doc["objects"][0]["components"])
            if (c["type"] == "GameManager") {
                // Three entries fall short of the 78, and the unknown name sits at index 2, which
                // is why a second report is expected at levels[2].
                c["levels"] = nlohmann::json::array({"Level1", "Level2", "NoSuchLevel"});
                c["CameraFollow"] = doc["objects"][0]["name"];
            }
    });
    const auto errors = CheckContent(copy);
    // Each part matches as a substring, and an empty one matches anything. "GameManager.levels" is
    // also found in "GameManager.levels[2]", so the message text tells those two reports apart.
    auto has = [&](const std::string& file, const std::string& field, const std::string& text) {
        return std::any_of(errors.begin(), errors.end(), [&](const engine::ContentError& e) {
            return e.file.find(file) != std::string::npos && e.field.find(field) != std::string::npos &&
                   e.message.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("Level7.json", "", "not valid JSON"));
    EXPECT_TRUE(has("Game.json", "GameManager.levels", "the campaign needs 78"));
    EXPECT_TRUE(has("Game.json", "GameManager.levels[2]", "NoSuchLevel"));
    EXPECT_TRUE(has("Game.json", "GameManager.CameraFollow", "has no CameraFollow"));
    std::error_code ec;
    fs::remove_all(copy, ec);
}

TEST(Content, BrokenClipsSplinesAndNamesAreReportedWithoutStoppingTheCheck) {
    const fs::path copy = CopyContent();
    // The first key of the first clip has no values.
    EditJson(copy / "config" / "animations.json",
             [](nlohmann::json& doc) { doc["clips"][0]["tracks"][0]["keys"][0]["v"] = nlohmann::json::array(); });
    {
        // Four broken children in one new template: a spline without points, one with a single
        // point, one with 1e39, which is beyond the float maximum of about 3.4e38, and an object
        // with numbers for its name and a component type, plus a clip whose second key has no
        // values.
        std::ofstream(copy / "templates" / "zz_bad_track.json") << R"({"name": "Track", "children": [
            {"name": "Empty", "components": [{"type": "TrackSpline", "points": []}]},
            {"name": "One", "components": [{"type": "TrackSpline", "points": [[0, 0, 0]]}]},
            {"name": "Far", "components": [{"type": "TrackSpline", "points": [[0, 0, 0], [1e39, 0, 0]]}]},
            {"name": 7, "components": [{"type": 5}, {"type": "Animator", "clips": [{"name": "c", "tracks": [
                {"property": "localScale", "keys": [{"t": 0, "v": [1, 1, 1]}, {"t": 1, "v": []}]}]}]}]}]})";
    }
    {
        std::ofstream(copy / "config" / "ads.json") << R"({"time_scale": 1e9})";
    }
    // A name and a component type that are not texts in the game scene itself.
    EditJson(copy / "scenes" / "Game.json", [](nlohmann::json& doc) {
        // Inserted in front, so the scene's own objects each move back one place and a check has
        // to get past this one to reach the GameManager. The braces make the name the array [1,
        // 2].
        doc["objects"].insert(doc["objects"].begin(), nlohmann::json{{"name", {1, 2}}, {"components", {{{"type", 3}}}}});
    });
    const auto errors = CheckContent(copy);
    auto has = [&](const std::string& file, const std::string& object, const std::string& field) {
        return std::any_of(errors.begin(), errors.end(), [&](const engine::ContentError& e) {
            return e.file.find(file) != std::string::npos && e.object.find(object) != std::string::npos &&
                   e.field.find(field) != std::string::npos;
        });
    };
    std::string all;
    for (const auto& e : errors) all += e.ToString() + "\n";
    // The edit above picks the clip by position, so this name holds only while needle_swing comes
    // first in the shipped animations.json.
    EXPECT_TRUE(has("animations.json", "needle_swing", "tracks[0].keys[0].v")) << all;
    EXPECT_TRUE(has("zz_bad_track.json", "Track/Empty", "TrackSpline.points")) << all;
    EXPECT_TRUE(has("zz_bad_track.json", "Track/One", "TrackSpline.points")) << all;
    EXPECT_TRUE(has("zz_bad_track.json", "Track/Far", "TrackSpline.points")) << all;
    EXPECT_TRUE(has("zz_bad_track.json", "", "Animator.clips[0].tracks[0].keys")) << all;
    EXPECT_TRUE(has("zz_bad_track.json", "", "components")) << all;
    EXPECT_TRUE(has("ads.json", "", "")) << all;
    EXPECT_TRUE(has("Game.json", "", "name")) << all;
    EXPECT_FALSE(std::any_of(errors.begin(), errors.end(), [](const engine::ContentError& e) {
        return e.message.find("has no GameManager") != std::string::npos;
    })) << "the level controller is still found behind the broken object:\n" << all;
    // A failed EXPECT doesn't leave the test, so the copy is removed in that case too.
    std::error_code ec;
    fs::remove_all(copy, ec);
}

}  // namespace
