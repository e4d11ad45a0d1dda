// Runs every scenario of this folder on the real game, headless, each on a fresh profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "app/scenario.h"
#include "platform/core/log.h"

namespace {

namespace fs = std::filesystem;

// Directory iteration order is unspecified, so sorting keeps the order of the generated tests the
// same on each machine.
std::vector<std::string> ScenarioFiles() {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(fs::path(CARSMASH_SOURCE_DIR) / "tests" / "scenarios"))
        if (e.path().extension() == ".json") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

class Scenario : public ::testing::TestWithParam<std::string> {};

TEST_P(Scenario, Passes) {
    engine::log::SetQuiet(true);
    std::ifstream in(fs::path(CARSMASH_SOURCE_DIR) / "tests" / "scenarios" / GetParam());
    // With exceptions off, a syntax error or a file that could not be opened gives a discarded
    // value, which the next assertion reports by file name.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << GetParam() << " is not valid JSON";
    carsmash::AppOptions options;
    options.headless = true;
    options.fresh = true;
    fs::path dataDir;
    {
        // The inner scope destroys the runtime before its data folder is deleted below; the path
        // is copied out because it is needed after that.
        carsmash::Runtime rt(options);
        dataDir = rt.dataDir();
        const auto result = carsmash::RunScenario(rt, doc);
        EXPECT_TRUE(result.passed) << result.report;
    }
    // The error-code overload does not throw, so a folder that can't be removed doesn't fail the
    // scenario.
    std::error_code ec;
    fs::remove_all(dataDir, ec);
}

INSTANTIATE_TEST_SUITE_P(Files, Scenario, ::testing::ValuesIn(ScenarioFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             // Test names may hold only letters, digits and underscores: "win-2
                             // fast.json" becomes "win_2_fast". Names must stay distinct after
                             // this, so "a-b.json" and "a_b.json" cannot both exist.
                             std::string name = fs::path(param.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
