/*
 * Checks the content generator by running it inside the test process and examining what comes out.
 * The committed files are compared byte for byte with a fresh run. The level tests then read the
 * documents and summaries that Levels() builds on first use and keeps for the rest of the run,
 * while the car tests build each car anew and decode its generated meshes and picture. Walk and
 * ComponentOf are the shared way into the JSON trees, and ObstaclesOf turns a level's placed
 * objects into distances along its centre line, so that the rules about the road can be stated in
 * metres.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/render/mesh_file.h"
#include "platform/render/png.h"
#include "tools/content_gen/cars.h"
#include "tools/content_gen/generator.h"
#include "tools/content_gen/levels.h"
#include "tools/content_gen/scenes.h"

namespace {

namespace fs = std::filesystem;
using carsmash::content::Json;
namespace content = carsmash::content;

// Every object of a document, depth first, with its path.
void Walk(const Json& o, const std::string& path, const std::function<void(const Json&, const std::string&)>& visit) {
    // The top object's path is its own name, and a child adds "/" and its name. A caller that
    // starts below the top passes the parent's path, so that walking the rival car with the
    // level's name gives "<level>/RivalCar", the form in which the documents refer to objects.
    const std::string here = path.empty() ? o.value("name", std::string()) : path + "/" + o.value("name", std::string());
    visit(o, here);
    if (auto ch = o.find("children"); ch != o.end())
        for (const auto& c : *ch) Walk(c, here, visit);
}

// Looks only at the object's own components, not at its children, and returns the first match. The
// pointer leads into the given document, so that document must outlive its use.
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
        // Binary mode keeps line ends untouched, which the exact comparison needs; the generated
        // set includes PNG pictures as well as JSON text.
        std::ifstream in(fs::path(CARSMASH_CONTENT_DIR) / f.path, std::ios::binary);
        ASSERT_TRUE(in) << f.path << " is missing: run carsmash_content";
        std::stringstream have;
        have << in.rdbuf();
        // Comparing inside EXPECT_TRUE keeps a failure to one line, where EXPECT_EQ would print
        // both texts in full.
        EXPECT_TRUE(have.str() == f.text) << f.path << " differs from the generator's output: run carsmash_content";
    }
}

// Every level's summary and document, built once for the tests below.
struct Built {
    content::LevelSummary summary;
    Json level;
};
const std::vector<Built>& Levels() {
    // The static is filled by the first test that asks and is const afterwards, so tests may keep
    // pointers into these documents and can run in any order.
    static const std::vector<Built> levels = [] {
        std::vector<Built> out(content::kLevelCount);
        // The vector has its full size before the loop, so the summary pointer given to BuildLevel
        // stays valid while the level is built. The index is the level's entry counted from 0.
        for (int e = 0; e < content::kLevelCount; ++e) out[e].level = content::BuildLevel(e, &out[e].summary);
        return out;
    }();
    return levels;
}

TEST(ContentGenerator, ALevelIsTheSameEveryTimeItIsBuilt) {
    // The fresh build asks for no summary while the stored one did, so this also shows that
    // requesting a summary leaves the document unchanged.
    for (int e : {0, 5, 41, 77}) EXPECT_EQ(content::BuildLevel(e), Levels()[e].level) << e;
}

TEST(ContentGenerator, TheFirstThirtyLevelsAreFiveEnvironmentBlocksOfSix) {
    const content::Env order[] = {content::Env::Snow, content::Env::Grass, content::Env::Beach, content::Env::Sand,
                                  content::Env::City};
    // Whole-number division groups the entries: 0 to 5 give order[0], Snow, and 24 to 29 give
    // order[4], City.
    for (int e = 0; e < 30; ++e) EXPECT_EQ(content::EnvOfEntry(e), order[e / 6]) << e;
    // Each environment brings its own fog, rig and road colour.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) {
            // b starts above a, so each of the ten pairs of environments is compared once and none
            // with itself.
            EXPECT_NE(content::StyleOf(order[a]).light, content::StyleOf(order[b]).light);
            EXPECT_NE(content::StyleOf(order[a]).fog, content::StyleOf(order[b]).fog);
            EXPECT_NE(content::StyleOf(order[a]).road, content::StyleOf(order[b]).road);
        }
}

TEST(ContentGenerator, EveryLevelHasOneFinishAheadOfTheRoadsEndAFailZoneAndGrowsThroughTheCampaign) {
    // Indexed by e / 6, which gives room for 84 levels; a larger level count needs a larger array.
    double blockLength[14] = {};
    int bends = 0, hills = 0, ramps = 0;
    for (int e = 0; e < content::kLevelCount; ++e) {
        const content::LevelSummary& s = Levels()[e].summary;
        const Json& level = Levels()[e].level;
        int finish = 0, fail = 0, event = 0;
        Walk(level, "", [&](const Json& o, const std::string&) {
            const std::string tag = o.value("tag", "");
            // A comparison adds 1 when the tag matches and 0 otherwise.
            finish += tag == "Finish";
            fail += tag == "Fail";
            event += tag == "Event";
            if (tag == "Finish" || tag == "Fail" || tag == "Event") {
                const Json* box = ComponentOf(o, "BoxCollider");
                // Inside the lambda an ASSERT leaves only this visit. The walk goes on to the next
                // object, and the counts below are still checked.
                ASSERT_TRUE(box) << e << " " << tag;
                EXPECT_TRUE(box->value("isTrigger", false)) << e << " " << tag;
            }
        });
        EXPECT_EQ(finish, 1) << e;
        EXPECT_EQ(fail, 1) << e;
        EXPECT_EQ(event, 1) << e;
        EXPECT_LT(s.finishAt, s.length - 60.0) << "room to stop after the finish, level " << e;
        // Six levels each add a sixth of their length, so a full block ends up holding its average
        // length.
        blockLength[e / 6] += s.length / 6.0;
        bends += s.bends;
        hills += s.hills;
        ramps += s.ramps;
        // The course never turns back on itself: it keeps heading away from the start.
        for (std::size_t i = 1; i < s.centre.size(); ++i) {
            const glm::vec3 d = s.centre[i] - s.centre[i - 1];
            EXPECT_GT(d.z, 0.0f) << "level " << e << " point " << i;
            // The heading is measured from +z, the direction away from the start. A step of 1 m
            // sideways for 1 m ahead is 45 degrees and passes; 3 m sideways for 2 m ahead is about
            // 56.3 degrees and fails.
            EXPECT_LT(std::abs(std::atan2(d.x, d.z)), 56.0 * 3.14159265 / 180.0) << "level " << e << " point " << i;
        }
    }
    // Compares the averages of blocks 0 to 12, that is levels 0 to 77, each of which must be
    // strictly longer than the one before.
    for (int b = 1; b < 13; ++b) EXPECT_GT(blockLength[b], blockLength[b - 1]) << "block " << b;
    EXPECT_GT(bends, 150);
    EXPECT_GT(hills, 40);
    EXPECT_GT(ramps, 15);
}

TEST(ContentGenerator, EverySixthLevelIsABossRaceAroundTheFixedStartWithARivalOnItsOwnLine) {
    for (int e = 0; e < content::kLevelCount; ++e) {
        const Json& level = Levels()[e].level;
        // Entries count from 0, so the boss races are entries 5, 11, 17 and so on.
        const bool boss = (e + 1) % 6 == 0;
        EXPECT_EQ(content::IsBossEntry(e), boss);
        const Json* bossLevel = ComponentOf(level, "BossLevel");
        // Checks both directions: a boss entry must have the component on its root object, and an
        // ordinary entry must not.
        ASSERT_EQ(bossLevel != nullptr, boss) << e;
        if (!boss) continue;
        const std::string root = level["name"];
        EXPECT_EQ(level["transform"]["position"], Json::array({-1.4, -2.58, -2.855})) << e;
        EXPECT_EQ((*bossLevel)["AICar"], root + "/RivalCar");
        const Json* rival = nullptr;
        // References in the document are full paths from the level's root, so the rival is looked
        // up by path and not by name alone. The pointer stays valid because the level belongs to
        // Levels().
        Walk(level, "", [&](const Json& o, const std::string& path) {
            if (path == root + "/RivalCar") rival = &o;
        });
        ASSERT_TRUE(rival) << e;
        const Json* follower = ComponentOf(*rival, "FollowTrack");
        ASSERT_TRUE(follower);
        EXPECT_TRUE((*follower)["IsAI"].get<bool>());
        EXPECT_EQ((*follower)["splineComputer"], root + "/RivalTrack");
        EXPECT_EQ((*follower)["ForwardProjector"], root + "/RivalForwardProjector");
        // Nothing in the race starts the rival's engine: it runs from the start, and the rival
        // is slower than the first car flat out, beside the player's car on its own line.
        const Json* controller = ComponentOf(*rival, "VehicleController");
        ASSERT_TRUE(controller);
        EXPECT_TRUE(controller->value("runEngineAtStart", false)) << e;
        EXPECT_TRUE(controller->value("externalController", false)) << e;
        // The limit comes from car 0's own settings, so retuning that car moves the bound for
        // every rival.
        EXPECT_LT((*controller)["maxSpeed"].get<float>(), (*ComponentOf(content::BuildCar(0), "VehicleController"))["maxSpeed"].get<float>()) << e;
        const auto& at = (*rival)["transform"]["position"];
        // Positions inside the level are relative to its root, while the player's start is a world
        // position. The root's x of -1.4 is therefore taken off -1.3, leaving 0.1, and the rival
        // must stand 3 m to the side of that, at x = 3.1.
        EXPECT_NEAR(at[0].get<float>() - (-1.3f + 1.4f), 3.0f, 1e-3f) << e;
        // The same conversion along z gives -22.65 + 2.855 = -19.795, level with the player's car.
        EXPECT_NEAR(at[2].get<float>() - (-22.65f + 2.855f), 0.0f, 1e-3f) << e;
        // The player's car starts on the track: the course begins just behind its fixed start.
        const content::LevelSummary& s = Levels()[e].summary;
        const glm::vec3 carLocal = glm::vec3(-1.3f, -2.11f, -22.65f) - glm::vec3(-1.4f, -2.58f, -2.855f);
        // With the car at z = -19.795 in the level's space, the first centre point must lie
        // between -27.795 and -19.795: behind the car, but by less than 8 m.
        EXPECT_LT(s.centre.front().z, carLocal.z);
        EXPECT_GT(s.centre.front().z, carLocal.z - 8.0f);
    }
}

TEST(ContentGenerator, TheFirstLevelsCarryHintsThatHideFromLevelIndexThirty) {
    for (int e : {0, 1, 2, 30, 31, 32}) {
        const Json& level = Levels()[e].level;
        const Json* hints = ComponentOf(level, "leveltext");
        ASSERT_TRUE(hints) << e;
        // The list must hold exactly one entry, the full path of the level's Hints object.
        EXPECT_EQ((*hints)["txt"], Json::array({level["name"].get<std::string>() + "/Hints"}));
    }
    // Samples entries on both sides of the second group of hints, 29 and 33 included, so a range
    // that is one too wide shows up.
    for (int e : {3, 10, 29, 33, 60}) EXPECT_FALSE(ComponentOf(Levels()[e].level, "leveltext")) << e;
}

// The placed obstacles of a level, with how far along its track each stands.
struct Placed {
    std::string templ;
    glm::vec3 pos;
    float along = 0.0f, off = 0.0f;  // metres along the centre line, to its side
};
// Projects each child of the level's "Obstacles" object onto the centre line, taken as straight
// segments between the summary's points, and keeps the nearest spot. The results stay in document
// order, which the test of the first level relies on.
std::vector<Placed> ObstaclesOf(const Built& b) {
    std::vector<Placed> out;
    const auto& pts = b.summary.centre;
    for (const auto& c : b.level["children"]) {
        if (c.value("name", "") != "Obstacles" || !c.contains("children")) continue;
        for (const auto& o : c["children"]) {
            Placed p;
            p.templ = o.value("template", "");
            const auto& v = o["transform"]["position"];
            p.pos = glm::vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
            float best = 1e9f, walked = 0.0f;
            for (std::size_t i = 1; i < pts.size(); ++i) {
                const glm::vec3 seg = pts[i] - pts[i - 1];
                const float len = glm::length(seg);
                // t is the share of the segment at which the obstacle stands, held to the
                // segment's ends. On a 10 m segment, an obstacle 4 m along and 3 m aside gives 40
                // / 100 = 0.4, so along grows by 4 m and off is 3 m. Neighbouring points must
                // differ, or the division is by zero.
                const float t = glm::clamp(glm::dot(p.pos - pts[i - 1], seg) / (len * len), 0.0f, 1.0f);
                const float d = glm::length(p.pos - (pts[i - 1] + seg * t));
                // Strictly less, so where two segments are equally near, as at their shared point,
                // the earlier one is kept.
                if (d < best) {
                    best = d;
                    p.along = walked + t * len;
                    // A plain distance in three dimensions: it has no sign for left or right, and
                    // a height difference counts too.
                    p.off = d;
                }
                // Added after the projection, so walked is the track length up to the start of the
                // segment being tested.
                walked += len;
            }
            out.push_back(p);
        }
    }
    return out;
}

TEST(ContentGenerator, ObstaclesAreRealTemplatesStandingOnTheRoadBeforeTheFinish) {
    const std::set<std::string> machinery = {"Hammar", "Cannon", "Train", "RoadBarrier"};
    for (int e = 0; e < content::kLevelCount; ++e) {
        const Built& b = Levels()[e];
        const float halfRoad = (b.summary.boss ? content::kBossRoadWidth : content::kRoadWidth) * 0.5f;
        const auto placed = ObstaclesOf(b);
        // The summary's count must agree with the document, because other tests here add up the
        // summary's number instead of counting objects.
        EXPECT_EQ(static_cast<int>(placed.size()), b.summary.obstacles) << e;
        for (const Placed& p : placed) {
            EXPECT_TRUE(fs::exists(fs::path(CARSMASH_CONTENT_DIR) / "templates" / "obstacles" / (p.templ + ".json")))
                << "level " << e << " places \"" << p.templ << "\"";
            // Half the width, since off is measured from the centre line; boss races have their
            // own road width.
            EXPECT_LT(p.off, halfRoad) << "level " << e << " " << p.templ << " off the road";
            EXPECT_GT(p.along, 40.0f) << "level " << e << " " << p.templ << " at the start";
            EXPECT_LT(p.along, b.summary.finishAt - 20.0) << "level " << e << " " << p.templ << " past the finish";
            // A road barrier's and a gate's pieces throw a car at full speed off the road: a stop
            // strip just before slows it first.
            if (p.templ == "RoadBarrier" || p.templ == "Gate") {
                bool guarded = false;
                // For a gate at 100 m the strip must stand between 84 and 92 m, both ends
                // excluded. One at 90 m guards it; one at 95 m is too close and one at 80 m too
                // far.
                for (const Placed& q : placed)
                    guarded = guarded || (q.templ == "Stop" && p.along - q.along > 8.0f && p.along - q.along < 16.0f);
                EXPECT_TRUE(guarded) << "level " << e << " " << p.templ << " at " << p.along << " m";
            }
            // Trains run in the city only; machinery waits until the campaign is under way.
            if (p.templ == "Train") {
                EXPECT_EQ(b.summary.env, content::Env::City) << e;
            }
            if (e < 12) {
                EXPECT_EQ(machinery.count(p.templ), 0u) << "level " << e << " " << p.templ;
            }
        }
    }
}

TEST(ContentGenerator, TheCampaignStartsWithEasySmashesAndGrowsIntoMachinery) {
    std::vector<std::string> first;
    for (const Placed& p : ObstaclesOf(Levels()[0])) first.push_back(p.templ);
    // One wall, one hit: the first level opens on a single wall across the car's line.
    EXPECT_EQ(first, (std::vector<std::string>{"Wall", "Wood", "Bottles"}));
    // Every environment brings its own mix, and the last of its blocks more than the first.
    std::map<content::Env, std::set<std::string>> kinds;
    std::map<std::string, int> machinery;
    int firstBlock = 0, lastBlock = 0;
    for (int e = 0; e < content::kLevelCount; ++e) {
        for (const Placed& p : ObstaclesOf(Levels()[e])) {
            kinds[Levels()[e].summary.env].insert(p.templ);
            if (p.templ == "Hammar" || p.templ == "Cannon" || p.templ == "Train" || p.templ == "RoadBarrier") ++machinery[p.templ];
        }
        if (e < 6) firstBlock += Levels()[e].summary.obstacles;
        if (e >= 72 && e < 78) lastBlock += Levels()[e].summary.obstacles;
    }
    // Blocks 0 and 12 have six levels each, so comparing their totals is the same as comparing
    // their averages.
    EXPECT_GT(lastBlock, 3 * firstBlock);
    EXPECT_TRUE(kinds[content::Env::Snow].count("Ice"));
    EXPECT_TRUE(kinds[content::Env::Grass].count("Wood5"));
    EXPECT_TRUE(kinds[content::Env::Beach].count("Bottles"));
    EXPECT_TRUE(kinds[content::Env::City].count("ParkedCar"));
    // Counts distinct templates over all levels of an environment, not the number placed.
    for (const auto& [env, set] : kinds) EXPECT_GE(set.size(), 8u) << static_cast<int>(env);
    for (const char* m : {"Hammar", "Cannon", "Train", "RoadBarrier"}) EXPECT_GT(machinery[m], 2) << m;
}

// Every kind of set piece is met, each first on a level of its own: no drum field and fewer other
// obstacles than the levels around it that have one.
TEST(ContentGenerator, EverySetPieceIsIntroducedOnALevelOfItsOwnBeforeItIsCombined) {
    std::map<std::string, int> firstOn;
    for (int e = 0; e < 78; ++e) {
        const auto placed = ObstaclesOf(Levels()[e]);
        std::vector<std::string> pieces;
        int drums = 0;
        for (const Placed& p : placed) {
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test.
            if (p.templ.rfind("Signal", 0) == 0) pieces.push_back(p.templ);
            drums += p.templ == "OilDrum";
        }
        // A level may hold one set piece at most, which is why looking at pieces[0] is enough
        // below.
        ASSERT_LE(pieces.size(), 1u) << "level " << e + 1;
        // Only the first level with a given piece has to be sparse; later ones may combine it
        // freely.
        if (pieces.empty() || firstOn.count(pieces[0])) continue;
        firstOn[pieces[0]] = e + 1;
        EXPECT_EQ(drums, 0) << pieces[0] << " first on level " << e + 1;
        // The limit of four includes the set piece itself, so at most three other obstacles stand
        // beside it.
        EXPECT_LE(placed.size(), 4u) << pieces[0] << " first on level " << e + 1;
    }
    for (const char* piece : {"SignalTrain", "SignalHammer", "SignalCannon", "SignalRoller", "SignalGate", "SignalPins"})
        EXPECT_TRUE(firstOn.count(piece)) << piece << " is placed on no level";
}

TEST(ContentGenerator, TheDetachablePartsOfACarCarryItsTag) {
    // The damage hooks drain health for loose and lost parts tagged as the player's.
    auto check = [](const Json& car, const std::string& parentPath, const std::string& tag) {
        const Json* damage = ComponentOf(car, "VehicleDamage");
        ASSERT_TRUE(damage);
        ASSERT_TRUE(damage->contains("parts"));
        ASSERT_GE((*damage)["parts"].size(), 4u) << car.value("name", "");
        for (const auto& part : (*damage)["parts"]) {
            const std::string path = part.value("part", "");
            const Json* found = nullptr;
            // Part paths are written from the document's root. The walk therefore starts from the
            // parent's path: empty for a car on its own, the level's name for a rival inside a
            // level.
            Walk(car, parentPath, [&](const Json& o, const std::string& p) {
                if (p == path) found = &o;
            });
            ASSERT_TRUE(found) << path;
            // An object without a tag counts as "Untagged", so a rival's parts pass whether the
            // tag is left out or spelled out.
            EXPECT_EQ(found->value("tag", "Untagged"), tag) << path;
            EXPECT_FALSE(found->contains("components") && ComponentOf(*found, "BoxCollider")) << path;
        }
    };
    for (int c = 0; c < content::kCarCount; ++c) check(content::BuildCar(c), "", "Player");
    // Entry 5 is the first boss race. Its rival must not carry the player's tag, or its lost parts
    // would count against the player's health.
    const Json& boss = Levels()[5].level;
    for (const auto& child : boss["children"])
        if (child.value("name", "") == "RivalCar") check(child, boss["name"].get<std::string>(), "Untagged");
}

}  // namespace

namespace {

// The generated file at `path`, or empty.
std::string GeneratedText(const std::string& path) {
    // Generating everything is done once, on the first call; later calls only search the list.
    static const auto files = content::GenerateContent();
    for (const auto& f : files)
        if (f.path == path) return f.text;
    return {};
}

TEST(CarBodies, EveryCarHasItsOwnShapeWithGlassToCrackSmokeAndPartsOnTheBody) {
    std::set<std::string> bodies;
    std::set<std::pair<int, int>> silhouettes;  // length and roof height, in cm
    for (int c = 0; c < content::kCarCount; ++c) {
        const Json car = content::BuildCar(c);
        std::map<std::string, const Json*> objects;
        // The map points into car, so both live for one pass of the loop.
        Walk(car, "", [&](const Json& o, const std::string& p) { objects[p] = &o; });
        const std::string root = car["name"];
        auto meshOf = [&](const std::string& child) {
            // at() throws for a missing child, which fails the test at once instead of adding an
            // empty entry as [] would.
            const Json* o = objects.at(root + "/" + child);
            return (*ComponentOf(*o, "MeshRenderer"))["mesh"].get<std::string>();
        };
        engine::render::MeshData body, glass;
        ASSERT_TRUE(engine::render::DecodeMeshJson(GeneratedText("meshes/" + meshOf("Body") + ".json"), body)) << c;
        ASSERT_TRUE(engine::render::DecodeMeshJson(GeneratedText("meshes/" + meshOf("Glass") + ".json"), glass)) << c;
        bodies.insert(meshOf("Body"));
        const auto box = body.bounds();
        // Cut down to whole centimetres, so 4.237 m becomes 423. Cars that differ by less than
        // that may count as one silhouette.
        silhouettes.insert({static_cast<int>(box.size().z * 100), static_cast<int>(box.max.y * 100)});
        // Dense enough to dent, and the crack texture spans each pane.
        EXPECT_GT(body.vertexCount(), 600u) << c;
        ASSERT_GT(glass.triangleCount(), 8u) << c;
        for (const auto& uv : glass.uvs) {
            // The small margins allow for rounding at the edges of the 0 to 1 range.
            EXPECT_GE(uv.x, -1e-3f);
            EXPECT_LE(uv.x, 1.001f);
            EXPECT_GE(uv.y, -1e-3f);
            EXPECT_LE(uv.y, 1.001f);
        }
        // Glass sits on the cabin, above the belt, inside the body's outline.
        EXPECT_GT(glass.bounds().min.y, box.min.y + 0.3f) << c;
        EXPECT_LE(glass.bounds().max.y, box.max.y + 0.05f) << c;
        // Detachable parts, lights and smoke sit on the body, not in the air beside it.
        const Json* damage = ComponentOf(car, "VehicleDamage");
        std::vector<std::string> onBody;
        for (const auto& p : (*damage)["parts"]) onBody.push_back(p["part"]);
        for (const auto& l : (*damage)["lights"]) onBody.push_back(l);
        ASSERT_EQ((*damage)["lights"].size(), 4u);
        for (const auto& s : (*ComponentOf(car, "FollowTrack"))["particles"]) onBody.push_back(s);
        // Five detachable parts, four lights and three smoke emitters. A car that gains or loses
        // one needs this sum changed with it.
        ASSERT_EQ(onBody.size(), 5u + 4u + 3u);
        for (const auto& path : onBody) {
            ASSERT_TRUE(objects.count(path)) << path;
            // The stored position is compared as it stands with the body mesh's bounds; no
            // parent's transform is applied.
            const Json& pos = (*objects[path])["transform"]["position"];
            const glm::vec3 p(pos[0].get<float>(), pos[1].get<float>(), pos[2].get<float>());
            // Distance from a point to a box: each axis gives how far the point lies outside, or 0
            // within. A part 0.1 m too far out on two axes is about 0.14 m away and still passes.
            EXPECT_LT(glm::length(glm::max(box.min - p, glm::max(p - box.max, glm::vec3(0.0f)))), 0.2f) << path;
        }
        // The smoke rises from the bonnet.
        const Json& smoke = (*objects[root + "/Smoke1"])["transform"]["position"];
        EXPECT_GT(smoke[2].get<float>(), 0.8f) << c;
    }
    // Distinct mesh names and distinct silhouettes are counted apart, so the same shape under
    // several names does not satisfy the second check.
    EXPECT_GE(bodies.size(), 6u);
    EXPECT_GE(silhouettes.size(), 6u);
}

TEST(CarBodies, EachCarHasAPictureDrawnFromItsOwnModel) {
    std::set<std::vector<std::uint8_t>> seen;
    for (int c = 0; c < content::kCarCount; ++c) {
        const std::string png = GeneratedText("pictures/car_picture" + std::to_string(c) + ".png");
        engine::render::Image image;
        // The string holds raw bytes that may include zeros, so the length comes from size().
        ASSERT_TRUE(engine::render::DecodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, image)) << c;
        EXPECT_EQ(image.width, 256);
        EXPECT_EQ(image.height, 128);
        // A clear corner and a solid middle show that the car is drawn in the frame over a
        // transparent background.
        EXPECT_EQ(image.At(0, 0).a, 0);
        EXPECT_EQ(image.At(128, 64).a, 255) << c;
        // The set compares whole pixel arrays, so two cars with identical pictures leave it one
        // short of the car count.
        seen.insert(image.rgba);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(content::kCarCount));
}

}  // namespace
