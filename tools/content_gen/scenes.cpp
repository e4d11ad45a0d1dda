#include "tools/content_gen/scenes.h"

#include <string>
#include <vector>

#include "tools/content_gen/builders.h"
#include "tools/content_gen/car_bodies.h"
#include "tools/content_gen/cars.h"
#include "tools/content_gen/levels.h"
#include "tools/content_gen/ui.h"

namespace carsmash::content {

namespace {

using namespace ui;

// An animator playing one of the shared clips.
Json Animator(const std::string& clip) { return {{"type", "Animator"}, {"sharedClips", Json::array({clip})}}; }

Json List(const std::vector<std::string>& items) {
    Json a = Json::array();
    for (const auto& i : items) a.push_back(i);
    return a;
}

// ---------------------------------------------------------------- world

Json MainCamera() {
    return Obj("Main Camera")
        .Pos({0.0f, 4.2f, -9.0f})
        .Rot({16.0f, 0.0f, 0.0f})
        .Add(Camera(58.0f, 1400.0f, {0.55f, 0.72f, 0.92f}))
        .Add({{"type", "CameraFollow"}, {"offset", Vec(glm::vec3(0.0f, 4.2f, -9.0f))}, {"smoothTime", 0.25}})
        // The win confetti, in front of the camera.
        .Child(Obj("Confetti")
                   .Active(false)
                   .Pos({0.0f, 2.5f, 7.0f})
                   .Add({{"type", "ParticleSystem"}, {"preset", "confetti"}}));
}

// One rig per environment: a sun and a soft fill from the other side.
Json LightRig(int index, const glm::vec3& sunColour, float sun, const glm::vec3& sunAngles, const glm::vec3& fillColour,
              float fill) {
    return Obj("LightRig" + std::to_string(index))
        .Active(false)
        .Child(Obj("Sun").Rot(sunAngles).Add(Light(sunColour, sun)))
        .Child(Obj("Fill").Rot({20.0f, sunAngles.y + 180.0f, 0.0f}).Add(Light(fillColour, fill)));
}

Json Sounds() {
    struct S {
        const char* name;
        const char* clip;
        float volume;
        bool loop, awake;
    };
    const S sounds[] = {
        {"bottlesounds", "bottles", 0.8f, false, false}, {"hitsounds", "hit", 0.8f, false, false},
        {"crashsound", "crash", 0.8f, false, false},     {"enginesound", "engine_start", 0.6f, false, false},
        {"gatesound", "gate", 0.8f, false, false},       {"vlcsound", "hit", 0.7f, false, false},
        {"woodsound", "wood", 0.8f, false, false},       {"btnclick", "click", 0.8f, false, false},
        {"clicksound", "coin", 0.8f, false, false},      {"bgsound", "music", 0.5f, true, true},
        {"cashminsound", "cash", 0.8f, false, false},    {"bounssound", "bonus", 0.8f, false, false},
        {"trainsound", "train", 0.8f, true, false},
    };
    Obj root("Sounds");
    for (const S& s : sounds) root.Child(Obj(s.name).Add(AudioSource(s.clip, s.volume, s.loop, s.awake)));
    return root;
}

// ---------------------------------------------------------------- screens

const std::string kCanvas = "Canvas";

// The canvas is 1920 units high at 9:16 and taller on a narrower phone (1080 x 2520 at 9:21).
// A full-screen panel keeps its header at the top edge and the rest of it together in the
// middle: those parts are anchored to the centre, placed where they sit at 9:16, counted from
// the top (or the bottom) of the 1920-unit canvas.
constexpr float kHalfHeight = 960.0f;
glm::vec2 FromTop(glm::vec2 p) { return {p.x, p.y + kHalfHeight}; }
glm::vec2 FromBottom(glm::vec2 p) { return {p.x, p.y - kHalfHeight}; }

// The gift cars of the win screen's bar, in the order they are earned, and the levels done that
// earn each (gift p over the levels from entry p to p + 1). They are the cars the store unlocks
// with ads, never the ones it sells for coins, so a bought car is never given away later.
constexpr int kGiftCars[] = {3, 5, 7, 9};
constexpr int kGiftLevels[] = {0, 5, 14, 26, 42};

// The start screen and the race interface.
Obj GameplayPanel() {
    Obj p = Fill("GameplayPanel");
    // Left of the coin counter, which holds the top right corner.
    // Between the settings button and the coin counter.
    p.Child(Label("CurrentLeveltxt", kTop, {-135, -150}, {470, 110}, "LEVEL 1", 84, Color(1.0f), true));
    // Level progress toward the boss of the block.
    p.Child(At("LevelProgress", kTop, {0, -265}, {620, 56})
                .Add(Image("bar_bg", {0.1f, 0.12f, 0.2f, 0.8f}))
                .Child(Fill("Filler", 6).Add(FilledImage("bar_fill", kOrange, 0.166f)))
                .Child(Fill("CurrentNewLeveltxt").Add(Text("Level 1", 34, Color(1.0f), true))));
    // Health.
    p.Child(At("Health", kTop, {0, -345}, {520, 44})
                .Add(Image("bar_bg", {0.1f, 0.12f, 0.2f, 0.8f}))
                .Child(Fill("Healthbar", 5).Add(FilledImage("bar_fill", kGreen, 1.0f)))
                .Child(At("Heart", {0.0f, 0.5f}, {-40, 0}, {60, 60}).Add(Image("star", kRed))));
    // The start control: one tap anywhere starts the drive; the pedals appear with it. Under the
    // buttons that follow, so settings, restart and the shop take their own taps before the start.
    p.Child(Fill("StartButton")
                .Add(Image("white", {0, 0, 0, 0}))
                .Add(Button({"GameManager.MoveAI", "Canvas/GameplayPanel/StartButton:UiSwitch.Hide"}))
                .Add({{"type", "UiSwitch"}})
                .Child(Label("Hint", kBottom, {0, 520}, {1000, 120}, "TAP TO START", 80, Color(1.0f), true))
                .Child(At("Hand", kBottom, {0, 360}, {150, 150})
                           .Add(Image("throttle"))
                           .Add(Animator("bob"))));
    p.Child(IconButton("Settingbtn", kTopLeft, {90, -160}, 120, "settings", {"GameManager.Settingbtn"}));
    p.Child(IconButton("Restart", kTopLeft, {90, -300}, 120, "retry", {"GameManager.Restart"}));
    p.Child(IconButton("Shopbutton", kTopRight, {-90, -300}, 120, "shop", {"GameManager.Shopbtn"}).Active(false));
    // The pedals, shown when the drive starts.
    p.Child(Fill("Controls")
                .Active(false)
                .Child(At("Throttle", kBottomRight, {-200, 320}, {260, 380}).Add(Image("throttle")).Add({{"type", "PedalControl"}, {"pedal", 0}}))
                .Child(At("Brake", kBottomLeft, {200, 280}, {300, 240}).Add(Image("brake")).Add({{"type", "PedalControl"}, {"pedal", 1}}).Add({{"type", "BrakeButton"}})));
    // The boss countdown: 3, 2, 1, GO over the 1.6 s before the release.
    Json clips = Json::array();
    Json tracks = Json::array();
    const char* digits[] = {"Three", "Two", "One", "Go"};
    for (int i = 0; i < 4; ++i) {
        const float on = 0.4f * i, off = i < 3 ? 0.4f * (i + 1) : 2.0f;
        tracks.push_back({{"path", digits[i]},
                          {"property", "active"},
                          {"interpolation", "step"},
                          {"keys", Json::array({{{"t", 0}, {"v", Json::array({i == 0 ? 1 : 0})}},
                                                {{"t", Round3(on)}, {"v", Json::array({1})}},
                                                {{"t", Round3(off)}, {"v", Json::array({0})}}})}});
    }
    clips.push_back({{"name", "count"}, {"length", 2.0}, {"loop", false}, {"tracks", tracks}});
    Obj count = Fill("Count");
    count.Active(false).Add({{"type", "Animator"}, {"clips", clips}}).Add(AudioSource("countdown", 0.7f, false, true));
    const char* shown[] = {"3", "2", "1", "GO!"};
    for (int i = 0; i < 4; ++i)
        count.Child(Label(digits[i], kCentre, {0, 200}, {700, 320}, shown[i], 260, i == 3 ? kGreen : kGold, true).Active(i == 0));
    p.Child(count);
    return p;
}

// An image showing a car's picture, and what picks the car: the player's, or the rival's.
Json CarPictureImage() {
    Json image = Image(CarPictureName(0));
    image["preserveAspect"] = true;
    return image;
}

Json CarPictureOf(bool rival) {
    Json pictures = Json::array(), bodies = Json::array();
    for (int i = 0; i < kCarCount; ++i) {
        pictures.push_back(CarPictureName(i));
        bodies.push_back(CarLookOf(i).body);
    }
    return {{"type", "CarPicture"}, {"pictures", pictures}, {"bodies", bodies}, {"rival", rival}};
}

Obj BossPanel() {
    Obj p = Fill("BossPanel");
    p.Active(false).Add(Image("white", kDim));
    p.Child(At("Card", kCentre, {0, 80}, {920, 900})
                .Add(Image("rounded", kPanel))
                .Child(Label("Title", kTop, {0, -110}, {860, 130}, "BOSS LEVEL", 110, kRed, true))
                .Child(Label("Subtitle", kTop, {0, -230}, {860, 80}, "BEAT THE RIVAL TO THE FINISH", 44))
                .Child(At("PlayerCar", kCentre, {-215, 30}, {360, 180}).Add(CarPictureImage()).Add(CarPictureOf(false)))
                .Child(Label("Versus", kCentre, {0, 30}, {120, 100}, "VS", 72, kGold, true))
                .Child(At("RivalCar", kCentre, {215, 30}, {360, 180}).Add(CarPictureImage()).Add(CarPictureOf(true)))
                .Child(LabelButton("StartRace", kBottom, {0, 150}, {560, 150}, "START", kGreen, {"GameManager.StratBossRace"})));
    return p;
}

Obj CompletePanel() {
    Obj p = Fill("CompletePanel");
    p.Active(false).Add(Image("white", kDim));
    p.Child(Label("CompleteLeveltxt", kCentre, FromTop({0, -230}), {1000, 130}, "LEVEL 1 DONE", 96, kGold, true));
    // The coin counter the cash flies to; its icon's parent pulses on each landing.
    p.Child(At("CoinCounter", kTopRight, {-230, -90}, {380, 110})
                .Add(Image("rounded", kPanel))
                .Child(At("Icon", {0.0f, 0.5f}, {55, 0}, {90, 90}).Add(Image("coin")))
                .Child(At("CoinsTxt", {0.5f, 0.5f}, {40, 0}, {260, 100}).Add(Text("0", 56, Color(1.0f), true))));
    p.Child(Label("Reward", kCentre, {0, 520}, {800, 80}, "REWARD", 48));
    p.Child(At("bonusReward", kCentre, {0, 440}, {600, 100}).Add(Text("0", 84, kGold, true)));
    // The dial and the swinging needle that picks the multiplier.
    p.Child(At("Dial", kCentre, {0, 130}, {820, 410})
                .Add(Image("dial"))
                .Add(Animator("pulse"))
                .Child(Obj("Needle")
                           .Add({{"type", "RectTransform"}, {"anchorMin", Vec(glm::vec2(0.5f, 0.0f))}, {"anchorMax", Vec(glm::vec2(0.5f, 0.0f))},
                                 {"pivot", Vec(glm::vec2(0.5f, 0.0f))}, {"anchoredPosition", Vec(glm::vec2(0.0f, 20.0f))},
                                 {"sizeDelta", Vec(glm::vec2(60.0f, 340.0f))}})
                           .Add(Image("needle"))
                           .Add(Animator("needle_swing"))));
    p.Child(At("RewardCoins", kCentre, {0, -120}, {600, 100}).Add(Text("0", 80, Color(1.0f), true)));
    p.Child(LabelButton("Reward2X", kCentre, {0, -290}, {700, 170}, "CLAIM", kGreen, {"GameManager.RewardMutiplyed"}, "ad")
                .Add(Animator("pulse")));
    p.Child(LabelButton("NoThanks", kCentre, {0, -470}, {420, 110}, "NO THANKS", kGrey, {"GameManager.Next"}).Active(false));
    // Progress toward the next gift car.
    p.Child(At("SmallProgressionPanel", kCentre, FromBottom({0, 250}), {700, 240})
                .Add(Image("rounded", kPanel))
                .Child(At("backsprite", {0.0f, 0.5f}, {150, 0}, {220, 110}).Add(Image("car_icon", {0.3f, 0.3f, 0.35f, 1})))
                .Child(At("frontsprite", {0.0f, 0.5f}, {150, 0}, {220, 110}).Add(FilledImage("car_icon", Color(1.0f), 0.0f)))
                .Child(At("frontspritenew", {0.0f, 0.5f}, {150, 0}, {220, 110}).Add(Image("car_icon", {1, 1, 1, 0.25f})))
                .Child(Label("GiftLabel", {0.5f, 0.5f}, {110, 40}, {420, 70}, "NEW CAR", 44, Color(1.0f), true))
                .Child(Label("progressionPercentage", {0.5f, 0.5f}, {110, -40}, {420, 80}, "0%", 60, kGold, true)));
    // The coins that fly to the counter.
    Obj cash = Fill("CashCollection");
    cash.Active(false)
        .Add({{"type", "CashCollectionControll"}, {"TargetPosition", "Canvas/CompletePanel/CoinCounter/Icon"}})
        .Add(AudioSource("cash", 0.8f));
    for (int i = 0; i < 10; ++i) {
        const float angle = 0.628f * i;
        cash.Child(At("Coin" + std::to_string(i + 1), kCentre, {std::sin(angle) * 120.0f, -120.0f + std::cos(angle) * 60.0f}, {90, 90})
                       .Active(false)
                       .Add(Image("coin"))
                       .Add({{"type", "SaveCoinStartingPos"}}));
    }
    p.Child(cash);
    return p;
}

Obj FailPanel() {
    Obj p = Fill("FailPanel");
    p.Active(false).Add(Image("white", kDim));
    p.Child(Label("FailLeveltxt", kCentre, FromTop({0, -300}), {1000, 130}, "LEVEL 1 FAILED !", 92, kRed, true));
    // The player's car, dimmed.
    Json wreck = CarPictureImage();
    wreck["color"] = Vec(Color(0.55f, 0.55f, 0.6f, 1.0f));
    p.Child(At("Wreck", kCentre, {0, 250}, {620, 310}).Add(wreck).Add(CarPictureOf(false)));
    p.Child(LabelButton("Skipbtn", kCentre, {0, -120}, {700, 170}, "SKIP LEVEL", kOrange, {"GameManager.SkipLevel"}, "ad"));
    p.Child(LabelButton("Tryagain", kCentre, {0, -320}, {560, 150}, "TRY AGAIN", kBlue, {"GameManager.TryAgain"}, "retry").Active(false));
    p.Child(IconButton("Home", kCentre, FromBottom({0, 200}), 130, "home", {"GameManager.Home"}));
    return p;
}

Obj ProgressionPanel() {
    Obj p = Fill("ProgressionPanel");
    p.Active(false).Add(Image("white", kDim));
    p.Child(Label("Title", kCentre, FromTop({0, -300}), {1000, 130}, "NEW CAR UNLOCKED!", 92, kGold, true));
    // The gift car: the picture the gift bar showed as it filled.
    Json gift = Image("car_icon");
    gift["preserveAspect"] = true;
    p.Child(At("Gift", kCentre, {0, 260}, {700, 350})
                .Add(gift)
                .Add({{"type", "SpriteMirror"}, {"source", kCanvas + "/CompletePanel/SmallProgressionPanel/frontspritenew"}}));
    p.Child(At("Burst", kCentre, {0, 260}, {300, 300}).Add(Image("gift", {1, 1, 1, 0.0f})));
    p.Child(LabelButton("RewardClaimbtn", kCentre, {0, -150}, {700, 170}, "CLAIM", kGreen, {"GameManager.RewardClaim"}, "ad"));
    p.Child(LabelButton("NoClaimbtn", kCentre, {0, -350}, {420, 110}, "NO THANKS", kGrey, {"GameManager.NoClaim"}).Active(false));
    return p;
}

// The upgrade screen: brake, suspension and engine rows, each with its level, a bar to level 30,
// a coin button with the price of the next level, and one slot shared by the one-time free
// upgrade and, once that is taken, the watch-ad upgrade offered while coins are short.
Obj UpgradePanel() {
    Obj p = Fill("UpgradePanel");
    p.Active(false).Add(Image("white", kDim)).Add({{"type", "UiSwitch"}});
    const std::string card = "Canvas/UpgradePanel/Card";
    Obj c = At("Card", kCentre, {0, 0}, {980, 1280});
    c.Add(Image("rounded", kPanel)).Child(Label("Title", kTop, {0, -90}, {900, 110}, "UPGRADES", 90, kGold, true));
    struct Row {
        const char* object;  // the row's object in the card
        const char* caption;
        const char* field;   // prefix of the screen's fields and operations
    };
    const Row rows[] = {{"Brake", "BRAKE", "Break"}, {"Suspension", "SUSPENSION", "Suspension"}, {"Engine", "ENGINE", "Engine"}};
    Json upgrade = {{"type", "UpgradeSystem"}};
    const std::string looks = "Canvas/UpgradePanel:UpgradeLooks";
    Json coinPlates = Json::array(), coinCaptions = Json::array(), nextTexts = Json::array();
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        const std::string field = r.field, path = card + "/" + r.object;
        const std::string op = "UpgradeSystem.OnClick" + field + "Upgrade";
        c.Child(At(r.object, kTop, {0, -305.0f - 305.0f * i}, {900, 290})
                    .Add(Image("rounded", {0.16f, 0.18f, 0.28f, 1}))
                    .Child(At("Name", kTopLeft, {235, -45}, {420, 70}).Add(Text(r.caption, 48, Color(1.0f), true, "left")))
                    .Child(At("Next", kTop, {0, -100}, {840, 44})
                               .Add(Text("NEXT:", 28, {0.75f, 0.78f, 0.85f, 1}, true, "left")))
                    .Child(Label("LevelCaption", kTopRight, {-200, -45}, {180, 70}, "LEVEL", 36, {0.75f, 0.78f, 0.85f, 1}, true))
                    .Child(Label("Level", kTopRight, {-70, -45}, {110, 70}, "1", 52, kGold, true))
                    .Child(At("Bar", kTop, {0, -150}, {820, 36})
                               .Add(Image("bar_bg", {0.05f, 0.06f, 0.1f, 1}))
                               .Child(Fill("Fill", 4).Add(FilledImage("bar_fill", kOrange, 1.0f / 30.0f))))
                    .Child(LabelButton("Coins", kBottomLeft, {215, 58}, {380, 100}, "225", kOrange,
                                       {looks + ".BeforeCoinUpgrade(" + std::to_string(i) + ")", op + "(false)"}, "coin"))
                    // Shown in content so its rect is laid out when the panel opens: the
                    // upgrade effect plays at its position even while it is hidden.
                    .Child(LabelButton("WatchAd", kBottomRight, {-215, 58}, {380, 100}, "UPGRADE", kGreen,
                                       {op + "(true)", looks + ".AfterAdUpgrade"}, "ad"))
                    .Child(LabelButton("Free", kBottomRight, {-215, 58}, {380, 100}, "FREE", kBlue,
                                       {"UpgradeSystem.Onclick" + field + "Free"}, "gift")
                               .Active(false)));
        coinPlates.push_back(path + "/Coins");
        coinCaptions.push_back(path + "/Coins/Caption");
        nextTexts.push_back(path + "/Next");
        upgrade[field + "WatchAd"] = path + "/WatchAd";
        upgrade[field + "ReqCoins"] = path + "/Coins/Caption";
        upgrade[field + "NextLvl"] = path + "/Level";
        upgrade[field + "fillBar"] = path + "/Bar/Fill";
        upgrade[field + "Free"] = path + "/Free";
    }
    upgrade["UiPowerUpEffect"] = "Canvas/UpgradePanel/UiPowerUpEffect";
    c.Child(LabelButton("Close", kBottom, {0, 90}, {460, 120}, "CONTINUE", kGreen, {"Canvas/UpgradePanel:UiSwitch.Hide"}));
    c.Child(Label("Note", kBottom, {0, 190}, {900, 60}, "", 40, kRed, true).Active(false));
    p.Child(c);
    // The sparkle over a row's upgrade slot after every upgrade, drawn above the screen.
    p.Child(At("UiPowerUpEffect", kCentre, {0, 0}, {10, 10})
                .Add({{"type", "ParticleSystem"}, {"preset", "upgrade"}, {"playOnAwake", false}, {"uiLayer", true}, {"uiUnitsPerMetre", 160}}));
    p.Add(upgrade);
    p.Add({{"type", "UpgradeLooks"}, {"coinPlates", coinPlates}, {"coinCaptions", coinCaptions}, {"nextTexts", nextTexts},
           {"note", card + "/Note"}});
    return p;
}

// The car store: a regular and a VIP tab, one button per car, the car on show with its three
// stat bars, and one of three button sets for it: owned, for sale, or unlocked by ads. The
// look and the stats of each car come from its template.
Obj ShopPanel() {
    const std::string root = "Canvas/ShopPanel";
    Obj p = Fill("ShopPanel");
    p.Active(false).Add(Image("white", {0.05f, 0.07f, 0.14f, 1}));
    p.Child(IconButton("BackButton", kTopLeft, {90, -150}, 120, "arrow", {"CarStore.BackButton"}).Rot({0, 0, 180}));
    p.Child(Label("Title", kTopLeft, {400, -150}, {440, 110}, "CAR STORE", 64, kGold, true));

    // One list of cars: the VIP tab's container and both tab markers stay in the content for
    // the store to switch, hidden, as there are no VIP cars.
    p.Child(At("Tabs", kTop, {0, 0}, {10, 10})
                .Active(false)
                .Child(At("CarsSelected", kCentre, {0, 0}, {10, 10}))
                .Child(At("VipSelected", kCentre, {0, 0}, {10, 10})));

    // What each car looks like and how it drives, read from its template: the body's paint, the
    // top speed, how hard it stops (brake force per kilogram) and the tyre grip, spread over the
    // bars between the ranges the cars span.
    struct Look {
        Color paint{1.0f};
        std::string name;
        float race = 0, brake = 0, handling = 0;
    };
    auto lookOf = [](int car) {
        const Json t = BuildCar(car);
        Look l;
        l.name = t.value("note", std::string());
        if (const auto at = l.name.rfind(" car"); at != std::string::npos) l.name.erase(at);
        for (char& ch : l.name)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        for (const Json& child : t["children"])
            if (child["name"] == "Body") {
                const Json& tint = child["components"][0]["tint"];
                l.paint = {tint[0].get<float>(), tint[1].get<float>(), tint[2].get<float>(), tint[3].get<float>()};
            }
        float mass = 1200.0f;
        for (const Json& comp : t["components"])
            if (comp["type"] == "Rigidbody") mass = comp["mass"].get<float>();
        for (const Json& comp : t["components"])
            if (comp["type"] == "VehicleController") {
                auto spread = [](float v, float lo, float hi) {
                    const float f = (v - lo) / (hi - lo);
                    return static_cast<float>(Round3(f < 0.05f ? 0.05f : f > 1.0f ? 1.0f : f));
                };
                l.race = spread(comp["maxSpeed"].get<float>(), 90.0f, 150.0f);
                l.brake = spread(comp["brakeForce"].get<float>() / mass, 7.5f, 13.5f);
                l.handling = spread(comp["wheels"][0]["friction"].get<float>(), 1.8f, 3.0f);
            }
        return l;
    };
    // Coins for the cars on sale (2, 4, 6, 8); the others are free or unlocked by ads.
    const int prices[kCarCount] = {0, 0, 1500, 0, 3000, 0, 5000, 0, 8000, 0};

    Obj plate = At("Showroom", kCentre, FromTop({0, -480}), {900, 420});
    plate.Add(Image("rounded", {0.13f, 0.15f, 0.24f, 1}));
    Obj buttons = At("CarBtn", kCentre, FromTop({0, -1150}), {1000, 380});
    Json models = Json::array(), carButtons = Json::array(), race = Json::array(), brake = Json::array(),
         handling = Json::array(), priceList = Json::array();
    for (int i = 0; i < kCarCount; ++i) {
        const Look l = lookOf(i);
        const std::string n = std::to_string(i);
        Json picture = Image(CarPictureName(i));
        picture["preserveAspect"] = true;
        plate.Child(At("Model" + n, kCentre, {0, 30}, {680, 340})
                        .Active(false)
                        .Add(picture)
                        .Child(Label("Name", kBottom, {0, -30}, {600, 70}, l.name, 52, Color(1.0f), true)));
        // Child 0 of each button is the store's mark of the car on show; the check marks the
        // car the next level drives, the line under the picture how the car is had.
        Json icon = Image(CarPictureName(i));
        icon["preserveAspect"] = true;
        const glm::vec2 cell{188, 176};
        buttons.Child(At("Car" + n, kTop, {-400.0f + 200.0f * (i % 5), -95.0f - 186.0f * (i / 5)}, cell)
                          .Add(Image("button", {0.2f, 0.23f, 0.34f, 1}))
                          .Add(Button({"CarStore.SelectCars(" + n + ")"}))
                          .Child(Fill("Selected", 4).Add(Image("button", {0.34f, 0.4f, 0.58f, 1})).Active(false))
                          .Child(At("Icon", kTop, {0, -58}, {172, 92}).Add(icon))
                          .Child(At("Status", kBottom, {8, 30}, {140, 44}).Add(Text("", 30, kGold, true)))
                          .Child(At("CoinMark", kBottomLeft, {26, 30}, {34, 34}).Add(Image("coin")).Active(false))
                          .Child(At("AdMark", kBottomLeft, {26, 30}, {40, 30}).Add(Image("ad")).Active(false))
                          .Child(At("GiftMark", kTopLeft, {26, -24}, {40, 40}).Add(Image("gift")).Active(false))
                          .Child(At("Current", kTopRight, {-24, -24}, {44, 44})
                                     .Add(Image("circle", kGreen))
                                     .Child(Fill("Check", 4).Add(Image("check")))
                                     .Active(false)));
        models.push_back(root + "/Showroom/Model" + n);
        carButtons.push_back(root + "/CarBtn/Car" + n);
        race.push_back(l.race);
        brake.push_back(l.brake);
        handling.push_back(l.handling);
        priceList.push_back(prices[i]);
    }
    // The gold frame around the selected car's button; the store moves it there. Its size is
    // its own, so its edges stay laid out whichever button it is moved to.
    Obj frame = At("Highlighter", kCentre, {0, 0}, {188, 176});
    const glm::vec2 edges[][3] = {{kTop, {0, -3}, {188, 6}}, {kBottom, {0, 3}, {188, 6}},
                                  {{0.0f, 0.5f}, {3, 0}, {6, 176}}, {{1.0f, 0.5f}, {-3, 0}, {6, 176}}};
    for (int e = 0; e < 4; ++e) frame.Child(At("Edge" + std::to_string(e), edges[e][0], edges[e][1], edges[e][2]).Add(Image("white", kGold)));
    buttons.Child(frame);
    p.Child(plate);

    // Speed, brake and handling.
    Obj stats = At("Stats", kCentre, FromTop({0, -810}), {900, 240});
    const char* statNames[] = {"Speed", "Brake", "Handling"};
    const char* statCaptions[] = {"SPEED", "BRAKE", "HANDLING"};
    for (int s = 0; s < 3; ++s)
        stats.Child(At(statNames[s], kTop, {0, -40.0f - 80.0f * s}, {900, 70})
                        .Child(Label("Caption", {0.0f, 0.5f}, {130, 0}, {260, 60}, statCaptions[s], 40, Color(1.0f), true))
                        .Child(At("Bar", {1.0f, 0.5f}, {-310, 0}, {600, 34})
                                   .Add(Image("bar_bg", {0.05f, 0.06f, 0.1f, 1}))
                                   .Child(Fill("Fill", 4).Add(FilledImage("bar_fill", s == 0 ? kOrange : s == 1 ? kRed : kBlue, 0.0f)))));
    p.Child(stats);
    p.Child(buttons);

    p.Child(At("VipcarsBtns", kCentre, FromTop({0, -1150}), {1000, 380}).Active(false));

    // The three button sets of the car on show.
    p.Child(At("Cashbar", kCentre, FromTop({0, -1440}), {380, 90})
                .Active(false)
                .Add(Image("rounded", kPanel))
                .Child(At("Icon", {0.0f, 0.5f}, {55, 0}, {70, 70}).Add(Image("coin")))
                .Child(At("Price", {0.5f, 0.5f}, {35, 0}, {260, 80}).Add(Text("0", 52, kGold, true))));
    p.Child(LabelButton("Buy", kCentre, FromTop({0, -1600}), {560, 140}, "BUY", kOrange, {"CarStore.BuyCar"}, "coin").Active(false));
    p.Child(LabelButton("Unlock", kCentre, FromTop({0, -1600}), {560, 140}, "UNLOCK", kGreen,
                        {"CarStore.UnlockCar", root + ":StoreBadges.AfterUnlock"}, "ad")
                .Active(false)
                .Child(At("Progress", kTop, {0, 80}, {300, 80})
                           .Add(Image("rounded", kPanel))
                           .Child(Label("Caption", {0.0f, 0.5f}, {80, 0}, {140, 60}, "ADS", 38, Color(1.0f), true))
                           .Child(Label("AdText", {1.0f, 0.5f}, {-80, 0}, {140, 70}, "0/1", 50, kGold, true))));
    p.Child(LabelButton("GloveUnlock", kCentre, FromTop({0, -1600}), {560, 140}, "UNLOCK", kGreen, {}, "gift").Active(false));
    p.Child(LabelButton("Select", kCentre, FromTop({0, -1600}), {560, 140}, "SELECTED", kBlue, {}, "check").Active(false));
    p.Child(Label("NoteCash", kCentre, FromTop({0, -1730}), {900, 80}, "NOT ENOUGH COINS", 50, kRed, true).Active(false));
    p.Child(Label("Note", kCentre, FromTop({0, -1730}), {1000, 80}, "", 44, kRed, true).Active(false));

    Json store = {{"type", "CarStore"}};
    store["CarBtn"] = root + "/CarBtn";
    store["CarTopBtnSelected"] = root + "/Tabs/CarsSelected";
    store["VipcarsBtns"] = root + "/VipcarsBtns";
    store["VipcarsTopBtnSelected"] = root + "/Tabs/VipSelected";
    store["highlighter"] = root + "/CarBtn/Highlighter";
    store["unlockBtn"] = root + "/Unlock";
    store["selectbtn"] = root + "/Select";
    store["buybtn"] = root + "/Buy";
    store["cashbar"] = root + "/Cashbar";
    store["gloveunlockBtn"] = root + "/GloveUnlock";
    store["CarModels"] = models;
    store["CarBtns"] = carButtons;
    store["VipcarModels"] = Json::array();
    store["raceFillBar"] = root + "/Stats/Speed/Bar/Fill";
    store["brakeFillBar"] = root + "/Stats/Brake/Bar/Fill";
    store["handlingFillBar"] = root + "/Stats/Handling/Bar/Fill";
    store["prices"] = priceList;
    store["race"] = race;
    store["brake"] = brake;
    store["handling"] = handling;
    store["priceText"] = root + "/Cashbar/Price";
    store["AdText"] = root + "/Unlock/Progress/AdText";
    store["notecash"] = root + "/NoteCash";
    p.Add(store);
    Json gifts = Json::array();
    for (int g : kGiftCars) gifts.push_back(g);
    p.Add({{"type", "StoreBadges"}, {"buttons", carButtons}, {"prices", priceList}, {"gifts", gifts}, {"note", root + "/Note"}});
    return p;
}

// One switch of the settings: a plate with its caption that toggles the switch, and the two
// state groups (icon and ON / OFF badge) of which the settings manager shows one.
Obj SettingSwitch(const std::string& name, float y, const std::string& caption, const std::string& onIcon,
                  const std::string& offIcon, const std::string& toggle) {
    auto state = [&](bool on) {
        const Color dim{0.7f, 0.72f, 0.78f, 1.0f};
        return Fill(name + (on ? "OnImg" : "OffImg"))
            .Active(on)
            .Child(At("Icon", {0.0f, 0.5f}, {86, 0}, {104, 104}).Add(Image(on ? onIcon : offIcon, on ? Color(1.0f) : dim)))
            .Child(At("Badge", {1.0f, 0.5f}, {-100, 0}, {150, 96})
                       .Add(Image("button", on ? kGreen : kGrey))
                       .Child(Fill("Label").Add(Text(on ? "ON" : "OFF", 44, Color(1.0f), true))));
    };
    // The caption sits between the icon (left) and the badge (right).
    return At(name, kCentre, {0, y}, {700, 150})
        .Add(Image("button", kBlue))
        .Add(Button({"SettingsManger." + toggle}))
        .Child(At("Caption", kCentre, {-18, 0}, {360, 150}).Add(Text(caption, 52, Color(1.0f), true)))
        .Child(state(true))
        .Child(state(false));
}

Obj SettingPanel() {
    const std::string card = "Canvas/SettingPanel/Card";
    Obj p = Fill("SettingPanel");
    p.Active(false)
        .Add(Image("white", kDim))
        .Add({{"type", "SettingsManger"},
              {"SoundOffImg", card + "/Sound/SoundOffImg"},
              {"SoundOnImg", card + "/Sound/SoundOnImg"},
              {"VibrationOffImg", card + "/Vibration/VibrationOffImg"},
              {"VibrationOnImg", card + "/Vibration/VibrationOnImg"}});
    p.Child(At("Card", kCentre, {0, 0}, {860, 740})
                .Add(Image("rounded", kPanel))
                .Child(Label("Title", kTop, {0, -85}, {800, 110}, "SETTINGS", 90, kGold, true))
                .Child(SettingSwitch("Sound", 120, "SOUND", "sound_on", "sound_off", "ToggleSound"))
                .Child(SettingSwitch("Vibration", -55, "VIBRATION", "vibration", "vibration", "ToggleVibration"))
                .Child(LabelButton("Privacy", kCentre, {0, -235}, {600, 130}, "PRIVACY POLICY", kGrey, {"SettingsManger.Privacypolicy"}))
                .Child(IconButton("Close", kTopRight, {-70, -70}, 110, "close", {"SettingsManger.HideSettingsPanel"})));
    return p;
}

Obj CoinsBar() {
    return At("CoinsBar", kTopRight, {-230, -150}, {380, 110})
        .Add(Image("rounded", kPanel))
        .Child(At("Icon", {0.0f, 0.5f}, {55, 0}, {90, 90}).Add(Image("coin")))
        .Child(At("coinsText", {0.5f, 0.5f}, {40, 0}, {260, 100}).Add(Text("0", 56, Color(1.0f), true)));
}

// The cover shown on every way out of a level. Showing it asks for an interstitial, paced by the
// ad manager: between levels, so no ad covers the win or fail screen's own ad offers.
Obj LoadingPanel() {
    return Fill("LoadingPanel")
        .Active(false)
        .Add(Image("white", {0.05f, 0.07f, 0.14f, 1}))
        .Add({{"type", "Adscaller"}, {"panelname", "LoadingPanel"}})
        .Child(Label("Loading", kCentre, {0, 0}, {900, 140}, "LOADING...", 90, Color(1.0f), true));
}

Json CanvasRoot() {
    return Obj(kCanvas)
        .Add({{"type", "Canvas"}, {"sortOrder", 0}})
        .Child(GameplayPanel())
        .Child(BossPanel())
        .Child(CompletePanel())
        .Child(FailPanel())
        .Child(ProgressionPanel())
        .Child(UpgradePanel())
        .Child(ShopPanel())
        .Child(SettingPanel())
        .Child(CoinsBar())
        .Child(LoadingPanel());
}

// ---------------------------------------------------------------- the level controller

Json GameManagerObject() {
    const std::string gp = kCanvas + "/GameplayPanel";
    const std::string cp = kCanvas + "/CompletePanel";
    const std::string sp = cp + "/SmallProgressionPanel";
    std::vector<std::string> cars, levels, lights;
    for (int i = 0; i < kCarCount; ++i) cars.push_back(CarTemplateName(i));
    for (int i = 0; i < kLevelCount; ++i) levels.push_back(LevelName(i));
    for (int i = 0; i < 5; ++i) lights.push_back("Lights/LightRig" + std::to_string(i));
    Json amounts = Json::array();
    for (int i = 0; i < kLevelCount; ++i) amounts.push_back(Round3((i % 6 + 1) / 6.0));

    Json gm = {{"type", "GameManager"}};
    gm["splineComputer"] = "Track";
    gm["ForwardFollower"] = "ForwardFollower";
    gm["ReverseFollower"] = "ReverseFollower";
    gm["ForwardProjector"] = "ForwardProjector";
    gm["ReverseProjector"] = "ReverseProjector";
    gm["gameplayPanel"] = gp;
    gm["controls"] = gp + "/Controls";
    gm["FailPanel"] = kCanvas + "/FailPanel";
    gm["CompletePanel"] = cp;
    gm["ProgressionPanel"] = kCanvas + "/ProgressionPanel";
    gm["BossPanel"] = kCanvas + "/BossPanel";
    gm["SettingPanel"] = kCanvas + "/SettingPanel";
    gm["ShopPanel"] = kCanvas + "/ShopPanel";
    gm["UpgradePanel"] = kCanvas + "/UpgradePanel";
    gm["SmallProgressionPanel"] = sp;
    gm["LoadingPanel"] = kCanvas + "/LoadingPanel";
    gm["vehicles"] = List(cars);
    gm["lights"] = List(lights);
    gm["Healthbar"] = gp + "/Health/Healthbar";
    gm["levelprogressionfiller"] = gp + "/LevelProgress/Filler";
    gm["levels"] = List(levels);
    gm["levelprogressionamount"] = amounts;
    gm["LevelParent"] = "Levels";
    gm["VehicleParent"] = "Vehicles";
    gm["confit"] = "Main Camera/Confetti";
    gm["coinsText"] = kCanvas + "/CoinsBar/coinsText";
    gm["Count"] = gp + "/Count";
    gm["BreakButton"] = gp + "/Controls/Brake";
    for (const char* s : {"bottlesounds", "hitsounds", "crashsound", "enginesound", "gatesound", "vlcsound", "woodsound",
                          "btnclick", "clicksound", "bgsound", "cashminsound", "bounssound"})
        gm[s] = std::string("Sounds/") + s;
    gm["CurrentLeveltxt"] = gp + "/CurrentLeveltxt";
    gm["CurrentNewLeveltxt"] = gp + "/LevelProgress/CurrentNewLeveltxt";
    gm["FailLeveltxt"] = kCanvas + "/FailPanel/FailLeveltxt";
    gm["CompleteLeveltxt"] = cp + "/CompleteLeveltxt";
    gm["CameraFollow"] = "Main Camera";
    gm["Reward2X"] = cp + "/Reward2X";
    gm["NoThanks"] = cp + "/NoThanks";
    gm["RewardClaimbtn"] = kCanvas + "/ProgressionPanel/RewardClaimbtn";
    gm["NoClaimbtn"] = kCanvas + "/ProgressionPanel/NoClaimbtn";
    gm["Skipbtn"] = kCanvas + "/FailPanel/Skipbtn";
    gm["Tryagain"] = kCanvas + "/FailPanel/Tryagain";
    gm["Shopbutton"] = gp + "/Shopbutton";
    gm["CoinsTxt"] = cp + "/CoinCounter/CoinsTxt";
    gm["Coinsbar"] = kCanvas + "/CoinsBar";
    gm["cashCollectionControll"] = cp + "/CashCollection";
    gm["Neddle"] = cp + "/Dial/Needle";
    gm["Neddle1"] = cp + "/Dial";
    gm["NeddleTransforms"] = cp + "/Dial/Needle";
    gm["RewardCoins"] = cp + "/RewardCoins";
    gm["bonusReward"] = cp + "/bonusReward";
    // Each gift's picture is its car's.
    Json giftPictures = Json::array(), giftCars = Json::array();
    for (int g : kGiftCars) {
        giftPictures.push_back(CarPictureName(g));
        giftCars.push_back(g);
    }
    gm["progressionsprite"] = giftPictures;
    gm["giftindex"] = giftCars;
    Json giftLevels = Json::array();
    for (int l : kGiftLevels) giftLevels.push_back(l);
    gm["progressionRequiredLevels"] = giftLevels;
    gm["backsprite"] = sp + "/backsprite";
    gm["frontsprite"] = sp + "/frontsprite";
    gm["frontspritenew"] = sp + "/frontspritenew";
    gm["trainsound"] = "Sounds/trainsound";
    gm["progressionPercentage"] = sp + "/progressionPercentage";
    return Obj("GameManager").Add(gm);
}

}  // namespace

Json BuildGameScene() {
    Json objects = Json::array();
    objects.push_back(GameManagerObject());
    objects.push_back(MainCamera());
    // The track the player's car follows: each level hands it its own course.
    objects.push_back(Obj("Track").Add(TrackSpline({{0, 0, -6}, {0, 0, 0}, {0, 0, 10}})));
    objects.push_back(Obj("ForwardFollower"));
    objects.push_back(Obj("ReverseFollower"));
    objects.push_back(Obj("ForwardProjector").Add(SplineProjector("Track", "", 0, false)));
    objects.push_back(Obj("ReverseProjector").Add(SplineProjector("Track", "", 0, false)));
    objects.push_back(Obj("Lights")
                          .Child(LightRig(0, {1.0f, 0.98f, 0.95f}, 1.05f, {50, 30, 0}, {0.7f, 0.8f, 1.0f}, 0.35f))
                          .Child(LightRig(1, {1.0f, 0.96f, 0.86f}, 1.1f, {45, -35, 0}, {0.6f, 0.75f, 0.9f}, 0.3f))
                          .Child(LightRig(2, {1.0f, 0.94f, 0.82f}, 1.15f, {55, 20, 0}, {0.7f, 0.85f, 1.0f}, 0.35f))
                          .Child(LightRig(3, {1.0f, 0.86f, 0.64f}, 1.2f, {40, -50, 0}, {0.9f, 0.7f, 0.5f}, 0.3f))
                          .Child(LightRig(4, {0.92f, 0.92f, 1.0f}, 0.95f, {60, 10, 0}, {0.6f, 0.65f, 0.8f}, 0.4f)));
    objects.push_back(Obj("Levels"));
    objects.push_back(Obj("Vehicles").Pos({0.0f, 0.45f, 0.0f}));
    objects.push_back(Sounds());
    objects.push_back(CanvasRoot());
    Json scene = Json::object();
    scene["name"] = "Game";
    scene["settings"] = {{"fog", true}, {"fogColor", Vec(glm::vec4(0.8f, 0.86f, 0.95f, 1.0f))},
                         {"fogStartDistance", 60}, {"fogEndDistance", 700}};
    scene["objects"] = objects;
    return scene;
}

namespace {

// The connectivity guard with its no-connection panel. The guard's object outlives the scene
// loads, so the panel sits under it on its own canvas, drawn over every screen of the game and
// taking every press while it shows.
Json ConnectivityGuard() {
    const std::string root = "CheckInternet";
    const std::string panel = root + "/NoInternetCanvas/NoInternetPanel";
    Json body = Text("Check your connection and tap RETRY to go on playing.", 48);
    body["wrap"] = true;
    Obj retry = LabelButton("Retry", kBottom, {0, 120}, {520, 150}, "RETRY", kGreen, {"CheckInternet.Retry"});
    for (auto& c : retry.j["components"])
        if (c["type"] == "Button") c["isDefault"] = true;  // Enter retries on the desktop
    return Obj(root)
        .Add({{"type", "CheckInternet"}, {"PanelToShow", panel}})
        .Child(Obj("NoInternetCanvas")
                   .Add({{"type", "Canvas"}, {"sortOrder", 100}})
                   .Child(Fill("NoInternetPanel")
                              .Active(false)
                              .Add(Image("white", {0.02f, 0.03f, 0.08f, 0.9f}))
                              .Child(At("Card", kCentre, {0, 0}, {900, 760})
                                         .Add(Image("rounded", kPanel))
                                         .Child(At("Icon", kTop, {0, -115}, {150, 150}).Add(Image("no_connection", kGold)))
                                         .Child(Label("Title", kTop, {0, -255}, {820, 110}, "NO INTERNET", 80, kGold, true))
                                         .Child(At("Body", kCentre, {0, -50}, {780, 200}).Add(body))
                                         .Child(retry))));
}

}  // namespace

Json BuildSplashScene() {
    Json objects = Json::array();
    objects.push_back(Obj("Main Camera").Add(Camera(60.0f, 100.0f, {0.07f, 0.09f, 0.18f})));
    Obj canvas(kCanvas);
    canvas.Add({{"type", "Canvas"}, {"sortOrder", 0}, {"backgroundColor", Vec(glm::vec4(0.07f, 0.09f, 0.18f, 1.0f))}});
    canvas.Child(Fill("Background").Add(Image("white", {0.07f, 0.09f, 0.18f, 1})));
    canvas.Child(Label("Title", kCentre, {0, 420}, {1000, 200}, "CAR SMASH", 150, kGold, true));
    canvas.Child(Label("Tagline", kCentre, {0, 260}, {1000, 90}, "HOLD. DRIVE. SMASH.", 56));
    Json car = Image(CarPictureName(1));
    car["preserveAspect"] = true;
    canvas.Child(At("CarIcon", kCentre, {0, -10}, {680, 340}).Add(car));
    // The loading bar: a filled image and a slider driven with the same value.
    canvas.Child(At("LoadingBar", kBottom, {0, 380}, {780, 150})
                     .Active(false)
                     .Child(Label("Caption", kTop, {0, -20}, {780, 60}, "LOADING", 44, Color(1.0f), true))
                     .Child(At("Track", kBottom, {0, 30}, {780, 54})
                                .Add(Image("bar_bg", {0.15f, 0.17f, 0.28f, 1}))
                                .Child(Fill("Filler", 6).Add(FilledImage("bar_fill", kOrange, 0.0f))))
                     // The slider runs along the top of the bar's fill as its sheen: one bar on screen.
                     .Child(At("Slider", kBottom, {0, 66}, {768, 14})
                                .Add({{"type", "Slider"}, {"interactable", false}, {"fillRect", "Canvas/LoadingBar/Slider/Fill"}})
                                .Child(Fill("Fill").Add(Image("bar_fill", {1, 1, 1, 0.3f})))));
    // The privacy-policy prompt: it records acceptance as soon as it is shown and hands over to
    // the loading bar in the same frame; its accept button does the same.
    Json body = Text("We use your data to run the game, show ads and measure how it is played. "
                     "Read the privacy policy from the settings at any time.",
                     44);
    body["wrap"] = true;
    canvas.Child(Fill("PrivacyPrompt")
                     .Add(Image("white", kDim))
                     .Add({{"type", "PrivacyPolicy"}, {"Loading", "Canvas/LoadingBar"}})
                     .Child(At("Card", kCentre, {0, 0}, {900, 760})
                                .Add(Image("rounded", kPanel))
                                .Child(Label("Title", kTop, {0, -100}, {820, 110}, "PRIVACY POLICY", 80, kGold, true))
                                .Child(At("Body", kCentre, {0, 40}, {780, 300}).Add(body))
                                .Child(LabelButton("Accept", kBottom, {0, 130}, {520, 150}, "ACCEPT", kGreen,
                                                   {"PrivacyPolicy.Acceptbnt"}))));
    objects.push_back(canvas);
    objects.push_back(Obj("SplashHandler")
                          .Add({{"type", "SplashHandler"},
                                {"loadingBar", "Canvas/LoadingBar"},
                                {"loadingBarFiller", "Canvas/LoadingBar/Track/Filler"},
                                {"slider", "Canvas/LoadingBar/Slider"},
                                {"loadingPannelDuration", 3}}));
    objects.push_back(ConnectivityGuard());
    // The services that live for the whole run start here and survive the scene loads.
    objects.push_back(Json{{"template", "AnalyticsServices"}});
    objects.push_back(Json{{"template", "AdServices"}});
    Json scene = Json::object();
    scene["name"] = "Splash";
    scene["objects"] = objects;
    return scene;
}

}  // namespace carsmash::content
