#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/content_gen/generator.h"
#include "tools/content_gen/levels.h"

namespace {

namespace fs = std::filesystem;
using carsmash::content::Json;
namespace content = carsmash::content;

// Every object of a document, depth first, with its path.
void Walk(const Json& o, const std::string& path, const std::function<void(const Json&, const std::string&)>& visit) {
    const std::string here = path.empty() ? o.value("name", std::string()) : path + "/" + o.value("name", std::string());
    visit(o, here);
    if (auto ch = o.find("children"); ch != o.end())
        for (const auto& c : *ch) Walk(c, here, visit);
}

const Json* ComponentOf(const Json& o, const std::string& type) {
    if (auto cs = o.find("components"); cs != o.end())
        for (const auto& c : *cs)
            if (c.value("type", "") == type) return &c;
    return nullptr;
}

TEST(ContentGenerator, TheCommittedContentIsExactlyWhatTheGeneratorWrites) {
    const auto files = content::GenerateContent();
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        std::ifstream in(fs::path(CARSMASH_CONTENT_DIR) / f.path, std::ios::binary);
        ASSERT_TRUE(in) << f.path << " is missing: run carsmash_content";
        std::stringstream have;
        have << in.rdbuf();
        EXPECT_TRUE(have.str() == f.text) << f.path << " differs from the generator's output: run carsmash_content";
    }
}

// Every level's summary and document, built once for the tests below.
struct Built {
    content::LevelSummary summary;
    Json level;
};
const std::vector<Built>& Levels() {
    static const std::vector<Built> levels = [] {
        std::vector<Built> out(content::kLevelCount);
        for (int e = 0; e < content::kLevelCount; ++e) out[e].level = content::BuildLevel(e, &out[e].summary);
        return out;
    }();
    return levels;
}

TEST(ContentGenerator, ALevelIsTheSameEveryTimeItIsBuilt) {
    for (int e : {0, 5, 41, 77}) EXPECT_EQ(content::BuildLevel(e), Levels()[e].level) << e;
}

TEST(ContentGenerator, TheFirstThirtyLevelsAreFiveEnvironmentBlocksOfSix) {
    const content::Env order[] = {content::Env::Snow, content::Env::Grass, content::Env::Beach, content::Env::Sand,
                                  content::Env::City};
    for (int e = 0; e < 30; ++e) EXPECT_EQ(content::EnvOfEntry(e), order[e / 6]) << e;
    // Each environment brings its own fog, rig and road colour.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) {
            EXPECT_NE(content::StyleOf(order[a]).light, content::StyleOf(order[b]).light);
            EXPECT_NE(content::StyleOf(order[a]).fog, content::StyleOf(order[b]).fog);
            EXPECT_NE(content::StyleOf(order[a]).road, content::StyleOf(order[b]).road);
        }
}

TEST(ContentGenerator, EveryLevelHasOneFinishAheadOfTheRoadsEndAFailZoneAndGrowsThroughTheCampaign) {
    double blockLength[14] = {};
    int bends = 0, hills = 0, ramps = 0;
    for (int e = 0; e < content::kLevelCount; ++e) {
        const content::LevelSummary& s = Levels()[e].summary;
        const Json& level = Levels()[e].level;
        int finish = 0, fail = 0, event = 0;
        Walk(level, "", [&](const Json& o, const std::string&) {
            const std::string tag = o.value("tag", "");
            finish += tag == "Finish";
            fail += tag == "Fail";
            event += tag == "Event";
            if (tag == "Finish" || tag == "Fail" || tag == "Event") {
                const Json* box = ComponentOf(o, "BoxCollider");
                ASSERT_TRUE(box) << e << " " << tag;
                EXPECT_TRUE(box->value("isTrigger", false)) << e << " " << tag;
            }
        });
        EXPECT_EQ(finish, 1) << e;
        EXPECT_EQ(fail, 1) << e;
        EXPECT_EQ(event, 1) << e;
        EXPECT_LT(s.finishAt, s.length - 60.0) << "room to stop after the finish, level " << e;
        blockLength[e / 6] += s.length / 6.0;
        bends += s.bends;
        hills += s.hills;
        ramps += s.ramps;
        // The course never turns back on itself: it keeps heading away from the start.
        for (std::size_t i = 1; i < s.centre.size(); ++i) {
            const glm::vec3 d = s.centre[i] - s.centre[i - 1];
            EXPECT_GT(d.z, 0.0f) << "level " << e << " point " << i;
            EXPECT_LT(std::abs(std::atan2(d.x, d.z)), 56.0 * 3.14159265 / 180.0) << "level " << e << " point " << i;
        }
    }
    for (int b = 1; b < 13; ++b) EXPECT_GT(blockLength[b], blockLength[b - 1]) << "block " << b;
    EXPECT_GT(bends, 150);
    EXPECT_GT(hills, 40);
    EXPECT_GT(ramps, 15);
}

TEST(ContentGenerator, EverySixthLevelIsABossRaceAroundTheFixedStartWithARivalOnItsOwnLine) {
    for (int e = 0; e < content::kLevelCount; ++e) {
        const Json& level = Levels()[e].level;
        const bool boss = (e + 1) % 6 == 0;
        EXPECT_EQ(content::IsBossEntry(e), boss);
        const Json* bossLevel = ComponentOf(level, "BossLevel");
        ASSERT_EQ(bossLevel != nullptr, boss) << e;
        if (!boss) continue;
        const std::string root = level["name"];
        EXPECT_EQ(level["transform"]["position"], Json::array({-1.4, -2.58, -2.855})) << e;
        EXPECT_EQ((*bossLevel)["AICar"], root + "/RivalCar");
        const Json* rival = nullptr;
        Walk(level, "", [&](const Json& o, const std::string& path) {
            if (path == root + "/RivalCar") rival = &o;
        });
        ASSERT_TRUE(rival) << e;
        const Json* follower = ComponentOf(*rival, "FollowTrack");
        ASSERT_TRUE(follower);
        EXPECT_TRUE((*follower)["IsAI"].get<bool>());
        EXPECT_EQ((*follower)["splineComputer"], root + "/RivalTrack");
        EXPECT_EQ((*follower)["ForwardProjector"], root + "/RivalForwardProjector");
        // The player's car starts on the track: the course begins just behind its fixed start.
        const content::LevelSummary& s = Levels()[e].summary;
        const glm::vec3 carLocal = glm::vec3(-1.3f, -2.11f, -22.65f) - glm::vec3(-1.4f, -2.58f, -2.855f);
        EXPECT_LT(s.centre.front().z, carLocal.z);
        EXPECT_GT(s.centre.front().z, carLocal.z - 8.0f);
    }
}

TEST(ContentGenerator, TheFirstLevelsCarryHintsThatHideFromLevelIndexThirty) {
    for (int e : {0, 1, 2, 30, 31, 32}) {
        const Json& level = Levels()[e].level;
        const Json* hints = ComponentOf(level, "leveltext");
        ASSERT_TRUE(hints) << e;
        EXPECT_EQ((*hints)["txt"], Json::array({level["name"].get<std::string>() + "/Hints"}));
    }
    for (int e : {3, 10, 29, 33, 60}) EXPECT_FALSE(ComponentOf(Levels()[e].level, "leveltext")) << e;
}

}  // namespace
