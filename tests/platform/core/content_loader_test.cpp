/*
 * Runs the engine on JSON templates and scenes written to a temporary directory, then checks the
 * objects, references, errors and clocks that result. ContentFixture supplies the Crate and Level1
 * templates, and each test finishes writing its own files before it builds an Engine. Component
 * types are registered before content that names them is read. Linker offers the loader fields of
 * many kinds and logs its Awake calls in g_order, while FirstFrameProbe records when its callbacks
 * ran. LoadScene only asks for a scene, so a StepFrame must follow before its objects can be
 * looked up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

namespace fs = std::filesystem;
using engine::Engine;
using engine::GameObject;
using nlohmann::json;

// Shared by every Linker in the process, so SetUp clears it; entries from an earlier test would
// otherwise break the exact comparison of the wake order.
std::vector<std::string> g_order;

class Linker : public engine::Component {
    ENGINE_COMPONENT(Linker, engine::Component)
public:
    float speed = 1.0f;
    int count = 0;
    std::vector<std::string> names;
    engine::Ref<GameObject> target;
    engine::Ref<Linker> peer;
    std::vector<engine::Ref<GameObject>> list;
    engine::TemplateRef spawn;
    struct Tier {
        float kmh = 0;
        float force = 0;
        // A record inside a list is visited like a component, and a problem in it is reported with
        // its index, as in Linker.tiers[0].extra.
        void Fields(engine::FieldVisitor& v) { v.Field("kmh", kmh); v.Field("force", force); }
    };
    std::vector<Tier> tiers;
    glm::vec4 tint{1.0f};
    // The strings are the JSON keys, and they come back in errors behind the type name, as in
    // Linker.speed. A key that is not visited here, such as "colour", counts as an unknown field.
    void Fields(engine::FieldVisitor& v) override {
        v.Field("tint", tint);
        v.Field("speed", speed);
        v.Field("count", count);
        v.Field("names", names);
        v.Field("target", target);
        v.Field("peer", peer);
        v.Field("list", list);
        v.Field("spawn", spawn);
        v.Field("tiers", tiers);
    }
    void Awake() override {
        // Shows whether target was already resolved when Awake ran: the crate logs "CrateA>Lid" if
        // it was and plain "CrateA" if not.
        g_order.push_back(gameObject().name() + (target ? ">" + target->name() : ""));
    }
};

// What a scene object's Start and Updates saw: the Start's clocks, when its delayed call came.
class FirstFrameProbe : public engine::Component {
    ENGINE_COMPONENT(FirstFrameProbe, engine::Component)
public:
    int starts = 0, updates = 0, updatesBeforeStart = 0;
    // -1 stands for "has not happened", so a callback that never ran is not mistaken for one that
    // ran in frame 0.
    std::int64_t startFrame = -1, pingFrame = -1, firstUpdateFrame = -1;
    double startRealtime = -1.0, firstUpdateRealtime = -1.0;
    void Start() override {
        ++starts;
        startFrame = engine::Time().frameCount;
        startRealtime = engine::Time().realtimeSinceStartup;
        Invoke("Ping", 0.0f);
    }
    void Update() override {
        if (starts == 0) ++updatesBeforeStart;
        // The post-increment counts every Update but lets only the first one record its clocks.
        if (updates++ == 0) {
            firstUpdateFrame = engine::Time().frameCount;
            firstUpdateRealtime = engine::Time().realtimeSinceStartup;
        }
    }
    void Ping() { pingFrame = engine::Time().frameCount; }
    // Ties the string passed to Invoke to the member function, so the two spellings of "Ping" must
    // match.
    static void Methods(engine::MethodTable& t) { t.Add("Ping", &FirstFrameProbe::Ping); }
};

struct ContentFixture : ::testing::Test {
    // The process id and test name keep test processes that run side by side from writing into, or
    // deleting, each other's files.
    fs::path dir = fs::temp_directory_path() / ("carsmash-content-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void Write(const fs::path& rel, std::string_view text) {
        fs::create_directories((dir / rel).parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is written
        // out before an Engine can read it.
        std::ofstream(dir / rel) << text;
    }
    // Runs after the test body, when the Engine local to it has already been destroyed.
    ~ContentFixture() override { fs::remove_all(dir); }
    void SetUp() override {
        g_order.clear();
        // The file lies in a subfolder, yet other documents refer to it just as "Crate". Its
        // target path starts with the template's own name and must still resolve when the placed
        // copy is called CrateA; "./Lid" starts from the object itself.
        Write("templates/obstacles/Crate.json", R"({
            "name": "Crate", "tag": "Wall", "layer": 3,
            "components": [{"type": "Linker", "target": "Crate/Lid", "peer": "./Lid"}],
            "children": [{"name": "Lid", "components": [{"type": "Linker"}]}]})");
        // The placement overrides only the name and position, so the tag "Wall" and layer 3 that
        // the test expects can come only from the Crate template.
        Write("templates/levels/Level1.json", R"({
            "name": "Level1",
            "children": [{"template": "Crate", "name": "CrateA", "transform": {"position": [1, 2, 3]}},
                         {"name": "Finish", "tag": "Finish"}]})");
    }
};

TEST_F(ContentFixture, TemplateInstantiationWiresReferencesAndAwakesEverythingBeforeReturning) {
    Engine e({.contentDir = dir});
    e.registry().Register<Linker>();
    GameObject* level = e.Instantiate({"Level1"});
    ASSERT_NE(level, nullptr);
    // Both linkers inside the placed crate have woken before Instantiate returned, parent first.
    EXPECT_EQ(g_order, (std::vector<std::string>{"CrateA>Lid", "Lid"}));
    GameObject* crate = e.activeScene().FindPath("Level1/CrateA");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->tag(), "Wall");
    EXPECT_EQ(crate->layer(), 3);
    EXPECT_FLOAT_EQ(crate->transform().position().y, 2.0f);
    auto* link = crate->GetComponent<Linker>();
    // The path in peer names an object, but the field holds a Linker, so the reference must end at
    // the component of that type on the Lid.
    EXPECT_EQ(link->peer.Get(), crate->transform().Find("Lid")->gameObject().GetComponent<Linker>());
    EXPECT_TRUE(e.content().errors().empty());
}

TEST_F(ContentFixture, EveryCopyOfATemplateGetsTheValuesItsDocumentSetAndReferencesOfItsOwn) {
    // The document is read once; every copy after is made from what that reading kept. Values the
    // document does not set stay at the class's defaults, lists and records come whole, and each
    // copy's references point into that copy.
    Write("templates/Rig.json", R"({
        "name": "Rig",
        "components": [{"type": "Linker", "speed": 4.5, "names": ["a", "a longer name than fits inline"],
                        "peer": "./Arm", "list": ["./Arm", null, "."], "spawn": "Crate",
                        "tiers": [{"kmh": 35}, {"kmh": 50, "force": 2}], "tint": "#ff000080", "count": 1.5}],
        "children": [{"name": "Arm", "components": [{"type": "Linker", "enabled": false}]}]})");
    // The 1.5 given for count is an expected problem, so logging stays quiet until both copies are
    // made.
    engine::log::SetQuiet(true);
    Engine e({.contentDir = dir});
    e.registry().Register<Linker>();
    GameObject* first = e.Instantiate({"Rig"});
    GameObject* second = e.Instantiate({"Rig"});
    engine::log::SetQuiet(false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (GameObject* rig : {first, second}) {
        SCOPED_TRACE(rig == first ? "first copy" : "second copy");
        auto* link = rig->GetComponent<Linker>();
        // Arm is looked up under the copy being checked, so a reference that led into the other
        // copy would fail the comparisons below.
        GameObject& arm = rig->transform().Find("Arm")->gameObject();
        EXPECT_FLOAT_EQ(link->speed, 4.5f);
        EXPECT_EQ(link->count, 0);  // 1.5 is no integer: reported, the default kept
        EXPECT_EQ(link->names, (std::vector<std::string>{"a", "a longer name than fits inline"}));
        EXPECT_EQ(link->spawn.name, "Crate");
        ASSERT_EQ(link->tiers.size(), 2u);
        EXPECT_FLOAT_EQ(link->tiers[0].kmh, 35.0f);
        EXPECT_FLOAT_EQ(link->tiers[0].force, 0.0f);
        EXPECT_FLOAT_EQ(link->tiers[1].force, 2.0f);
        // The last pair of hex digits is alpha: 80 is 128, and 128 / 255 is about 0.502.
        EXPECT_FLOAT_EQ(link->tint.a, 128.0f / 255.0f);
        EXPECT_EQ(link->peer.Get(), arm.GetComponent<Linker>());
        ASSERT_EQ(link->list.size(), 3u);
        EXPECT_EQ(link->list[0].Get(), &arm);
        // A null entry keeps its place as an empty reference, which is why the list has three
        // elements and "." is still at index 2.
        EXPECT_FALSE(link->list[1]);
        EXPECT_EQ(link->list[2].Get(), rig);
        EXPECT_FALSE(arm.GetComponent<Linker>()->enabled());
        EXPECT_FLOAT_EQ(arm.GetComponent<Linker>()->speed, 1.0f);
    }
    // The document's one problem is reported when it is read, not again for every copy.
    ASSERT_EQ(e.content().errors().size(), 1u);
    EXPECT_EQ(e.content().errors()[0].field, "Linker.count");
}

TEST_F(ContentFixture, ProblemsAreReportedWithFileObjectAndField) {
    Write("templates/Broken.json", R"({
        "name": "Broken",
        "components": [
            {"type": "Linker", "speed": "fast", "colour": 3, "tint": "#zz0000", "target": "Nowhere", "spawn": "NoSuchTemplate",
             "tiers": [{"kmh": 35, "force": 1, "extra": 2}]},
            {"type": "NoSuchComponent"}]})");
    Write("scenes/Game.json", R"({"name": "Game", "objects": [{"template": "Level1"}]})");
    engine::log::SetQuiet(true);
    Engine e({.contentDir = dir});
    e.registry().Register<Linker>();
    // Game places only Level1, so the problems in Broken show up only if templates that no scene
    // uses are checked too.
    auto errors = e.content().CheckAll({"Game"});
    engine::log::SetQuiet(false);
    std::vector<std::string> text;
    for (const auto& err : errors) text.push_back(err.ToString());
    // Both parts must occur in the same message, after the file and object names. The field
    // matches as a prefix, so a longer field name would also pass.
    auto has = [&](const std::string& field, const std::string& words) {
        for (const auto& t : text)
            if (t.find("Broken.json: Broken: " + field) != std::string::npos && t.find(words) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("Linker.speed", "expected a number"));
    EXPECT_TRUE(has("Linker.colour", "unknown field"));
    EXPECT_TRUE(has("Linker.target", "no object at \"Nowhere\""));
    EXPECT_TRUE(has("Linker.spawn", "no template named"));
    EXPECT_TRUE(has("Linker.tiers[0].extra", "unknown field"));
    EXPECT_TRUE(has("NoSuchComponent", "unknown component type"));
    EXPECT_TRUE(has("Linker.tint", "expected [r, g, b, a]"));
    // Seven is one error for each lookup above, so a bad field neither hides the ones after it nor
    // is reported twice, and Crate and Level1 add none.
    EXPECT_EQ(errors.size(), 7u) << ::testing::PrintToString(text);
}

TEST_F(ContentFixture, NumbersOutsideWhatAFieldHoldsAreReportedAndLeaveTheFieldAlone) {
    // 1e39 is a finite double but no float: read into a float it would be infinite.
    Write("templates/Huge.json", R"({"name": "Huge", "components": [
        {"type": "Linker", "speed": 1e39, "tint": [1, 1e39, 0, 1], "tiers": [{"kmh": -1e300, "force": 1e39}]}]})");
    engine::log::SetQuiet(true);
    Engine e({.contentDir = dir});
    e.registry().Register<Linker>();
    auto errors = e.content().CheckAll({});
    engine::log::SetQuiet(false);
    std::vector<std::string> fields;
    for (const auto& err : errors) fields.push_back(err.field);
    // Sorting keeps the test independent of the order in which problems are found.
    std::sort(fields.begin(), fields.end());
    // The largest float is about 3.4e38, so -1e300 is out of range as well. The tint appears once,
    // as a whole colour, although just one of its four channels is too large.
    EXPECT_EQ(fields, (std::vector<std::string>{"Linker.speed", "Linker.tiers[0].force", "Linker.tiers[0].kmh", "Linker.tint"}));
}

TEST_F(ContentFixture, SceneLoadReplacesObjectsButKeepsPersistentOnes) {
    Write("scenes/Splash.json", R"({"name": "Splash", "objects": [{"name": "Services"}, {"name": "Logo"}]})");
    Write("scenes/Game.json", R"({"name": "Game", "objects": [{"name": "GameManager"}]})");
    Engine e({.contentDir = dir});
    // Loads by build index. No buildList is given, so this relies on the default order, with
    // Splash at 0 and Game at 1 as checked below.
    e.LoadScene(0);
    e.StepFrame();
    ASSERT_NE(e.Find("Logo"), nullptr);
    e.DontDestroyOnLoad(*e.Find("Services"));
    // A Ref turns false once its object is destroyed, so it can be tested after the load, when a
    // plain pointer would dangle.
    engine::Ref<GameObject> logo(e.Find("Logo"));
    e.LoadScene("Game");
    e.StepFrame();
    EXPECT_EQ(e.activeScene().name(), "Game");
    EXPECT_EQ(e.activeScene().buildIndex(), 1);
    EXPECT_FALSE(logo);
    EXPECT_NE(e.Find("Services"), nullptr);
    EXPECT_NE(e.Find("GameManager"), nullptr);

    // A persistent object hung under another root that is kept over the next load: both survive.
    GameObject& holder = e.CreateObject("Holder");
    e.DontDestroyOnLoad(holder);
    // Services was kept as a root of its own and is now a child, so the next load must neither
    // destroy it nor detach it from Holder.
    e.Find("Services")->transform().SetParent(&holder.transform());
    engine::Ref<GameObject> services(e.Find("Holder/Services"));
    ASSERT_TRUE(services);
    e.LoadScene("Splash");
    e.StepFrame();
    EXPECT_TRUE(services);
    EXPECT_EQ(services->transform().parent(), &e.Find("Holder")->transform());
}

TEST_F(ContentFixture, ALoadedScenesStartsRunOnceAtTheLoadWithItsFirstFramesClocks) {
    Write("scenes/Splash.json", R"({"name": "Splash", "objects": [{"name": "Logo"}]})");
    Write("scenes/Game.json", R"({"name": "Game", "objects": [{"name": "Probe", "components": [{"type": "FirstFrameProbe"}]}]})");
    Engine e({.contentDir = dir});
    e.registry().Register<FirstFrameProbe>();
    e.LoadScene("Game");
    e.StepFrame();  // the frame whose end loads the scene
    auto* probe = e.FindObjectOfType<FirstFrameProbe>();
    ASSERT_NE(probe, nullptr);
    // Started by the load, before any frame of the scene, with the clocks of its first frame;
    // the frame's own clocks are as they were.
    EXPECT_EQ(probe->starts, 1);
    EXPECT_EQ(probe->updates, 0);
    // The load comes at the end of a frame, so Start must see the next number: if the engine's
    // clock reads frame 1 here, Start saw 2.
    EXPECT_EQ(probe->startFrame, e.time().frameCount + 1);
    EXPECT_EQ(e.PendingStarts(), 0u);
    // Continuing that example, these are frames 2 to 4: the first Update falls in 2, the frame
    // Start was told, and Ping in 3, so three steps are enough to see both.
    e.StepFrames(3);
    EXPECT_EQ(probe->starts, 1);
    EXPECT_EQ(probe->updatesBeforeStart, 0);
    EXPECT_EQ(probe->updates, 3);
    EXPECT_EQ(probe->firstUpdateFrame, probe->startFrame);
    EXPECT_DOUBLE_EQ(probe->firstUpdateRealtime, probe->startRealtime);
    // A call asked for in Start with no delay comes in the frame after the first, as it did
    // when Start ran at the top of that frame.
    EXPECT_EQ(probe->pingFrame, probe->startFrame + 1);
}

}  // namespace
