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

}  // namespace
