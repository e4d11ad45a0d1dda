/*
 * Turns the component's fields into a VehicleModel, feeds it inputs each physics step and shows
 * its results each frame. EnsureModel() is the gate: the physics step, engine starts,
 * SetDirection() and ApplyTuning() pass through it, and it builds the model again when the rigid
 * body behind it has changed. Readers such as rpm() and gear() build nothing and return resting
 * values while there is no model. A start requested before the body exists waits in
 * pending_start_. Update works from the state the last physics step left, placing the wheels and
 * gliding the engine sound.
 */
#include "platform/vehicle/vehicle_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/vehicle_damage.h"
#include "platform/vehicle/vehicle_scene.h"

namespace engine {

void WheelSetup::Fields(FieldVisitor& v) {
    v.Field("model", model);
    v.Field("position", position);
    v.Field("radius", radius);
    v.Field("suspensionRest", suspensionRest);
    v.Field("suspensionTravel", suspensionTravel);
    v.Field("stiffness", stiffness);
    v.Field("dampingCompression", dampingCompression);
    v.Field("dampingRelaxation", dampingRelaxation);
    v.Field("friction", friction);
    v.Field("steer", steer);
    v.Field("drive", drive);
    v.Field("handbrake", handbrake);
}

void TorquePoint::Fields(FieldVisitor& v) {
    v.Field("rpm", rpm);
    v.Field("torque", torque);
}

// Most tuning fields have no initializer in the class, so this is where they get a defined value.
// A new tuning field of that kind needs a line here, one in Fields() and one in BuildDef() to
// reach the model.
VehicleController::VehicleController() {
    // The arcade car's values, which a template overrides field by field.
    const VehicleDef d = VehicleDef::Arcade();
    const EngineDef& e = d.engine;
    idleRpm = e.idle_rpm;
    maxRpm = e.max_rpm;
    for (const glm::vec2& p : e.torque_curve) torqueCurve.push_back({p.x, p.y});
    gearRatios = e.gear_ratios;
    reverseRatio = e.reverse_ratio;
    finalDrive = e.final_drive;
    efficiency = e.efficiency;
    shiftUpRpm = e.shift_up_rpm;
    shiftDownRpm = e.shift_down_rpm;
    maxSpeed = e.max_speed_kmh;
    maxReverseSpeed = e.max_reverse_kmh;
    maxSteerAngle = d.max_steer_angle;
    highSpeedSteerAngle = d.high_speed_steer_angle;
    highSpeedSteerSpeed = d.high_speed_kmh;
    brakeForce = d.brake_force;
    handbrakeForce = d.handbrake_force;
    coastForce = d.coast_force;
    downforce = d.downforce;
    airDrag = d.air_drag;
    antiRoll = d.anti_roll;
    rollInfluence = d.roll_influence;
    standstillSpeed = d.standstill_kmh;
    engineStartTime = d.crank_time;
    minEnginePitch = d.min_pitch;
    maxEnginePitch = d.max_pitch;
}

VehicleController::~VehicleController() = default;

void VehicleController::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("wheels", wheels);
    v.Field("idleRpm", idleRpm);
    v.Field("maxRpm", maxRpm);
    v.Field("torqueCurve", torqueCurve);
    v.Field("gearRatios", gearRatios);
    v.Field("reverseRatio", reverseRatio);
    v.Field("finalDrive", finalDrive);
    v.Field("efficiency", efficiency);
    v.Field("shiftUpRpm", shiftUpRpm);
    v.Field("shiftDownRpm", shiftDownRpm);
    v.Field("maxSpeed", maxSpeed);
    v.Field("maxReverseSpeed", maxReverseSpeed);
    v.Field("maxSteerAngle", maxSteerAngle);
    v.Field("highSpeedSteerAngle", highSpeedSteerAngle);
    v.Field("highSpeedSteerSpeed", highSpeedSteerSpeed);
    v.Field("brakeForce", brakeForce);
    v.Field("handbrakeForce", handbrakeForce);
    v.Field("coastForce", coastForce);
    v.Field("downforce", downforce);
    v.Field("airDrag", airDrag);
    v.Field("antiRoll", antiRoll);
    v.Field("rollInfluence", rollInfluence);
    v.Field("groundLayers", groundLayers);
    v.Field("standstillSpeed", standstillSpeed);
    v.Field("engineStartTime", engineStartTime);
    v.Field("minEnginePitch", minEnginePitch);
    v.Field("maxEnginePitch", maxEnginePitch);
    v.Field("maxWheelTilt", maxWheelTilt);
    v.Field("idleEngineVolume", idleEngineVolume);
    v.Field("minEngineVolume", minEngineVolume);
    v.Field("maxEngineVolume", maxEngineVolume);
    v.Field("engineVolumeScale", engineVolumeScale);
    v.Field("engineSound", engineSound);
    v.Clip("engineStartClip", engineStartClip);
    v.Field("externalController", externalController);
    v.Field("throttleInput", throttleInput);
    v.Field("brakeInput", brakeInput);
    v.Field("steerInput", steerInput);
    v.Field("handbrakeInput", handbrakeInput);
    v.Field("runEngineAtStart", runEngineAtStart);
    v.Field("playerVehicle", playerVehicle);
}

void VehicleController::Methods(MethodTable& t) {
    // StartEngine takes a flag, so the two wrappers without arguments are bound in its place.
    t.Add("StartEngine", &VehicleController::StartEngineNow);
    t.Add("StartEngineDelayed", &VehicleController::StartEngineDelayed);
    t.Add("KillEngine", &VehicleController::KillEngine);
}

VehicleDef VehicleController::BuildDef() const {
    // Starting from the arcade preset keeps its values for whatever has no field here, and its
    // wheel layout when `wheels` is empty.
    VehicleDef d = VehicleDef::Arcade();
    if (!wheels.empty()) {
        // The preset's wheels are replaced as a whole, in list order. UpdateWheels() relies on
        // that order: wheel i of the model is shown by wheels[i].
        d.wheels.clear();
        for (const WheelSetup& w : wheels) {
            WheelDef wd;
            wd.position = w.position;
            wd.radius = w.radius;
            wd.suspension_rest = w.suspensionRest;
            wd.suspension_travel = w.suspensionTravel;
            wd.stiffness = w.stiffness;
            wd.damping_compression = w.dampingCompression;
            wd.damping_relaxation = w.dampingRelaxation;
            wd.friction = w.friction;
            wd.steer = w.steer;
            wd.drive = w.drive;
            wd.handbrake = w.handbrake;
            d.wheels.push_back(wd);
        }
    }
    EngineDef& e = d.engine;
    e.idle_rpm = idleRpm;
    e.max_rpm = maxRpm;
    // Unlike the wheels, the curve has no fallback: an empty torqueCurve gives the model an empty
    // curve.
    e.torque_curve.clear();
    for (const TorquePoint& p : torqueCurve) e.torque_curve.emplace_back(p.rpm, p.torque);
    e.gear_ratios = gearRatios;
    e.reverse_ratio = reverseRatio;
    e.final_drive = finalDrive;
    e.efficiency = efficiency;
    e.shift_up_rpm = shiftUpRpm;
    e.shift_down_rpm = shiftDownRpm;
    e.max_speed_kmh = maxSpeed;
    e.max_reverse_kmh = maxReverseSpeed;
    d.max_steer_angle = maxSteerAngle;
    d.high_speed_steer_angle = highSpeedSteerAngle;
    d.high_speed_kmh = highSpeedSteerSpeed;
    d.brake_force = brakeForce;
    d.handbrake_force = handbrakeForce;
    d.coast_force = coastForce;
    d.downforce = downforce;
    d.air_drag = airDrag;
    d.anti_roll = antiRoll;
    d.roll_influence = rollInfluence;
    // The default of -1 becomes a mask with all 32 bits set.
    d.ground_layers = static_cast<std::uint32_t>(groundLayers);
    d.standstill_kmh = standstillSpeed;
    d.crank_time = engineStartTime;
    d.min_pitch = minEnginePitch;
    d.max_pitch = maxEnginePitch;
    return d;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void VehicleController::Awake() {
    // A source assigned beforehand is kept. Otherwise the whole list is walked without a break, so
    // with several "engine" sources the last one is used.
    if (!engineSound) {
        for (AudioSource* s : gameObject().GetComponents<AudioSource>()) {
            if (s->clip.name == "engine") engineSound = s;
        }
    }
    if (!engineSound) {
        auto& s = gameObject().AddComponent<AudioSource>();
        s.clip.name = "engine";
        s.loop = true;
        // Silent until UpdateSound() starts it and raises the volume.
        s.volume = 0.0f;
        engineSound = &s;
    }
    // The engine's sounds are made here, while the level loads, not in the frame the engine starts.
    if (AudioSystem* sys = AudioSystem::Current()) {
        sys->Clip(engineSound->clip.name);
        sys->Clip(engineStartClip.name);
    }
}

void VehicleController::OnEnable() {
    // The player vehicle enabled last takes the slot.
    if (playerVehicle) VehicleScene::activePlayerVehicle = this;
}

void VehicleController::OnDisable() {
    // Another car may have taken the slot since, so it is cleared only while it still points here.
    if (VehicleScene::activePlayerVehicle.Get() == this) VehicleScene::activePlayerVehicle = nullptr;
    if (sound_playing_ && engineSound) engineSound->Stop();
    sound_playing_ = false;
    // Engine state and direction go with the model. After enabling again, EnsureModel() finds no
    // old model to copy from, so it uses direction 1 and restarts no engine by itself.
    DropModel();
}

// Dropping twice does no harm, so it does not matter whether OnDisable() has already done it.
void VehicleController::OnDestroy() { DropModel(); }

void VehicleController::Start() {
    // Fast cars sweep their motion so thin walls and triggers are never skipped.
    if (Rigidbody* rb = GetComponent<Rigidbody>()) rb->SetContinuous(true);
    // An engine already started by other code is left alone. If the body is not there yet,
    // StartEngine() stores the request.
    if (runEngineAtStart && !engineRunning()) StartEngine(true);
}

// Returns true only with a model that drives the current body, so callers may use model_ without a
// check after that. When nothing has changed it costs a few comparisons, which is why it can run
// every physics step.
bool VehicleController::EnsureModel() {
    Rigidbody* rb = GetComponent<Rigidbody>();
    if (!rb || !rb->hasBody()) {
        if (model_) DropModel();
        rb_ = rb;
        return false;
    }
    // The same Rigidbody component can get a new body, so the body id is compared as well as the
    // pointer.
    if (model_ && rb == rb_ && model_->chassis() == rb->bodyId() && model_->IsValid()) return true;
    // First build, or the body was made again (switched off and on, a scene change): a new model
    // that keeps the engine's state.
    const bool wasRunning = model_ && model_->engineState() != EngineState::Off;
    const int wasDirection = model_ ? model_->direction() : 1;
    DropModel();
    rb_ = rb;
    PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics) return false;
    world_ = physics->sharedWorld();
    model_ = std::make_unique<VehicleModel>(*world_, rb->bodyId(), BuildDef());
    model_->SetExternalControl(true);  // the controller hands it the pedals, from wherever they come
    model_->SetDirection(wasDirection);
    // The engine is restarted before on_engine_start is attached, so carrying a running engine
    // over makes no start sound.
    if (wasRunning) model_->StartEngine();
    model_->on_engine_start = [this](bool delayed) { PlayStartSound(!delayed); };
    model_->after_forces = [this](float dt) {
        // The hook is looked up at each call, so it may be set or replaced after the model is
        // built.
        if (onAfterForces) onAfterForces(dt);
    };
    // A stored start runs after the callback is attached, so this one is heard. The request is
    // cleared first so that it is used once; StartEngine() calls EnsureModel() again, which then
    // returns early with the new model.
    if (pending_start_ != 0) {
        const int start = pending_start_;
        pending_start_ = 0;
        StartEngine(start == 1);
    }
    return true;
}

void VehicleController::DropModel() {
    // The model goes first, while world_ still keeps alive the world its body is in.
    model_.reset();
    world_.reset();
}

void VehicleController::ApplyTuning() {
    // Read before the drop: EnsureModel() will find no old model and would fall back to direction
    // 1 with the engine not restarted.
    const bool running = engineRunning();
    const int dir = direction();
    DropModel();
    if (EnsureModel()) {
        model_->SetDirection(dir);
        if (running) {
            // EnsureModel() has just attached the callback, so it has to come off around this
            // start.
            model_->on_engine_start = nullptr;  // a rebuild is not a start: no sound
            model_->StartEngine();
            model_->on_engine_start = [this](bool delayed) { PlayStartSound(!delayed); };
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The physics step

void VehicleController::FeedInputs() {
    // The touch values are written into the public input fields, so those show what the car really
    // used. It also means that pedal values set by code are overwritten each step unless
    // externalController is set.
    if (!externalController) {
        const TouchInput& touch = TouchInput::Shared();
        throttleInput = std::clamp(touch.throttle, 0.0f, 1.0f);
        brakeInput = std::clamp(touch.brake, 0.0f, 1.0f);
        // The stronger of the two wins: a handbrake of 0.3 with a brake button at 0.8 gives 0.8.
        handbrakeInput = std::max(std::clamp(touch.handbrake, 0.0f, 1.0f), BrakeButton::Held());
    }
    model_->SetThrottle(throttleInput);
    model_->SetBrake(brakeInput);
    model_->SetHandbrake(handbrakeInput);
    model_->SetSteer(steerInput);
    // Sent on every step, so changed volumes take effect without ApplyTuning(), unlike the values
    // in BuildDef().
    model_->idle_volume = idleEngineVolume;
    model_->min_volume = minEngineVolume;
    model_->max_volume = maxEngineVolume;
}

void VehicleController::FixedUpdate() {
    if (!EnsureModel()) return;
    // Called before the inputs are read, so values the hook writes act in this same step.
    if (onBeforeStep) onBeforeStep();
    FeedInputs();
    model_->FixedUpdate(Time().fixedDeltaTime);
    speed_ = model_->speedKmh();
}

// ---------------------------------------------------------------------------------------------
// Frame

void VehicleController::Update() {
    // The model is built in the physics step or by a start, not here; frames before that leave
    // wheels and sound untouched.
    if (!model_ || !model_->IsValid()) return;
    UpdateWheels();
    UpdateSound();
}

void VehicleController::UpdateWheels() {
    // The counts can differ: with an empty `wheels` the model has the arcade wheels but there is
    // nothing to place, and the list may have been edited since the model was built.
    const std::size_t n = std::min(wheels.size(), static_cast<std::size_t>(model_->wheelCount()));
    for (std::size_t i = 0; i < n; ++i) {
        Transform* shown = wheels[i].model.Get();
        if (!shown) continue;
        const WheelState s = model_->wheel(static_cast<int>(i));
        glm::quat rot = s.rotation;
        if (const float tilt = wheelTilt(static_cast<int>(i)); tilt != 0.0f) {
            // A damaged wheel leans out at the top, about the car's forward axis.
            const float side = wheels[i].position.x < 0.0f ? 1.0f : -1.0f;
            // Multiplied on the left, so the lean comes after the wheel's own rotation, about an
            // axis that does not spin with it. With maxWheelTilt 12 and damage 0.5 the tilt is 6:
            // a wheel at x = -0.8 turns by +6 degrees, one at x = 0.8 by -6.
            rot = glm::angleAxis(glm::radians(tilt * side), transform().forward()) * rot;
        }
        shown->SetPositionAndRotation(s.position, rot);
    }
}

void VehicleController::UpdateSound() {
    AudioSource* src = engineSound.Get();
    if (!src) return;
    if (model_->engineRunning()) {
        // An idle part of 0.3 and an engine part of 1.0 add up to 1.3 at scale 1, which is held to
        // 1.
        const float volume = std::clamp((model_->idleSoundVolume() + model_->engineSoundVolume()) * engineVolumeScale, 0.0f, 1.0f);
        const float pitch = model_->engineSoundPitch();
        // isPlaying() is checked too, so a source that was stopped from elsewhere is started again
        // while the engine runs.
        if (!sound_playing_ || !src->isPlaying()) {
            heard_volume_ = 0.0f;  // fades in from silence
            heard_pitch_ = pitch;
            src->SetLoop(true);
            src->volume = 0.0f;
            src->pitch = pitch;
            src->Play();
            sound_playing_ = true;
        }
        // Sound runs on real time: the glide too.
        const float dt = std::max(0.0f, Time().unscaledDeltaTime);
        // The exponential makes the glide independent of frame rate. A 0.016 s frame closes 1 -
        // exp(-0.2), about 18 percent of the gap, and two frames of 0.008 s close the same share;
        // after 0.08 s about 63 percent is closed.
        const float k = 1.0f - std::exp(-dt / kEngineGlideSeconds);
        heard_volume_ += (volume - heard_volume_) * k;
        heard_pitch_ += (pitch - heard_pitch_) * k;
        src->SetVolume(heard_volume_);
        src->SetPitch(heard_pitch_);
    } else if (sound_playing_) {
        src->Stop();
        // The loop ends at once, without a fade. The cleared flag makes the next run begin from
        // silence.
        sound_playing_ = false;
    }
}

// The model reports whether the start was delayed and the callbacks invert that, so true here
// means an immediate start.
void VehicleController::PlayStartSound(bool instant) {
    if (onEngineStartSound) {
        onEngineStartSound(instant);
        return;
    }
    if (AudioSource* src = engineSound.Get(); src && !engineStartClip.empty()) src->PlayOneShot(engineStartClip);
}

// ---------------------------------------------------------------------------------------------
// State

float VehicleController::forwardSpeed() const { return model_ ? model_->forwardSpeedKmh() : 0.0f; }
int VehicleController::direction() const { return model_ ? model_->direction() : 1; }

void VehicleController::SetDirection(int d) {
    // The direction is not stored for later: without a body the request is dropped, whereas
    // StartEngine() keeps its own.
    if (EnsureModel()) model_->SetDirection(d);
}

int VehicleController::gear() const { return model_ ? model_->gear() : 0; }
float VehicleController::rpm() const { return model_ ? model_->rpm() : 0.0f; }
bool VehicleController::engineRunning() const { return model_ && model_->engineRunning(); }
bool VehicleController::engineStarting() const {
    // A delayed start still waiting for the body counts as starting; a waiting instant one (1)
    // does not.
    return (model_ && model_->engineState() == EngineState::Cranking) || pending_start_ == 2;
}

void VehicleController::StartEngine(bool instant) {
    if (!EnsureModel()) {
        // There is one slot, so a later request replaces an earlier one.
        pending_start_ = instant ? 1 : 2;  // started once the car has its body
        return;
    }
    if (instant) model_->StartEngine();
    else model_->StartEngineDelayed(engineStartTime);
}

void VehicleController::KillEngine() {
    // Without this, a start requested before the body existed would still fire once the model is
    // built.
    pending_start_ = 0;
    if (model_) model_->StopEngine();
}

bool VehicleController::IsGrounded() const { return model_ && model_->IsGrounded(); }
int VehicleController::wheelsOnGround() const { return model_ ? model_->wheelsOnGround() : 0; }

float VehicleController::wheelTilt(int wheel) const {
    const VehicleDamage* d = damage();
    // A car without a damage component has straight wheels.
    return d ? d->wheelDamage(wheel) * maxWheelTilt : 0.0f;
}

VehicleDamage* VehicleController::damage() const { return GetComponent<VehicleDamage>(); }

// ---------------------------------------------------------------------------------------------

void RegisterVehicleComponents(ComponentRegistry& registry) {
    registry.Register<VehicleController>();
    registry.Register<VehicleDamage>();
    registry.Register<BrakeButton>();
    registry.Register<PedalControl>();
    if (!MeshCollider::HasMeshSource()) {
        MeshCollider::SetMeshSource([](const MeshCollider& c, std::vector<glm::vec3>& vertices,
                                       std::vector<std::uint32_t>& indices) {
            const render::MeshData* data = nullptr;
            // A named mesh takes priority, and the renderer is asked only when the name is empty.
            // A name the library does not know therefore yields no mesh, even if the object has a
            // renderer.
            if (!c.mesh.empty()) {
                data = MeshLibrary::Get(c.mesh.name);
            } else if (const auto* r = c.GetComponent<MeshRenderer>()) {
                data = r->meshData();
            }
            // On failure the output vectors are left as they came in.
            if (!data || data->empty()) return false;
            vertices = data->positions;
            indices = data->indices;
            return true;
        });
    }
}

}  // namespace engine
