/*
 * Builds the JSON for scenes and templates: Obj gathers one object's name, transform, tag, layer,
 * components and children, and the free functions each return one component or one placed
 * template. The Obj setters write into its own Json and return the same object, so calls chain and
 * the finished tree converts to Json at the end. Several optional settings are written only when
 * they differ from the default, which keeps the files short but leaves the default to the reader
 * of the file. Float values go through Round3 on their way in.
 */
#include "tools/content_gen/builders.h"

namespace carsmash::content {

Json Vec(const glm::vec2& v) { return Json::array({Round3(v.x), Round3(v.y)}); }
Json Vec(const glm::vec3& v) { return Json::array({Round3(v.x), Round3(v.y), Round3(v.z)}); }
Json Vec(const glm::vec4& v) { return Json::array({Round3(v.x), Round3(v.y), Round3(v.z), Round3(v.w)}); }

Json Points(const std::vector<glm::vec3>& points) {
    Json a = Json::array();
    for (const auto& p : points) a.push_back(Vec(p));
    return a;
}

Obj::Obj(std::string name) { j["name"] = std::move(name); }
Obj& Obj::Tag(const std::string& tag) { j["tag"] = tag; return *this; }
Obj& Obj::Layer(int layer) { j["layer"] = layer; return *this; }
Obj& Obj::Active(bool on) { j["active"] = on; return *this; }
// Indexing a missing transform creates it, so an object given no position, rotation or scale has
// no transform entry at all. LocalMatrix in car_bodies.cpp fills such gaps with zero, zero and
// one.
Obj& Obj::Pos(const glm::vec3& p) { j["transform"]["position"] = Vec(p); return *this; }
Obj& Obj::Rot(const glm::vec3& r) { j["transform"]["rotation"] = Vec(r); return *this; }
Obj& Obj::Scale(const glm::vec3& s) { j["transform"]["scale"] = Vec(s); return *this; }
// The first push_back turns the missing entry into an array and later calls append to it, so
// components keep the order in which they were added.
Obj& Obj::Add(Json component) { j["components"].push_back(std::move(component)); return *this; }
Obj& Obj::Child(Obj child) { j["children"].push_back(std::move(child.j)); return *this; }
Obj& Obj::Child(Json child) { j["children"].push_back(std::move(child)); return *this; }
Obj& Obj::Note(const std::string& text) { j["note"] = text; return *this; }

Json Place(const std::string& templ, const std::string& name, const glm::vec3& pos, const glm::vec3& rot) {
    Json j = Json::object();
    j["template"] = templ;
    j["name"] = name;
    j["transform"]["position"] = Vec(pos);
    // An unturned copy gets no rotation entry. The comparison is exact and made before rounding,
    // so even a tiny angle writes one.
    if (rot != glm::vec3(0.0f)) j["transform"]["rotation"] = Vec(rot);
    return j;
}

Json MeshRenderer(const std::string& mesh, const std::string& material, const Color& tint, bool castShadows) {
    Json c = {{"type", "MeshRenderer"}, {"mesh", mesh}, {"material", material}};
    // The default is white with full alpha, so a white tint with an alpha of 0.5 is still written.
    if (tint != Color(1.0f)) c["tint"] = Vec(tint);
    if (!castShadows) c["castShadows"] = false;
    return c;
}

Json BoxCollider(const glm::vec3& size, const glm::vec3& center, bool trigger) {
    Json c = {{"type", "BoxCollider"}, {"size", Vec(size)}};
    if (center != glm::vec3(0.0f)) c["center"] = Vec(center);
    if (trigger) c["isTrigger"] = true;
    return c;
}

Json SphereCollider(float radius, const glm::vec3& center, bool trigger) {
    Json c = {{"type", "SphereCollider"}, {"radius", Round3(radius)}};
    if (center != glm::vec3(0.0f)) c["center"] = Vec(center);
    if (trigger) c["isTrigger"] = true;
    return c;
}

Json Rigidbody(float mass, float drag, float angularDrag, bool kinematic) {
    Json c = {{"type", "Rigidbody"}, {"mass", Round3(mass)}, {"drag", Round3(drag)}, {"angularDrag", Round3(angularDrag)}};
    if (kinematic) c["isKinematic"] = true;
    return c;
}

Json TrackSpline(const std::vector<glm::vec3>& points) {
    return {{"type", "TrackSpline"}, {"points", Points(points)}};
}

Json SplineProjector(const std::string& spline, const std::string& target, int updateMode, bool autoUpdate) {
    Json c = {{"type", "SplineProjector"}};
    if (!spline.empty()) c["spline"] = spline;
    if (!target.empty()) c["projectTarget"] = target;
    // Unlike the optional names above, these are written even when zero or false, and autoProject
    // is always off.
    c["updateMode"] = updateMode;
    c["autoUpdate"] = autoUpdate;
    c["autoProject"] = false;
    return c;
}

Json Light(const glm::vec3& color, float intensity) {
    return {{"type", "Light"}, {"color", Vec(color)}, {"intensity", Round3(intensity)}};
}

Json Camera(float fov, float farClip, const glm::vec3& background) {
    return {{"type", "Camera"}, {"fieldOfView", Round3(fov)}, {"farClipPlane", Round3(farClip)},
            {"backgroundColor", Vec(background)}};
}

Json AudioSource(const std::string& clip, float volume, bool loop, bool playOnAwake) {
    Json c = {{"type", "AudioSource"}, {"clip", clip}, {"volume", Round3(volume)}};
    if (loop) c["loop"] = true;
    if (playOnAwake) c["playOnAwake"] = true;
    return c;
}

Json LevelFogSetting(const Color& color, float start, float end, int light) {
    return {{"type", "LevelFogSetting"}, {"color", Vec(color)}, {"startfog", Round3(start)}, {"endfog", Round3(end)},
            {"lightno", light}};
}

Json LevelText(const std::vector<std::string>& objects) {
    Json list = Json::array();
    for (const auto& o : objects) list.push_back(o);
    return {{"type", "leveltext"}, {"txt", list}};
}

Json TrackLayout(const std::vector<glm::vec3>& line, float width, const Color& road, const Color& side) {
    Json c = {{"type", "TrackLayout"}, {"spline", "."}, {"width", Round3(width)}, {"roadTint", Vec(road)},
              {"sideTint", Vec(side)}, {"roadLayer", kRoadLayer}};
    // With no line given the entry is left out, rather than written as an empty array.
    if (!line.empty()) c["line"] = Points(line);
    return c;
}

}  // namespace carsmash::content
