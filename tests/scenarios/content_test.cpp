// The shipped content loads without a single problem, and a damaged file is named in the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "game/flow/content_checks.h"
#include "platform/core/log.h"

namespace {

namespace fs = std::filesystem;

std::vector<engine::ContentError> CheckContent(const fs::path& contentDir) {
    engine::log::SetQuiet(true);
    carsmash::AppOptions o;
    o.headless = true;
    o.fresh = true;
    if (!contentDir.empty()) o.contentDir = contentDir;
    std::vector<engine::ContentError> errors;
    fs::path data;
    {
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

TEST(Content, EverySceneAndTemplateLoadsCleanly) {
    const auto errors = CheckContent({});
    std::string all;
    for (const auto& e : errors) all += e.ToString() + "\n";
    EXPECT_TRUE(errors.empty()) << errors.size() << " problems:\n" << all.substr(0, 4000);
}

TEST(Content, ADamagedLevelFileIsNamedAndSoIsAShortLevelList) {
    std::random_device rd;
    const fs::path copy = fs::temp_directory_path() / ("carsmash-content-" + std::to_string(rd()));
    fs::copy(CARSMASH_CONTENT_DIR, copy, fs::copy_options::recursive);
    {
        std::ofstream(copy / "templates" / "levels" / "Level7.json") << "{\"name\": \"Level7\", \"children\": [";
    }
    {
        // The game scene names a level list shorter than the campaign.
        std::ifstream in(copy / "scenes" / "Game.json");
        auto doc = nlohmann::json::parse(in);
        for (auto& c : doc["objects"][0]["components"])
            if (c["type"] == "GameManager") c["levels"] = nlohmann::json::array({"Level1", "Level2", "NoSuchLevel"});
        std::ofstream(copy / "scenes" / "Game.json") << doc.dump(1);
    }
    const auto errors = CheckContent(copy);
    auto has = [&](const std::string& file, const std::string& field, const std::string& text) {
        return std::any_of(errors.begin(), errors.end(), [&](const engine::ContentError& e) {
            return e.file.find(file) != std::string::npos && e.field.find(field) != std::string::npos &&
                   e.message.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("Level7.json", "", "not valid JSON"));
    EXPECT_TRUE(has("Game.json", "GameManager.levels", "the campaign needs 78"));
    EXPECT_TRUE(has("Game.json", "GameManager.levels[2]", "NoSuchLevel"));
    std::error_code ec;
    fs::remove_all(copy, ec);
}

TEST(Content, BrokenClipsSplinesAndNamesAreReportedWithoutStoppingTheCheck) {
    std::random_device rd;
    const fs::path copy = fs::temp_directory_path() / ("carsmash-content-" + std::to_string(rd()));
    fs::copy(CARSMASH_CONTENT_DIR, copy, fs::copy_options::recursive);
    {
        // The first key of the first clip has no values.
        std::ifstream in(copy / "config" / "animations.json");
        auto doc = nlohmann::json::parse(in);
        doc["clips"][0]["tracks"][0]["keys"][0]["v"] = nlohmann::json::array();
        std::ofstream(copy / "config" / "animations.json") << doc.dump(1);
    }
    {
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
    {
        // A name and a component type that are not texts in the game scene itself.
        std::ifstream in(copy / "scenes" / "Game.json");
        auto doc = nlohmann::json::parse(in);
        doc["objects"].insert(doc["objects"].begin(), nlohmann::json{{"name", {1, 2}}, {"components", {{{"type", 3}}}}});
        std::ofstream(copy / "scenes" / "Game.json") << doc.dump(1);
    }
    const auto errors = CheckContent(copy);
    auto has = [&](const std::string& file, const std::string& object, const std::string& field) {
        return std::any_of(errors.begin(), errors.end(), [&](const engine::ContentError& e) {
            return e.file.find(file) != std::string::npos && e.object.find(object) != std::string::npos &&
                   e.field.find(field) != std::string::npos;
        });
    };
    std::string all;
    for (const auto& e : errors) all += e.ToString() + "\n";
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
    std::error_code ec;
    fs::remove_all(copy, ec);
}

}  // namespace
