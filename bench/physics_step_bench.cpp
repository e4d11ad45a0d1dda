// The physics step of a level-like world, three ways over the same scene:
//
//   Components  the game's way: Rigidbody/BoxCollider components, the VehicleController's
//               physics step and the PhysicsSystem's fixed step (sync, step, write-back,
//               contact delivery)
//   World       PhysicsWorld and VehicleModel directly, contacts drained
//   BareBullet  a btDiscreteDynamicsWorld with the same bodies and a btRaycastVehicle, stepped
//               in the same sub-steps, nothing else
//
// The scene: a flat road, a car driving circles through the debris, intact obstacle pieces
// (kinematic, ten under each obstacle object; 150 unless the arguments say) and pieces of debris
// (dynamic, thrown up again every second so they stay awake; 150 unless told). Components /
// BareBullet is the platform's overhead. The bare world is set up as PhysicsWorld sets up its
// own: one contact-breaking distance for all sizes (dispatcher flags 0), Bullet's continuous
// collision off, bounds updated only for what moves.

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "bench/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

constexpr float kStep = 0.02f;
constexpr float kSubstep = 0.01f;  // PhysicsWorld's default longest sub-step
// The scene's size, set by each benchmark's arguments (intact pieces, debris) before it builds
// its worlds: 150 and 150 unless told.
int g_obstacles = 15;
constexpr int kPiecesPerObstacle = 10;
int g_debris = 150;
constexpr int kThrowEvery = 50;  // steps
constexpr glm::vec3 kPieceSize{0.5f, 0.5f, 0.5f};
constexpr float kPieceMass = 5.0f;
constexpr float kCarMass = 1200.0f;
constexpr glm::vec3 kCarCom{0.0f, 0.45f, 0.0f};
constexpr glm::vec3 kCarBoxCentre{0.0f, 0.75f, 0.0f};
constexpr glm::vec3 kCarBoxSize{1.8f, 0.9f, 4.0f};

glm::vec3 ObstaclePiece(int obstacle, int piece) {
    return {float(obstacle - g_obstacles / 2) * 6.0f + float(piece % 5) * 0.55f, 0.25f + float(piece / 5) * 0.55f, 60.0f};
}

// Where each piece of debris is thrown from, and how, on the n-th throw (the same in every variant).
void Throw(int i, int n, glm::vec3& at, glm::vec3& v) {
    std::uint32_t s = std::uint32_t(i) * 2654435761u + std::uint32_t(n) * 40503u + 17u;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    };
    at = {next() * 30.0f - 15.0f, 0.5f + next() * 2.0f, next() * 30.0f - 15.0f};
    v = {next() * 6.0f - 3.0f, 2.0f + next() * 4.0f, next() * 6.0f - 3.0f};
}

// ---------------------------------------------------------------------------------------------

struct ComponentLevel {
    engine::PhysicsSystem physics;
    engine::Engine engine{{}};
    engine::VehicleController* car = nullptr;
    std::vector<engine::Rigidbody*> debris;
    int steps = 0;

    static nlohmann::json Box(const char* name, const glm::vec3& at, const glm::vec3& size, nlohmann::json rb) {
        nlohmann::json components = {{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}, {"friction", 0.5}}};
        if (!rb.is_null()) components.push_back(rb);
        return {{"name", name}, {"transform", {{"position", {at.x, at.y, at.z}}}}, {"components", components}};
    }
    // Built the way the game's content is: objects from documents, fields set before they come alive.
    ComponentLevel() {
        using nlohmann::json;
        engine.AddSystem(&physics);
        engine::RegisterPhysicsComponents(engine.registry());
        engine::RegisterVehicleComponents(engine.registry());
        json level = json::array();
        level.push_back(Box("Road", {0, -0.5f, 0}, {200, 1, 400}, nullptr));
        for (int o = 0; o < g_obstacles; ++o) {
            json obstacle = {{"name", "Obstacle"}, {"children", json::array()}};
            for (int p = 0; p < kPiecesPerObstacle; ++p) {
                obstacle["children"].push_back(Box("Piece", ObstaclePiece(o, p), kPieceSize,
                                                   {{"type", "Rigidbody"}, {"mass", kPieceMass}, {"isKinematic", true}}));
            }
            level.push_back(obstacle);
        }
        for (int i = 0; i < g_debris; ++i) {
            level.push_back(Box("Debris", {}, kPieceSize, {{"type", "Rigidbody"}, {"mass", kPieceMass}}));
        }
        json car = {{"name", "Car"},
                    {"transform", {{"position", {0, 0.05, -8}}}},
                    {"components",
                     {{{"type", "Rigidbody"}, {"mass", kCarMass}, {"centerOfMass", {kCarCom.x, kCarCom.y, kCarCom.z}}, {"continuous", true}},
                      {{"type", "BoxCollider"},
                       {"center", {kCarBoxCentre.x, kCarBoxCentre.y, kCarBoxCentre.z}},
                       {"size", {kCarBoxSize.x, kCarBoxSize.y, kCarBoxSize.z}},
                       {"friction", 0.5}},
                      {{"type", "VehicleController"}, {"externalController", true}, {"throttleInput", 0.6}, {"steerInput", 0.35}}}}};
        level.push_back(car);
        for (engine::GameObject* go : engine.content().InstantiateJson(level, engine.activeScene(), nullptr, "level")) {
            if (go->name() == "Debris") debris.push_back(go->GetComponent<engine::Rigidbody>());
            if (go->name() == "Car") this->car = go->GetComponent<engine::VehicleController>();
        }
        this->car->StartEngine(true);
        ThrowDebris();
    }
    void ThrowDebris() {
        for (int i = 0; i < g_debris; ++i) {
            glm::vec3 at, v;
            Throw(i, steps / kThrowEvery, at, v);
            debris[std::size_t(i)]->transform().SetPositionAndRotation(at, glm::quat(1, 0, 0, 0));
            debris[std::size_t(i)]->SetVelocity(v);
            debris[std::size_t(i)]->SetAngularVelocity(glm::vec3(0.0f));
        }
    }
    void Step() {
        if (++steps % kThrowEvery == 0) ThrowDebris();
        car->FixedUpdate();
        physics.FixedStep(kStep);
    }
};

// ---------------------------------------------------------------------------------------------

struct WorldLevel {
    engine::PhysicsWorld world;
    std::unique_ptr<engine::VehicleModel> car;
    std::vector<engine::BodyId> debris;
    int steps = 0;

    static engine::BodyDef Box(const glm::vec3& at, const glm::vec3& size, engine::MotionType motion, float mass) {
        engine::BodyDef def;
        def.motion = motion;
        def.mass = mass;
        def.position = at;
        def.colliders.push_back({engine::ShapeDef::Box(size * 0.5f)});
        return def;
    }
    WorldLevel() {
        world.CreateBody(Box({0, -0.5f, 0}, {200, 1, 400}, engine::MotionType::Static, 1.0f));
        for (int o = 0; o < g_obstacles; ++o) {
            for (int p = 0; p < kPiecesPerObstacle; ++p) {
                world.CreateBody(Box(ObstaclePiece(o, p), kPieceSize, engine::MotionType::Kinematic, kPieceMass));
            }
        }
        for (int i = 0; i < g_debris; ++i) debris.push_back(world.CreateBody(Box({}, kPieceSize, engine::MotionType::Dynamic, kPieceMass)));
        engine::BodyDef def;
        def.mass = kCarMass;
        def.position = {0, 0.05f, -8};
        def.center_of_mass = kCarCom;
        def.continuous = true;
        def.colliders.push_back({engine::ShapeDef::Box(kCarBoxSize * 0.5f), kCarBoxCentre});
        car = std::make_unique<engine::VehicleModel>(world, world.CreateBody(def), engine::VehicleDef::Arcade());
        car->SetExternalControl(true);
        car->SetThrottle(0.6f);
        car->SetSteer(0.35f);
        car->StartEngine();
        ThrowDebris();
    }
    void ThrowDebris() {
        for (int i = 0; i < g_debris; ++i) {
            glm::vec3 at, v;
            Throw(i, steps / kThrowEvery, at, v);
            world.SetPose(debris[std::size_t(i)], at, glm::quat(1, 0, 0, 0));
            world.SetVelocity(debris[std::size_t(i)], v);
            world.SetAngularVelocity(debris[std::size_t(i)], glm::vec3(0.0f));
        }
    }
    void Step() {
        if (++steps % kThrowEvery == 0) ThrowDebris();
        car->FixedUpdate(kStep);
        world.Step(kStep);
        engine::ContactEvent e;
        while (world.PollContact(e)) benchmark::DoNotOptimize(e);
    }
};

// ---------------------------------------------------------------------------------------------

struct BareLevel {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> debris;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    int steps = 0;

    static btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }

    btRigidBody* Add(btCollisionShape* shape, const btTransform& pose, float mass, int flags) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = pose;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* rb = bodies.back().get();
        rb->setCollisionFlags(rb->getCollisionFlags() | flags);
        // Intact pieces sleep until something drives them, as PhysicsWorld's kinematic bodies do.
        if (flags & btCollisionObject::CF_KINEMATIC_OBJECT) rb->forceActivationState(ISLAND_SLEEPING);
        world.addRigidBody(rb);
        return rb;
    }
    btCollisionShape* BoxShape(const glm::vec3& size) {
        shapes.push_back(std::make_unique<btBoxShape>(Bt(size * 0.5f)));
        return shapes.back().get();
    }
    BareLevel() {
        dispatcher.setDispatcherFlags(0);
        world.getDispatchInfo().m_useContinuous = false;
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.81f, 0));
        Add(BoxShape({200, 1, 400}), btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)), 0.0f,
            btCollisionObject::CF_STATIC_OBJECT);
        btCollisionShape* piece = BoxShape(kPieceSize);
        for (int o = 0; o < g_obstacles; ++o) {
            for (int p = 0; p < kPiecesPerObstacle; ++p) {
                Add(piece, btTransform(btQuaternion::getIdentity(), Bt(ObstaclePiece(o, p))), 0.0f,
                    btCollisionObject::CF_KINEMATIC_OBJECT);
            }
        }
        for (int i = 0; i < g_debris; ++i) debris.push_back(Add(piece, btTransform::getIdentity(), kPieceMass, 0));

        // The car: a box above the centre of mass, on four ray-cast wheels.
        auto compound = std::make_unique<btCompoundShape>();
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(kCarBoxCentre - kCarCom)), BoxShape(kCarBoxSize));
        btRigidBody* chassis = Add(compound.get(), btTransform(btQuaternion::getIdentity(), Bt(glm::vec3(0, 0.05f, -8) + kCarCom)),
                                   kCarMass, 0);
        shapes.push_back(std::move(compound));
        chassis->setActivationState(DISABLE_DEACTIVATION);
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle::btVehicleTuning tuning;
        vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        const engine::VehicleDef def = engine::VehicleDef::Arcade();
        for (const engine::WheelDef& w : def.wheels) {
            btRaycastVehicle::btVehicleTuning t;
            t.m_suspensionStiffness = w.stiffness;
            t.m_suspensionCompression = w.damping_compression;
            t.m_suspensionDamping = w.damping_relaxation;
            t.m_maxSuspensionTravelCm = w.suspension_travel * 100.0f;
            t.m_frictionSlip = w.friction;
            t.m_maxSuspensionForce = 1e6f;
            vehicle->addWheel(Bt(w.position - kCarCom), btVector3(0, -1, 0), btVector3(-1, 0, 0), w.suspension_rest,
                              w.radius, t, w.steer);
        }
        world.addAction(vehicle.get());
        for (int i = 0; i < vehicle->getNumWheels(); ++i) {
            vehicle->applyEngineForce(1500.0f, i);
            if (vehicle->getWheelInfo(i).m_bIsFrontWheel) vehicle->setSteeringValue(0.35f * 0.6f, i);
        }
        ThrowDebris();
    }
    ~BareLevel() {
        world.removeAction(vehicle.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void ThrowDebris() {
        for (int i = 0; i < g_debris; ++i) {
            glm::vec3 at, v;
            Throw(i, steps / kThrowEvery, at, v);
            btRigidBody* rb = debris[std::size_t(i)];
            rb->setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(at)));
            rb->setLinearVelocity(Bt(v));
            rb->setAngularVelocity(btVector3(0, 0, 0));
            rb->activate(true);
        }
    }
    void Step() {
        if (++steps % kThrowEvery == 0) ThrowDebris();
        for (int i = 0; i < 2; ++i) world.stepSimulation(kSubstep, 0, kSubstep);
    }
};

// ---------------------------------------------------------------------------------------------

template <class Level>
void PhysicsStep(benchmark::State& state) {
    engine::log::SetQuiet(true);
    auto level = std::make_unique<Level>();
    for (int i = 0; i < 3 * kThrowEvery; ++i) level->Step();  // warm: pairs formed, lists grown
    const long long before = bench::Allocations();
    long long steps = 0;
    for (auto _ : state) {
        level->Step();
        ++steps;
    }
    state.counters["allocs_per_step"] = double(bench::Allocations() - before) / double(steps);
}

// The three side by side: blocks of steps of each in turn, so that whatever else the machine is
// doing weighs on all three alike. A block is long enough (10 s of game time) for the caches to
// have settled on its world. Reports microseconds per step and the ratios.
void PhysicsStepOverhead(benchmark::State& state) {
    engine::log::SetQuiet(true);
    g_obstacles = static_cast<int>(state.range(0)) / kPiecesPerObstacle;
    g_debris = static_cast<int>(state.range(1));
    auto components = std::make_unique<ComponentLevel>();
    auto world = std::make_unique<WorldLevel>();
    auto bare = std::make_unique<BareLevel>();
    for (int i = 0; i < 3 * kThrowEvery; ++i) {
        components->Step();
        world->Step();
        bare->Step();
    }
    using Clock = std::chrono::steady_clock;
    double seconds[3] = {0, 0, 0};
    long long steps = 0;
    constexpr int kBlock = 10 * kThrowEvery;
    auto block = [](auto& level) {
        const auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i) level->Step();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        seconds[0] += block(components);
        seconds[1] += block(world);
        seconds[2] += block(bare);
        steps += kBlock;
    }
    const double n = double(steps);
    state.counters["components_us"] = seconds[0] / n * 1e6;
    state.counters["world_us"] = seconds[1] / n * 1e6;
    state.counters["bare_us"] = seconds[2] / n * 1e6;
    state.counters["components_per_bare"] = seconds[0] / seconds[2];
    state.counters["world_per_bare"] = seconds[1] / seconds[2];
    state.SetLabel(std::to_string(g_obstacles * kPiecesPerObstacle) + " intact, " + std::to_string(g_debris) + " debris");
    g_obstacles = 15;
    g_debris = 150;
}

// ---------------------------------------------------------------------------------------------

// Smashes, as the game has them: obstacles of intact pieces (kinematic, asleep) stand in a row on
// the road; every half second the next one breaks as the game's hit effect breaks one (each piece
// turns dynamic and is thrown forward and up), the pieces fly, land and meet each other and the
// car driving through them, and each is destroyed 3 s after its break. Whole engine frames at
// 60 a second. Reported per smash, from the break through the half second after it: the heap
// allocations on the game's thread, Bullet's calls to its allocator (served by the game's
// physics pools, which reach the heap only to grow: counted in the heap allocations and as
// pool refills over the whole run), the worst frame's of each (the break itself counted as one), and the game thread's CPU time of the break and of the three frames
// after it (two steps: the new bodies' first contacts), beside three frames before any smash.
struct SmashLevel {
    static constexpr int kObstacles = 24;
    static constexpr int kFramesBetween = 30;
    engine::PhysicsSystem physics;
    engine::Engine engine{{}};
    std::vector<std::vector<engine::Rigidbody*>> obstacles;

    SmashLevel() {
        using nlohmann::json;
        engine.AddSystem(&physics);
        engine::RegisterPhysicsComponents(engine.registry());
        engine::RegisterVehicleComponents(engine.registry());
        json level = json::array();
        level.push_back(ComponentLevel::Box("Road", {0, -0.5f, 0}, {40, 1, 600}, nullptr));
        for (int o = 0; o < kObstacles; ++o) {
            json obstacle = {{"name", "Obstacle"}, {"children", json::array()}};
            for (int p = 0; p < kPiecesPerObstacle; ++p) {
                const glm::vec3 at{float(p % 5) * 0.55f - 1.1f, 0.25f + float(p / 5) * 0.55f, 20.0f + 12.0f * float(o)};
                obstacle["children"].push_back(ComponentLevel::Box(
                    "Piece", at, kPieceSize, {{"type", "Rigidbody"}, {"mass", kPieceMass}, {"isKinematic", true}}));
            }
            level.push_back(obstacle);
        }
        level.push_back({{"name", "Car"},
                         {"transform", {{"position", {0, 0.05, 0}}}},
                         {"components",
                          {{{"type", "Rigidbody"}, {"mass", kCarMass}, {"centerOfMass", {kCarCom.x, kCarCom.y, kCarCom.z}}, {"continuous", true}},
                           {{"type", "BoxCollider"},
                            {"center", {kCarBoxCentre.x, kCarBoxCentre.y, kCarBoxCentre.z}},
                            {"size", {kCarBoxSize.x, kCarBoxSize.y, kCarBoxSize.z}},
                            {"friction", 0.5}},
                           {{"type", "VehicleController"}, {"externalController", true}, {"throttleInput", 1.0}}}}});
        for (engine::GameObject* go : engine.content().InstantiateJson(level, engine.activeScene(), nullptr, "smash")) {
            if (go->name() == "Obstacle") {
                obstacles.emplace_back();
                for (engine::Transform* piece : go->transform().children())
                    obstacles.back().push_back(piece->gameObject().GetComponent<engine::Rigidbody>());
            }
            if (go->name() == "Car") go->GetComponent<engine::VehicleController>()->StartEngine(true);
        }
        physics.SceneLoaded(engine.activeScene());  // as a level's load ends
    }
    void Break(int o) {
        for (engine::Rigidbody* piece : obstacles[std::size_t(o)]) {
            piece->SetKinematic(false);
            piece->AddForce(glm::vec3(0, 2.0f, 6.0f) * kPieceMass, engine::ForceMode::Impulse);
            engine.Destroy(&piece->gameObject(), 3.0f);
        }
    }
};

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void PhysicsSmash(benchmark::State& state) {
    engine::log::SetQuiet(true);
    // With CARSMASH_ALLOC_TRACE=<file>, each heap allocation of the smashes is written there
    // with its call stack (module offsets, for addr2line).
    if (const char* path = std::getenv("CARSMASH_ALLOC_TRACE"); path && *path && bench::g_trace_fd < 0) {
        void* warm[4];
        backtrace(warm, 4);  // loads the unwinder before any counted allocation
        bench::g_trace_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    long long refills = 0;
    double headroomUsed = 0.0;
    double allocs = 0, bullet = 0, worstFrame = 0, worstBullet = 0, breakUs = 0, afterUs = 0, quietUs = 0;
    int smashes = 0, quietFrames = 0;
    for (auto _ : state) {
        auto level = std::make_unique<SmashLevel>();
        for (int i = 0; i < 60; ++i) {  // a second of driving before the first smash
            const double c0 = ThreadCpuSeconds();
            level->engine.StepFrame();
            if (i >= 30) {
                quietUs += (ThreadCpuSeconds() - c0) * 1e6;
                ++quietFrames;
            }
        }
        bench::g_tracing = true;
        const long long refills0 = bench::PhysicsPoolRefills();
        for (int o = 0; o < SmashLevel::kObstacles; ++o) {
            const long long a0 = bench::Allocations(), b0 = bench::BulletAllocations();
            double c0 = ThreadCpuSeconds();
            level->Break(o);
            breakUs += (ThreadCpuSeconds() - c0) * 1e6;
            worstFrame = std::max(worstFrame, double(bench::Allocations() - a0));
            worstBullet = std::max(worstBullet, double(bench::BulletAllocations() - b0));
            for (int f = 0; f < SmashLevel::kFramesBetween; ++f) {
                const long long fa = bench::Allocations(), fb = bench::BulletAllocations();
                c0 = ThreadCpuSeconds();
                level->engine.StepFrame();
                if (f < 3) afterUs += (ThreadCpuSeconds() - c0) * 1e6;
                worstFrame = std::max(worstFrame, double(bench::Allocations() - fa));
                worstBullet = std::max(worstBullet, double(bench::BulletAllocations() - fb));
            }
            allocs += double(bench::Allocations() - a0);
            bullet += double(bench::BulletAllocations() - b0);
            ++smashes;
        }
        bench::g_tracing = false;
        refills += bench::PhysicsPoolRefills() - refills0;
        headroomUsed = std::max(headroomUsed, bench::PhysicsHeadroomUsed());
    }
    state.counters["heap_allocs_per_smash"] = allocs / smashes;
    state.counters["bullet_calls_per_smash"] = bullet / smashes;
    state.counters["worst_frame_heap_allocs"] = worstFrame;
    state.counters["worst_frame_bullet_calls"] = worstBullet;
    state.counters["pool_refills"] = double(refills);  // in the smashes' frames
    state.counters["pool_headroom_used"] = headroomUsed;
    state.counters["break_us"] = breakUs / smashes;
    state.counters["three_frames_after_us"] = afterUs / smashes;
    state.counters["three_frames_before_us"] = 3.0 * quietUs / quietFrames;
}

void PhysicsStepComponents(benchmark::State& state) { PhysicsStep<ComponentLevel>(state); }
void PhysicsStepWorld(benchmark::State& state) { PhysicsStep<WorldLevel>(state); }
void PhysicsStepBareBullet(benchmark::State& state) { PhysicsStep<BareLevel>(state); }

BENCHMARK(PhysicsSmash)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PhysicsStepComponents)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(PhysicsStepWorld)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(PhysicsStepBareBullet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// Intact pieces 0, 150, 300 and 600 with 150 of debris; then 150 intact with 300 of debris.
BENCHMARK(PhysicsStepOverhead)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0)
    ->ArgNames({"intact", "debris"})
    ->Args({0, 150})
    ->Args({150, 150})
    ->Args({300, 150})
    ->Args({600, 150})
    ->Args({150, 300});

}  // namespace

BENCHMARK_MAIN();
