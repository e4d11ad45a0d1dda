/*
 * Predicts whether a car will run into animated kinematic boxes by stepping both forward in time.
 * Scan gathers the boxes, each with the chain of objects that links it to its animator. Foresee
 * then moves the car along a straight line in small steps, asks BoxAhead where each nearby box
 * will be at that moment and tests the pair for overlap. The list is rebuilt only in Scan, so a
 * Foresee before the first Scan meets nothing.
 */
#include "app/hazard_watch.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/physics/physics_components.h"

namespace carsmash {

namespace {

using engine::GameObject;
using engine::anim::Animator;

// Does the clip playing on `animator` move `object`, now or later?
bool Animated(const Animator& animator, const GameObject& object) {
    // The pose itself is thrown away; only the answer whether the clip drives the object is used.
    glm::vec3 p(0.0f), e(0.0f), s(1.0f);
    return animator.LocalPoseAhead(object, 0.0f, p, e, s);
}

// Two boxes (centre, unit axes as columns, half sizes) overlap on all six face axes.
bool Overlap(const glm::vec3& ca, const glm::mat3& aa, const glm::vec3& ha, const glm::vec3& cb, const glm::mat3& ab,
             const glm::vec3& hb) {
    const glm::vec3 d = cb - ca;
    auto separated = [&](const glm::vec3& axis) {
        float ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            ra += ha[i] * std::abs(glm::dot(aa[i], axis));
            rb += hb[i] * std::abs(glm::dot(ab[i], axis));
        }
        // The boxes are apart when their centres lie further apart on the axis than both reaches
        // together: reaches of 0.9 and 1.0 with centres 2.0 apart are separated, at 1.9 or less
        // they are not.
        return std::abs(glm::dot(d, axis)) > ra + rb;
    };
    // One separating axis is enough to rule out contact. Edge-to-edge axes are not tried, so
    // tilted boxes that pass close by their edges may count as overlapping a little early.
    for (int i = 0; i < 3; ++i)
        if (separated(aa[i]) || separated(ab[i])) return false;
    return true;
}

// The obstacle `object` belongs to: the object placed under the level's "Obstacles", named after
// its template and numbered ("Hammar_12").
std::string TemplateOf(const GameObject& object) {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent()) {
        const engine::Transform* parent = t->parent();
        if (!parent || parent->gameObject().name() != "Obstacles") continue;
        const std::string& name = t->gameObject().name();
        // Cuts at the last underscore, so "Swing_Gate_3" gives "Swing_Gate".
        const auto cut = name.rfind('_');
        return cut == std::string::npos ? name : name.substr(0, cut);
    }
    return object.name();
}

}  // namespace

std::string MachineryKind(const std::string& templateName) {
    static const std::pair<const char*, const char*> kKinds[] = {
        {"Train", "train"}, {"Hammar", "hammer"}, {"Hammer", "hammer"}, {"Cannon", "cannon"},
        {"Gate", "gate"},   {"Roller", "roller"}, {"Pin", "pinball"},
    };
    // The match is case-sensitive, may sit anywhere in the name, and the first table entry found
    // wins: a name holding both "Train" and "Gate" is a "train".
    for (const auto& [part, kind] : kKinds)
        if (templateName.find(part) != std::string::npos) return kind;
    return templateName;
}

void HazardWatch::Scan(engine::Engine& engine) {
    hazards_.clear();
    for (Animator* animator : engine.FindObjectsOfType<Animator>()) {
        if (!animator->enabled() || animator->currentState().empty()) continue;
        GameObject& root = animator->gameObject();
        for (engine::Rigidbody* rb : root.GetComponentsInChildren<engine::Rigidbody>()) {
            GameObject& body = rb->gameObject();
            auto* box = body.GetComponent<engine::BoxCollider>();
            // Only solid kinematic boxes below the animator's own object qualify; for that object
            // itself the chain built next would be empty.
            if (!rb->isKinematic || !box || box->isTrigger || &body == &root) continue;
            Hazard h;
            bool moves = false;
            // One animated link anywhere in the chain is enough, so a box fixed to a swinging arm
            // counts as moving even when the clip does not drive the box itself.
            for (engine::Transform* t = &body.transform(); t && t != &root.transform(); t = t->parent()) {
                h.chain.emplace_back(&t->gameObject());
                moves = moves || Animated(*animator, t->gameObject());
            }
            if (!moves) continue;
            h.animator = animator;
            h.body = &body;
            h.box = box;
            h.kind = MachineryKind(TemplateOf(root));
            hazards_.push_back(std::move(h));
        }
    }
}

bool HazardWatch::BoxAhead(const Hazard& h, float ahead, glm::vec3& centre, glm::mat3& axes, glm::vec3& half) const {
    // The references are read again on each call because the objects may have gone since Scan. A
    // false result means there is no box to test, and Foresee skips it.
    const Animator* animator = h.animator.Get();
    const engine::BoxCollider* box = h.box.Get();
    if (!animator || !box || !animator->enabled() || !h.body || !h.body->activeInHierarchy()) return false;
    // The animator's own object is taken where it stands now, for any look-ahead; only the links
    // below it are moved on in time.
    glm::mat4 m = animator->transform().localToWorldMatrix();
    glm::mat4 local(1.0f);
    for (const auto& link : h.chain) {  // body first: each parent goes on the left
        const GameObject* o = link.Get();
        if (!o) return false;
        const engine::Transform& t = o->transform();
        glm::vec3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
        const bool moved = animator->LocalPoseAhead(*o, ahead, p, e, s);
        // A link the clip does not move keeps its stored rotation instead of one rebuilt from
        // Euler angles.
        const glm::quat q = moved ? engine::EulerToQuat(e) : t.localRotation();
        local = glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), s) * local;
    }
    m = m * local;
    centre = glm::vec3(m * glm::vec4(box->center, 1.0f));
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 column(m[i]);
        // The column's length is the scale on that axis: a box 2 m wide scaled by 1.5 gets a half
        // size of 1.5 m. A scale near zero yields a zero axis, which avoids the division and can
        // never separate two boxes in Overlap.
        const float length = glm::length(column);
        axes[i] = length > 1e-6f ? column / length : glm::vec3(0.0f);
        half[i] = 0.5f * box->size[i] * length;
    }
    return true;
}

namespace {

constexpr float kStep = 0.05f;  // s: the look-ahead's time step

// One step of the car's run: held, the first car on the flat (about 5 m/s² to 60 km/h, 3 m/s² to
// 100 km/h, then little); let go, braking. Moves v on and returns the metres covered.
float Advance(float& v, float topSpeed, float dt, bool braking) {
    // Braking ends at standstill and never reverses. A speed above topSpeed drops to it within one
    // step.
    const float next = braking ? std::max(0.0f, v - HazardWatch::kBraking * dt)
                               : std::min(topSpeed, v + (v < 16.7f ? 5.0f : v < 27.0f ? 3.0f : 0.8f) * dt);
    // Uses the mean of the old and new speed: from 10 m/s, one 0.05 s step ends at 10.25 m/s and
    // covers about 0.506 m.
    const float metres = 0.5f * (v + next) * dt;
    v = next;
    return metres;
}

}  // namespace

float HazardWatch::DistanceHeld(float speed, float topSpeed, float seconds, float* endSpeed) {
    float s = 0.0f, v = std::max(0.0f, speed);
    // The last step is cut to the time left, so 0.12 s runs as 0.05, 0.05 and 0.02; the small
    // tolerance stops rounding from adding a sliver of a step.
    for (float t = 0.0f; t < seconds - 1e-6f; t += kStep) s += Advance(v, topSpeed, std::min(kStep, seconds - t), false);
    if (endSpeed) *endSpeed = v;
    return s;
}

Meeting HazardWatch::Foresee(const CarMotion& car, float releaseFor, float horizon, float margin, float range) const {
    const glm::mat3 carAxes = glm::mat3_cast(car.rotation);
    const glm::vec3 heading = carAxes[2];
    // The margin goes onto the car's box alone, on each side: a half width of 0.9 m with a margin
    // of 0.4 m is tested as 1.3 m.
    const glm::vec3 carHalf = car.half + glm::vec3(margin);
    // Only machinery ahead of the car (or beside it) and within reach is looked at.
    std::vector<const Hazard*> near;
    for (const Hazard& h : hazards_) {
        const GameObject* body = h.body.Get();
        const Animator* animator = h.animator.Get();
        if (!body || !animator) continue;
        const glm::vec3 to = animator->transform().position() - car.centre;
        const float along = glm::dot(to, heading);
        // Distances are taken to the animator's object, not to the moving box, so up to 15 m
        // behind the car is still allowed for parts that reach forward from there.
        if (along < -15.0f || glm::length(to) > range) continue;
        near.push_back(&h);
    }
    Meeting m;
    if (near.empty()) return m;
    float s = 0.0f, v = std::max(0.0f, car.speed);
    // A horizon of 0 still runs one pass at t = 0, which is what Touching relies on.
    for (float t = 0.0f; t <= horizon; t += kStep) {
        const glm::vec3 at = car.centre + heading * s;
        for (const Hazard* h : near) {
            glm::vec3 c, half;
            glm::mat3 axes;
            if (!BoxAhead(*h, t, c, axes, half)) continue;
            if (Overlap(at, carAxes, carHalf, c, axes, half)) {
                m.meets = true;
                m.seconds = t;
                m.metres = s;
                // This points into the stored hazard's own string, so it must not be used after
                // the next Scan or once the watch is gone.
                m.kind = h->kind.c_str();
                return m;
            }
        }
        // The car brakes in steps that begin before releaseFor and accelerates afterwards: from 20
        // m/s, a release of 1 s brings it down to about 11 m/s first.
        s += Advance(v, car.topSpeed, kStep, t < releaseFor);
    }
    return m;
}

}  // namespace carsmash
