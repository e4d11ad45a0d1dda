/*
 * Checks keyframe animation from the bottom up: sampling one track, reading clip files into the
 * library, then an animator driving objects in a stepped engine. The engine tests build their
 * objects from JSON, step frames at 60 a second and read transforms, active flags and component
 * fields back. The clip library is static and outlives a test, so the tests that load it clear it
 * before and after. Quiet and captured logging are switched on just around the failures they
 * expect.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/anim/anim_system.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

using engine::GameObject;
using engine::anim::Animator;
using engine::anim::Interpolation;
using nlohmann::json;

// Something with editor fields for clips to animate.
class Lamp : public engine::Component {
    ENGINE_COMPONENT(Lamp, engine::Component)
public:
    float level = 0.0f;
    engine::Color tint{1.0f};
    // The names given here are what a track's property refers to after the type name, as in
    // "Lamp.level" and "Lamp.tint"; renaming one leaves those tracks without a target.
    void Fields(engine::FieldVisitor& v) override {
        v.Field("level", level);
        v.Field("tint", tint);
    }
};

// Turns {time, values} pairs into the array of {"t", "v"} objects that a clip's "keys" holds, in
// the order given. Nothing is sorted here, so callers list their keys by rising time.
json Keys(std::initializer_list<std::pair<float, std::vector<float>>> keys) {
    json out = json::array();
    for (const auto& [t, v] : keys) out.push_back({{"t", t}, {"v", v}});
    return out;
}

struct AnimFixture : ::testing::Test {
    engine::Engine engine{{}};
    engine::anim::AnimSystem anim;
    AnimFixture() {
        // Runs before any Build, since the documents name the Animator type; Lamp is registered
        // next for the same reason.
        engine::anim::SetupAnim(engine, anim);
        engine.registry().Register<Lamp>();
    }
    // Instantiates one JSON document in the active scene and returns its first root, or null when
    // nothing was made. A content error fails the test without ending it, so callers that go on to
    // use the pointer check it first.
    GameObject* Build(const json& doc) {
        auto roots = engine.content().InstantiateJson(doc, engine.activeScene(), nullptr);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        return roots.empty() ? nullptr : roots.front();
    }
};

TEST(Track, InterpolatesBetweenKeysAndHoldsBeyondThem) {
    engine::anim::Track track;
    track.keys = {{0.0f, {0.0f}}, {1.0f, {10.0f}}, {2.0f, {30.0f}}};
    struct Case {
        Interpolation mode;
        float time, value;
    };
    // The smooth cases follow a cubic Hermite curve. With tangents 0 and 15, halfway through the
    // first second gives 0.5 * 10 - 0.125 * 15 = 3.125, and halfway through the next gives 0.5 *
    // 10 + 0.125 * 15 + 0.5 * 30 = 21.875. The last two cases lie before the first key and after
    // the last, where the end values hold.
    const Case cases[] = {
        {Interpolation::Step, 0.5f, 0.0f},    {Interpolation::Step, 1.5f, 10.0f},
        {Interpolation::Linear, 0.5f, 5.0f},  {Interpolation::Linear, 1.5f, 20.0f},
        // Smooth: flat at the ends, the middle tangent follows its neighbours (30 / 2 a second).
        {Interpolation::Smooth, 0.5f, 3.125f}, {Interpolation::Smooth, 1.5f, 21.875f},
        {Interpolation::Smooth, 1.0f, 10.0f},
        {Interpolation::Linear, -1.0f, 0.0f}, {Interpolation::Smooth, 5.0f, 30.0f},
    };
    for (const Case& c : cases) {
        track.interpolation = c.mode;
        // Starts at a value no case expects, so a Sample that wrote nothing would fail.
        float v = -1.0f;
        ASSERT_EQ(track.Sample(c.time, &v, 1), 1);
        EXPECT_NEAR(v, c.value, 1e-4f) << "mode " << static_cast<int>(c.mode) << " at " << c.time;
    }
}

TEST(Track, AKeyWithFewerValuesThanItsNeighboursSamplesWithoutReadingPastThem) {
    // Made in code, where no loader checks it: the middle key of three has no values.
    engine::anim::Track track;
    track.keys = {{0.0f, {0.0f, 0.0f}}, {1.0f, {}}, {2.0f, {4.0f, 8.0f}}, {3.0f, {6.0f, 6.0f}}};
    // The first two times fall on either side of the empty key, the third between two full keys
    // with the empty one as a neighbour. What comes out is not pinned, only that two finite
    // numbers are written.
    for (const float time : {0.5f, 1.5f, 2.5f}) {
        float v[2] = {-1.0f, -1.0f};
        ASSERT_EQ(track.Sample(time, v, 2), 2);
        EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1])) << time;
    }
}

TEST(AnimationLibrary, ABrokenClipIsLeftOutAndNamedWithItsField) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time from writing each
    // other's file.
    const fs::path file = fs::temp_directory_path() / ("carsmash-clips-" + std::to_string(::getpid()) + ".json");
    struct Case {
        const char* clip;
        // The clip's name as the error reports it, or its place in the list, "clips[0]", when the
        // name itself is what cannot be read.
        const char* object;
        const char* field;
    };
    // Each clip breaks one rule. In "b" the second key has fewer values than the first, in "e" the
    // time 1e39 is beyond the largest float (about 3.4e38), and in "f" a key has five values.
    const Case cases[] = {
        {R"({"name": "a", "tracks": [{"property": "localScale", "keys": [{"t": 0, "v": []}]}]})", "a", "tracks[0].keys[0].v"},
        {R"({"name": "b", "tracks": [{"property": "localScale", "keys": [{"t": 0, "v": [1, 1]}, {"t": 1, "v": [1]}]}]})", "b",
         "tracks[0].keys[1].v"},
        {R"({"name": "c", "tracks": [{"property": "localScale", "keys": []}]})", "c", "tracks[0].keys"},
        {R"({"name": "d", "length": -1, "tracks": [{"property": "x", "keys": [{"t": 0, "v": [1]}]}]})", "d", "length"},
        {R"({"name": "e", "tracks": [{"property": "x", "keys": [{"t": 1e39, "v": [1]}]}]})", "e", "tracks[0].keys[0].t"},
        {R"({"name": "f", "tracks": [{"property": "x", "keys": [{"t": 0, "v": [1, 2, 3, 4, 5]}]}]})", "f", "tracks[0].keys[0].v"},
        {R"({"name": "g", "tracks": [{"property": 3, "keys": [{"t": 0, "v": [1]}]}]})", "g", "tracks[0].property"},
        {R"({"name": "h", "loop": "yes", "tracks": [{"property": "x", "keys": [{"t": 0, "v": [1]}]}]})", "h", "loop"},
        {R"({"name": 5, "tracks": []})", "clips[0]", "name"},
    };
    engine::log::SetQuiet(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        // Without this the "fine" clip of the previous case would still be in the library, and the
        // check on the names would prove nothing about this load.
        engine::anim::AnimationLibrary::Clear();
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before Load opens the file. The good clip comes after the broken one, which shows
        // that reading goes on past an error.
        std::ofstream(file) << R"({"clips": [)" << c.clip << R"(, {"name": "fine", "tracks": [{"property": "x", "keys": [{"t": 0, "v": [1]}]}]}]})";
        std::vector<engine::ContentError> problems;
        // One bad clip makes the load report failure even though the good clip is kept.
        EXPECT_FALSE(engine::anim::AnimationLibrary::Load(file, &problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].file, file.string());
        EXPECT_EQ(problems[0].object, c.object);
        EXPECT_EQ(problems[0].field, c.field);
        EXPECT_EQ(engine::anim::AnimationLibrary::Names(), std::vector<std::string>{"fine"}) << "only the good clip is there";
    }
    engine::log::SetQuiet(false);
    engine::anim::AnimationLibrary::Clear();
    fs::remove(file);
}

TEST_F(AnimFixture, ClipDrivesTransformActiveFlagAndComponentFieldsAndLoops) {
    // A track without a path acts on the animator's own object, while "Glow" names a child. The
    // clip gives a length of 2 but no "loop", so the third step below relies on clips looping by
    // default.
    GameObject* root = Build(
        {{"name", "Needle"},
         {"components",
          {{{"type", "Lamp"}},
           {{"type", "Animator"},
            {"clips",
             {{{"name", "swing"},
               {"length", 2},
               {"tracks",
                {{{"property", "localEulerAngles"}, {"interpolation", "linear"},
                  {"keys", Keys({{0, {0, 0, 0}}, {1, {0, 0, 90}}, {2, {0, 0, 0}}})}},
                 {{"path", "Glow"}, {"property", "active"}, {"interpolation", "step"}, {"keys", Keys({{0, {1}}, {1, {0}}})}},
                 {{"property", "Lamp.level"}, {"interpolation", "linear"}, {"keys", Keys({{0, {0}}, {2, {1}}})}},
                 {{"property", "Lamp.tint"}, {"interpolation", "linear"},
                  {"keys", Keys({{0, {1, 1, 1, 1}}, {2, {1, 0, 0, 0}}})}}}}}}}}}},
         {"children", {{{"name", "Glow"}}}}});
    ASSERT_NE(root, nullptr);
    const GameObject& glow = root->transform().Find("Glow")->gameObject();
    const Lamp& lamp = *root->GetComponent<Lamp>();
    struct Step {
        // Frames to run since the previous step, not since the start.
        int frames;
        float angle;
        bool glowOn;
        float level;
    };
    // 60 frames a second: 0.5 s, 1.5 s, then 2.5 s (half a second into the second pass).
    const Step steps[] = {{30, 45.0f, true, 0.25f}, {60, 45.0f, false, 0.75f}, {60, 45.0f, true, 0.25f}};
    // At 1.5 s the needle is halfway back from 90 to 0, so 45 again; level is 1.5 / 2 = 0.75, and
    // Glow has been off since the key at 1 s. At 2.5 s the clip is 0.5 s into its next pass and
    // everything reads as in the first step.
    for (const Step& s : steps) {
        engine.StepFrames(s.frames);
        EXPECT_NEAR(root->transform().localEulerAngles().z, s.angle, 0.05f);
        EXPECT_EQ(glow.activeSelf(), s.glowOn);
        EXPECT_NEAR(lamp.level, s.level, 1e-3f);
        // Green falls from 1 to 0 over the same two seconds in which level rises from 0 to 1, so
        // the two add up to 1.
        EXPECT_NEAR(lamp.tint.g, 1.0f - s.level, 1e-3f);
    }
    // Whole passes are counted in as well: 2.5 s over a length of 2 is 1.25, not 0.25.
    EXPECT_NEAR(root->GetComponent<Animator>()->normalizedTime(), 1.25f, 1e-3f);
}

TEST_F(AnimFixture, OneShotClipsHoldTheirEndAndTimeScaleAndEnablingAreHonoured) {
    // Scales from 1 to 2 over half a second. The two animators below differ in looping and in the
    // clock they follow.
    auto clip = [](const char* name, bool loop) {
        return json{{"name", name},
                    {"loop", loop},
                    {"tracks", {{{"property", "localScale"}, {"interpolation", "linear"},
                                 {"keys", Keys({{0, {1, 1, 1}}, {0.5f, {2, 2, 2}}})}}}}};
    };
    GameObject* scaled = Build({{"name", "Scaled"}, {"components", {{{"type", "Animator"}, {"clips", {clip("pop", false)}}}}}});
    GameObject* real = Build({{"name", "Real"},
                              {"components", {{{"type", "Animator"}, {"unscaledTime", true}, {"clips", {clip("pulse", true)}}}}}});
    auto* popper = scaled->GetComponent<Animator>();
    engine.StepFrames(60);
    EXPECT_FLOAT_EQ(scaled->transform().localScale().x, 2.0f);  // held at the last key
    EXPECT_FALSE(popper->isPlaying());

    engine.time().timeScale = 0.0f;
    // The scale was held at 2, so reading 1 below shows that a restarted clip still writes its
    // first pose while scaled time stands still.
    popper->Play("pop", 0.0f);
    engine.StepFrames(15);
    EXPECT_FLOAT_EQ(scaled->transform().localScale().x, 1.0f);        // frozen at its start
    EXPECT_NEAR(real->transform().localScale().x, 1.5f, 1e-3f);      // a quarter second of real time
    engine.time().timeScale = 1.0f;

    // Switched off, an animator leaves things where they are.
    real->GetComponent<Animator>()->SetEnabled(false);
    const float held = real->transform().localScale().x;
    engine.StepFrames(10);
    EXPECT_FLOAT_EQ(real->transform().localScale().x, held);

    std::vector<std::string> log;
    // The log writes into a local vector from here on, so capture has to end before the vector
    // goes out of scope.
    engine::log::SetCapture(&log);
    // An unknown name is refused with a single log line, and the current state stays as it was.
    EXPECT_FALSE(popper->Play("missing"));
    engine::log::SetCapture(nullptr);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(popper->currentState(), "pop");
}

// The look-ahead is what the animator will write that many seconds on: across the loop, at
// double speed, for a relative track; it writes nothing now and says so for a still object.
TEST_F(AnimFixture, PoseAheadIsWhereTheClipWillPutTheObject) {
    GameObject* root = Build(
        {{"name", "Crossing"},
         {"components",
          {{{"type", "Animator"},
            {"speed", 2},
            {"clips",
             {{{"name", "run"},
               {"length", 4},
               {"tracks",
                {{{"path", "Train"}, {"property", "localPosition"}, {"interpolation", "linear"},
                  {"keys", Keys({{0, {10, 1, 0}}, {2, {-10, 1, 0}}, {4, {10, 1, 0}}})}},
                 {{"path", "Train/Arm"}, {"property", "localEulerAngles"}, {"interpolation", "linear"}, {"relative", true},
                  {"keys", Keys({{0, {0, 0, 0}}, {4, {0, 0, 80}}})}}}}}}}}}},
         {"children", {{{"name", "Train"}, {"children", {{{"name", "Arm"}, {"transform", {{"rotation", {10, 0, 0}}}}}}}},
                       {{"name", "Rails"}}}}});
    ASSERT_NE(root, nullptr);
    const auto* animator = root->GetComponent<Animator>();
    GameObject& train = root->transform().Find("Train")->gameObject();
    GameObject& arm = root->transform().Find("Train/Arm")->gameObject();
    engine.StepFrames(30);  // half a second: 1 s into the clip
    // Every round starts where the last one ended. The clip goes from 1 s to 1.5 s, then to 3.3 s,
    // then to 6.3 s, which wraps to 2.3 s of the 4 s clip. The train is then at x = -5, 3 and -7,
    // and the arm has turned 30, 66 and 46 degrees.
    for (float ahead : {0.25f, 0.9f, 1.5f}) {
        const glm::vec3 before = train.transform().localPosition();
        // The pose goes in as the current one and only its animated parts are overwritten, which
        // is why the scale has to come back as 1.
        glm::vec3 p = before, e(0.0f), sc(1.0f);
        ASSERT_TRUE(animator->LocalPoseAhead(train, ahead, p, e, sc));
        glm::vec3 ap(0.0f), ae = arm.transform().localEulerAngles(), as(1.0f);
        ASSERT_TRUE(animator->LocalPoseAhead(arm, ahead, ap, ae, as));
        EXPECT_EQ(train.transform().localPosition(), before);  // nothing written
        // Adding a half rounds to the nearest frame. 0.9f * 60 may land just under 54, and plain
        // truncation would then step one frame too few.
        const int frames = static_cast<int>(ahead * 60.0f + 0.5f);
        engine.StepFrames(frames);
        EXPECT_NEAR(train.transform().localPosition().x, p.x, 1e-3f) << ahead;
        EXPECT_NEAR(arm.transform().localEulerAngles().z, ae.z, 1e-2f) << ahead;
        EXPECT_NEAR(arm.transform().localEulerAngles().x, 10.0f, 1e-2f);  // the rest pose it offsets
        EXPECT_FLOAT_EQ(sc.x, 1.0f);  // not animated: left as it came in
    }
    glm::vec3 p(0.0f), e(0.0f), sc(1.0f);
    // No track names Rails, so there is no pose to give and the call returns false.
    EXPECT_FALSE(animator->LocalPoseAhead(root->transform().Find("Rails")->gameObject(), 1.0f, p, e, sc));
}

TEST(AnimationLibrary, SharedClipsComeFromTheContentFolderAndNamesAreChecked) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("carsmash-anim-" + std::to_string(::getpid()));
    fs::create_directories(dir / "config");
    std::ofstream(dir / "config" / "animations.json") << R"({"clips": [
        {"name": "bob", "length": 1, "loop": true, "tracks": [
            {"property": "localPosition", "interpolation": "linear", "relative": true,
             "keys": [{"t": 0, "v": [0, 0, 0]}, {"t": 1, "v": [0, 10, 0]}]}]}]})";
    // Empties the library before the engine is set up, so a "bob" found below can only come from
    // the folder written above.
    engine::anim::AnimationLibrary::Clear();
    {
        // The inner scope ends the engine and its animation system before the library is cleared
        // and the folder deleted.
        engine::Engine engine({.contentDir = dir});
        engine::anim::AnimSystem anim;
        engine::anim::SetupAnim(engine, anim);
        auto roots = engine.content().InstantiateJson(
            {{"name", "Arrow"}, {"transform", {{"position", {3, 100, 0}}}},
             {"components", {{{"type", "Animator"}, {"sharedClips", {"bob"}}}}}},
            engine.activeScene(), nullptr);
        ASSERT_TRUE(engine.content().errors().empty());
        engine.StepFrames(30);
        // Relative: half of the bob's 10 units above where the arrow rests.
        EXPECT_NEAR(roots[0]->transform().localPosition().y, 105.0f, 1e-3f);
        EXPECT_FLOAT_EQ(roots[0]->transform().localPosition().x, 3.0f);
        roots[0]->SetActive(false);
        roots[0]->SetActive(true);  // replays from the start, around the first rest pose, not the current one
        // 90 frames are one and a half passes, so the offset is 5 again. Measured from the pose at
        // switch-off, 105, it would end at 110.
        engine.StepFrames(90);
        EXPECT_NEAR(roots[0]->transform().localPosition().y, 105.0f, 1e-3f);

        engine::log::SetQuiet(true);
        // The error list was empty until here, so its first entry below belongs to this object.
        engine.content().InstantiateJson({{"name", "Bad"}, {"components", {{{"type", "Animator"}, {"sharedClips", {"wobble"}}}}}},
                                         engine.activeScene(), nullptr);
        engine::log::SetQuiet(false);
        ASSERT_FALSE(engine.content().errors().empty());
        EXPECT_EQ(engine.content().errors().front().field, "Animator.sharedClips");
    }
    engine::anim::AnimationLibrary::Clear();
    fs::remove_all(dir);

    // The game's own shared clips read cleanly.
    EXPECT_TRUE(engine::anim::AnimationLibrary::Load(CARSMASH_CONTENT_DIR "/config/animations.json"));
    // Find returns null for a name the library does not hold, so this pins a clip name that has to
    // stay in the game's file.
    EXPECT_NE(engine::anim::AnimationLibrary::Find("needle_swing"), nullptr);
    engine::anim::AnimationLibrary::Clear();
}

}  // namespace
