// The scenario driver passes nothing it did not check: every key it does not know, and every
// argument of a shape it does not take, fails the run before it starts, naming the step and the key.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "app/scenario.h"
#include "platform/core/log.h"

namespace {

using nlohmann::json;

// Feeds each malformed document to RunScenario and reads the outcome from the result's passed flag
// and report text. A case that is only one step is wrapped into a two-step scenario first, so the
// report can also be held to the right step number.
TEST(ScenarioShape, EveryUnknownKeyOrWrongShapeFailsNamingTheStepAndTheKey) {
    struct Case {
        const char* scenario;  // a whole scenario, or one step put after a first valid step
        // Matched as a plain substring of the report. The raw strings keep the quotes around a
        // key, so the key has to be reported in quoted form.
        const char* report_mentions;
    };
    // Some values are legal JSON and wrong only in range: 1e308 still fits a double, so it parses
    // and reaches the check on "wait", and 5000000000 is above 2147483647, the largest 32-bit
    // signed integer.
    const Case cases[] = {
        // Checked nothing, and passed.
        {R"({"expect": {"active": {"X": true}}})", R"("active")"},
        {R"({"expect": {"active": []}})", R"("active")"},
        {R"({"expect": {"inactive": 42}})", R"("inactive")"},
        {R"({"expect": {"event": {"x": 1}}})", R"("event")"},
        {R"({"expect": {"noEvent": 5}})", R"("noEvent")"},
        {R"({"expect": {"pref": {"Coins": {}}}})", R"("Coins")"},
        {R"({"expect": {"value": {"X": {}}}})", R"("X")"},
        {R"({"expect": {"speed": {}}})", R"("speed")"},
        {R"({"expect": {"line": []}})", R"("line")"},
        {R"({"expect": {"line": {}}})", R"("line")"},
        {R"({"tap": "GameManager.MoveAI", "wait": 1})", R"("tap" and "wait")"},
        {R"({"until": {"scene": "Game"}, "timeot": 5})", R"("timeot")"},
        {R"({"wait": -5})", R"("wait")"},
        {R"({"wait": 1e308})", R"("wait")"},
        {R"({"expect": {}})", "non-empty object of conditions"},
        {R"({"expect": {"sceen": "Game"}})", R"("sceen" is not a condition)"},
        {R"({"hold": "gas"})", R"("hold")"},
        {R"({"expect": {"pref": {"Coins": {"~": 3}}}})", R"("~")"},
        {R"({"expect": {"pref": {"Coins": 2.5}}})", R"("Coins")"},
        {R"({"expect": {"near": {"object": "A", "max": 2}}})", R"("to" and "spline")"},
        {R"({"expect": {"inside": {"object": "A"}}})", R"("region")"},
        {R"({"until": {"scene": "Game"}, "while": {}})", R"("while")"},
        {R"({"expect": {"overlay": "banner"}})", R"("overlay")"},
        {R"({"record": {"coins": 5}})", R"("coins")"},
        {R"({"note": "only a note"})", "no action"},
        {R"("wait")", "an object with one action"},
        // Aborted the process.
        {R"({"tap": 5})", R"("tap")"},
        {R"({"expect": {"fill": {"X": "full"}}})", R"("X")"},
        {R"({"expect": {"pref": "Coins"}})", R"("pref")"},
        {R"({"expect": {"scene": 7}})", R"("scene")"},
        {R"({"expect": {"timeScale": "fast"}})", R"("timeScale")"},
        {R"({"until": {"scene": "Game"}, "timeout": "1"})", R"("timeout")"},
        {R"({"expect": {"text": {"X": 5}}})", R"("X")"},
        // The scenario's own keys.
        {R"({"profle": {"Coins": 5}, "steps": [{"wait": 1}]})", R"("profle" is not a scenario key)"},
        {R"({"start": "Nowhere", "steps": [{"wait": 1}]})", R"("start")"},
        {R"({"profile": {"Coins": "lots"}, "steps": [{"wait": 1}]})", R"("Coins")"},
        {R"({"profile": {"Coins": 5000000000}, "steps": [{"wait": 1}]})", R"("Coins")"},
        {R"({"network": "fast", "steps": [{"wait": 1}]})", R"("network")"},
        {R"({"frameRate": 0, "steps": [{"wait": 1}]})", R"("frameRate")"},
        {R"({"frameRate": "slow", "steps": [{"wait": 1}]})", R"("frameRate")"},
        {R"({"steps": []})", R"("steps")"},
        {R"({"steps": {"wait": 1}})", R"("steps")"},
        {R"([{"wait": 1}])", "\"steps\""},
    };
    engine::log::SetQuiet(true);
    carsmash::AppOptions options;
    options.headless = true;
    options.fresh = true;
    // The shape is checked before the game starts, so one runtime serves every case.
    carsmash::Runtime rt(options);
    for (const auto& c : cases) {
        // Adds the scenario text to each failure below, since all the cases share the same
        // assertion lines.
        SCOPED_TRACE(c.scenario);
        // parse throws on malformed text, so every entry must be valid JSON even where its shape
        // is wrong.
        const json given = json::parse(c.scenario);
        // Tells whole scenarios from single steps. An array at the top level counts as whole, to
        // test a document that lacks the "steps" object. A new case for a scenario key is taken as
        // whole if it also carries "steps"; otherwise it would be wrapped as a step.
        const bool whole = given.is_array() || (given.is_object() && (given.contains("steps") || given.contains("profle") ||
                                                                       given.contains("start") || given.contains("profile") ||
                                                                       given.contains("network")));
        // For example, {"wait": -5} becomes {"steps": [{"wait": 0.5}, {"wait": -5}]}, which puts
        // the bad step second behind a valid one. json::array states that the inner list is an
        // array instead of leaving the library to infer it from the braces.
        const json scenario = whole ? given : json{{"steps", json::array({{{"wait", 0.5}}, given})}};
        const auto result = carsmash::RunScenario(rt, scenario);
        EXPECT_FALSE(result.passed);
        EXPECT_NE(result.report.find(c.report_mentions), std::string::npos) << result.report;
        if (!whole) {
            // The trailing space keeps "step 2 " from matching a longer number such as "step 20".
            EXPECT_NE(result.report.find("step 2 "), std::string::npos) << result.report;
        }
        // The valid first step must leave no trace in the report, which shows that the later fault
        // was found before any step was carried out.
        EXPECT_EQ(result.report.find("step 1 "), std::string::npos) << "nothing ran: " << result.report;
    }
    // Looked at once after the loop, because the runtime is shared and Start is never called here.
    EXPECT_EQ(rt.engine().activeScene().objects().size(), 0u) << "the game never started";
}

// The counterpart of the test above: valid shapes must get past the check and really run, up to a
// last step that is meant to fail.
TEST(ScenarioShape, NotesAndEveryKnownShapeAreAccepted) {
    // Checks that are false on the splash screen: the scenario must fail on the check, not the shape.
    engine::log::SetQuiet(true);
    carsmash::AppOptions options;
    options.headless = true;
    options.fresh = true;
    carsmash::Runtime rt(options);
    // Order matters in the steps: "record" stores coins from the pref, 5 from the profile, before
    // "expect" uses it in "$coins*0", which gives 0 for the pref that was never set.
    const json scenario = json::parse(R"({
        "note": "shapes only", "start": "Splash", "profile": {"Coins": 5}, "network": "online",
        "steps": [
            {"wait": 0, "note": "a step may carry a note"},
            {"hold": "throttle"}, {"release": "brake"}, {"network": "device"}, {"background": 0},
            {"record": {"coins": "pref:Coins"}},
            {"expect": {"pref": {"Coins": 5, "LevelNo": {">=": 0}, "Missing": "$coins*0"},
                        "timeScale": 1, "soundPaused": false, "overlay": "none", "noEvent": ["never sent"],
                        "noLine": [{"sdk": "none"}]}},
            {"until": {"scene": "Splash"}, "timeout": 1, "while": {"noEvent": "never"}},
            {"expect": {"scene": "Elsewhere"}}
        ]})");
    const auto result = carsmash::RunScenario(rt, scenario);
    EXPECT_FALSE(result.passed);
    // passed is false for a shape error as well, so the step texts are what prove that the run got
    // this far.
    EXPECT_NE(result.report.find("step 8 "), std::string::npos) << result.report;
    // The step is quoted as compact JSON, without the spaces it has in the source above.
    EXPECT_NE(result.report.find("step 9 {\"expect\":{\"scene\":\"Elsewhere\"}}: FAILED: the active scene is Splash"),
              std::string::npos)
        << result.report;
}

}  // namespace
