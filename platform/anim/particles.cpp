/*
 * Holds the named presets and runs each particle system from its settings to the drawn frame. Play
 * resets the cycle, then every Step first ages and moves the pool, next lets AdvanceEmission work
 * out how many particles are due, and EmitOne fills each one in from the system's own random
 * stream. Draw derives colour and size from each particle's age and changes nothing in the pool.
 * Enabled systems are kept in one shared list that OnEnable and OnDisable maintain, and UI-layer
 * drawing goes through one shared mapping function. Awake seeds the stream, so it has to come
 * before the first emission for the seed to count.
 */
#include "platform/anim/particles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/session.h"

namespace engine::anim {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kGravity = 9.81f;

// The names stand in the same order as the values of EmitShape, and kSpaces in the order of
// SimulationSpace; a value added to either enum needs its name at the same position.
constexpr std::array<std::string_view, 5> kShapes = {"point", "sphere", "hemisphere", "cone", "box"};
constexpr std::array<std::string_view, 2> kSpaces = {"local", "world"};


// The effects the game names, one row each.
const std::vector<std::pair<std::string_view, ParticleSettings>>& Presets() {
    using S = ParticleSettings;
    // Designated initializers must follow the order in which ParticleSettings declares its fields.
    // A field left out keeps its default there, so "fire" loops and opens as a cone. Keep
    // maxParticles above what can be alive together: "confetti" bursts 120 + 60 = 180 against a
    // limit of 240, and "smoke_heavy" keeps about 22 * 2.8 = 62 against 120.
    static const std::vector<std::pair<std::string_view, ParticleSettings>> presets = {
        {"smoke_light", S{.duration = 2.0f, .prewarm = true, .startLifetime = {1.6f, 2.4f}, .startSpeed = {0.5f, 1.0f},
                          .startSize = {0.35f, 0.6f}, .startRotation = {0.0f, 360.0f}, .rotationSpeed = {-30.0f, 30.0f},
                          .startColor = {0.88f, 0.88f, 0.88f, 0.45f}, .startColor2 = {0.72f, 0.72f, 0.72f, 0.35f},
                          .gravityModifier = -0.03f, .drag = 0.4f, .rateOverTime = 10.0f, .angle = 12.0f, .radius = 0.12f,
                          .fadeIn = 0.1f, .sizeOverLifetime = {0.8f, 2.6f}, .maxParticles = 60}},
        {"smoke_heavy", S{.duration = 2.0f, .prewarm = true, .startLifetime = {1.8f, 2.8f}, .startSpeed = {0.8f, 1.5f},
                          .startSize = {0.5f, 0.8f}, .startRotation = {0.0f, 360.0f}, .rotationSpeed = {-40.0f, 40.0f},
                          .startColor = {0.25f, 0.25f, 0.27f, 0.75f}, .startColor2 = {0.12f, 0.12f, 0.13f, 0.65f},
                          .gravityModifier = -0.05f, .drag = 0.3f, .rateOverTime = 22.0f, .angle = 15.0f, .radius = 0.15f,
                          .fadeIn = 0.08f, .sizeOverLifetime = {0.8f, 3.2f}, .maxParticles = 120}},
        {"fire", S{.duration = 1.0f, .startLifetime = {0.35f, 0.7f}, .startSpeed = {0.8f, 1.6f}, .startSize = {0.25f, 0.45f},
                   .startRotation = {0.0f, 360.0f}, .startColor = {1.0f, 0.85f, 0.3f, 0.9f},
                   .startColor2 = {1.0f, 0.35f, 0.05f, 0.8f}, .gravityModifier = -0.05f, .rateOverTime = 35.0f,
                   .angle = 10.0f, .radius = 0.15f, .endColor = {1.0f, 0.2f, 0.05f, 0.0f},
                   .sizeOverLifetime = {1.0f, 0.2f}, .maxParticles = 60, .additive = true}},
        {"confetti", S{.duration = 3.0f, .loop = false, .startLifetime = {2.2f, 3.2f}, .startSpeed = {5.0f, 9.0f},
                       .startSize = {0.08f, 0.16f}, .startRotation = {0.0f, 360.0f}, .rotationSpeed = {-360.0f, 360.0f},
                       .palette = {{1.0f, 0.25f, 0.3f}, {1.0f, 0.8f, 0.1f}, {0.2f, 0.7f, 1.0f}, {0.35f, 0.85f, 0.35f},
                                   {0.85f, 0.35f, 1.0f}, {1.0f, 0.55f, 0.1f}},
                       .gravityModifier = 0.35f, .drag = 1.2f, .rateOverTime = 0.0f, .bursts = {{0.0f, 120}, {0.35f, 60}},
                       .angle = 35.0f, .radius = 0.3f, .endColor = {1.0f, 1.0f, 1.0f, 0.0f}, .maxParticles = 240}},
        {"dust", S{.duration = 1.0f, .startLifetime = {0.8f, 1.4f}, .startSpeed = {0.4f, 1.2f}, .startSize = {0.25f, 0.45f},
                   .startRotation = {0.0f, 360.0f}, .startColor = {0.72f, 0.62f, 0.48f, 0.5f},
                   .startColor2 = {0.6f, 0.52f, 0.4f, 0.4f}, .gravityModifier = 0.02f, .drag = 1.5f, .rateOverTime = 18.0f,
                   .shape = EmitShape::Hemisphere, .radius = 0.4f, .sizeOverLifetime = {0.7f, 2.2f}, .maxParticles = 80}},
        {"upgrade", S{.duration = 1.0f, .loop = false, .startLifetime = {0.5f, 0.9f}, .startSpeed = {1.5f, 3.0f},
                      .startSize = {0.12f, 0.24f}, .startColor = {1.0f, 0.95f, 0.4f, 1.0f}, .startColor2 = {0.5f, 1.0f, 0.5f, 1.0f},
                      .gravityModifier = 0.25f, .drag = 2.0f, .rateOverTime = 0.0f, .bursts = {{0.0f, 36}},
                      .shape = EmitShape::Sphere, .radius = 0.2f, .sizeOverLifetime = {1.0f, 0.3f}, .maxParticles = 60,
                      .additive = true}},
        {"sparks", S{.duration = 0.5f, .loop = false, .startLifetime = {0.25f, 0.55f}, .startSpeed = {4.0f, 8.0f},
                     .startSize = {0.05f, 0.1f}, .startColor = {1.0f, 0.85f, 0.4f, 1.0f}, .startColor2 = {1.0f, 0.5f, 0.1f, 1.0f},
                     .gravityModifier = 1.0f, .rateOverTime = 0.0f, .bursts = {{0.0f, 28}}, .shape = EmitShape::Hemisphere,
                     .endColor = {1.0f, 0.4f, 0.1f, 0.0f}, .sizeOverLifetime = {1.0f, 0.4f}, .maxParticles = 60,
                     .additive = true}},
    };
    return presets;
}

// Draw calls the pointer without a check, which holds because it starts at the default and
// SetUiLayerMapping replaces null.
UiLayerMapping& Mapping() {
    static UiLayerMapping mapping = &DefaultUiLayerMapping;
    return mapping;
}

// Entries are weak in effect: a system that has gone leaves an empty Ref behind until the next
// sweep in ReserveEnabled, OnEnable or OnDisable.
std::vector<Ref<ParticleSystem>>& Registry() {
    static SessionValue<std::vector<Ref<ParticleSystem>>> list;
    return list.get();
}

constexpr std::uint64_t kHashStart = 1469598103934665603ull;

// Passing an earlier result as `h` continues that hash, so Hash("b", Hash("a")) equals Hash("ab");
// PathHash relies on this. The cast to unsigned char gives bytes above 127 the same result whether
// or not char is signed.
std::uint64_t Hash(std::string_view s, std::uint64_t h = kHashStart) {
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// Hash(go.Path()), without making the path: the names from the root down, "/" between them.
std::uint64_t PathHash(const Transform& t) {
    // Recursion reaches the root first: for "Wheel" under "Car" it hashes "Car", then "/", then
    // "Wheel". Renaming or moving an object therefore changes the random stream of an effect
    // without a seed.
    const Transform* parent = t.parent();
    const std::uint64_t above = parent ? Hash("/", PathHash(*parent)) : kHashStart;
    return Hash(t.gameObject().name(), above);
}

}  // namespace

// Canvas y grows upwards and pixel y downwards, hence the flip. In a 1920 x 1080 window the scale
// is min(1.78, 0.5625) = 0.5625 and the origin (656.25, 0), so the canvas centre (540, 960) lands
// on pixel (960, 540). An empty viewport gives pixel (0, 0) at scale 1.
UiPixel DefaultUiLayerMapping(const glm::vec2& canvasPoint, const glm::vec2& viewport) {
    const glm::vec2 reference(1080.0f, 1920.0f);
    if (viewport.x <= 0.0f || viewport.y <= 0.0f) return {};
    const float scale = std::min(viewport.x / reference.x, viewport.y / reference.y);
    const glm::vec2 origin = (viewport - reference * scale) * 0.5f;
    return {{origin.x + canvasPoint.x * scale, origin.y + (reference.y - canvasPoint.y) * scale}, scale};
}

// Null puts the default mapping back.
void SetUiLayerMapping(UiLayerMapping mapping) { Mapping() = mapping ? mapping : &DefaultUiLayerMapping; }

void Burst::Fields(FieldVisitor& v) {
    v.Field("time", time);
    v.Field("count", count);
}

// ---------------------------------------------------------------- component

void ParticleSystem::Fields(FieldVisitor& v) {
    // A preset sets everything; the fields after it in content then adjust it.
    AssetRef named{preset};
    v.Asset("preset", "particle preset", named);
    // Applied only when the name differs from the last one tried. Visiting the fields again with
    // the same preset would otherwise reset every adjustment made after it, such as a changed
    // radius on "fire".
    if (named.name != applied_preset_ && !named.name.empty()) ApplyPreset(named.name);
    preset = std::move(named.name);
    ParticleSettings& s = settings;
    v.Field("duration", s.duration);
    v.Field("loop", s.loop);
    v.Field("prewarm", s.prewarm);
    v.Field("startDelay", s.startDelay);
    v.Field("startLifetime", s.startLifetime);
    v.Field("startSpeed", s.startSpeed);
    v.Field("startSize", s.startSize);
    v.Field("startRotation", s.startRotation);
    v.Field("rotationSpeed", s.rotationSpeed);
    v.Field("startColor", s.startColor);
    v.Field("startColor2", s.startColor2);
    v.Field("palette", s.palette);
    v.Field("gravityModifier", s.gravityModifier);
    v.Field("drag", s.drag);
    v.Field("rateOverTime", s.rateOverTime);
    v.Field("bursts", s.bursts);
    NamedField(v, "shape", "particle shape", kShapes, s.shape);
    v.Field("angle", s.angle);
    v.Field("radius", s.radius);
    v.Field("boxSize", s.boxSize);
    NamedField(v, "simulationSpace", "simulation space", kSpaces, s.simulationSpace);
    v.Field("endColor", s.endColor);
    v.Field("fadeIn", s.fadeIn);
    v.Field("sizeOverLifetime", s.sizeOverLifetime);
    v.Field("maxParticles", s.maxParticles);
    v.Field("additive", s.additive);
    v.Field("playOnAwake", playOnAwake);
    v.Field("unscaledTime", unscaledTime);
    v.Field("uiLayer", uiLayer);
    v.Field("uiUnitsPerMetre", uiUnitsPerMetre);
    v.Field("roundParticles", roundParticles);
    v.Field("seed", seed);
}

// Replaces the whole of `settings`, so adjustments must be made after it. The component's own
// fields, such as uiLayer and seed, are left as they are.
bool ParticleSystem::ApplyPreset(std::string_view name) {
    for (const auto& [n, s] : Presets()) {
        if (n == name) {
            settings = s;
            preset = name;
            applied_preset_ = preset;
            return true;
        }
    }
    log::Error("ParticleSystem: no preset named \"{}\"", name);
    // Remembering the failed name too keeps Fields from looking it up and logging it at each
    // visit.
    applied_preset_ = name;  // reported once
    return false;
}

std::vector<std::string> ParticleSystem::PresetNames() {
    std::vector<std::string> names;
    for (const auto& [n, s] : Presets()) names.emplace_back(n);
    return names;
}

// The kind strings must match those Fields passes for the same fields.
void ParticleSystem::Declare(AssetCatalog& assets) {
    for (const auto& [n, s] : Presets()) assets.Declare("particle preset", n);
    for (auto n : kShapes) assets.Declare("particle shape", n);
    for (auto n : kSpaces) assets.Declare("simulation space", n);
}

const std::vector<Ref<ParticleSystem>>& ParticleSystem::Enabled() { return Registry(); }

void ParticleSystem::Awake() {
    // The multiplier is odd, so different seeds stay different and a non-zero seed never becomes a
    // zero state. Going through 32 unsigned bits keeps a negative seed from being sign-extended.
    rng_ = seed != 0 ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) * 0x9E3779B97F4A7C15ull
                     : PathHash(transform());
    seeded_ = true;
    PrepareStorage();
}

void ParticleSystem::PrepareStorage() { particles_.reserve(static_cast<std::size_t>(mostParticles())); }

void ParticleSystem::ReserveEnabled(std::size_t more) {
    auto& list = Registry();
    // Empty entries go first, so that they don't take up the room being reserved.
    std::erase_if(list, [](const Ref<ParticleSystem>& p) { return !p; });
    list.reserve(list.size() + more);
}

void ParticleSystem::OnEnable() {
    auto& list = Registry();
    std::erase_if(list, [](const Ref<ParticleSystem>& p) { return !p; });
    list.emplace_back(this);
    // Starts this system alone; a child system with playOnAwake starts from its own OnEnable.
    if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    std::erase_if(Registry(), [this](const Ref<ParticleSystem>& p) { return !p || p.Get() == this; });
    // clear() keeps the reserved capacity, so switching the effect on again needs no new
    // allocation for the same maximum.
    particles_.clear();
    playing_ = emitting_ = false;
}

template <class Fn>
void ParticleSystem::ForSelfAndChildren(bool withChildren, Fn&& fn) {
    if (!withChildren) {
        fn(*this);
        return;
    }
    for (ParticleSystem* p : gameObject().GetComponentsInChildren<ParticleSystem>(true)) fn(*p);
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& p) {
        // A system that is already playing is left alone, not restarted. After Stop it can start
        // again at once, and particles still in flight stay in the pool beside the new ones.
        if (p.playing_ || !p.isActiveAndEnabled()) return;
        // maxParticles may have been raised since Awake made its reservation.
        p.particles_.reserve(static_cast<std::size_t>(std::max(p.settings.maxParticles, 0)));
        p.playing_ = p.emitting_ = true;
        p.time_ = 0.0f;
        p.emit_debt_ = 0.0f;
        p.delay_left_ = p.settings.startDelay;
        // Runs one cycle ahead in steps of 1/30 s: 2 seconds take 60 steps. The cap of 300 limits
        // this to 10 simulated seconds, however long the cycle. A start delay is used up by these
        // steps as well.
        if (p.settings.prewarm && p.settings.loop && p.settings.duration > 0.0f) {
            const float step = 1.0f / 30.0f;
            const int steps = std::min(300, static_cast<int>(std::ceil(p.settings.duration / step)));
            for (int i = 0; i < steps; ++i) p.Step(step);
        }
    });
}

void ParticleSystem::Stop(bool withChildren) {
    // Step goes on ageing what is left, so IsAlive stays true until the pool is empty although
    // isPlaying is already false.
    ForSelfAndChildren(withChildren, [](ParticleSystem& p) { p.playing_ = p.emitting_ = false; });
}

void ParticleSystem::Clear(bool withChildren) {
    // Leaves the playing state and cycle time alone, so a playing system goes on emitting into the
    // emptied pool.
    ForSelfAndChildren(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

// ---------------------------------------------------------------- simulation

float ParticleSystem::Random() {
    // xorshift64*: small, fast and the same on every platform.
    if (rng_ == 0) rng_ = 0x2545F4914F6CDD1Dull;
    // These shifts never turn a non-zero state into zero, but zero would stay zero for good, which
    // is why it is replaced beforehand.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    const std::uint64_t x = rng_ * 0x2545F4914F6CDD1Dull;
    // The top 24 bits divided by 2^24 fit a float exactly, so the result can be 0 but never
    // reaches 1.
    return static_cast<float>(x >> 40) / 16777216.0f;
}

float ParticleSystem::Range(const glm::vec2& r) { return r.x + (r.y - r.x) * Random(); }

void ParticleSystem::EmitOne() {
    const ParticleSettings& s = settings;
    // With a full pool the particle is dropped, not postponed, and no random numbers are drawn for
    // it.
    if (particles_.size() >= static_cast<std::size_t>(std::max(s.maxParticles, 0))) return;
    const float unit = uiLayer ? uiUnitsPerMetre : 1.0f;
    glm::vec3 pos(0.0f), dir(0.0f, 1.0f, 0.0f);
    auto randomDirection = [&] {
        // An even spread of heights combined with an even angle covers the sphere evenly; the
        // height becomes y in the result.
        const float z = Random() * 2.0f - 1.0f, a = Random() * 2.0f * kPi, r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        return glm::vec3(r * std::cos(a), z, r * std::sin(a));
    };
    switch (s.shape) {
        case EmitShape::Point: dir = randomDirection(); break;
        case EmitShape::Sphere:
        case EmitShape::Hemisphere:
            dir = randomDirection();
            if (s.shape == EmitShape::Hemisphere) dir.y = std::abs(dir.y);
            // The cube root spreads particles evenly through the volume; a plain random radius
            // would crowd them at the centre.
            pos = dir * s.radius * std::cbrt(Random());
            break;
        case EmitShape::Cone: {
            // `around` serves both direction and start position, so particles lean outwards from
            // the side of the base they start on. The square roots counter crowding at the axis
            // and at the centre of the base.
            const float spread = s.angle * kPi / 180.0f * std::sqrt(Random()), around = Random() * 2.0f * kPi;
            dir = {std::sin(spread) * std::cos(around), std::cos(spread), std::sin(spread) * std::sin(around)};
            const float r = s.radius * std::sqrt(Random());
            pos = {r * std::cos(around), 0.0f, r * std::sin(around)};
            break;
        }
        case EmitShape::Box:
            // Centred on the object, reaching half of boxSize each way; the direction stays
            // straight up.
            pos = (glm::vec3(Random(), Random(), Random()) - 0.5f) * s.boxSize;
            break;
    }
    if (uiLayer) {
        // Flat in the canvas plane.
        pos.z = 0.0f;
        dir.z = 0.0f;
        // Normalizing again restores full speed after z is dropped. A direction almost along z has
        // nothing left to normalize, so it becomes up.
        dir = glm::length(dir) > 1e-4f ? glm::normalize(dir) : glm::vec3(0.0f, 1.0f, 0.0f);
    }
    Particle p;
    const float speed = Range(s.startSpeed) * unit;
    if (s.simulationSpace == SimulationSpace::World) {
        // World particles take the object's pose at birth only and stay behind when it moves;
        // local ones follow it, since Draw applies the matrix each time.
        p.position = transform().TransformPoint(pos * unit);
        p.velocity = transform().TransformDirection(dir) * speed;
    } else {
        p.position = pos * unit;
        p.velocity = dir * speed;
    }
    // Draw divides by the lifetime, so it must stay above zero.
    p.lifetime = std::max(Range(s.startLifetime), 1e-3f);
    p.size = Range(s.startSize) * unit;
    p.rotation = Range(s.startRotation);
    p.rotationSpeed = Range(s.rotationSpeed);
    if (!s.palette.empty()) {
        // With six entries, a random 0.5 gives index 3; the min guards the last index.
        const auto i = std::min(static_cast<std::size_t>(Random() * static_cast<float>(s.palette.size())), s.palette.size() - 1);
        p.color = Color(s.palette[i], s.startColor.a);
    } else {
        p.color = glm::mix(s.startColor, s.startColor2, Random());
    }
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    const ParticleSettings& s = settings;
    const float unit = uiLayer ? uiUnitsPerMetre : 1.0f;
    glm::vec3 down(0.0f, -1.0f, 0.0f);
    // Local velocities need gravity in local axes, or a tilted object's particles would fall along
    // its own y axis instead of the world's.
    if (s.simulationSpace == SimulationSpace::Local) down = transform().InverseTransformDirection(down);
    const glm::vec3 gravity = down * (kGravity * s.gravityModifier * unit);
    // Drag 1.2 over a 1/60 s step keeps 0.98 of the velocity. The floor at 0 stops a long step
    // with strong drag from reversing the motion.
    const float keep = std::max(0.0f, 1.0f - s.drag * dt);
    // `i` moves on only past a survivor, because the particle moved into a dead one's slot has not
    // been aged in this step yet.
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            p = particles_.back();  // the pool stays packed; order is still repeatable
            particles_.pop_back();
            continue;
        }
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position += p.velocity * dt;
        p.rotation += p.rotationSpeed * dt;
        ++i;
    }
}

void ParticleSystem::AdvanceEmission(float dt) {
    const ParticleSettings& s = settings;
    if (delay_left_ > 0.0f) {
        delay_left_ -= dt;
        if (delay_left_ > 0.0f) return;
        // The part of the step beyond the delay still counts: with 0.1 s left and a step of 0.25
        // s, emission runs for 0.15 s.
        dt = -delay_left_;
        delay_left_ = 0.0f;
    }
    const float duration = std::max(s.duration, 1e-3f);
    float from = time_, to = time_ + dt;
    // Each pass covers one cycle's share of the step. With a duration of 1, going from 0.9 to 1.2
    // covers 0.9 to 1.0, then 0 to 0.2.
    for (int cycles = 0; cycles < 64; ++cycles) {
        const float end = std::min(to, duration);
        // The window includes its start and excludes its end, so a burst on a step boundary fires
        // once. One at time 0 fires in the first step, and one at or past the duration does not
        // fire.
        for (const Burst& b : s.bursts)
            if (b.time >= from && b.time < end) Emit(b.count);
        // Carries the fraction between steps: a rate of 10 over 0.25 s owes 2.5, emits 2 and keeps
        // 0.5. Without it, short frames would round down to no particles at all.
        emit_debt_ += s.rateOverTime * (end - from);
        const int n = static_cast<int>(emit_debt_);
        emit_debt_ -= static_cast<float>(n);
        Emit(n);
        if (to < duration) {
            time_ = to;
            return;
        }
        if (!s.loop) {
            time_ = duration;
            // Only emission ends here; Step clears playing_ once the last particle has died.
            emitting_ = false;
            return;
        }
        from = 0.0f;
        to -= duration;
        time_ = 0.0f;
    }
    time_ = 0.0f;  // a step longer than 64 cycles: the rest is dropped
}

void ParticleSystem::Step(float dt) {
    if (dt <= 0.0f) return;
    // Moving before emitting means new particles are first drawn at their start, with age 0.
    Simulate(dt);
    if (emitting_) AdvanceEmission(dt);
    if (playing_ && !emitting_ && !settings.loop && particles_.empty()) playing_ = false;
}

void ParticleSystem::Draw(render::FrameDesc& frame, const glm::vec2& viewport) const {
    const ParticleSettings& s = settings;
    const bool local = s.simulationSpace == SimulationSpace::Local;
    const glm::mat4& m = transform().localToWorldMatrix();
    for (const Particle& p : particles_) {
        const float f = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        const float size = p.size * (s.sizeOverLifetime.x + (s.sizeOverLifetime.y - s.sizeOverLifetime.x) * f);
        // The multiplier runs from white to endColor, so an alpha of 0.9 heading for 0 is 0.45 at
        // half life.
        Color color = p.color * glm::mix(Color(1.0f), s.endColor, f);
        // With fadeIn 0.1, a particle at 0.05 of its life has half its alpha.
        if (s.fadeIn > 0.0f) color.a *= std::min(1.0f, f / s.fadeIn);
        if (color.a <= 0.0f || size <= 0.0f) continue;
        // Only the position passes through the matrix; the object's scale does not change the
        // particle's size.
        const glm::vec3 world = local ? glm::vec3(m * glm::vec4(p.position, 1.0f)) : p.position;
        if (uiLayer) {
            const UiPixel at = Mapping()(glm::vec2(world), viewport);
            render::UiRect r;
            r.size = glm::vec2(size * at.scale);
            // A rect is placed by its top-left corner, so half its size is taken off to centre it
            // on the particle.
            r.position = at.pixel - r.size * 0.5f;
            r.color = color;
            r.rotation = p.rotation;
            r.corner_radius = roundParticles ? r.size.x * 0.5f : 0.0f;
            frame.ui.AddRect(r);
        } else {
            render::Billboard b;
            b.position = world;
            b.size = glm::vec2(size);
            b.color = color;
            b.rotation = p.rotation;
            b.additive = s.additive;
            frame.billboards.push_back(b);
        }
    }
}

}  // namespace engine::anim
