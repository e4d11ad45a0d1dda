#include "game/vehicle/follow_track.h"

#include "game/flow/handles.h"
#include "game/vehicle/camera_follow.h"
#include "game/vehicle/car_upgrades.h"

#include <algorithm>

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/render/render_components.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/vehicle/vehicle_scene.h"

namespace carsmash {

namespace {

GameManager* Manager() { return GameManager::instance.Get(); }

void PressBrake(bool pressed) {
    GameManager* gm = Manager();
    if (!gm || !gm->brakeButton) return;
    gm->brakeButton->input = pressed ? 1.0f : 0.0f;
    gm->brakeButton->pressed = pressed;
}

}  // namespace

void FollowTrack::Fields(engine::FieldVisitor& v) {
    // Everything per car, in declaration order: the car template sets the editor data; the state
    // the follower fills in itself is declared too, so the scenario driver can read it by name.
    Super::Fields(v);
    v.Field("IsAI", IsAI);
    v.Field("IsTrain", IsTrain);
    v.Field("resultDistance", resultDistance);
    v.Field("maximumHeight", maximumHeight);
    v.Field("AirTime", AirTime);
    v.Field("mynavigatorInput", mynavigatorInput);
    v.Field("startSpeed", startSpeed);
    v.Field("steerSensitivity", steerSensitivity);
    v.Field("newSpeed", newSpeed);
    v.Field("StopCar", StopCar);
    v.Field("ForwardFollower", ForwardFollower);
    v.Field("ReverseFollower", ReverseFollower);
    v.Field("ai_projector", ai_projector);
    v.Field("ForwardProjector", ForwardProjector);
    v.Field("ReverseProjector", ReverseProjector);
    v.Field("carProjector", carProjector);
    v.Field("splineComputer", splineComputer);
    v.Field("carController", carController);
    v.Field("particles", particles);
    v.Field("rb", rb);
    v.Field("steerInput", steerInput);
    v.Field("lerpSpeed", lerpSpeed);
    v.Field("hitsound", hitsound);
    v.Field("smoothedSteer", smoothedSteer);
    v.Field("CanFollowSplinePath", CanFollowSplinePath);
    v.Field("FollowPath", FollowPath);
    v.Field("IsFail", IsFail);
    v.Field("Health", Health);
    v.Field("AIHealth", AIHealth);
    v.Field("sp", sp);
    v.Field("target_dir", target_dir);
    v.Field("downVector", downVector);
    v.Field("rayPoint", rayPoint);
    v.Field("newResult", newResult);
    v.Material("material", material);
    v.Asset("m_MainTexture", "texture", m_MainTexture);
    v.Field("finishpoint", finishpoint);
    v.Field("finishpoint1", finishpoint1);
    v.Field("playericon", playericon);
    v.Field("brokenglass", brokenglass);
    v.Field("roadLayer", roadLayer);
    // Tag names the contact rules compare against.
    v.Field("wall", wall);
    v.Field("brickwall", brickwall);
    v.Field("hammar", hammer);
    v.Field("centerevent", centerevent);
    v.Field("pinball", pinball);
    v.Field("pinball1", pinball1);
    v.Field("wood", wood);
    v.Field("wood1", wood1);
    v.Field("wood2", wood2);
    v.Field("wood3", wood3);
    v.Field("wood4", wood4);
    v.Field("wood5", wood5);
    v.Field("wood6", wood6);
    v.Field("roadr", roadr);
    v.Field("roadl", roadl);
    v.Field("roadc", roadc);
    v.Field("bottles", bottles);
    v.Field("cannon", cannon);
    v.Field("ragdoll", ragdoll);
    v.Field("finish", finish);
    v.Field("barrier", barrier);
    v.Field("stop", stop);
    v.Field("roller", roller);
    v.Field("plate", plate);
    v.Field("car", car);
    v.Field("gate", gate);
    v.Field("vlc", vlc);
    v.Field("onex", onex);
    v.Field("twox", twox);
    v.Field("threex", threex);
    v.Field("fourx", fourx);
    v.Field("fivex", fivex);
    v.Field("player", player);
    v.Field("railbarrier", railbarrier);
    v.Field("train", train);
    v.Field("ice", ice);
    v.Field("fail", fail);
    v.Field("hide", hide);
    v.Field("hide1", hide1);
}

void FollowTrack::Methods(engine::MethodTable& t) {
    t.Add("Icon", &FollowTrack::Icon);
    t.Add("AllignCar", &FollowTrack::AlignCar);
    t.Add("AiDisable", &FollowTrack::AiDisable);
    t.Add("AddCrack", &FollowTrack::AddCrack);
    ContactMethods(t);
}

// ---------------------------------------------------------------- set-up

void FollowTrack::Awake() {
    instance = this;
    // The player's car is the chase camera's target from the moment it is made.
    if (!IsAI)
        if (CameraFollow* cam = ChaseCamera()) cam->target = &transform();
}

void FollowTrack::OnEnable() {
    brokenglass = false;
    carController = GetComponent<engine::VehicleController>();
    rb = GetComponent<engine::Rigidbody>();
    StopCar = false;
    IsWin = false;
    hitsound = false;
    Health = 1.0f;
    if (GameManager* gm = Manager(); gm && gm->Healthbar) gm->Healthbar->SetFillAmount(1.0f);
    IsFail = false;
    firstGrounded = false;
    HookController();
    InstallDamageHooks();
    if (IsAI) {
        if (carController) {
            carController->throttleInput = 0.0f;
            carController->externalController = true;
        }
        AIHealth = 1.0f;
    }
}

void FollowTrack::OnDisable() {
    if (engine::Material* m = engine::Materials::Get(material.name)) {
        m->DisableKeyword("_EMISSION");
        m->SetTexture("_MainTex", "");
    }
}

void FollowTrack::Start() {
    if (!IsAI) {
        if (GameManager* gm = Manager()) {
            ForwardFollower = gm->ForwardFollower.Get();
            ReverseFollower = gm->ReverseFollower.Get();
            ForwardProjector = gm->ForwardProjector.Get();
            ReverseProjector = gm->ReverseProjector.Get();
            splineComputer = gm->splineComputer.Get();
        }
        if (ai_projector) ai_projector->projectTarget = &transform();
        TuneForTheDriver();
    }
    initializationSpline();
    Invoke("Icon", 0.2f);
}

void FollowTrack::TuneForTheDriver() {
    engine::VehicleController* c = carController.Get();
    if (!c) return;
    ApplyUpgrades(*c, rb.Get(), UpgradeEffectOf(GameManager::brakeLevel(), GameManager::Suspensionlvl(), GameManager::Enginelvl()));
}

void FollowTrack::initializationSpline() {
    // The car's own projector: it reports, never moves the car (automatic projection stays off).
    auto& p = gameObject().AddComponent<engine::SplineProjector>();
    p.updateMode = static_cast<int>(engine::SplineProjector::UpdateMode::FixedUpdate);
    p.autoUpdate = true;
    p.projectTarget = &transform();
    p.targetObject = &gameObject();
    p.autoProject = false;
    p.direction = 1;
    sp = &p;
    carProjector = &p;
    if (ai_projector) {
        engine::Transform* from = &ai_projector->transform();
        if (ForwardProjector) ForwardProjector->projectTarget = from;
        if (ReverseProjector) ReverseProjector->projectTarget = from;
    }
    AssignNewSpline(splineComputer.Get());
}

void FollowTrack::AssignNewSpline(engine::TrackSpline* spline) {
    for (engine::SplineProjector* p : {carProjector.Get(), ai_projector.Get(), ForwardProjector.Get(), ReverseProjector.Get()})
        if (p) p->SetSpline(spline);
    CanFollowSplinePath = true;
}

void FollowTrack::Icon() {
    GameManager* gm = Manager();
    if (gm && gm->isBoss) SetActive(playericon, true);
}

// ---------------------------------------------------------------- per frame

void FollowTrack::Update() {
    stepsSinceUpdate_ = 0;
    engine::VehicleController* c = carController.Get();
    if (!c || !ai_projector) return;

    // 1. Look-ahead point along the gear's direction.
    newResult = LookAhead(c->direction());

    // 2. Engine sound: quiet at a standstill.
    if (c->engineRunning()) {
        const bool still = c->speed() <= 0.2f;
        c->idleEngineVolume = still ? 0.0f : 0.009f;
        c->minEngineVolume = still ? 0.0f : 0.015f;
        c->maxEngineVolume = still ? 0.0f : 0.065f;
    }

    // 3.
    Navigation1();

    // 4. The rival goes at full throttle once the countdown releases it.
    if (IsAI) {
        GameManager* gm = Manager();
        if (gm && gm->StartAI) c->throttleInput = 1.0f;
    }

    // 5.
    OutcomeChecks();
}

void FollowTrack::Navigation1() {
    engine::VehicleController* c = carController.Get();
    engine::SplineProjector* own = carProjector.Get();
    if (!c || !own) return;

    auto& touch = engine::TouchInput::Shared();
    if (!CanFollowSplinePath || IsWin) {
        FollowPath = false;
        own->applyPositionY = false;
        // A car let go of between a ramp's follow-off and follow-on triggers came to rest there
        // with its brake pressed and its stop damping on, and no step ever released them: holding
        // the throttle again drives it on, as it does anywhere else.
        if (!IsWin && !IsAI && (touch.throttle >= 1.0f || touch.brake >= 1.0f)) {
            PressBrake(false);
            StopCar = false;
        }
        return;
    }

    const int gear = c->direction();
    if (gear == -1 && ai_projector && ai_projector->percent() <= 0.0) {
        // Reversing past the start of the track: stop dead.
        StopCar = true;
        touch.brake = 0.0f;
        PressBrake(true);
        c->SetSpeed(0.0f);
        own->autoProject = false;
    } else if (gear == 1) {
        PressBrake(false);
    }

    if (c->speed() == 0.0f) own->autoProject = false;

    const float speed = c->speed();
    if (speed <= 1.0f || IsWin) {
        startSpeed = 0.0f;
        FollowPath = false;
        return;
    }

    // The cap tests the previous step's factor, so at speed the factor alternates.
    const float f = startSpeed > 25.0f ? (IsAI ? 13.0f : 25.0f) : speed * steerSensitivity;
    startSpeed = f;
    automove(f);
    FollowPath = false;
    own->applyPositionY = false;

    // Hold to drive; letting go brakes the player's car to a stop.
    if (touch.throttle >= 1.0f || touch.brake >= 1.0f) {
        PressBrake(false);
        StopCar = false;
    } else if (!IsAI) {
        startSpeed = 0.0f;
        FollowPath = false;
        StopCar = true;
        PressBrake(true);
        touch.handbrake = 1.0f;
    }
}

double FollowTrack::LookAhead(int gear) {
    double p = ai_projector->percent();
    if (gear == 1 || gear == -1) {
        engine::SplineProjector* proj = gear == 1 ? ForwardProjector.Get() : ReverseProjector.Get();
        engine::Transform* marker = gear == 1 ? ForwardFollower.Get() : ReverseFollower.Get();
        p += gear * static_cast<double>(resultDistance);
        if (proj && marker) {
            proj->SetPercent(p);
            marker->SetPosition(proj->position());
            target_dir = marker->position() - transform().position();
        }
    }
    return p;
}

void FollowTrack::SteerBetweenFrames() {
    engine::VehicleController* c = carController.Get();
    if (!c || !ai_projector || !CanFollowSplinePath || IsWin || c->speed() <= 1.0f) return;
    const auto& touch = engine::TouchInput::Shared();
    if (!IsAI && touch.throttle < 1.0f && touch.brake < 1.0f) return;  // let go: braking, not steering
    LookAhead(c->direction());
    automove(startSpeed);
}

void FollowTrack::automove(float speed) {
    engine::VehicleController* c = carController.Get();
    if (!c) return;
    // The lateral offset of the look-ahead point, in metres, is the steering value.
    const glm::vec3 local = transform().InverseTransformDirection(target_dir);
    const float a = std::clamp(local.x, -1.0f, 1.0f);
    mynavigatorInput = a;
    steerInput = steerInput + (a - steerInput);
    newSpeed = std::clamp(speed, 0.0f, 2.0f);
    const float t = std::clamp(newSpeed, 0.0f, 1.0f);
    c->steerInput = c->steerInput + t * (steerInput - c->steerInput);
}

void FollowTrack::AlignCar() {
    const glm::vec3 origin = rayPoint ? rayPoint->position() : transform().position();
    engine::RaycastHit hit;
    firstGrounded = engine::Physics::Raycast(origin, transform().rotation() * downVector, maximumHeight,
                                             static_cast<std::uint32_t>(roadLayer), &hit);
    engine::VehicleController* active = engine::VehicleScene::activePlayerVehicle.Get();
    if (active && active->IsGrounded()) {
        AirTime = 0.0f;
        OnGround = true;
        return;
    }
    if (engine::Physics::Raycast(origin, transform().up(), 1.5f, 0xffffffffu, &hit)) return;
    AirTime += engine::Time().deltaTime;
    if (AirTime > 0.5f) OnGround = false;
}

// ---------------------------------------------------------------- outcome and damage presentation

void FollowTrack::OutcomeChecks() {
    GameManager* gm = Manager();
    engine::VehicleController* c = carController.Get();
    if (!IsFail) {
        if (IsWin && c && c->speed() <= 0.1f) {
            if (!IsAI && gm) SetActive(gm->isBoss ? finishpoint1 : finishpoint, true);
            c->idleEngineVolume = c->minEngineVolume = c->maxEngineVolume = 0.0f;
            Invoke("CompletePanel", 0.2f);
        }
        if (Health <= 0.02f && !IsWin && !IsAI) {
            IsFail = true;
            if (gm) SetActive(gm->gameplayPanel, false);
            Invoke("Fail", 1.0f);
        }
    }
    if (static_cast<double>(Health) <= 0.999 && !brokenglass) {
        brokenglass = true;
        AddCrack();
    }
    SetSmoke(Health);
}

void FollowTrack::AddCrack() {
    if (engine::Material* m = engine::Materials::Get(material.name)) {
        m->EnableKeyword("_EMISSION");
        m->SetTexture("_MainTex", m_MainTexture.name);
    }
}

void FollowTrack::SetSmoke(float h) {
    if (particles.size() < 3) return;
    if (h > 0.485f && h <= 0.655f) {
        SetActive(particles[0], true);
    } else if (h > 0.3f && h <= 0.48f) {
        SetActive(particles[0], false);
        SetActive(particles[1], true);
    } else if (h <= 0.29f) {
        SetActive(particles[0], false);
        SetActive(particles[1], false);
        SetActive(particles[2], true);
    }
}

// ---------------------------------------------------------------- inside the vehicle controller

void FollowTrack::HookController() {
    engine::VehicleController* c = carController.Get();
    if (!c) return;
    // Stop damping: after the controller's own forces in each physics step, the car is blended
    // toward rest while the player's car is being stopped (so a rival is damped with it).
    engine::Ref<engine::VehicleController> self = c;
    // At 50 physics steps a second under 60 frames a frame has at most one step, which drives on
    // the steering that frame's update wrote; a slower device runs several steps a frame, and each
    // after the first aims the car again.
    engine::Ref<FollowTrack> follower = this;
    c->onBeforeStep = [follower]() {
        FollowTrack* f = follower.Get();
        if (f && ++f->stepsSinceUpdate_ > 1) f->SteerBetweenFrames();
    };
    c->onAfterForces = [self](float dt) {
        FollowTrack* playerCar = instance.Get();
        engine::VehicleController* vc = self.Get();
        if (!playerCar || !playerCar->StopCar || !vc) return;
        engine::Rigidbody* body = vc->rigidbody();
        if (!body) return;
        const glm::vec3 v = body->velocity();
        if (glm::dot(v, v) > 0.0f) body->SetVelocity(v * (1.0f - std::min(1.0f, 2.0f * dt)));
    };
    // Both the instant and the delayed start play the level's engine sound.
    c->onEngineStartSound = [](bool) {
        GameManager* gm = Manager();
        if (gm && gm->enginesound) gm->enginesound->Play();
    };
}

}  // namespace carsmash
