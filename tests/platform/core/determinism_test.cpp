#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/engine.h"

namespace {

// Moves with delayed calls, routines and the fixed step, so every clock of the engine matters.
class Wanderer : public engine::Component {
    ENGINE_COMPONENT(Wanderer, engine::Component)
public:
    glm::vec3 velocity{1.0f, 0.0f, 0.5f};
    std::vector<std::string>* trace = nullptr;
    void Start() override {
        InvokeRepeating("Turn", 0.37f, 0.53f);
        StartCoroutine(Pulse());
    }
    void FixedUpdate() override { transform().Translate(velocity * engine::Time().deltaTime, true); }
    void Update() override { transform().Rotate({0.0f, 33.0f * engine::Time().deltaTime, 0.0f}); }
    void Turn() { velocity = glm::vec3(-velocity.z, velocity.y + 0.1f, velocity.x); }
    engine::Routine Pulse() {
        for (;;) {
            co_await engine::WaitForSeconds(0.29f);
            transform().SetLocalScale(transform().localScale() * 1.01f);
            if (transform().localScale().x > 1.2f) {
                // Make a new object now and then, so creation order is part of the result too.
                auto& child = engine::Engine::Current().CreateObject("Spark");
                child.transform().SetPosition(transform().position());
                child.AddComponent<Wanderer>();
                transform().SetLocalScale(glm::vec3(1.0f));
            }
        }
    }
    static void Methods(engine::MethodTable& t) { t.Add("Turn", &Wanderer::Turn); }
};

std::vector<float> RunWorld() {
    engine::Engine e({});
    for (int i = 0; i < 5; ++i) {
        auto& go = e.CreateObject("W" + std::to_string(i));
        go.transform().SetPosition({float(i), 0.0f, 0.0f});
        go.AddComponent<Wanderer>().velocity.x += 0.1f * float(i);
    }
    e.time().timeScale = 1.3f;
    e.StepSeconds(12.0);
    std::vector<float> state;
    for (const auto& go : e.activeScene().objects()) {
        const glm::mat4& m = go->transform().localToWorldMatrix();
        state.insert(state.end(), &m[0][0], &m[0][0] + 16);
    }
    return state;
}

TEST(Determinism, TwoHeadlessRunsAreBitIdentical) {
    const auto a = RunWorld();
    const auto b = RunWorld();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 5u * 16u);  // some objects were made along the way
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// A scene plays the same whatever ran before it: fixed steps start afresh with each load, so the
// frames an earlier scene left over do not shift the new one's physics steps.
std::vector<float> RunSceneAfter(int framesBefore, const std::filesystem::path& content) {
    engine::Engine e({.contentDir = content, .buildList = {"Stage"}});
    e.StepFrames(framesBefore);
    e.LoadScene("Stage");
    e.StepFrame();
    auto& go = e.CreateObject("W");
    go.AddComponent<Wanderer>();
    e.StepSeconds(3.0);
    const glm::mat4& m = go.transform().localToWorldMatrix();
    return std::vector<float>(&m[0][0], &m[0][0] + 16);
}

TEST(Determinism, ASceneLoadedLaterPlaysTheSame) {
    const auto content = std::filesystem::temp_directory_path() / "carsmash_determinism_scene";
    std::filesystem::create_directories(content / "scenes");
    std::ofstream(content / "scenes" / "Stage.json") << R"({"name": "Stage", "objects": []})";
    const auto first = RunSceneAfter(0, content);
    for (int before : {1, 2, 7}) {
        const auto later = RunSceneAfter(before, content);
        EXPECT_EQ(std::memcmp(first.data(), later.data(), first.size() * sizeof(float)), 0) << before;
    }
    std::filesystem::remove_all(content);
}

// Instantiating from inside Awake: the inner object's handlers run inside the outer Awake.
std::vector<std::string> g_log;
class Inner : public engine::Component {
    ENGINE_COMPONENT(Inner, engine::Component)
public:
    void Awake() override { g_log.push_back("inner.Awake"); }
    void OnEnable() override { g_log.push_back("inner.OnEnable"); }
};
class Outer : public engine::Component {
    ENGINE_COMPONENT(Outer, engine::Component)
public:
    void Awake() override {
        g_log.push_back("outer.Awake begin");
        engine::Engine::Current().CreateObject("inner", &transform()).AddComponent<Inner>();
        g_log.push_back("outer.Awake end");
    }
    void OnEnable() override { g_log.push_back("outer.OnEnable"); }
};

TEST(Lifecycle, ObjectsMadeInsideAwakeAreLiveBeforeItReturns) {
    engine::Engine e({});
    g_log.clear();
    e.CreateObject("outer").AddComponent<Outer>();
    EXPECT_EQ(g_log, (std::vector<std::string>{"outer.Awake begin", "inner.Awake", "inner.OnEnable",
                                               "outer.Awake end", "outer.OnEnable"}));
}

}  // namespace
