/*
 * Drives a car body as a Bullet raycast vehicle. The constructor adds the wheels, pairs them into
 * axles and attaches the vehicle to the physics world, and the destructor detaches it. FixedUpdate
 * reads the pedals, picks direction and gear from the road speed, and turns the result into engine
 * force, brake and steering per wheel, which Bullet uses when the world steps. Forces on the body
 * and the sound levels come last, from the same speeds and revs. Without a live body IsValid is
 * false, and the methods that touch the physics do nothing or return defaults.
 */
#include "platform/vehicle/vehicle_model.h"

#include <algorithm>
#include <cmath>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "platform/physics/physics_impl.h"

namespace engine {

namespace {

// 10 rad/s is about 95.5 rpm.
constexpr float kRadPerSecToRpm = 60.0f / (2.0f * 3.14159265f);

}  // namespace

// Wheels come in the order front left, front right, rear left, rear right, with left at negative
// x. The front pair steers and the rear pair takes the handbrake.
VehicleDef VehicleDef::Arcade() {
    VehicleDef def;
    const float x = 0.8f, y = 0.55f, front = 1.3f, rear = -1.25f;
    auto wheel = [&](float wx, float wz, bool front_axle) {
        WheelDef w;
        w.position = {wx, y, wz};
        w.steer = front_axle;
        w.handbrake = !front_axle;
        return w;
    };
    def.wheels = {wheel(-x, front, true), wheel(x, front, true), wheel(-x, rear, false), wheel(x, rear, false)};
    return def;
}

// Wheel rays see what the car's body would collide with, never triggers or the car itself.
struct VehicleModel::Raycaster : btVehicleRaycaster {
    Raycaster(PhysicsWorld& w, BodyId id, std::uint32_t layers) : world(w), chassis(id), ground(layers) {}

    // Bullet takes a non-null return as ground contact and reads the result only then, so it is
    // filled in on a hit alone.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        const btVector3 along = to - from;
        const float length = along.length();
        // Written this way round to turn away NaN as well as zero, since the length is a divisor
        // below.
        if (!(length > 0.0f)) return nullptr;
        RayQuery q;
        q.origin = ToGlm(from);
        q.direction = ToGlm(along);
        q.max_distance = length;
        // Read at each cast, so a chassis moved to another layer takes its wheels along.
        q.layer_mask = world.LayerMask(world.Layer(chassis)) & ground;
        q.ignore = chassis;
        RayHit hit;
        const btCollisionObject* obj = world.impl().RayCastObject(q, hit);
        if (!obj) return nullptr;
        result.m_hitPointInWorld = ToBt(hit.point);
        result.m_hitNormalInWorld = ToBt(hit.normal);
        // Share of the ray covered before the hit: 0.45 m along a 0.6 m ray gives 0.75.
        result.m_distFraction = hit.distance / length;
        return const_cast<btCollisionObject*>(obj);
    }

    PhysicsWorld& world;
    BodyId chassis;
    std::uint32_t ground;
};

// Stops early when the chassis has no body, leaving vehicle_ null, which IsValid reports.
VehicleModel::VehicleModel(PhysicsWorld& world, BodyId chassis, const VehicleDef& def)
    : world_(world), chassis_(chassis), def_(def) {
    PhysicsWorld::Impl& w = world_.impl();
    PhysicsBody* body = w.Get(chassis_);
    if (!body) return;
    // A sleeping body would not answer the engine, so sleep is ruled out both in our own record
    // and in Bullet.
    body->never_sleep = true;
    body->rb->forceActivationState(DISABLE_DEACTIVATION);

    raycaster_ = std::make_unique<Raycaster>(world_, chassis_, def_.ground_layers);
    btRaycastVehicle::btVehicleTuning tuning;
    // The vehicle keeps plain pointers to the rigid body and the raycaster, so both have to
    // outlive its use.
    vehicle_ = std::make_unique<btRaycastVehicle>(tuning, body->rb.get(), raycaster_.get());
    vehicle_->setCoordinateSystem(0, 1, 2);  // x right, y up, z forward
    float radius_sum = 0.0f;
    int driven = 0;
    for (const WheelDef& wd : def_.wheels) {
        btRaycastVehicle::btVehicleTuning t;
        t.m_suspensionStiffness = wd.stiffness;
        t.m_suspensionCompression = wd.damping_compression;
        t.m_suspensionDamping = wd.damping_relaxation;
        // Bullet wants the travel in centimetres: 0.2 m becomes 20.
        t.m_maxSuspensionTravelCm = wd.suspension_travel * 100.0f;
        t.m_frictionSlip = wd.friction;
        // Bullet clamps each wheel's suspension force to this value; its default of 6000 can be
        // too little for a heavy car landing hard.
        t.m_maxSuspensionForce = 1e6f;
        // Connection points are relative to the centre of mass, as the body's own transform is.
        btWheelInfo& info = vehicle_->addWheel(ToBt(wd.position - body->com), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                               wd.suspension_rest, wd.radius, t, wd.steer);
        // Scales the lever arm of sideways tyre forces: the lower it is, the less the car tips in
        // a bend.
        info.m_rollInfluence = def_.roll_influence;
        if (wd.drive) {
            radius_sum += wd.radius;
            ++driven;
        }
    }
    // Mean radius of the driven wheels: 0.30 and 0.34 give 0.32. With none driven, drive_radius_
    // keeps its initial value, which FixedUpdate still divides by.
    if (driven > 0) drive_radius_ = radius_sum / static_cast<float>(driven);
    for (int i = 0; i < wheelCount(); ++i) {
        for (int j = 0; j < wheelCount(); ++j) {
            const glm::vec3& a = def_.wheels[static_cast<std::size_t>(i)].position;
            const glm::vec3& b = def_.wheels[static_cast<std::size_t>(j)].position;
            // Demanding left first and right second enters a pair once and never a wheel with
            // itself. For the Arcade layout this gives (0, 1) and (2, 3).
            if (a.x < 0.0f && b.x > 0.0f && std::abs(a.z - b.z) < 0.2f) axles_.emplace_back(i, j);
        }
    }
    vehicle_->resetSuspension();
    // Attached last, so the world never steps a vehicle with wheels still to be added.
    w.AttachAction(chassis_, vehicle_.get());
}

VehicleModel::~VehicleModel() {
    // The world must let go of the vehicle before it is freed, or the next step would call into a
    // dead object.
    if (vehicle_) world_.impl().DetachAction(chassis_, vehicle_.get());
}

bool VehicleModel::IsValid() const { return vehicle_ && world_.IsAlive(chassis_); }

// Linear between curve points (x is rpm, y torque), flat beyond both ends; the points must be in
// rising rpm order. With (1000, 100) and (3000, 200), 2000 rpm gives 150. The divisor is at least
// 1, so two points at the same rpm do not divide by zero.
float VehicleModel::TorqueAt(float rpm) const {
    const auto& curve = def_.engine.torque_curve;
    if (curve.empty()) return 0.0f;
    if (rpm <= curve.front().x) return curve.front().y;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        if (rpm <= curve[i].x) {
            const float t = (rpm - curve[i - 1].x) / std::max(1.0f, curve[i].x - curve[i - 1].x);
            return curve[i - 1].y + t * (curve[i].y - curve[i - 1].y);
        }
    }
    return curve.back().y;
}

// Engine turns per wheel turn, such as 3.0 in gear times 4.0 final drive = 12. Where the ratios
// are positive so is the result, in reverse too; FixedUpdate puts the sign on the force.
float VehicleModel::GearRatio() const {
    const EngineDef& e = def_.engine;
    if (direction_ < 0) return e.reverse_ratio * e.final_drive;
    if (e.gear_ratios.empty()) return e.final_drive;
    return e.gear_ratios[static_cast<std::size_t>(std::clamp(gear_, 0, static_cast<int>(e.gear_ratios.size()) - 1))] *
           e.final_drive;
}

void VehicleModel::FixedUpdate(float dt) {
    if (!IsValid() || !(dt > 0.0f)) return;
    const EngineDef& e = def_.engine;

    // Pedals.
    if (!external_control_ && touch_) {
        // Under external control, or without a touch source, the inputs keep the values last set.
        throttle_input_ = glm::clamp(touch_->throttle, 0.0f, 1.0f);
        brake_input_ = glm::clamp(touch_->brake, 0.0f, 1.0f);
        handbrake_input_ = glm::clamp(touch_->handbrake, 0.0f, 1.0f);
    }
    throttle_ = throttle_input_;
    brake_ = brake_input_;
    handbrake_ = handbrake_input_;

    if (engine_state_ == EngineState::Cranking) {
        // The step in which the time runs out already counts as running.
        crank_left_ -= dt;
        if (crank_left_ <= 0.0f) engine_state_ = EngineState::Running;
    }
    const bool running = engine_state_ == EngineState::Running;

    const glm::quat rot = world_.Rotation(chassis_);
    const glm::vec3 forward = rot * glm::vec3(0, 0, 1);
    const glm::vec3 up = rot * glm::vec3(0, 1, 0);
    const glm::vec3 v = world_.Velocity(chassis_);
    const float v_forward = glm::dot(v, forward);
    // Total speed, sideways sliding included and never negative; forward_kmh_ is signed and leaves
    // the sliding out. 10 m/s is 36 km/h.
    speed_kmh_ = glm::length(v) * 3.6f;
    forward_kmh_ = v_forward * 3.6f;

    // Direction: a brake held at a standstill selects reverse, the throttle forward again; in
    // reverse the pedals swap roles.
    const bool standstill = std::abs(forward_kmh_) < def_.standstill_kmh;
    if (standstill && running) {
        // Throttle wins when both pedals are down. A brake held from speed first stops the car,
        // then, below standstill_kmh, becomes the reverse pedal; with the engine off the direction
        // stays put.
        if (direction_ >= 0 && brake_ > 0.0f && throttle_ <= 0.0f) direction_ = -1;
        else if (direction_ <= 0 && throttle_ > 0.0f) direction_ = 1;
    }
    // In reverse, a full brake pedal gives drive 1 and braking 0. With no direction chosen yet
    // there is no drive, and the brake still brakes.
    const float drive = direction_ > 0 ? throttle_ : (direction_ < 0 ? brake_ : 0.0f);
    const float braking = direction_ > 0 ? brake_ : (direction_ < 0 ? throttle_ : brake_);

    // Gearbox and engine speed, from the road speed.
    const float wheel_rate = std::abs(v_forward) / drive_radius_;
    // At most one shift every 0.4 s, so that the jump in rpm from a new ratio does not set off the
    // opposite shift at once.
    shift_cooldown_ = std::max(0.0f, shift_cooldown_ - dt);
    if (direction_ > 0 && shift_cooldown_ <= 0.0f) {
        const int last = std::max(0, static_cast<int>(e.gear_ratios.size()) - 1);
        const float gear_rpm = wheel_rate * GearRatio() * kRadPerSecToRpm;
        if (gear_rpm > e.shift_up_rpm && gear_ < last) {
            ++gear_;
            shift_cooldown_ = 0.4f;
        } else if (gear_rpm < e.shift_down_rpm && gear_ > 0) {
            --gear_;
            shift_cooldown_ = 0.4f;
        }
    }
    // Reverse has its own ratio; holding gear 0 here means the car pulls away forward in the
    // lowest gear.
    if (direction_ <= 0) gear_ = 0;
    // Worked out again because the gear may just have changed. 10 m/s on 0.32 m wheels is 31.25
    // rad/s, and at a ratio of 12 about 3581 rpm.
    const float wheel_rpm = wheel_rate * GearRatio() * kRadPerSecToRpm;
    // The revs follow the road speed, so a standing car idles and a downhill run cannot pass
    // max_rpm.
    rpm_ = running ? std::clamp(wheel_rpm, e.idle_rpm, e.max_rpm) : 0.0f;

    // Drive force at the wheels, faded out by the governor near the top speed.
    float force = 0.0f;
    if (running && direction_ != 0 && drive > 0.0f && braking <= 0.0f && handbrake_ <= 0.0f) {
        // Torque through the gears, over the wheel radius: 150 Nm * 12 * 0.9 / 0.32 = 5062.5 N at
        // full pedal.
        force = TorqueAt(rpm_) * drive * GearRatio() * e.efficiency / drive_radius_;
        const float limit = direction_ > 0 ? e.max_speed_kmh : e.max_reverse_kmh;
        const float along = forward_kmh_ * static_cast<float>(direction_);
        // Full force up to 90% of the limit, then a straight fall to zero: with a limit of 200,
        // 190 km/h leaves half. `along` is positive in the chosen direction, so this works in
        // reverse too.
        force *= std::clamp((limit - along) / (0.1f * limit), 0.0f, 1.0f);
        force *= static_cast<float>(direction_);
    }

    int driven = 0, handbraked = 0;
    for (const WheelDef& wd : def_.wheels) {
        // The counts split the totals, so drive and handbrake forces in the definition are for the
        // whole car, not per wheel.
        driven += wd.drive ? 1 : 0;
        handbraked += wd.handbrake ? 1 : 0;
    }
    const float h = world_.SubstepFor(dt);  // the vehicle's brakes work as impulses per sub-step
    const float n = static_cast<float>(std::max(1, wheelCount()));
    const float coast = (drive <= 0.0f && braking <= 0.0f) ? def_.coast_force / n : 0.0f;
    // The steering range narrows with speed: from 35 to 10 degrees, it is 22.5 at half of
    // high_speed_kmh and stays at 10 above it.
    const float limit_angle = glm::radians(glm::mix(def_.max_steer_angle, def_.high_speed_steer_angle,
                                                    std::clamp(speed_kmh_ / def_.high_speed_kmh, 0.0f, 1.0f)));
    for (int i = 0; i < wheelCount(); ++i) {
        const WheelDef& wd = def_.wheels[static_cast<std::size_t>(i)];
        const float wheel_force = (wd.drive && driven > 0) ? force / static_cast<float>(driven) : 0.0f;
        // The foot brake is shared by all the wheels, the handbrake by its own wheels only.
        float brake_force = braking * def_.brake_force / n + coast;
        if (wd.handbrake && handbraked > 0) brake_force += handbrake_ * def_.handbrake_force / static_cast<float>(handbraked);
        vehicle_->applyEngineForce(wheel_force, i);
        // Force times sub-step gives the impulse Bullet expects: 3000 N over 1/60 s is 50 N s.
        // Leaving out h would make braking depend on the step length.
        vehicle_->setBrake(wheel_force != 0.0f ? 0.0f : brake_force * h, i);
        // Bullet turns the wheel's forward axis towards +x (our right) for a positive angle.
        vehicle_->setSteeringValue(wd.steer ? steer_input_ * limit_angle : 0.0f, i);
    }

    // Body forces.
    const float v2 = v_forward * v_forward;
    // Pushes along the car's own down axis and grows with the square of forward speed: 0.5 at 20
    // m/s gives 200 N.
    if (def_.downforce > 0.0f) world_.AddForce(chassis_, -up * (def_.downforce * v2));
    // v times its length makes the drag quadratic while keeping it opposed to the motion: 0.4 at
    // 20 m/s gives 160 N.
    if (def_.air_drag > 0.0f) world_.AddForce(chassis_, -v * (def_.air_drag * glm::length(v)));
    ApplyAntiRoll();

    if (after_forces) after_forces(dt);

    // Engine sound: the idle loop fades as the load rises; pitch follows the revs.
    const float target_load = running ? drive : 0.0f;
    // Closes 16% of the gap per step at dt = 0.02; the cap at 1 prevents overshoot when dt exceeds
    // 0.125 s.
    sound_load_ += (target_load - sound_load_) * std::min(1.0f, 8.0f * dt);
    const float revs = running ? (rpm_ - e.idle_rpm) / std::max(1.0f, e.max_rpm - e.idle_rpm) : 0.0f;
    idle_sound_ = running ? idle_volume * (1.0f - sound_load_) : 0.0f;
    // The larger of load and revs decides, so an engine still spinning fast stays loud when the
    // throttle is lifted.
    engine_sound_ = running ? glm::mix(min_volume, max_volume, std::max(sound_load_, revs)) : 0.0f;
    engine_pitch_ = glm::mix(def_.min_pitch, def_.max_pitch, revs);
}

// Couples the two wheels of an axle by their difference in compression, as found by the latest
// wheel rays; a wheel in the air counts as 0. With both grounded the forces cancel and only a roll
// moment remains.
void VehicleModel::ApplyAntiRoll() {
    if (def_.anti_roll <= 0.0f) return;
    const glm::quat rot = world_.Rotation(chassis_);
    const glm::vec3 pos = world_.Position(chassis_);
    const glm::vec3 up = rot * glm::vec3(0, 1, 0);
    for (const auto& [l, r] : axles_) {
        const btWheelInfo& wl = vehicle_->getWheelInfo(l);
        const btWheelInfo& wr = vehicle_->getWheelInfo(r);
        const bool gl = wl.m_raycastInfo.m_isInContact;
        const bool gr = wr.m_raycastInfo.m_isInContact;
        const float cl = gl ? wl.getSuspensionRestLength() - wl.m_raycastInfo.m_suspensionLength : 0.0f;
        const float cr = gr ? wr.getSuspensionRestLength() - wr.m_raycastInfo.m_suspensionLength : 0.0f;
        // Compressions of 0.10 left and 0.04 right at a rate of 10000 give 600 N, up on the left
        // and down on the right.
        const float f = (cl - cr) * def_.anti_roll;
        // The bar lifts the body over the more compressed wheel and pulls it down over the other.
        if (gl) world_.AddForceAtPosition(chassis_, up * f, pos + rot * def_.wheels[static_cast<std::size_t>(l)].position);
        if (gr) world_.AddForceAtPosition(chassis_, -up * f, pos + rot * def_.wheels[static_cast<std::size_t>(r)].position);
    }
}

// Replaces the forward part of the velocity and keeps sideways and vertical motion: 5 m/s ahead
// with 1 m/s of slide becomes 10 and 1 for 36 km/h. In reverse a positive value means backwards.
void VehicleModel::SetSpeedKmh(float kmh) {
    speed_kmh_ = kmh;
    if (!IsValid()) return;
    const glm::vec3 forward = world_.Rotation(chassis_) * glm::vec3(0, 0, 1);
    const glm::vec3 v = world_.Velocity(chassis_);
    const float sign = direction_ < 0 ? -1.0f : 1.0f;
    world_.SetVelocity(chassis_, v - forward * glm::dot(v, forward) + forward * (sign * kmh / 3.6f));
    forward_kmh_ = sign * kmh;
}

bool VehicleModel::IsGrounded() const { return wheelsOnGround() > 0; }

int VehicleModel::wheelsOnGround() const {
    if (!IsValid()) return 0;
    int n = 0;
    for (int i = 0; i < vehicle_->getNumWheels(); ++i) n += vehicle_->getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
    return n;
}

// Skips cranking. The hook gets false for an immediate start and true for a delayed one, and is
// called before the state changes.
void VehicleModel::StartEngine() {
    if (on_engine_start) on_engine_start(false);
    engine_state_ = EngineState::Running;
    crank_left_ = 0.0f;
}

// Does nothing unless the engine is off, so repeated calls cannot restart the cranking. A negative
// delay means def_.crank_time; zero starts at once. FixedUpdate counts the time down.
void VehicleModel::StartEngineDelayed(float delay) {
    if (engine_state_ != EngineState::Off) return;
    if (on_engine_start) on_engine_start(true);
    crank_left_ = delay >= 0.0f ? delay : def_.crank_time;
    engine_state_ = crank_left_ > 0.0f ? EngineState::Cranking : EngineState::Running;
}

// Also cancels a start in progress. The sound levels follow at the next FixedUpdate.
void VehicleModel::StopEngine() {
    engine_state_ = EngineState::Off;
    crank_left_ = 0.0f;
    rpm_ = 0.0f;
}

// An index out of range or a dead chassis gives a default WheelState. Though const, this writes to
// Bullet's own wheel data.
WheelState VehicleModel::wheel(int i) const {
    WheelState s;
    if (!IsValid() || i < 0 || i >= vehicle_->getNumWheels()) return s;
    // Refreshing the transform clears the contact flag until the next step's rays: keep it.
    btWheelInfo& info = vehicle_->getWheelInfo(i);
    const bool contact = info.m_raycastInfo.m_isInContact;
    // False takes the body's stepped pose, not the one interpolated for drawing.
    vehicle_->updateWheelTransform(i, false);
    info.m_raycastInfo.m_isInContact = contact;
    s.position = ToGlm(info.m_worldTransform.getOrigin());
    s.rotation = ToGlm(info.m_worldTransform.getRotation());
    s.grounded = info.m_raycastInfo.m_isInContact;
    // How much shorter the suspension is than at rest; set to 0 in the air, where there is no
    // contact to measure.
    s.compression = s.grounded ? info.getSuspensionRestLength() - info.m_raycastInfo.m_suspensionLength : 0.0f;
    s.steer = info.m_steering;
    return s;
}

}  // namespace engine
