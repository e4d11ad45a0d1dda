#pragma once
// Particle systems: smoke, fire, dust, confetti, sparks and the upgrade sparkle.
//
// A ParticleSystem emits particles at a rate per second and in bursts over a cycle of
// `duration` seconds (repeated when it loops), from a shape that opens along the object's local
// y axis (up), and drawn as camera-facing billboards. Each particle takes its lifetime, speed,
// size, rotation and colour at random from the given ranges, then falls with the gravity
// modifier, slows with drag, and changes colour (towards `endColor`, a multiplier: its alpha 0
// fades it out) and size over its life. Presets by name ("smoke_light", "smoke_heavy", "fire",
// "confetti", "dust", "upgrade", "sparks") fill every setting at once; fields written after
// `preset` in content adjust it.
//
// Simulation runs once a frame in the anim system, in scaled time (or unscaled), from a seeded
// random stream, so a run repeats exactly; particles live in a pool reserved up to
// `maxParticles`, so a running effect allocates nothing. A system on a UI object (`uiLayer`) is
// simulated in canvas units (its lengths and speeds times `uiUnitsPerMetre`, flat in the canvas
// plane) and drawn over the UI as small rects.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/content_loader.h"
#include "platform/core/fields.h"
#include "platform/render/frame.h"

namespace engine::anim {

enum class EmitShape { Point, Sphere, Hemisphere, Cone, Box };
enum class SimulationSpace { Local, World };

struct Burst {
    float time = 0.0f;  // seconds into each cycle
    int count = 10;
    void Fields(FieldVisitor& v);
};

// Everything that shapes an effect; a preset is one value of it.
struct ParticleSettings {
    float duration = 5.0f;  // one emission cycle, seconds
    bool loop = true;
    bool prewarm = false;   // a looping effect starts as if it had run a whole cycle
    float startDelay = 0.0f;
    glm::vec2 startLifetime{1.0f, 1.5f};  // each range: minimum, maximum
    glm::vec2 startSpeed{1.0f, 2.0f};     // metres a second
    glm::vec2 startSize{0.2f, 0.4f};      // metres
    glm::vec2 startRotation{0.0f, 0.0f};  // degrees
    glm::vec2 rotationSpeed{0.0f, 0.0f};  // degrees a second
    Color startColor{1.0f};
    Color startColor2{1.0f};              // each particle takes a random mix of the two colours
    std::vector<glm::vec3> palette;       // when given: a random entry's rgb instead (alpha of startColor)
    float gravityModifier = 0.0f;         // times 9.81 m/s^2 downwards; negative rises
    float drag = 0.0f;                    // share of speed lost per second
    float rateOverTime = 10.0f;           // particles a second while emitting
    std::vector<Burst> bursts;
    EmitShape shape = EmitShape::Cone;
    float angle = 25.0f;                  // cone half-angle, degrees
    float radius = 0.1f;                  // cone base, sphere and hemisphere
    glm::vec3 boxSize{1.0f};
    SimulationSpace simulationSpace = SimulationSpace::World;
    Color endColor{1.0f, 1.0f, 1.0f, 0.0f};  // colour multiplier reached at the end of life
    float fadeIn = 0.0f;                  // share of life over which alpha rises from 0
    glm::vec2 sizeOverLifetime{1.0f, 1.0f};  // size multiplier at birth and at death
    int maxParticles = 200;
    bool additive = false;
};

// Where UI-layer particles land on screen: pixel (top-left origin) and pixels per canvas unit.
struct UiPixel {
    glm::vec2 pixel{0.0f};
    float scale = 1.0f;
};
using UiLayerMapping = UiPixel (*)(const glm::vec2& canvasPoint, const glm::vec2& viewport);
// By default the UI's portrait reference layout (1080 x 1920 canvas units fitted to the window
// and centred); the app may install the UI module's own conversion.
UiPixel DefaultUiLayerMapping(const glm::vec2& canvasPoint, const glm::vec2& viewport);
void SetUiLayerMapping(UiLayerMapping mapping);

class ParticleSystem : public Component {
    ENGINE_COMPONENT(ParticleSystem, Component)
public:
    struct Particle {
        glm::vec3 position{0.0f};  // world, or local to the system (simulation space)
        glm::vec3 velocity{0.0f};
        Color color{1.0f};
        float size = 1.0f;
        float rotation = 0.0f;
        float rotationSpeed = 0.0f;
        float age = 0.0f;
        float lifetime = 1.0f;
    };

    std::string preset;        // kind "particle preset"; applied when set
    ParticleSettings settings;
    bool playOnAwake = true;   // plays whenever its object is switched on
    bool unscaledTime = false;
    bool uiLayer = false;      // on a UI object: canvas units, drawn over the UI
    float uiUnitsPerMetre = 100.0f;
    bool roundParticles = true;  // UI layer: discs; false: squares (confetti)
    int seed = 0;              // 0: taken from the object's path, so each effect differs but repeats

    void Fields(FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;  // clears the particles

    bool ApplyPreset(std::string_view name);  // false for an unknown name (settings unchanged)

    void Play(bool withChildren = true);   // starts a new cycle unless already playing
    void Stop(bool withChildren = true);   // stops emitting; the particles out there finish their lives
    void Clear(bool withChildren = true);  // removes every particle at once
    void Emit(int count);                  // that many particles now, whether playing or not
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    float time() const { return time_; }  // seconds into the current cycle

    // One simulation step (the anim system calls it with the frame's delta).
    void Step(float dt);
    // Adds the particles to a frame: billboards, or UI rects for the UI layer.
    void Draw(render::FrameDesc& frame, const glm::vec2& viewport) const;

    static std::vector<std::string> PresetNames();
    static void Declare(AssetCatalog& assets);  // preset, shape and space names
    // Every enabled particle system of every live engine (the anim system picks its own).
    static const std::vector<Ref<ParticleSystem>>& Enabled();
    // Room for its most particles, and in the list of enabled systems for `more` switched on
    // besides those already there: called while its scene loads, so that an effect switched on
    // in a frame (the finish's confetti) allocates nothing.
    void PrepareStorage();
    static void ReserveEnabled(std::size_t more);
    int mostParticles() const { return std::max(settings.maxParticles, 0); }

private:
    float Random();                       // 0..1
    float Range(const glm::vec2& r);      // min..max
    void EmitOne();
    void Simulate(float dt);
    void AdvanceEmission(float dt);
    template <class Fn>
    void ForSelfAndChildren(bool withChildren, Fn&& fn);

    std::vector<Particle> particles_;
    std::string applied_preset_;
    std::uint64_t rng_ = 0;
    bool seeded_ = false;
    bool playing_ = false;
    bool emitting_ = false;
    float time_ = 0.0f;
    float delay_left_ = 0.0f;
    float emit_debt_ = 0.0f;  // fractional particles owed by the rate
};

}  // namespace engine::anim
