// The contact rules of a car, the finish, the rival's race and the damage hooks.

#include "game/obstacles/obstacles.h"
#include "platform/device/device.h"
#include "platform/vehicle/vehicle_damage.h"
#include "tests/game/outcome/game_world.h"

namespace game_test {
namespace {

using carsmash::FollowTrack;

// A car's follower without the drive along a spline (these scenes have no track): its frame is
// the outcome checks and the damage presentation alone.
class Follower : public FollowTrack {
    ENGINE_COMPONENT(Follower, FollowTrack)
public:
    // Left empty because there is no spline here to set up or follow.
    void Start() override {}
    // Health is judged here and not in the contact callbacks, so a test must run a frame after a
    // hit before it can expect IsFail to change.
    void Update() override { OutcomeChecks(); }
};

// Holds the player's car with its follower and, on request, a rival. Most tests call the contact
// callbacks directly through Enter and Collide, so the moment of contact and the object met are
// fixed by the test and not by the physics step.
struct Contacts : GameWorld {
    Follower* player = nullptr;
    Follower* rival = nullptr;
    engine::GameObject* rivalCar = nullptr;

    Contacts() {
        // This has to come first: it makes the car that the follower is then added to.
        MakePlayerCar();
        player = AddFollower(*car);
        car->transform().SetPosition({0, 0.5f, 0});
    }

    Follower* AddFollower(engine::GameObject& go, bool ai = false) {
        // The object is switched off while the component is added and filled in. Its flag, smoke
        // objects and icon are then in place when it is switched on and starts.
        go.SetActive(false);
        auto& f = go.AddComponent<Follower>();
        f.IsAI = ai;
        for (int i = 0; i < 3; ++i) f.particles.emplace_back(&Make("Smoke" + std::to_string(i), &go, false));
        f.playericon = &Make("Icon", &go);
        go.SetActive(true);
        return &f;
    }

    // A boss race: the rival is spawned before the player's car, so the player's follower is
    // still the one `instance` names.
    void MakeRival() {
        rivalCar = &Make("RivalCar", nullptr);
        auto& body = rivalCar->AddComponent<engine::Rigidbody>();
        body.mass = 1200.0f;
        // The rival has no ground under it in these scenes, and with gravity it would fall during
        // the longer waits.
        body.useGravity = false;
        rivalCar->AddComponent<engine::VehicleController>().playerVehicle = false;
        rival = AddFollower(*rivalCar, true);
        // Here the player's follower already exists from the constructor, the reverse of the
        // game's order, so the shared pointer is set back by hand.
        FollowTrack::instance = player;
        gm->AICar = rivalCar;
        gm->isBoss = true;
    }

    // A tagged trigger on the road, optionally carrying an obstacle template's component.
    engine::GameObject& Tagged(const std::string& tag, const std::string& name = "Thing") {
        engine::GameObject& go = Make(name, level);
        go.SetTag(tag);
        // A plain box trigger is enough for the rules that go by the tag alone.
        go.AddComponent<engine::BoxCollider>().isTrigger = true;
        return go;
    }
    engine::GameObject& Spawn(const std::string& templ) {
        engine::GameObject* go = world->Instantiate({templ}, &level->transform());
        EXPECT_NE(go, nullptr) << templ;
        return *go;
    }
    static engine::Collider& TriggerOf(engine::GameObject& go) {
        engine::Collider* c = go.GetComponent<engine::Collider>();
        EXPECT_NE(c, nullptr) << go.name();
        return *c;
    }
    // No overlap is needed, so the positions of the car and the object do not matter.
    static void Enter(FollowTrack& f, engine::GameObject& go) { f.OnTriggerEnter(TriggerOf(go)); }
    static void Collide(FollowTrack& f, engine::GameObject& go) {
        // Just the object and its transform are filled in; contact points and impulse stay at
        // their defaults.
        engine::Collision c;
        c.gameObject = &go;
        c.transform = &go.transform();
        f.OnCollisionEnter(c);
    }
    int Count(const std::string& design) const {
        int n = 0;
        // The comparison adds 0 or 1 for each recorded event, and the whole string has to match.
        for (const auto& d : Designs()) n += d == design;
        return n;
    }
};

// Every trigger rule by its obstacle: what it costs, whether the obstacle is retagged, and that
// its trigger is gone afterwards.
TEST_F(Contacts, TriggerRulesDrainRetagAndBreak) {
    struct Case {
        const char* templ;
        float drain;
        bool retag;
    } cases[] = {
        {"Wall", 0.015f, true},    {"Ice", 0.015f, true},      {"BrickWall", 0, true},
        {"Hammar", 0, true},       {"Wood", 0.015f, true},     {"WoodGate", 0.015f, true},
        {"RailBarrier", 0.015f, true}, {"Wood3", 0.015f, true}, {"Wood4", 0.02f, true},
        {"Wood5", 0.015f, true},   {"Wood6", 0, true},         {"Wood1", 0.015f, true},
        {"Bottles", 0.015f, true}, {"Cannon", 0, true},        {"Barrier", 0.015f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        engine::GameObject& go = Spawn(c.templ);
        const std::string tag = go.tag();
        // Health is not restored between the cases, so the loss is measured from here. The table
        // takes 10 * 0.015 + 0.02 = 0.17 in total, which keeps the car far from failing.
        const float before = player->Health;
        Enter(*player, go);
        EXPECT_NEAR(before - player->Health, c.drain, 1e-6f);
        EXPECT_FLOAT_EQ(gm->Healthbar->fillAmount(), player->Health);
        // An untagged obstacle no longer matches a rule by its tag. The barrier is the exception
        // in this table and keeps its tag.
        EXPECT_EQ(go.tag(), c.retag ? "Untagged" : tag);
        // The trigger's removal takes effect by the end of the frame, so it is looked for only
        // afterwards.
        Frames(1);
        EXPECT_EQ(go.GetComponent<engine::BoxCollider>(), nullptr);
    }
}

// The whole way round, in the physics world: a car driving into an obstacle meets its trigger
// before its pieces, breaks it, and drives on through what flies.
TEST_F(Contacts, ACarDrivingIntoAnObstacleBreaksItAndDrivesOn) {
    struct Case {
        const char* templ;
        float drain;
        bool retag;
    } cases[] = {
        {"Wood", 0.015f, true}, {"Wall", 0.015f, true}, {"Ice", 0.015f, true}, {"BrickWall", 0, true},
        {"Bottles", 0.015f, true}, {"Barrier", 0.015f, false}, {"RailBarrier", 0.015f, true}, {"Wood4", 0.02f, true},
    };
    car->AddComponent<engine::BoxCollider>().size = {1.8f, 1.2f, 4.0f};
    engine::Rigidbody* body = car->GetComponent<engine::Rigidbody>();
    // At 20 m/s the car covers about 0.33 m in a sixtieth of a second. Continuous detection keeps
    // it from stepping over thin pieces between two physics steps.
    body->SetContinuous(true);
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        // Each obstacle gets its own lane 20 m further along, clear of the debris of the one
        // before.
        x += 20.0f;
        engine::GameObject* obstacle =
            world->Instantiate({c.templ}, glm::vec3(x, 0, 12), glm::quat(1, 0, 0, 0), &level->transform());
        ASSERT_NE(obstacle, nullptr);
        const std::string tag = obstacle->tag();
        // The box is 1.2 high, so a centre at 0.6 puts its underside at height 0. The car is
        // stopped and given three frames to settle before its health is noted.
        body->MovePosition({x, 0.6f, 0});
        body->SetVelocity({0, 0, 0});
        Frames(3);
        const float health = player->Health;
        // One second at 20 m/s would take the car to about z = 20, past the obstacle at 12. Ending
        // beyond 14 at more than 15 m/s shows that it broke through and was not stopped by the
        // pieces.
        body->SetVelocity({0, 0, 20});
        Seconds(1.0);
        EXPECT_EQ(obstacle->tag(), c.retag ? "Untagged" : tag);
        EXPECT_NEAR(health - player->Health, c.drain, 1e-6f);
        EXPECT_GT(body->velocity().z, 15.0f);
        EXPECT_GT(car->transform().position().z, 14.0f);
    }
}

TEST_F(Contacts, TheCentreIsReportedOnceAndTheGatesAndHideObjectsDoNothing) {
    engine::GameObject& centre = Tagged("Event");
    Enter(*player, centre);
    EXPECT_EQ(centre.tag(), "Untagged");
    EXPECT_EQ(Count("GD_LVL_Center_5"), 1);
    // These tags reach the same callback but must be left as they are, with both tag and trigger
    // intact.
    for (const char* tag : {"1X", "2X", "3X", "4X", "5X", "Hide", "Hide1"}) {
        engine::GameObject& go = Tagged(tag);
        Enter(*player, go);
        EXPECT_EQ(go.tag(), tag);
        EXPECT_NE(go.GetComponent<engine::BoxCollider>(), nullptr);
    }
    Frames(1);
    EXPECT_EQ(centre.GetComponent<engine::BoxCollider>(), nullptr);
    EXPECT_FLOAT_EQ(player->Health, 1.0f);
}

TEST_F(Contacts, SixtySixStandardHitsFailTheLevelAndSixtyFiveDoNot) {
    // Each hit needs a new object, because the first contact untags it. After 65 hits the loss is
    // 65 * 0.015 = 0.975, and the remaining 0.025 is still enough to go on.
    for (int i = 0; i < 65; ++i) Enter(*player, Tagged("Wood1"));
    Seconds(0.5);
    EXPECT_FALSE(player->IsFail);
    Enter(*player, Tagged("Wood1"));
    // The 66th hit leaves 1 - 0.99 = 0.01, so the failing limit lies between 0.01 and 0.025.
    EXPECT_NEAR(player->Health, 0.01f, 1e-4f);
    Frames(1);
    EXPECT_TRUE(player->IsFail);
    EXPECT_FALSE(Active(gm->gameplayPanel));
    // The game ends about 1 s after the failure, bracketed here by 0.95 s and 1.05 s.
    Seconds(0.95);
    EXPECT_FALSE(gm->isGameOver);
    Seconds(0.1);
    EXPECT_TRUE(gm->isGameOver);
    EXPECT_FALSE(gm->win);
}

// The bottle sound locks the pinballs out for a moment: a second touch 0.1 s later is silent and
// free, and 0.25 s after the first it costs again. The ball is knocked away every time.
TEST_F(Contacts, PinballLockOut) {
    engine::GameObject& ball = Make("Pin", level);
    ball.SetTag("PinBall");
    ball.AddComponent<engine::CapsuleCollider>().isTrigger = true;
    const int sounds = gm->bottlesounds->playCount();
    Enter(*player, ball);
    EXPECT_NEAR(player->Health, 0.98f, 1e-6f);
    EXPECT_EQ(gm->bottlesounds->playCount(), sounds + 1);
    // The touch makes the ball solid and gives it a body, so that it can be knocked away.
    EXPECT_FALSE(ball.GetComponent<engine::CapsuleCollider>()->isTrigger);
    ASSERT_NE(ball.GetComponent<engine::Rigidbody>(), nullptr);
    EXPECT_NEAR(ball.GetComponent<engine::Rigidbody>()->velocity().z, 25.0f, 1e-3f);
    // The tag has to survive, or the later touches would match no rule and could not cost
    // anything.
    EXPECT_EQ(ball.tag(), "PinBall");
    Seconds(0.1);
    Enter(*player, ball);
    EXPECT_NEAR(player->Health, 0.98f, 1e-6f);
    EXPECT_EQ(gm->bottlesounds->playCount(), sounds + 1);
    // This brings the third touch to about 0.3 s after the first. The lock-out must have ended by
    // then, so health drops by another 0.02 and the sound plays again.
    Seconds(0.2);
    Enter(*player, ball);
    EXPECT_NEAR(player->Health, 0.96f, 1e-6f);
    EXPECT_EQ(gm->bottlesounds->playCount(), sounds + 2);
}

TEST_F(Contacts, ARoadBarrierStillDrainsAfterAWin) {
    engine::GameObject& barrier = Spawn("RoadBarrier");
    engine::GameObject& right = barrier.transform().Find("RoadR")->gameObject();
    // The flag is static and shared by the followers. The hit below must cost health in spite of
    // it.
    FollowTrack::IsWin = true;
    const int sounds = gm->woodsound->playCount();
    Enter(*player, right);
    EXPECT_NEAR(player->Health, 1.0f - 0.025f, 1e-6f);
    EXPECT_EQ(right.tag(), "RoadR");
    EXPECT_EQ(gm->woodsound->playCount(), sounds + 1);
    EXPECT_NE(barrier.GetComponent<carsmash::RoadBarrier>()->obj1->GetComponent<engine::Rigidbody>(), nullptr);
    engine::GameObject& centre = barrier.transform().Find("RoadC")->gameObject();
    Enter(*player, centre);
    // The centre part costs 0.035 on top of the 0.025 of the right one, 0.06 together.
    EXPECT_NEAR(player->Health, 1.0f - 0.06f, 1e-6f);
}

TEST_F(Contacts, AStopStripBrakesOnlyAbove60) {
    struct Case {
        float kmh;
        bool brakes;
    } cases[] = {{60.0f, false}, {60.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmh);
        engine::Rigidbody* body = car->GetComponent<engine::Rigidbody>();
        // Both drags are put back to known values for each case, so that the checks can tell
        // braking from no change and see the old values return.
        body->SetDrag(0.01f);
        body->SetAngularDrag(0.5f);
        engine::GameObject& strip = Tagged("Stop");
        SetPlayerSpeed(c.kmh);
        // The strip is used up either way; the speed decides only about the brakes. Exactly 60
        // does not count as above.
        Enter(*player, strip);
        EXPECT_EQ(strip.tag(), "Untagged");
        EXPECT_FLOAT_EQ(body->drag, c.brakes ? 1.1f : 0.01f);
        EXPECT_FLOAT_EQ(body->angularDrag, c.brakes ? 5.0f : 0.5f);
        // Braking lasts about half a second, after which both drags are back at the values set
        // above.
        Seconds(0.55);
        EXPECT_FLOAT_EQ(body->drag, 0.01f);
        EXPECT_FLOAT_EQ(body->angularDrag, 0.5f);
    }
}

TEST_F(Contacts, AFailZoneFreezesTheCarAndEndsTheLevelAboutOnePointSevenFiveSecondsLater) {
    engine::GameObject& zone = Tagged("Fail");
    Enter(*player, zone);
    EXPECT_EQ(zone.tag(), "Untagged");
    // The zone acts between 0.7 s and 0.8 s after the touch, and the game ends between 1.7 s and
    // 1.8 s. Both steps are bracketed by the waits in this test.
    Seconds(0.7);
    EXPECT_FLOAT_EQ(player->Health, 1.0f);
    Seconds(0.1);
    // Health is set to 0.015, not reduced by it: the car was still at 1.0 just before.
    EXPECT_FLOAT_EQ(player->Health, 0.015f);
    EXPECT_FLOAT_EQ(gm->Healthbar->fillAmount(), 0.015f);
    EXPECT_TRUE(car->GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_TRUE(player->IsFail);
    Seconds(0.9);
    EXPECT_FALSE(gm->isGameOver);
    Seconds(0.1);
    EXPECT_TRUE(gm->isGameOver);
}

TEST_F(Contacts, FinishDelaysByLevel) {
    struct Case {
        int level;
        bool boss;
        int carIndex;
        float delay;
    } cases[] = {
        {2, false, 0, 1.8f}, {3, false, 0, 1.8f}, {13, false, 0, 1.8f}, {22, false, 0, 1.8f},
        {27, false, 0, 1.8f}, {28, false, 0, 1.8f}, {4, false, 0, 1.975f}, {29, false, 0, 1.975f},
        {5, true, 0, 2.0f}, {4, false, 12, 1.975f},  // every car stops, also past the store's ten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The rule is checked first as a plain function, and the waits below then confirm that the
        // finish really uses this delay.
        EXPECT_FLOAT_EQ(FollowTrack::EndStopDelay(c.boss, c.level), c.delay);
        // The cases share one car, so what the previous finish left behind is undone: the static
        // win flag, the pressed brake button and StopCar.
        FollowTrack::IsWin = false;
        gm->currentLevel = c.level;
        gm->isBoss = c.boss;
        gm->currentVehicle = c.carIndex;
        gm->brakeButton->Release();
        player->StopCar = false;
        engine::GameObject& finish = Tagged("Finish");
        Enter(*player, finish);
        EXPECT_TRUE(FollowTrack::IsWin);
        EXPECT_TRUE(player->IsInvoking("EndStop"));
        Seconds(c.delay - 0.05f);
        EXPECT_FALSE(gm->brakeButton->pressed);
        Seconds(0.1);
        EXPECT_TRUE(gm->brakeButton->pressed);
        EXPECT_TRUE(player->StopCar);
        EXPECT_EQ(finish.GetComponent<engine::BoxCollider>(), nullptr);
        // Drops the calls this finish still has pending, which would otherwise fire during the
        // next case.
        player->CancelInvoke();
    }
}

// The player's car crosses the finish first and comes to rest: the win screen follows.
TEST_F(Contacts, APlayerWhoFinishesFirstWins) {
    engine::GameObject& finish = Tagged("Finish");
    Enter(*player, finish);
    EXPECT_FALSE(Active(gm->gameplayPanel));
    EXPECT_FALSE(player->playericon->activeSelf());
    EXPECT_EQ(Count("GD_LVL_FinishLine_5"), 1);
    // The stop delay is at most 2.0 s in the table above, so 2.5 s also covers the further 0.2 s.
    Seconds(2.5);  // at rest: the stop check asks for the win screen 0.2 s later
    EXPECT_TRUE(Active(gm->confetti));
    EXPECT_TRUE(gm->win);
    EXPECT_TRUE(gm->isGameOver);
}

TEST_F(Contacts, ACarThatFailedDoesNotWinByRollingThroughTheFinish) {
    // Failure takes precedence over the finish line: the car is still made to stop, but the shared
    // win flag stays false.
    player->IsFail = true;
    Enter(*player, Tagged("Finish"));
    EXPECT_FALSE(FollowTrack::IsWin);
    EXPECT_TRUE(player->StopCar);
    // Longer than the longest stop delay of 2 s, so a win that arrived late would be noticed.
    Seconds(3.0);
    EXPECT_FALSE(gm->win);
}

TEST_F(Contacts, CollisionRulesRetagAndATrainUntagsThePlayersCar) {
    engine::GameObject& plate = Make("plate", level);
    plate.SetTag("Plate");
    engine::GameObject& parked = Make("parked", level);
    parked.SetTag("Car");
    engine::GameObject& gate = Make("gate", level);
    gate.SetTag("Gate");
    const int gateSounds = gm->gatesound->playCount();
    Collide(*player, plate);
    Collide(*player, parked);
    Collide(*player, gate);
    EXPECT_EQ(plate.tag(), "Untagged");
    EXPECT_EQ(parked.tag(), "Untagged");
    EXPECT_EQ(gate.tag(), "Untagged");
    EXPECT_EQ(gm->gatesound->playCount(), gateSounds + 1);
    // The plate, the parked car and the gate lose their tags but cost no health. The cone below
    // takes 0.015.
    EXPECT_FLOAT_EQ(player->Health, 1.0f);

    // Held as a reference because the cone is destroyed about 2 s after the collision and the test
    // has to see that.
    engine::Ref<engine::GameObject> cone = &Make("cone", level);
    cone->SetTag("Vlc");
    const int coneSounds = gm->vlcsound->playCount();
    Collide(*player, *cone);
    EXPECT_NEAR(player->Health, 0.985f, 1e-6f);
    EXPECT_EQ(gm->vlcsound->playCount(), coneSounds + 1);
    Seconds(1.95);
    EXPECT_TRUE(cone);
    Seconds(0.1);
    EXPECT_FALSE(cone);

    engine::GameObject& train = Make("train", level);
    train.SetTag("Train");
    Collide(*player, train);
    EXPECT_EQ(car->tag(), "Untagged");
    // With its tag gone the car loses no health any more. The rail barrier would take 0.015 from a
    // tagged car, yet the value stays the same.
    const float before = player->Health;
    Enter(*player, Spawn("RailBarrier"));
    engine::GameObject& roller = Tagged("Roller");
    roller.AddComponent<engine::CapsuleCollider>().isTrigger = true;
    Enter(*player, roller);
    EXPECT_FLOAT_EQ(player->Health, before);
    // The push on the roller does not depend on the car's tag: it still gets 2 m/s forward.
    EXPECT_NEAR(roller.GetComponent<engine::Rigidbody>()->velocity().z, 2.0f, 1e-3f);
}

TEST_F(Contacts, ARagdollLosesItsColliderThenItsLimbsOnImpact) {
    engine::GameObject& walker = Make("Walker", level);
    walker.SetTag("Ragdoll");
    walker.AddComponent<engine::CapsuleCollider>().isTrigger = true;
    walker.AddComponent<engine::AudioSource>();
    auto& animator = walker.AddComponent<engine::anim::Animator>();
    engine::GameObject& arm = Make("Arm", &walker);
    // The limb carries the tag as well, since the effect has two stages: the trigger of the walker
    // stops its animation, then a collision with a limb detaches that limb.
    arm.SetTag("Ragdoll");
    arm.AddComponent<engine::BoxCollider>();
    arm.AddComponent<engine::Rigidbody>().useGravity = false;  // held in place
    Enter(*player, walker);
    EXPECT_EQ(walker.tag(), "Untagged");
    EXPECT_EQ(walker.GetComponent<engine::AudioSource>()->playCount(), 1);
    EXPECT_FALSE(animator.enabled());
    Collide(*player, arm);
    EXPECT_EQ(arm.transform().parent(), nullptr);
    EXPECT_FALSE(arm.GetComponent<engine::Rigidbody>()->isKinematic);
    // The limb starts without gravity and must fall once it has come loose.
    EXPECT_TRUE(arm.GetComponent<engine::Rigidbody>()->useGravity);
    Frames(1);
    EXPECT_EQ(walker.GetComponent<engine::CapsuleCollider>(), nullptr);
}

// ---- the rival

TEST_F(Contacts, ATrainHaltsTheRivalForHalfASecondButNotAfterTheWin) {
    MakeRival();
    engine::Rigidbody* body = rivalCar->GetComponent<engine::Rigidbody>();
    engine::GameObject& train = Tagged("Train");
    Enter(*rival, train);
    EXPECT_TRUE(body->isKinematic);
    // The halt is bracketed by 0.45 s and 0.55 s.
    Seconds(0.45);
    EXPECT_TRUE(body->isKinematic);
    Seconds(0.1);
    EXPECT_FALSE(body->isKinematic);
    // The dot product with the forward axis gives the forward speed, so the rival is sent off
    // again at more than 4 m/s and does not start from rest.
    EXPECT_GT(glm::dot(body->velocity(), rivalCar->transform().forward()), 4.0f);

    FollowTrack::IsWin = true;
    Enter(*rival, train);
    EXPECT_FALSE(body->isKinematic);
    Enter(*player, train);  // the player's car is never halted by a train trigger
    EXPECT_FALSE(car->GetComponent<engine::Rigidbody>()->isKinematic);
}

TEST_F(Contacts, ARivalThatFinishesFirstWinsTheRace) {
    MakeRival();
    auto* rc = rivalCar->GetComponent<engine::VehicleController>();
    rc->StartEngine(true);
    Frames(2);
    // The engine must really be running here, or the later check that it was stopped would prove
    // nothing.
    ASSERT_TRUE(rc->engineRunning());
    engine::GameObject& finish = Tagged("Finish");
    Enter(*rival, finish);
    // The rival's finish sets IsFail on its own follower. The shared IsWin stands for the player's
    // win and stays false.
    EXPECT_TRUE(rival->IsFail);
    EXPECT_FALSE(FollowTrack::IsWin);
    // The rival's finish records this event twice, while the player's own finish records it once.
    EXPECT_EQ(Count("GD_LVL_FinishLine_5"), 2);
    EXPECT_FALSE(rival->playericon->activeSelf());
    // The race is declared lost about 1.5 s after the finish, and the rival's engine is shut down
    // and the player's brake pressed by then.
    Seconds(1.45);
    EXPECT_FALSE(gm->isGameOver);
    Seconds(0.1);
    EXPECT_TRUE(gm->isGameOver);
    EXPECT_FALSE(gm->win);
    EXPECT_FALSE(rc->engineRunning());
    EXPECT_FLOAT_EQ(rc->throttleInput, 0.0f);
    EXPECT_FLOAT_EQ(rc->maxEngineVolume, 0.0f);
    EXPECT_TRUE(gm->brakeButton->pressed);
    Frames(1);
    EXPECT_EQ(finish.GetComponent<engine::BoxCollider>(), nullptr);  // the player cannot finish now
    Seconds(0.5);  // 2 s after the finish the rival is frozen
    EXPECT_TRUE(rivalCar->GetComponent<engine::Rigidbody>()->isKinematic);
    Seconds(4.0);
    EXPECT_TRUE(Active(gm->FailPanel));
}

TEST_F(Contacts, TheRivalsHitsUseThePlayersSpeedAndDrainBothItsHealths) {
    MakeRival();
    // The two speeds fall in different bands on purpose. The player's 20 km/h gives the barrier
    // its lowest value, 16, whereas the rival's own 80 km/h would give 60.
    SetPlayerSpeed(20.0f);
    rivalCar->GetComponent<engine::VehicleController>()->SetSpeed(80.0f);
    engine::GameObject& barrier = Spawn("Barrier");
    Enter(*rival, barrier);
    EXPECT_EQ(barrier.GetComponent<carsmash::Barrier>()->value, 16.0f);
    // One hit lowers two separate values by different amounts, 0.02 from AIHealth and 0.015 from
    // Health, and leaves the player's follower alone.
    EXPECT_NEAR(rival->AIHealth, 0.98f, 1e-6f);
    EXPECT_NEAR(rival->Health, 0.985f, 1e-6f);
    EXPECT_FLOAT_EQ(player->Health, 1.0f);
    // Its health never ends the race.
    for (int i = 0; i < 80; ++i) Enter(*rival, Tagged("Wood"));
    // The outcome checks get two frames in which to react to the exhausted health, and must not
    // end the race.
    Frames(2);
    EXPECT_LT(rival->AIHealth, 0.0f);
    EXPECT_FALSE(rival->IsFail);
    EXPECT_FALSE(gm->isGameOver);
}

// ---- the damage hooks

TEST_F(Contacts, NamedCollisionsSetTheDeformationStrength) {
    player->InstallDamageHooks();
    auto& hook = controller->onCollisionDamage;
    ASSERT_TRUE(hook);
    // Makes a new object for each call because the hook goes by the name of the object, and
    // returns the strength the hook chose.
    auto hit = [&](const std::string& name, float strength, bool damageOn) {
        engine::GameObject& other = Make(name, level);
        engine::Collision c;
        c.gameObject = &other;
        return hook(c, strength, damageOn);
    };
    using Sound = engine::Ref<engine::AudioSource> carsmash::GameManager::*;
    // The strength passed in is 0.1, so a result of 0.1 means that no rule changed it, as for the
    // wall. With damage off a car gives 0 and no sound, but a ball still gives 0.4.
    struct Case {
        const char* name;
        bool damageOn;
        float strength;
        Sound sound;  // null: none
    } cases[] = {
        {"Ball", true, 0.4f, &carsmash::GameManager::crashsound},      {"Ball", false, 0.4f, &carsmash::GameManager::crashsound},
        {"Car", true, 0.4f, &carsmash::GameManager::hitsounds},        {"Car", false, 0.0f, nullptr},
        {"plates", true, 0.225f, &carsmash::GameManager::hitsounds},   {"Platform", true, 0.4f, &carsmash::GameManager::hitsounds},
        {"hammar", true, 0.45f, &carsmash::GameManager::gatesound},    {"hydraulic", true, 0.375f, &carsmash::GameManager::gatesound},
        {"train", true, 0.1f, nullptr},                                {"Wall", true, 0.1f, nullptr},
    };
    const Sound all[] = {&carsmash::GameManager::crashsound, &carsmash::GameManager::hitsounds, &carsmash::GameManager::gatesound};
    for (const Case& c : cases) {
        int before[3];
        for (int i = 0; i < 3; ++i) before[i] = (gm->*all[i])->playCount();
        EXPECT_FLOAT_EQ(hit(c.name, 0.1f, c.damageOn), c.strength) << c.name;
        // The expected sound must rise by one and the others by zero. A null entry equals none of
        // the three, so it demands silence from all of them.
        for (int i = 0; i < 3; ++i) EXPECT_EQ((gm->*all[i])->playCount() - before[i], all[i] == c.sound ? 1 : 0) << c.name << " sound " << i;
    }
    // The flag changes the rule for the same name: a train passed 0.1 through above and now gives
    // 3.0 together with the crash sound.
    player->IsTrain = true;
    const int crashes = gm->crashsound->playCount();
    EXPECT_FLOAT_EQ(hit("train", 0.1f, true), 3.0f);
    EXPECT_EQ(gm->crashsound->playCount(), crashes + 1);

    EXPECT_FALSE(player->onceTime);
    hit("Gate", 0.1f, true);
    EXPECT_TRUE(player->onceTime);
}

TEST_F(Contacts, DeformationAndLoosePartsDrainThePlayerAndTheRival) {
    MakeRival();
    player->InstallDamageHooks();
    controller->onBodyDeformed(0.3f);
    EXPECT_NEAR(player->Health, 0.975f, 1e-6f);
    // Damage to the player's car also lowers the rival's AIHealth, by a larger amount: 0.035
    // against 0.025 here.
    EXPECT_NEAR(rival->AIHealth, 0.965f, 1e-6f);
    engine::GameObject& bumper = Make("Bumper", car);
    // The part needs the tag to count. Loosening it takes 0.035 (0.975 to 0.94) and losing it
    // another 0.05 (to 0.89).
    bumper.SetTag("Player");
    controller->onPartLoosened(bumper);
    EXPECT_NEAR(player->Health, 0.94f, 1e-5f);
    controller->onPartDetached(bumper);
    EXPECT_NEAR(player->Health, 0.89f, 1e-5f);
    // The three events take 0.125 from the rival, leaving 0.875.
    EXPECT_NEAR(rival->AIHealth, 1.0f - 0.035f - 0.0375f - 0.0525f, 1e-5f);
    // An untagged part and a car that lost the player's tag cost the player nothing.
    engine::GameObject& door = Make("Door", car);
    controller->onPartLoosened(door);
    car->SetTag("Untagged");
    controller->onBodyDeformed(0.3f);
    EXPECT_NEAR(player->Health, 0.89f, 1e-5f);
}

// A device that records the buzzes asked of it, in use while it lives.
struct RumbleRecorder : engine::DeviceBackend {
    std::vector<std::pair<float, float>> buzzes;  // strength, seconds
    RumbleRecorder() { engine::device::SetBackend(this); }
    // Unregisters the recorder, so that the device layer keeps no pointer to it after the test.
    ~RumbleRecorder() override { engine::device::SetBackend(nullptr); }
    void OpenURL(const std::string&) override {}
    void SetScreenSaver(bool) override {}
    void Rumble(float strength, float seconds) override { buzzes.emplace_back(strength, seconds); }
};

// A hit on the player's car rumbles the controller while the "Vibration" switch is on, harder
// for a bigger loss; with the switch off, and for the rival's hits, nothing buzzes.
TEST_F(Contacts, HitsOnThePlayersCarRumbleWhileVibrationIsOn) {
    RumbleRecorder device;
    MakeRival();
    prefs().SetInt("Vibration", 1);
    Enter(*player, Spawn("Wall"));
    ASSERT_EQ(device.buzzes.size(), 1u);
    // The pair is copied, so these values stay valid when later buzzes make the vector reallocate.
    const auto [wall, wallSeconds] = device.buzzes[0];
    EXPECT_GT(wall, 0.0f);
    EXPECT_GT(wallSeconds, 0.0f);
    EXPECT_LE(wallSeconds, engine::Haptics::kLongestSeconds);
    player->InstallDamageHooks();
    engine::GameObject& bumper = Make("Bumper", car);
    bumper.SetTag("Player");
    // The wall cost 0.015, so the loss of 0.05 has to give a stronger buzz.
    controller->onPartDetached(bumper);  // 0.05 of health: a bigger hit
    ASSERT_EQ(device.buzzes.size(), 2u);
    EXPECT_GT(device.buzzes[1].first, wall);
    Enter(*rival, Spawn("Wall"));
    EXPECT_EQ(device.buzzes.size(), 2u);

    // Changed in the middle of the test, so the switch must be read at the time of the hit and not
    // remembered from before.
    prefs().SetInt("Vibration", 0);
    Enter(*player, Spawn("Wall"));
    EXPECT_EQ(device.buzzes.size(), 2u);
}

}  // namespace
}  // namespace game_test
