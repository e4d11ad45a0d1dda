// A car built from components (Rigidbody, colliders, VehicleController, VehicleDamage) out of a
// car-like template snippet, driven through the engine's frame on a flat box road.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/vehicle/vehicle_damage.h"
#include "platform/vehicle/vehicle_scene.h"

namespace engine {
namespace {

using nlohmann::json;

// The model is a path relative to the car, so the name must match a child built in CarTemplate.
// One flag splits the axles: front wheels steer, and the others take the handbrake.
json Wheel(const char* model, float x, float z, bool front) {
    return {{"model", std::string("./") + model}, {"position", {x, 0.6, z}}, {"steer", front}, {"handbrake", !front}};
}

// Without components the child is a bare transform, which is enough for HeadlightL, since the
// template refers to it only by path.
json Child(const char* name, glm::vec3 at, json components = json::array(), glm::vec3 scale = glm::vec3(1.0f)) {
    return {{"name", name},
            {"transform", {{"position", {at.x, at.y, at.z}}, {"scale", {scale.x, scale.y, scale.z}}}},
            {"components", components}};
}

// The one component is wrapped in an array so that the result can go straight into the components
// argument of Child.
json Renderer(const char* mesh) { return json::array({{{"type", "MeshRenderer"}, {"mesh", mesh}}}); }

// The shape of the game's car templates: body frame at the floor, wheels as children.
json CarTemplate(glm::vec3 at, json controller = json::object(), json damage = json::object()) {
    // Controller and damage arrive by value with the caller's own keys, and the template then
    // writes its keys over them. A test can add runEngineAtStart, for example, but a value it
    // passes for engineStartTime or wheels is lost.
    controller["type"] = "VehicleController";
    controller["engineStartTime"] = 0.05;
    // The x and z here repeat those of the wheel children further down; keep both in step, because
    // tests compare the wheel objects with these mounts.
    controller["wheels"] = {Wheel("WheelFL", -0.8f, 1.3f, true), Wheel("WheelFR", 0.8f, 1.3f, true),
                            Wheel("WheelRL", -0.8f, -1.25f, false), Wheel("WheelRR", 0.8f, -1.25f, false)};
    damage["type"] = "VehicleDamage";
    // Both thresholds lie close to full health, so losing little more than 0.05 of it takes the
    // bumper through loose to detached. One ordinary crash can therefore show both events.
    damage["parts"] = {{{"part", "./Bumper"}, {"loosePoint", 0.99}, {"detachPoint", 0.95}, {"reach", 2.5}, {"mass", 10.0}}};
    damage["lights"] = {"./HeadlightL"};
    damage["meshes"] = {"./Body"};
    return {{"name", "Car"},
            {"tag", "Player"},
            {"transform", {{"position", {at.x, at.y, at.z}}}},
            {"components",
             {{{"type", "Rigidbody"}, {"mass", 1200.0}, {"centerOfMass", {0, 0.45, 0}}},
              {{"type", "BoxCollider"}, {"center", {0, 0.75, 0}}, {"size", {1.8, 0.9, 4.0}}},
              controller,
              damage}},
            {"children",
             {Child("Body", {0, 0, 0}, Renderer("car_body")), Child("WheelFL", {-0.8f, 0.3f, 1.3f}, Renderer("wheel")),
              Child("WheelFR", {0.8f, 0.3f, 1.3f}, Renderer("wheel")), Child("WheelRL", {-0.8f, 0.3f, -1.25f}, Renderer("wheel")),
              Child("WheelRR", {0.8f, 0.3f, -1.25f}, Renderer("wheel")),
              Child("Bumper", {0, 0.45f, 2.0f}, Renderer("box"), {1.7f, 0.25f, 0.15f}),
              Child("HeadlightL", {-0.6f, 0.7f, 2.0f})}}};
}

// The position is the centre of the box. The road, 1 m thick and centred at y = -0.5, therefore
// has its surface at y = 0, the height every test measures from. A Rigidbody or other component
// goes in through extra and follows the collider.
json Block(const char* name, glm::vec3 at, glm::vec3 size, json extra = json::array()) {
    json components = json::array({{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}});
    for (auto& c : extra) components.push_back(c);
    return {{"name", name}, {"transform", {{"position", {at.x, at.y, at.z}}}}, {"components", components}};
}

// An engine with physics and the components a car uses, on a long flat road.
struct World {
    // Members are destroyed in reverse order of declaration. With these two swapped, the engine
    // would be torn down while holding a pointer to a system that is already gone.
    PhysicsSystem physics;  // outlives the engine
    Engine engine{Options()};

    static EngineOptions Options() {
        EngineOptions o;
        o.contentDir = CARSMASH_CONTENT_DIR;
        return o;
    }
    // The component types must be registered before the first Make, because the JSON names them by
    // type string. The road comes last for that reason.
    World() {
        engine.AddSystem(&physics);
        RegisterPhysicsComponents(engine.registry());
        RegisterVehicleComponents(engine.registry());
        RegisterAudioComponents(engine.registry());
        RegisterRenderComponents(engine.registry());
        // The touch input is one shared object for the whole process, so pedals are released here
        // and again in the destructor. Otherwise a throttle held in one test would drive the car
        // of the next.
        TouchInput::Shared().Clear();
        Make(Block("Road", {0, -0.5f, 0}, {60, 1, 2000}));
    }
    ~World() { TouchInput::Shared().Clear(); }

    // Instantiates the document in the active scene without a parent and returns the first object
    // made, the root. A content error fails the test but does not stop it; the message is built
    // only on failure, so front() is not reached on an empty list.
    GameObject& Make(const json& doc) {
        auto made = engine.content().InstantiateJson(doc, engine.activeScene(), nullptr);
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        return *made.at(0);
    }
    // The car is returned after it has settled for 0.6 s, so tests start from a car at rest. The
    // default z of -800 leaves 1800 m of road ahead, as the road ends at z = 1000.
    VehicleController& Car(glm::vec3 at = {0, 0.05f, -800}, json controller = json::object(), json damage = json::object()) {
        GameObject& car = Make(CarTemplate(at, controller, damage));
        Settle();
        return *car.GetComponent<VehicleController>();
    }
    void Settle() { Drive(0.6); }
    void Drive(double seconds) {
        // The microsecond taken off absorbs rounding in the summed time. Without it, a clock that
        // stands a hair below the target would cost one more frame.
        const double end = engine.time().fixedTime + seconds - 1e-6;
        while (engine.time().fixedTime < end) engine.StepFrame();
    }
    // Game seconds until the condition holds, or a negative value after `limit`.
    template <class F>
    double Until(F condition, double limit) {
        // The condition is tested before the first frame, so one that already holds gives 0, which
        // callers must count as success. That is why they check for a result of at least 0 and not
        // above it.
        const double start = engine.time().fixedTime;
        while (!condition()) {
            if (engine.time().fixedTime - start > limit) return -1.0;
            engine.StepFrame();
        }
        return engine.time().fixedTime - start;
    }
};

// Each way of stopping gets a world of its own, so the second run starts from rest with released
// pedals and repeats the whole acceleration.
TEST(VehicleCar, ReachesTheSpeedTiersUnderFullThrottleThenStopsUnderTheBrake) {
    enum class Stop { BrakePedal, BrakeButton };
    for (Stop how : {Stop::BrakePedal, Stop::BrakeButton}) {
        SCOPED_TRACE(how == Stop::BrakePedal ? "brake pedal" : "brake button");
        World w;
        VehicleController& car = w.Car({0, 0.05f, -800}, {{"runEngineAtStart", true}});
        ASSERT_TRUE(car.engineRunning());
        EXPECT_EQ(car.wheelsOnGround(), 4);
        EXPECT_LT(car.speed(), 0.5f);  // no creep at rest

        TouchInput::Shared().throttle = 1.0f;
        double at = 0.0;
        for (float tier : {35.0f, 50.0f, 60.0f}) {
            // Each wait begins where the previous one ended, so the three times add up to the time
            // from standstill. The limit of 6 s only ends a hopeless wait; the real bound is the
            // 4.5 s on the sum.
            const double t = w.Until([&] { return car.speed() >= tier; }, 6.0);
            ASSERT_GE(t, 0.0) << "never reached " << tier << " km/h";
            at += t;
        }
        EXPECT_LT(at, 4.5);  // an arcade car: 60 km/h in about three seconds
        EXPECT_EQ(car.direction(), 1);
        // The factor 3.6 turns metres per second into km/h: 60 km/h is about 16.7 m/s. The slack
        // of 2 km/h allows for a reported speed that is not exactly the body's.
        EXPECT_NEAR(car.speed(), glm::length(car.rigidbody()->velocity()) * 3.6f, 2.0f);
        const Transform& body = car.transform();
        EXPECT_NEAR(body.position().x, 0.0f, 0.5f);  // straight ahead
        // A forward z above 0.999 keeps the heading within about 2.6 degrees of straight ahead.
        EXPECT_GT(body.forward().z, 0.999f);
        // The wheel objects ride with the car, a radius above the road.
        EXPECT_NEAR(body.Find("WheelFL")->position().y, 0.34f, 0.05f);
        EXPECT_NEAR(body.Find("WheelFL")->position().z, body.position().z + 1.3f, 0.1f);

        TouchInput::Shared().throttle = 0.0f;
        GameObject& button = w.engine.CreateObject("BrakeButton");
        // The button exists in both runs but is pressed in one, so the pedal run also shows that
        // an untouched button does not hold the car.
        auto& brake = button.AddComponent<BrakeButton>();
        if (how == Stop::BrakePedal) TouchInput::Shared().brake = 1.0f;
        else brake.Press();
        ASSERT_GE(w.Until([&] { return car.speed() < 1.0f; }, 8.0), 0.0);
        // The two brakes differ only after the car has stopped, so the input stays on for two more
        // seconds before the direction is checked.
        w.Drive(2.0);
        if (how == Stop::BrakePedal) {
            EXPECT_EQ(car.direction(), -1);  // a brake held at a standstill drives backwards
            EXPECT_LT(car.forwardSpeed(), -1.0f);
        } else {
            EXPECT_EQ(car.direction(), 1);  // the button only holds the car
            EXPECT_LT(car.speed(), 0.5f);
        }
    }
}

// Something low lying under a wheel (a knocked-over roller, a plate): the wheels stand only on
// the layers they are given, so the car stays level instead of riding up on it.
TEST(VehicleCar, WheelsStandOnlyOnTheirGroundLayers) {
    for (bool roadOnly : {false, true}) {
        SCOPED_TRACE(roadOnly ? "road only" : "every layer");
        World w;
        // The block is centred under the front left wheel mount and its top is at y = 0.2. The
        // car's box collider starts 0.3 m above the car's origin, so the block meets the wheel and
        // not the body.
        json block = Block("Roller", {-0.8f, 0.1f, -800 + 1.3f}, {0.5f, 0.2f, 0.6f});
        block["layer"] = 7;
        w.Make(block);
        json controller = json::object();
        // The value is a bit mask with one bit per layer. Bit 0 alone leaves out the block's layer
        // 7, while the car still finds the road.
        if (roadOnly) controller["groundLayers"] = 1 << 0;
        VehicleController& car = w.Car({0, 0.05f, -800}, controller);
        const Transform& body = car.transform();
        // The height difference between left and right wheel is used rather than a height above
        // the road, so the result does not depend on how far the springs have settled.
        const float lift = body.Find("WheelFL")->position().y - body.Find("WheelFR")->position().y;
        if (roadOnly) EXPECT_NEAR(lift, 0.0f, 0.02f);
        else EXPECT_GT(lift, 0.1f);  // the wheel stands on the block
    }
}

TEST(VehicleCar, SetSpeedIsReportedUntilTheNextPhysicsStepReadsTheBodyAgain) {
    World w;
    VehicleController& car = w.Car();
    car.SetSpeed(60.0f);
    // An exact comparison works because no frame has run since SetSpeed, so the value comes back
    // as it was given.
    EXPECT_EQ(car.speed(), 60.0f);
    EXPECT_LT(glm::length(car.rigidbody()->velocity()), 0.2f);  // the body is not pushed
    w.Drive(0.02);
    EXPECT_LT(car.speed(), 0.5f);
}

TEST(VehicleCar, EngineStartsAtOnceOrAfterItsDelayAndTheHookReplacesTheStartSound) {
    for (bool instant : {true, false}) {
        SCOPED_TRACE(instant ? "instant" : "delayed");
        World w;
        VehicleController& car = w.Car();
        std::vector<bool> starts;
        // The hook records the flag of each start, so the list shows both how often a start was
        // announced and of which kind. It holds a reference to the local list, which is safe to
        // fill only while this loop pass lasts.
        car.onEngineStartSound = [&](bool i) { starts.push_back(i); };
        // The throttle stays down from here to the end of the pass, so whether the car moves
        // depends on the engine alone.
        TouchInput::Shared().throttle = 1.0f;
        w.Drive(0.5);
        EXPECT_LT(car.speed(), 0.5f);  // engine off: the throttle does nothing
        car.StartEngine(instant);
        // The hook has run by the time StartEngine returns, also for a delayed start; the sound
        // goes with the request, not with the moment the engine begins to run.
        EXPECT_EQ(starts, std::vector<bool>{instant});
        EXPECT_EQ(car.engineRunning(), instant);
        EXPECT_EQ(car.engineStarting(), !instant);
        w.Drive(0.1);  // past the template's 0.05 s start
        EXPECT_TRUE(car.engineRunning());
        car.StartEngine(false);  // a delayed start of a running engine is no start
        EXPECT_EQ(starts.size(), 1u);
        w.Drive(1.0);
        EXPECT_GT(car.speed(), 10.0f);
    }
}

// The engine note as the car pulls away under full throttle: higher and louder with the speed,
// gliding from frame to frame (no jump at a gear change), at the level the scale sets.
TEST(VehicleCar, EngineNoteFollowsTheSpeedAndGlidesThroughGearChanges) {
    // Declared before the world, and so destroyed after it, for the same reason that physics
    // precedes the engine inside World.
    AudioSystem sound(std::make_unique<audio::NullAudioDevice>());
    World w;
    w.engine.AddSystem(&sound);
    VehicleController& car = w.Car({0, 0.05f, -800}, {{"runEngineAtStart", true}, {"idleEngineVolume", 0.009}, {"minEngineVolume", 0.015},
                                                       {"maxEngineVolume", 0.065}, {"engineVolumeScale", 6.0}});
    AudioSource* note = car.engineSound.Get();
    ASSERT_TRUE(note);
    ASSERT_TRUE(note->isPlaying());
    w.Drive(1.0);
    const float idlePitch = note->pitch, idleVolume = note->volume;
    // At idle the volume is the scale times the sum of the idle and minimum volumes: 6 * (0.009 +
    // 0.015) = 0.144.
    EXPECT_NEAR(idleVolume, 6.0f * (0.009f + 0.015f), 0.01f);

    TouchInput::Shared().throttle = 1.0f;
    float pitch = note->pitch, volume = note->volume, pitchStep = 0.0f, volumeStep = 0.0f, highest = 0.0f, modelStep = 0.0f;
    float modelPitch = car.model()->engineSoundPitch();  // the revs, which drop at each gear change
    for (int frame = 0; frame < 480; ++frame) {
        w.engine.StepFrame();
        // The largest change within a single frame is kept, for the note that is played and for
        // the model's raw pitch. Comparing the two at the end shows the smoothing between them.
        pitchStep = std::max(pitchStep, std::fabs(note->pitch - pitch));
        volumeStep = std::max(volumeStep, std::fabs(note->volume - volume));
        modelStep = std::max(modelStep, std::fabs(car.model()->engineSoundPitch() - modelPitch));
        pitch = note->pitch;
        volume = note->volume;
        modelPitch = car.model()->engineSoundPitch();
        highest = std::max(highest, pitch);
    }
    EXPECT_GT(car.speed(), 60.0f);
    EXPECT_GT(highest, idlePitch + 0.4f);
    // At speed the note has reached the maximum volume times the scale, 6 * 0.065 = 0.39.
    EXPECT_NEAR(volume, 6.0f * 0.065f, 0.02f);
    // This keeps the next check meaningful: the raw pitch must have jumped by more than 0.2 in one
    // frame while the played pitch moved by less than 0.1. Without a gear change in the run, a
    // smooth note would prove nothing.
    EXPECT_GT(modelStep, 0.2f);  // a gear change was heard
    EXPECT_LT(pitchStep, 0.1f);
    EXPECT_LT(volumeStep, 0.05f);
}

TEST(VehicleCar, ExternalControlTakesCodesInputsAndTheHookRunsAfterTheCarsOwnForces) {
    World w;
    VehicleController& car = w.Car({0, 0.05f, -800}, {{"runEngineAtStart", true}, {"externalController", true}});
    TouchInput::Shared().throttle = 1.0f;
    w.Drive(1.0);
    EXPECT_LT(car.speed(), 0.5f);  // the touch pedals are not this car's
    car.throttleInput = 1.0f;
    w.Drive(1.0);
    EXPECT_GT(car.speed(), 15.0f);

    // Damping the body in the hook wins over the drive the controller applied in the same step.
    Rigidbody* rb = car.rigidbody();
    // The factor is clamped so that a long step stops the body instead of reversing it: at dt =
    // 0.02 the velocity keeps 0.2 of its value, and from dt = 0.025 on it becomes zero.
    car.onAfterForces = [rb](float dt) { rb->SetVelocity(rb->velocity() * (1.0f - std::min(1.0f, 40.0f * dt))); };
    w.Drive(1.0);
    EXPECT_LT(car.speed(), 1.0f);
    // The throttle input was never released, so once the hook is gone the car must pull away again
    // by itself.
    car.onAfterForces = nullptr;
    w.Drive(1.0);
    EXPECT_GT(car.speed(), 10.0f);
}

TEST(VehicleCar, ScenePublishesThePlayersCarWithItsGroundContact) {
    World w;
    VehicleController& rival = w.Car({5, 0.05f, -800}, {{"playerVehicle", false}});
    EXPECT_EQ(VehicleScene::activePlayerVehicle.Get(), nullptr);
    VehicleController& player = w.Car({-5, 3.0f, -800});
    EXPECT_EQ(VehicleScene::activePlayerVehicle.Get(), &player);
    EXPECT_TRUE(rival.IsGrounded());
    // Dropped from 3 m it is in the air for a while, then on its wheels.
    VehicleController& dropped = *w.Make(CarTemplate({-10, 3.0f, -800})).GetComponent<VehicleController>();
    w.Drive(0.1);
    EXPECT_EQ(VehicleScene::activePlayerVehicle.Get(), &dropped);
    EXPECT_FALSE(VehicleScene::activePlayerVehicle->IsGrounded());
    w.Drive(1.5);
    EXPECT_TRUE(VehicleScene::activePlayerVehicle->IsGrounded());
    w.engine.Destroy(&dropped.gameObject());
    // The frame lets the destruction take effect. The earlier player car is still alive then, yet
    // the scene reads null: it does not fall back to a previous car.
    w.engine.StepFrame();
    EXPECT_EQ(VehicleScene::activePlayerVehicle.Get(), nullptr);
}

TEST(VehicleCar, DamageDentsTheBodyLoosensAndDetachesPartsAndBreaksLightsThroughTheHooks) {
    struct Case {
        const char* name;
        const char* wall;
        bool damageOn;
        bool hook;      // the game's rule: "Ball" dents with 0.4 even with damage off
        bool dents;
    };
    // What the hook returns replaces the car's own strength. The last two rows show both
    // directions: 0.4 dents although damage is off, and 0 prevents a dent although damage is on.
    const std::vector<Case> cases = {
        {"damage on, own strength", "Wall", true, false, true},
        {"damage off", "Wall", false, false, false},
        {"damage off, named override", "Ball", false, true, true},
        {"damage on, override to nothing", "Wall", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        VehicleController& car = w.Car({0, 0.05f, 0}, {{"runEngineAtStart", true}}, {{"damageEnabled", c.damageOn}});
        // The near face of the wall is at z = 7.75 and the car's nose at z = 2. At 12 m/s the gap
        // of 5.75 m takes about half a second, so the one second driven below includes the crash.
        w.Make(Block(c.wall, {0, 1, 8}, {8, 2, 0.5f}));
        std::vector<std::string> seen;
        std::vector<GameObject*> loosened, detached;
        float deformed = 0.0f;
        if (c.hook) {
            car.onCollisionDamage = [&](const Collision& col, float, bool) {
                seen.push_back(col.name());
                return col.name() == "Ball" ? 0.4f : 0.0f;
            };
        }
        car.onBodyDeformed = [&](float s) { deformed = s; };
        car.onPartLoosened = [&](GameObject& p) { loosened.push_back(&p); };
        car.onPartDetached = [&](GameObject& p) { detached.push_back(&p); };
        auto* damage = car.damage();
        // This has to be a copy, since the dents change the vertices that the pointer refers to.
        const std::vector<glm::vec3> before = *damage->vertices(0);
        GameObject* bumper = damage->partObject(0);
        GameObject* light = car.transform().Find("HeadlightL") ? &car.transform().Find("HeadlightL")->gameObject() : nullptr;
        ASSERT_NE(light, nullptr);

        car.rigidbody()->SetVelocity({0, 0, 12});  // about 43 km/h into the wall
        w.Drive(1.0);
        if (c.hook) {
            EXPECT_EQ(seen.at(0), c.wall);
        }
        const bool dented = *damage->vertices(0) != before;
        EXPECT_EQ(dented, c.dents);
        EXPECT_EQ(deformed > 0.0f, c.dents);
        if (c.hook && c.dents) {
            // The exact strength is known only when the hook supplies it; otherwise it depends on
            // the impulse of the crash.
            EXPECT_FLOAT_EQ(deformed, 0.4f);
        }
        if (c.dents) {
            // The dent shows on the renderer's own mesh, pushed back from the nose.
            const auto* shown = car.transform().Find("Body")->gameObject().GetComponent<MeshRenderer>()->ownMesh();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->positions, *damage->vertices(0));
            // One entry in each list means that the bumper was reported loose and then detached,
            // once each, during the whole crash.
            EXPECT_EQ(loosened, std::vector<GameObject*>{bumper});
            EXPECT_EQ(detached, std::vector<GameObject*>{bumper});
            EXPECT_EQ(bumper->transform().parent(), nullptr);  // off the car, a body of its own
            EXPECT_LT(bumper->transform().position().y, 0.3f);  // and fallen to the road
            EXPECT_FALSE(light->activeSelf());
        } else {
            EXPECT_TRUE(loosened.empty());
            EXPECT_EQ(bumper->transform().parent(), &car.transform());
            EXPECT_TRUE(light->activeSelf());
        }
        if (c.dents) {
            damage->Repair();
            // The comparison is exact, so Repair must bring back the original positions
            // themselves; undoing the dents by arithmetic would leave rounding errors.
            EXPECT_EQ(*damage->vertices(0), before);
            EXPECT_EQ(bumper->transform().parent(), &car.transform());
            EXPECT_TRUE(light->activeSelf());
        }
    }
}

// ---------------------------------------------------------------------------------------------

std::uint64_t Fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Each byte is mixed in by xor and then spread by the multiplication, which wraps modulo 2^64,
    // as unsigned arithmetic is defined to. The result depends on the order of the bytes, and
    // passing the last hash back in as h chains several values.
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A car driving into a stack of loose boxes and through a row of kinematic pieces freed by hand.
std::uint64_t RunLevelLikeScene() {
    // The car is driven by code with fixed inputs, so the shared touch pedals have no part in the
    // result. The slight steer makes the hits lopsided and brings rotation into the hash.
    World w;
    VehicleController& car = w.Car({0, 0.05f, -20}, {{"runEngineAtStart", true}, {"externalController", true}});
    car.throttleInput = 1.0f;
    car.steerInput = 0.1f;
    std::vector<GameObject*> things;
    for (int i = 0; i < 24; ++i) {
        // The crates stand 4 wide, 2 deep and 3 high on a 1 m grid, with gaps of 0.1 m. For i = 13
        // this gives x = 1 - 1.5 = -0.5, y = 0.5 + 1 = 1.5 and z = 5 + 1 = 6.
        const glm::vec3 at(float(i % 4) - 1.5f, 0.5f + float(i / 8), 5.0f + float((i / 4) % 2));
        things.push_back(&w.Make(Block("Crate", at, {0.9f, 0.9f, 0.9f}, json::array({{{"type", "Rigidbody"}, {"mass", 20.0}}}))));
    }
    for (int i = 0; i < 12; ++i) {
        things.push_back(&w.Make(Block("Piece", {float(i) - 6.0f, 0.5f, 14.0f}, {0.8f, 1.0f, 0.3f},
                                       json::array({{{"type", "Rigidbody"}, {"mass", 5.0}, {"isKinematic", true}}}))));
    }
    std::uint64_t h = 1469598103934665603ull;
    for (int frame = 0; frame < 240; ++frame) {
        w.engine.StepFrame();
        if (frame == 90) {
            // The pieces follow the 24 crates in the list, so this start index must change with
            // the crate count. Each is made dynamic first, because an impulse does not move a
            // kinematic body; on 5 kg it adds 2.4 m/s forwards and 0.6 m/s upwards.
            for (std::size_t i = 24; i < things.size(); ++i) {
                auto* rb = things[i]->GetComponent<Rigidbody>();
                rb->SetKinematic(false);
                rb->AddForce({0, 3, 12}, ForceMode::Impulse);
            }
        }
        for (GameObject* g : things) {
            // Raw bytes of every pose go in on every frame, so a difference in the last bit counts
            // even if the scene later ends up the same. The list keeps creation order, which makes
            // the hashing order equal in both runs.
            const glm::vec3 p = g->transform().position();
            const glm::quat q = g->transform().rotation();
            h = Fnv(Fnv(h, &p, sizeof p), &q, sizeof q);
        }
        const glm::vec3 p = car.transform().position();
        const float s = car.speed();
        h = Fnv(Fnv(h, &p, sizeof p), &s, sizeof s);
    }
    // The car starts at z = -20, so this rules out two runs that agree merely because nothing
    // moved.
    EXPECT_GT(car.transform().position().z, 0.0f);  // the car got through
    return h;
}

TEST(VehicleCar, TwoRunsOfTheSameSceneAreBitIdentical) { EXPECT_EQ(RunLevelLikeScene(), RunLevelLikeScene()); }

}  // namespace
}  // namespace engine
