#pragma once
// Small builders for the object trees of scenes and templates: an object with its transform,
// tag, layer and children, and one function per component kind the generator writes, so every
// field name a component class declares is spelled in one place.

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "tools/content_gen/json_writer.h"

namespace carsmash::content {

using Color = glm::vec4;

Json Vec(const glm::vec2& v);
Json Vec(const glm::vec3& v);
Json Vec(const glm::vec4& v);
Json Points(const std::vector<glm::vec3>& points);

// Physics layers of content/config/layers.json the content uses (a layer mask is 1 << layer).
inline constexpr int kRoadLayer = 3;
inline constexpr int kCarLayer = 6;
inline constexpr int kObstacleLayer = 7;
inline constexpr int kTriggerLayer = 9;
inline constexpr int kSceneryLayer = 10;
inline constexpr int kCarPartLayer = 11;

struct Obj {
    Json j = Json::object();

    explicit Obj(std::string name);
    Obj& Tag(const std::string& tag);
    Obj& Layer(int layer);
    Obj& Active(bool on);
    Obj& Pos(const glm::vec3& p);
    Obj& Rot(const glm::vec3& eulerDegrees);
    Obj& Scale(const glm::vec3& s);
    Obj& Add(Json component);
    Obj& Child(Obj child);
    Obj& Child(Json child);
    Obj& Note(const std::string& text);
    operator Json() const { return j; }
};

// A placed copy of a template.
Json Place(const std::string& templ, const std::string& name, const glm::vec3& pos, const glm::vec3& rot = {});

// ---- engine components
Json MeshRenderer(const std::string& mesh, const std::string& material, const Color& tint = Color(1.0f),
                  bool castShadows = true);
Json BoxCollider(const glm::vec3& size, const glm::vec3& center = {}, bool trigger = false);
Json SphereCollider(float radius, const glm::vec3& center = {}, bool trigger = false);
Json Rigidbody(float mass, float drag, float angularDrag, bool kinematic = false);
Json TrackSpline(const std::vector<glm::vec3>& points);
Json SplineProjector(const std::string& spline, const std::string& target, int updateMode, bool autoUpdate);
Json Light(const glm::vec3& color, float intensity);
Json Camera(float fov, float farClip, const glm::vec3& background);
Json AudioSource(const std::string& clip, float volume, bool loop = false, bool playOnAwake = false);

// ---- game components
Json LevelFogSetting(const Color& color, float start, float end, int light);
Json LevelText(const std::vector<std::string>& objects);
Json TrackLayout(const std::vector<glm::vec3>& line, float width, const Color& road, const Color& side);

}  // namespace carsmash::content
