#pragma once
// The track follower on every car (the player's and a boss level's rival).
//
// The car is a rigid body driven by the vehicle controller; the follower never moves it along
// the track itself. Every frame it measures where the car is on the track spline, puts a marker
// at a look-ahead point a fixed fraction of the spline further on, and writes the steering input
// that turns the car toward it. Holding the throttle (or the brake) keeps the car going;
// releasing both while it moves presses the brake and starts the stop damping, which the
// controller applies in its physics step.
//
// The follower also owns the car's health and its reactions to everything it touches.
//
// Where the work lives:
//   follow_track.cpp           set-up, the per-frame update, navigation, steering, ground probe,
//                              the damage presentation (crack, smoke) and the controller hooks
//   follow_track_contacts.cpp  the contact rules, the finish and the timed operations
//   follow_track_rival.cpp     the rival's own timed operation

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/spline/spline_components.h"
#include "platform/core/session.h"

namespace engine {
class VehicleController;
class Rigidbody;
}  // namespace engine

namespace carsmash {

class FollowTrack : public engine::Component {
    ENGINE_COMPONENT(FollowTrack, engine::Component)
public:
    // ---- data, in declaration order
    bool IsAI = false;                    // drives the rival car
    bool IsTrain = false;                 // takes the heavy train deformation
    static inline engine::SessionValue<float> _gasVal{0.0f};
    static inline engine::SessionValue<float> _steerInput{0.0f};
    float resultDistance = 0.01f;         // look-ahead, in spline percent
    float maximumHeight = 0.0f;           // length of the ground probe's downward ray
    float AirTime = 0.0f;
    float mynavigatorInput = 0.0f;        // raw steering of the last steering step, -1..1
    float startSpeed = 0.0f;              // blend factor of the last navigation step
    float steerSensitivity = 0.0f;        // car speed -> steering blend factor
    float newSpeed = 0.0f;                // blend factor of the last steering step, 0..2
    bool StopCar = false;                 // read by the controller's stop damping
    engine::Ref<engine::Transform> ForwardFollower;
    engine::Ref<engine::Transform> ReverseFollower;
    engine::Ref<engine::SplineProjector> ai_projector;       // the car's own percent
    engine::Ref<engine::SplineProjector> ForwardProjector;   // evaluates the forward look-ahead
    engine::Ref<engine::SplineProjector> ReverseProjector;   // evaluates the backward look-ahead
    engine::Ref<engine::SplineProjector> carProjector;       // added to the car at start
    engine::Ref<engine::TrackSpline> splineComputer;
    engine::Ref<engine::VehicleController> carController;
    std::vector<engine::Ref<engine::GameObject>> particles;  // smoke stages 1, 2, 3
    engine::Ref<engine::Rigidbody> rb;
    float steerInput = 0.0f;              // steering target handed to the controller
    float lerpSpeed = 1.0f;
    bool hitsound = false;                // bottle-sound lockout
    bool smoothedSteer = true;
    bool CanFollowSplinePath = true;
    bool FollowPath = false;
    static inline engine::SessionValue<bool> OnGround{false};
    static inline engine::SessionValue<bool> firstGrounded{false};
    bool IsFail = false;
    static inline engine::SessionValue<bool> IsWin{false};    // shared by all cars
    float Health = 1.0f;
    float AIHealth = 1.0f;
    static inline engine::SessionInstance<FollowTrack> instance;  // the follower created last: the player's car
    engine::Ref<engine::SplineProjector> sp;          // the same projector as carProjector
    glm::vec3 target_dir{0.0f};           // world vector from the car to the look-ahead point
    glm::vec3 downVector{0.0f, -1.0f, 0.0f};
    engine::Ref<engine::Transform> rayPoint;
    double newResult = 0.0;
    engine::AssetRef material;            // shows the broken-glass crack
    engine::AssetRef m_MainTexture;       // the crack texture
    engine::Ref<engine::GameObject> finishpoint;   // finish celebration, normal levels
    engine::Ref<engine::GameObject> finishpoint1;  // finish celebration, boss levels
    engine::Ref<engine::GameObject> playericon;
    bool brokenglass = false;
    int roadLayer = 0;                    // layer mask of the road for the downward ray

    // Tag names the contact rules compare against.
    std::string wall = "Wall";
    std::string brickwall = "BrickWall";
    std::string hammer = "Hammar";
    std::string centerevent = "Event";
    std::string pinball = "PinBall";
    std::string pinball1 = "PinBall1";
    std::string wood = "Wood";
    std::string wood1 = "Wood1";
    std::string wood2 = "Wood2";
    std::string wood3 = "Wood3";
    std::string wood4 = "Wood4";
    std::string wood5 = "Wood5";
    std::string wood6 = "Wood6";
    std::string roadr = "RoadR";
    std::string roadl = "RoadL";
    std::string roadc = "RoadC";
    std::string bottles = "Bottles";
    std::string cannon = "Cannon";
    std::string ragdoll = "Ragdoll";
    std::string finish = "Finish";
    std::string barrier = "Barrier";
    std::string stop = "Stop";
    std::string roller = "Roller";
    std::string plate = "Plate";
    std::string car = "Car";
    std::string gate = "Gate";
    std::string vlc = "Vlc";
    std::string onex = "1X";
    std::string twox = "2X";
    std::string threex = "3X";
    std::string fourx = "4X";
    std::string fivex = "5X";
    std::string player = "Player";
    std::string railbarrier = "RailBarrier";
    std::string train = "Train";
    std::string ice = "Ice";
    std::string fail = "Fail";
    std::string hide = "Hide";
    std::string hide1 = "Hide1";

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    // ---- set-up and driving (follow_track.cpp)
    void Awake() override;      // publishes itself in `instance`
    void OnEnable() override;   // resets health and flags, finds controller and body
    void OnDisable() override;  // takes the crack off the glass
    void Start() override;      // takes the level's spline and markers, adds the car's projector
    void Update() override;     // look-ahead, engine sound, navigation, rival throttle, outcome

    void AssignNewSpline(engine::TrackSpline* spline);
    void initializationSpline();
    // The player's car at its start: applies the garage's upgrade levels to the car's tuning. (A
    // boss race's rival is paced for the car by its own RivalPace.)
    void TuneForTheDriver();
    void Icon();                // "Icon": the car's icon shows on a boss level
    void Navigation1();
    void automove(float speed);
    // A second or later physics step since the last frame (a slow device): aims the car at the
    // look-ahead point again, so that several steps do not all drive on one frame's steering.
    void SteerBetweenFrames();
    // Places the look-ahead marker `resultDistance` along the track in the gear's direction and
    // aims `target_dir` at it; returns the marker's percent.
    double LookAhead(int gear);
    void AlignCar();           // the ground probe; nothing in the game calls it
    void AiDisable() {}

    // The outcome checks and damage presentation run at the end of each frame update.
    void OutcomeChecks();
    void AddCrack();            // emission on, crack texture on the glass
    void SetSmoke(float h);     // the three smoke stages by a health value

    // Puts the two behaviours the game adds inside the car's vehicle controller in place: the
    // stop damping after its own forces each physics step, and the engine-start sound.
    void HookController();
    int stepsSinceUpdate_ = 0;  // physics steps since the last frame update

    // ---- contact rules and timed operations (implemented in follow_track_contacts.cpp)
    // That file adds the contact callbacks `OnTriggerEnter` and `OnCollisionEnter` and adds its
    // rows ("PlayerHealth", "BottleSound", "EndStop", "EndStop1", "EndDrag", "CompletePanel",
    // "Fail", "AICarMoving") to the operation table in Methods.
    void PlayerHealth();
    void BottleSound();
    void EndStop();
    void EndStop1();
    void EndDrag();
    void CompletePanel();
    void Fail();
    void Resetbtn();
    void Drain(float amount);   // Health -= amount, shown on the health bar; the player's car rumbles
    void OnTriggerEnter(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    static void ContactMethods(engine::MethodTable& t);  // rows of this section; Methods calls it
    static float EndStopDelay(bool bossLevel, int levelIndex);  // finish to "EndStop", seconds
    // The game's damage hooks in this car's controller: named collisions with their strengths
    // and sounds, and the health drains of body deformation and loose or detached parts.
    // Installed when the follower is enabled.
    void InstallDamageHooks();
    bool onceTime = false;      // this car has had its first touch of a "Gate"
    void FinishSequence(engine::GameObject& finishObject);
    void RivalFinish(engine::GameObject& finishObject);

    // ---- the rival (implemented in follow_track_rival.cpp)
    void AICarMoving();
};

}  // namespace carsmash
