#include "platform/spline/spline_components.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/session.h"

namespace engine {
namespace {

// Curves built earlier in this session, by the fields they were built from. A level's course is
// built again on every reload of its scene, and the game scene's follower spline is handed the
// same points each time: their arc-length tables come from here instead of being integrated
// again. Points are compared bit for bit, so any change to a course builds a curve of its own.
struct BuiltCurves {
    static constexpr std::size_t kKept = 8;  // the few curves a level and its retries use
    struct Entry {
        std::vector<glm::vec3> points;
        int curveType = 0;
        bool closed = false;
        int samplesPerSegment = 0;
        std::shared_ptr<const SplineCurve> curve;
        std::uint64_t used = 0;
    };
    std::vector<Entry> entries;
    std::uint64_t clock = 0;

    static bool SamePoints(const std::vector<glm::vec3>& a, const std::vector<glm::vec3>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(glm::vec3)) == 0);
    }
    Entry* Find(const TrackSpline& s) {
        for (Entry& e : entries)
            if (e.curveType == s.curveType && e.closed == s.closed && e.samplesPerSegment == s.samplesPerSegment &&
                SamePoints(e.points, s.points)) {
                e.used = ++clock;
                return &e;
            }
        return nullptr;
    }
    void Keep(const TrackSpline& s, std::shared_ptr<const SplineCurve> built) {
        if (entries.size() >= kKept) {
            auto oldest = std::min_element(entries.begin(), entries.end(),
                                           [](const Entry& a, const Entry& b) { return a.used < b.used; });
            entries.erase(oldest);
        }
        entries.push_back(Entry{s.points, s.curveType, s.closed, s.samplesPerSegment, std::move(built), ++clock});
    }
};
SessionValue<BuiltCurves> built_curves;

}  // namespace

// What a spline answers before its first build: a curve without points, its (empty) table built.
const std::shared_ptr<const SplineCurve>& TrackSpline::NoCurve() {
    static const std::shared_ptr<const SplineCurve> none = [] {
        auto c = std::make_shared<SplineCurve>();
        c->Rebuild();
        return c;
    }();
    return none;
}

void TrackSpline::Fields(FieldVisitor& v) {
    v.Field("points", points);
    v.Field("curveType", curveType);
    v.Field("closed", closed);
    v.Field("samplesPerSegment", samplesPerSegment);
    // A track is a line: it needs two places to run between, each a real place.
    if (points.size() < 2) v.Problem("points", "a track needs at least 2 points, has " + std::to_string(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z)) {
            v.Problem("points", "point " + std::to_string(i) + " is not a finite position");
            break;
        }
    if (curveType < 0 || curveType > 2) v.Problem("curveType", "expected 0 (Catmull-Rom), 1 (Bezier) or 2 (linear)");
    if (samplesPerSegment < 1 || samplesPerSegment > 1000) v.Problem("samplesPerSegment", "expected 1 to 1000");
}

void TrackSpline::RebuildImmediate() {
    BuiltCurves& built = built_curves;
    if (const BuiltCurves::Entry* e = built.Find(*this)) {
        curve_ = e->curve;  // the same fields give the same curve
        return;
    }
    auto curve = std::make_shared<SplineCurve>();
    curve->SetType(curveType == 1 ? SplineType::Bezier : curveType == 2 ? SplineType::Linear : SplineType::CatmullRom);
    curve->SetClosed(closed);
    curve->SetSamplesPerSegment(samplesPerSegment);
    curve->SetPositions(points);
    curve->Rebuild();  // built before it is shared: queries on it change nothing from now on
    curve_ = curve;
    built.Keep(*this, std::move(curve));
}

SplineSample TrackSpline::ToWorld(const SplineSample& s) const {
    const Transform& t = transform();
    SplineSample w = s;
    w.position = t.TransformPoint(s.position);
    w.forward = t.TransformDirection(s.forward);
    w.up = t.TransformDirection(s.up);
    w.right = t.TransformDirection(s.right);
    return w;
}

SplineSample TrackSpline::Evaluate(double percent) const { return ToWorld(curve_->Evaluate(percent)); }
glm::vec3 TrackSpline::EvaluatePosition(double percent) const {
    return transform().TransformPoint(curve_->EvaluatePosition(percent));
}
SplineSample TrackSpline::Project(const glm::vec3& world) const {
    return ToWorld(curve_->Project(transform().InverseTransformPoint(world)));
}
SplineSample TrackSpline::Project(const glm::vec3& world, double hint, double window) const {
    return ToWorld(curve_->Project(transform().InverseTransformPoint(world), hint, window));
}
double TrackSpline::CalculateLength(double from, double to) const {
    return curve_->CalculateLength(from, to) * transform().lossyScale().z;
}
double TrackSpline::Travel(double fromPercent, double metres, SplineDirection direction) const {
    const float s = transform().lossyScale().z;
    return curve_->Travel(fromPercent, s != 0.0f ? metres / s : metres, direction);
}

void SplineProjector::Fields(FieldVisitor& v) {
    v.Field("spline", spline);
    v.Field("projectTarget", projectTarget);
    v.Field("targetObject", targetObject);
    v.Field("updateMode", updateMode);
    v.Field("autoUpdate", autoUpdate);
    v.Field("autoProject", autoProject);
    v.Field("applyPositionY", applyPositionY);
    v.Field("applyRotation", applyRotation);
    v.Field("direction", direction);
    v.Field("searchWindow", searchWindow);
}

void SplineProjector::OnEnable() {
    has_result_ = false;
    if (autoUpdate) Project();
}

void SplineProjector::SetSpline(TrackSpline* s) {
    spline = s;
    has_result_ = false;
    if (autoUpdate) Project();
}

void SplineProjector::Update() {
    if (autoUpdate && updateMode == int(UpdateMode::Update)) Project();
}
void SplineProjector::FixedUpdate() {
    if (autoUpdate && updateMode == int(UpdateMode::FixedUpdate)) Project();
}
void SplineProjector::LateUpdate() {
    if (autoUpdate && updateMode == int(UpdateMode::LateUpdate)) Project();
}

void SplineProjector::RebuildImmediate() { Project(); }

void SplineProjector::Project() {
    TrackSpline* s = spline.Get();
    Transform* target = projectTarget.Get();
    if (!s || !target || s->curve().pointCount() == 0) return;
    const glm::vec3 at = target->position();
    // Search near the last result so a track that comes back close to itself keeps us on our branch.
    result_ = has_result_ ? s->Project(at, result_.percent, searchWindow) : s->Project(at);
    has_result_ = true;
    if (autoProject) {
        if (GameObject* go = targetObject.Get()) {
            glm::vec3 p = result_.position;
            if (!applyPositionY) p.y = go->transform().position().y;
            go->transform().SetPosition(p);
            if (applyRotation) go->transform().SetRotation(result_.rotation());
        }
    }
}

void SplineProjector::SetPercent(double p) {
    if (TrackSpline* s = spline.Get()) result_ = s->Evaluate(p);
}

void RegisterSplineComponents(ComponentRegistry& registry) {
    registry.Register<TrackSpline>();
    registry.Register<SplineProjector>();
}

}  // namespace engine
