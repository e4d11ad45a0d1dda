// The balancing report: records as written, the figures read back from them, and the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/autoplay.h"
#include "app/balance_report.h"

namespace carsmash {
namespace {

TryRecord Try(int level, int attempt, const char* result, const char* loss = "", float health = 0.5f) {
    TryRecord r;
    r.level = level;
    r.attempt = attempt;
    r.boss = level % 6 == 0;
    r.result = result;
    r.loss = loss;
    r.health = health;
    r.seconds = 20.0 + level;
    return r;
}

TEST(BalanceReport, FiguresComeFromFirstTriesAndLossReasons) {
    const auto dir = std::filesystem::temp_directory_path() / "carsmash_balance_test";
    std::filesystem::remove_all(dir);
    BalanceReport report(dir / "run.json", "flat-out");
    report.Add(Try(1, 1, "won", "", 0.9f));
    report.Add(Try(7, 1, "failed", "health", 0.01f));
    report.Add(Try(7, 2, "won", "", 0.35f));
    TryRecord hammered = Try(8, 1, "failed", "hazard");
    hammered.hazard = "hammer";
    report.Add(hammered);
    report.Add(Try(8, 2, "failed", "fail zone"));
    report.Add(Try(8, 3, "won", "", 0.7f));
    TryRecord boss = Try(12, 1, "failed", "rival");
    boss.smokeStage = 2;
    boss.extra["frameMs"] = 16.7;  // a field another measurement adds
    boss.extra["level"] = 99;      // never overrides a measured one
    report.Add(boss);
    report.Add(Try(12, 2, "won", "", 0.6f));

    // The file is rewritten after every try and reads back as written.
    std::ifstream in(dir / "run.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    ASSERT_EQ(doc["records"].size(), 8u);
    EXPECT_EQ(doc["records"][6]["frameMs"], 16.7);
    EXPECT_EQ(doc["records"][6]["level"], 12);
    EXPECT_FALSE(doc["records"][0].contains("loss"));

    const RunSummary m = Summarise(doc);
    EXPECT_EQ(m.levels, 4);
    EXPECT_EQ(m.firstWins, 1);
    EXPECT_EQ(m.late, 3);
    EXPECT_EQ(m.lateLost, 3);
    EXPECT_EQ(m.mostTries, 3);
    EXPECT_FLOAT_EQ(m.lowestWin, 0.35f);
    EXPECT_EQ(m.Reason("health"), 1);
    EXPECT_EQ(m.Reason("hazard"), 1);
    EXPECT_EQ(m.Reason("fail zone"), 1);
    EXPECT_EQ(m.Reason("rival"), 1);
    EXPECT_EQ(m.smoke[2], 1);
    // Hazard losses are counted by the kind of machinery that threw the car.
    EXPECT_EQ(doc["records"][3]["hazard"], "hammer");
    EXPECT_EQ(m.hazards, (std::map<std::string, int>{{"hammer", 1}}));
    EXPECT_NE(SummaryText(m).find("hazard losses by kind: hammer 1"), std::string::npos) << SummaryText(m);

    // Two runs on one page; a file that is not a report is refused with its name.
    BalanceReport careful(dir / "careful.json", "careful");
    careful.Add(Try(1, 1, "won", "", 1.0f));
    std::string error;
    ASSERT_TRUE(WriteBalanceHtml({dir / "run.json", dir / "careful.json"}, dir / "page.html", &error)) << error;
    std::ifstream page(dir / "page.html");
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("careful"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    std::ofstream(dir / "junk.json") << "{\"records\": 3}";
    EXPECT_FALSE(WriteBalanceHtml({dir / "junk.json"}, dir / "junk.html", &error));
    EXPECT_NE(error.find("junk.json"), std::string::npos);
    std::ofstream(dir / "wrong.json") << "{\"records\": [{\"level\": \"seven\"}]}";
    EXPECT_FALSE(WriteBalanceHtml({dir / "wrong.json"}, dir / "wrong.html", &error));
    std::filesystem::remove_all(dir);
}

TEST(BalanceReport, PolicyNamesRoundTrip) {
    for (DrivePolicy p : {DrivePolicy::FlatOut, DrivePolicy::Careful, DrivePolicy::Human})
        EXPECT_EQ(ParseDrivePolicy(DrivePolicyName(p)), p);
    EXPECT_FALSE(ParseDrivePolicy("reckless"));
}

// The summary names the slowest level's frames, so a hitch or a slower build shows in a sweep.
TEST(BalanceReport, SummaryNamesTheWorstFrame) {
    auto withFrames = [](int level, double p99, double max) {
        TryRecord r = Try(level, 1, "won", "", 0.8f);
        r.extra["frameTimesMs"] = {{"frames", 1200}, {"p50", 0.05}, {"p99", p99}, {"max", max}, {"first", 0.2}};
        return ToJson(r);
    };
    const nlohmann::json doc = {{"policy", "flat-out"},
                                {"records", {withFrames(1, 0.4, 0.9), withFrames(2, 0.7, 3.5), withFrames(3, 0.5, 1.2)}}};
    const RunSummary m = Summarise(doc);
    EXPECT_DOUBLE_EQ(m.worstP99Ms, 0.7);
    EXPECT_DOUBLE_EQ(m.worstFrameMs, 3.5);
    EXPECT_EQ(m.worstFrameLevel, 2);
    EXPECT_NE(SummaryText(m).find("worst frame 3.50 ms (level 2)"), std::string::npos);
    // Records without frame times (older reports) leave the sentence out.
    EXPECT_EQ(SummaryText(Summarise({{"policy", "old"}, {"records", {ToJson(Try(1, 1, "won", "", 0.8f))}}})).find("frames:"),
              std::string::npos);
}

}  // namespace
}  // namespace carsmash
