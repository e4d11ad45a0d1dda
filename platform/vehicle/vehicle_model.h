#pragma once
// A car on a ray-cast vehicle: wheels on spring-damper suspension that probe the ground with
// rays, an engine with a torque curve and an automatic gearbox, brakes, handbrake, speed-aware
// steering, down-force and anti-roll bars, and an engine that starts at once or after a
// cranking delay. It drives a dynamic body of a PhysicsWorld and has no idea of game objects:
// the vehicle component owns one and forwards its fields.
//
// Call FixedUpdate once per fixed step, before the world steps: it reads the inputs, sets the
// wheel forces for the coming step, applies its own body forces, then calls after_forces.
// The world must outlive the model; if the body is destroyed first the model goes idle.

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/physics/physics_world.h"
#include "platform/vehicle/touch_input.h"

class btRaycastVehicle;

namespace engine {

struct WheelDef {
    glm::vec3 position{0.0f};  // body-local top of the suspension; the wheel hangs below it
    float radius = 0.34f;
    float suspension_rest = 0.3f;    // spring length at rest (m)
    float suspension_travel = 0.2f;  // how far the spring may compress or extend from rest (m)
    float stiffness = 32.0f;         // spring rate per kilogram of car (N/m per kg)
    float damping_compression = 2.3f;  // per kilogram of car
    float damping_relaxation = 3.4f;
    float friction = 2.2f;  // the most the tyre can push, as a multiple of the load on it
    bool steer = false;
    bool drive = true;
    bool handbrake = false;
};

struct EngineDef {
    float idle_rpm = 900.0f;
    float max_rpm = 6500.0f;
    std::vector<glm::vec2> torque_curve = {{1000, 220}, {3000, 258}, {5000, 245}, {6500, 200}};  // rpm, N m
    std::vector<float> gear_ratios = {3.0f, 2.0f, 1.45f};
    float reverse_ratio = 3.0f;
    float final_drive = 3.6f;
    float efficiency = 0.9f;
    float shift_up_rpm = 6000.0f;
    float shift_down_rpm = 3000.0f;
    float max_speed_kmh = 120.0f;  // the governor fades the drive out over the last tenth
    float max_reverse_kmh = 30.0f;
};

struct VehicleDef {
    std::vector<WheelDef> wheels;  // front-left, front-right, rear-left, rear-right by convention
    EngineDef engine;
    float max_steer_angle = 35.0f;         // degrees, at a standstill
    float high_speed_steer_angle = 12.0f;  // degrees, at high_speed_kmh and above
    float high_speed_kmh = 120.0f;
    float brake_force = 10000.0f;     // N, whole car
    float handbrake_force = 6000.0f;  // N, over the handbrake wheels
    float coast_force = 350.0f;       // N of engine braking and rolling loss with no pedal held
    float downforce = 1.2f;           // N per (m/s)^2
    float air_drag = 0.35f;           // N per (m/s)^2
    float anti_roll = 9000.0f;        // N per metre of compression difference across an axle
    // Layers the wheels stand on, within those the body collides with: a car whose wheels ride
    // only on the road drives into what lies on it instead of climbing it.
    std::uint32_t ground_layers = ~0u;
    float roll_influence = 0.25f;     // how much tyre side forces roll the body (0..1)
    float standstill_kmh = 1.5f;      // below this, a held brake selects reverse
    float crank_time = 1.0f;          // seconds of cranking for a delayed start
    float min_pitch = 0.85f;          // engine sound pitch at idle
    float max_pitch = 2.0f;           // and at the rev limit

    // Four-wheel drive, front steering, rear handbrake, for a car of about 1200 kg, 1.8 m wide
    // and 4 m long whose body frame sits at road level: reaches about 60 km/h in 3 s and tops
    // out near 120 km/h on a flat road.
    static VehicleDef Arcade();
};

enum class EngineState { Off, Cranking, Running };

struct WheelState {
    glm::vec3 position{0.0f};  // world centre of the wheel
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool grounded = false;
    float compression = 0.0f;  // m, positive when compressed from rest
    float steer = 0.0f;        // radians, positive to the right
};

class VehicleModel {
public:
    VehicleModel(PhysicsWorld& world, BodyId chassis, const VehicleDef& def);
    ~VehicleModel();
    VehicleModel(const VehicleModel&) = delete;
    VehicleModel& operator=(const VehicleModel&) = delete;

    bool IsValid() const;  // the body is alive
    BodyId chassis() const { return chassis_; }
    const VehicleDef& def() const { return def_; }

    void FixedUpdate(float dt);

    // Inputs. Steering always comes from SetSteer; the pedals from the touch record unless
    // under external control.
    void SetThrottle(float v) { throttle_input_ = glm::clamp(v, 0.0f, 1.0f); }
    void SetBrake(float v) { brake_input_ = glm::clamp(v, 0.0f, 1.0f); }
    void SetHandbrake(float v) { handbrake_input_ = glm::clamp(v, 0.0f, 1.0f); }
    void SetSteer(float v) { steer_input_ = glm::clamp(v, -1.0f, 1.0f); }
    float throttleInput() const { return throttle_input_; }
    float brakeInput() const { return brake_input_; }
    float handbrakeInput() const { return handbrake_input_; }
    float steerInput() const { return steer_input_; }
    void SetExternalControl(bool external) { external_control_ = external; }
    bool externalControl() const { return external_control_; }
    void SetTouchInput(const TouchInput* touch) { touch_ = touch; }
    // The pedals as used in the last FixedUpdate, from whichever source.
    float throttle() const { return throttle_; }
    float brake() const { return brake_; }
    float handbrake() const { return handbrake_; }

    // Gears.
    int direction() const { return direction_; }  // +1 forward, -1 reverse, 0 neutral
    void SetDirection(int direction) { direction_ = direction > 0 ? 1 : (direction < 0 ? -1 : 0); }
    int gear() const { return gear_; }  // 0-based forward gear
    float rpm() const { return rpm_; }

    // Speed. The value is refreshed from the body in each FixedUpdate; setting it also sets the
    // body's velocity along its forward axis (backwards in reverse).
    float speedKmh() const { return speed_kmh_; }
    void SetSpeedKmh(float kmh);
    float forwardSpeedKmh() const { return forward_kmh_; }  // signed
    bool IsGrounded() const;
    int wheelsOnGround() const;

    // Engine.
    EngineState engineState() const { return engine_state_; }
    bool engineRunning() const { return engine_state_ == EngineState::Running; }
    void StartEngine();                          // running at once
    void StartEngineDelayed(float delay = -1.0f);  // cranks for delay (default crank_time) first
    void StopEngine();
    std::function<void(bool delayed)> on_engine_start;  // a start begins (the starter sound)

    // Engine sound. The three volumes are set by the game; the outputs are what an engine
    // audio source should play this step.
    float idle_volume = 0.3f;
    float min_volume = 0.4f;
    float max_volume = 1.0f;
    float idleSoundVolume() const { return idle_sound_; }
    float engineSoundVolume() const { return engine_sound_; }
    float engineSoundPitch() const { return engine_pitch_; }

    // Called at the end of every FixedUpdate, after the model's own forces, with the step time.
    std::function<void(float dt)> after_forces;

    int wheelCount() const { return static_cast<int>(def_.wheels.size()); }
    WheelState wheel(int i) const;

private:
    float TorqueAt(float rpm) const;
    float GearRatio() const;
    void ApplyAntiRoll();

    PhysicsWorld& world_;
    BodyId chassis_;
    VehicleDef def_;
    struct Raycaster;
    std::unique_ptr<Raycaster> raycaster_;
    std::unique_ptr<btRaycastVehicle> vehicle_;
    std::vector<std::pair<int, int>> axles_;  // left and right wheel of each axle
    float drive_radius_ = 0.34f;

    const TouchInput* touch_ = nullptr;
    bool external_control_ = false;
    float throttle_input_ = 0.0f, brake_input_ = 0.0f, handbrake_input_ = 0.0f, steer_input_ = 0.0f;
    float throttle_ = 0.0f, brake_ = 0.0f, handbrake_ = 0.0f;

    int direction_ = 1;
    int gear_ = 0;
    float shift_cooldown_ = 0.0f;
    float rpm_ = 0.0f;
    float speed_kmh_ = 0.0f;
    float forward_kmh_ = 0.0f;
    EngineState engine_state_ = EngineState::Off;
    float crank_left_ = 0.0f;
    float sound_load_ = 0.0f;
    float idle_sound_ = 0.0f, engine_sound_ = 0.0f, engine_pitch_ = 1.0f;
};

}  // namespace engine
