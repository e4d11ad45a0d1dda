#pragma once
// The vehicle controller: a car as a component, over the ray-cast vehicle model
// (vehicle_model.h) and the Rigidbody on the same object.
//
// Every tuning value is a field, so each car template carries its own handling; they are read
// when the car is built (its first physics step) and again on ApplyTuning(). Wheels are records
// placed in the car's frame, each optionally naming the child object that shows it; without
// any, the car gets the arcade layout of VehicleDef::Arcade().
//
// Each physics step (FixedUpdate) the controller takes its pedals from the touch controls
// (TouchInput::Shared() and the brake button) unless `externalController` is set, in which case
// code writes throttleInput, brakeInput and handbrakeInput; steerInput always comes from code.
// It then drives the model, which applies its forces (drive, brakes, down-force, anti-roll),
// calls onAfterForces, and leaves the speed for speed() to report until the next step. In Update
// it places the wheel objects and sets the engine sound, whose level and pitch glide toward the
// model's (kEngineGlideSeconds) so gear changes and wheels spinning in the air never jump.
//
// Hooks, all optional:
//   onBeforeStep         each physics step, before the controller reads its inputs
//   onAfterForces        each physics step, after the controller's own forces (step time)
//   onEngineStartSound   when a start begins (instant or not); replaces the own start sound
//   onCollisionDamage    the strength of a collision for the damage module (VehicleDamage):
//                        given the module's own clamped strength and the damage option,
//                        returns the strength to use (0: no damage)
//   onBodyDeformed       at the end of each body-deformation pass
//   onPartLoosened       each hit that leaves a detachable part at or below its loose point
//   onPartDetached       once per part, when it breaks off

#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"
#include "platform/physics/physics_components.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_model.h"

namespace engine {

class VehicleDamage;

struct WheelSetup {
    Ref<Transform> model;      // the object that shows the wheel (placed every frame), optional
    glm::vec3 position{0.0f};  // top of the suspension in the car's frame
    float radius = 0.34f;
    float suspensionRest = 0.3f;
    float suspensionTravel = 0.2f;
    float stiffness = 32.0f;          // per kilogram of car
    float dampingCompression = 2.3f;
    float dampingRelaxation = 3.4f;
    float friction = 2.2f;            // grip as a multiple of the load
    bool steer = false;
    bool drive = true;
    bool handbrake = false;
    void Fields(FieldVisitor& v);
};

struct TorquePoint {
    float rpm = 0.0f;
    float torque = 0.0f;  // N m
    void Fields(FieldVisitor& v);
};

class VehicleController : public Component {
    ENGINE_COMPONENT(VehicleController, Component)
public:
    VehicleController();
    ~VehicleController() override;

    // ---- tuning (see VehicleDef and EngineDef for what each does)
    std::vector<WheelSetup> wheels;
    float idleRpm, maxRpm;
    std::vector<TorquePoint> torqueCurve;
    std::vector<float> gearRatios;
    float reverseRatio, finalDrive, efficiency, shiftUpRpm, shiftDownRpm;
    float maxSpeed, maxReverseSpeed;  // km/h
    float maxSteerAngle, highSpeedSteerAngle, highSpeedSteerSpeed;
    float brakeForce, handbrakeForce, coastForce;
    float downforce, airDrag, antiRoll, rollInfluence;
    int groundLayers = -1;   // layer mask the wheels stand on (-1: all the body collides with)
    float standstillSpeed;   // km/h below which a held brake selects reverse
    float engineStartTime;   // seconds of the delayed start
    float minEnginePitch, maxEnginePitch;
    float maxWheelTilt = 12.0f;  // degrees a fully damaged wheel leans

    // ---- engine sound
    static constexpr float kEngineGlideSeconds = 0.08f;  // time constant of the note's glide
    float idleEngineVolume = 0.3f;
    float minEngineVolume = 0.4f;
    float maxEngineVolume = 1.0f;
    float engineVolumeScale = 1.0f;  // the engine source plays at (idle + engine volume) x this, at most 1
    Ref<AudioSource> engineSound;              // default: an "engine" source on this object, made if missing
    AssetRef engineStartClip{"engine_start"};  // played on a start when no hook replaces it

    // ---- inputs
    bool externalController = false;  // inputs come from code, not from the touch controls
    float throttleInput = 0.0f;       // 0..1
    float brakeInput = 0.0f;          // 0..1
    float steerInput = 0.0f;          // -1..1, positive to the right
    float handbrakeInput = 0.0f;      // 0..1
    bool runEngineAtStart = false;
    bool playerVehicle = true;        // becomes VehicleScene::activePlayerVehicle when enabled

    // ---- hooks
    std::function<void()> onBeforeStep;
    std::function<void(float dt)> onAfterForces;
    std::function<void(bool instant)> onEngineStartSound;
    std::function<float(const Collision& collision, float strength, bool damageEnabled)> onCollisionDamage;
    std::function<void(float strength)> onBodyDeformed;
    std::function<void(GameObject& part)> onPartLoosened;
    std::function<void(GameObject& part)> onPartDetached;

    void Fields(FieldVisitor& v) override;
    static void Methods(MethodTable& t);  // "StartEngine", "StartEngineDelayed", "KillEngine"
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    // Speed in km/h: the rigid body's speed as of the last physics step. SetSpeed replaces the
    // reported value only; the next physics step reads it from the body again.
    float speed() const { return speed_; }
    void SetSpeed(float kmh) { speed_ = kmh; }
    float forwardSpeed() const;  // km/h, negative when rolling backwards
    int direction() const;       // +1 forward, -1 reverse, 0 neutral
    void SetDirection(int d);
    int gear() const;
    float rpm() const;

    bool engineRunning() const;
    bool engineStarting() const;  // cranking in a delayed start
    void StartEngine(bool instant);
    void StartEngineNow() { StartEngine(true); }
    void StartEngineDelayed() { StartEngine(false); }
    void KillEngine();

    bool IsGrounded() const;
    int wheelsOnGround() const;
    float wheelTilt(int wheel) const;  // degrees, from damage

    Rigidbody* rigidbody() const { return rb_; }
    VehicleDamage* damage() const;
    VehicleModel* model() { return model_.get(); }
    VehicleDef BuildDef() const;  // the model definition the fields describe
    void ApplyTuning();           // rebuilds the model from the fields, keeping the engine running

private:
    bool EnsureModel();
    void DropModel();
    void PlayStartSound(bool instant);
    void FeedInputs();
    void UpdateWheels();
    void UpdateSound();

    Rigidbody* rb_ = nullptr;
    std::shared_ptr<PhysicsWorld> world_;  // kept alive while the model drives a body in it
    std::unique_ptr<VehicleModel> model_;
    float speed_ = 0.0f;
    int pending_start_ = 0;  // before the model exists: 1 instant, 2 delayed
    bool sound_playing_ = false;
    float heard_volume_ = 0.0f, heard_pitch_ = 1.0f;  // the engine note as it glides to the model's
};

// Registers VehicleController, VehicleDamage, BrakeButton and PedalControl. It also lets mesh
// colliders find their meshes among the render layer's (by name, or the object's renderer)
// unless the program installed another source.
void RegisterVehicleComponents(ComponentRegistry& registry);

}  // namespace engine
