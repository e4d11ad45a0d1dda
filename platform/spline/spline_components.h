#pragma once
// The track spline and the spline projector as components.
//
// `TrackSpline` holds a curve in its object's local space and answers in world space (a boss
// level moves the whole track spline; its curve moves with it). `SplineProjector` follows the
// point of a spline nearest to its projection target, reporting percent and position each
// update, and can evaluate the spline at any percent (a look-ahead point). It never moves its
// target unless `autoProject` is on.

#include <memory>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/spline/spline_curve.h"

namespace engine {

class TrackSpline : public Component {
    ENGINE_COMPONENT(TrackSpline, Component)
public:
    // Editor fields: control points in local space, curveType (0 Catmull-Rom, 1 Bezier, 2
    // straight lines), closed flag, table resolution.
    std::vector<glm::vec3> points;
    int curveType = 0;
    bool closed = false;
    int samplesPerSegment = 16;

    void Fields(FieldVisitor& v) override;
    void Awake() override { RebuildImmediate(); }

    // Rebuilds the curve from the fields (after editing `points` from code). Splines built from
    // the same fields share one built curve, kept by the session across scene loads.
    void RebuildImmediate();
    const SplineCurve& curve() const { return *curve_; }

    SplineSample Evaluate(double percent) const;            // world space
    glm::vec3 EvaluatePosition(double percent) const;
    SplineSample Project(const glm::vec3& world) const;     // nearest point, whole curve
    SplineSample Project(const glm::vec3& world, double hintPercent, double windowMetres) const;
    double CalculateLength(double from = 0.0, double to = 1.0) const;  // world metres (uniform scale)
    double Travel(double fromPercent, double metres, SplineDirection direction = SplineDirection::Forward) const;

private:
    SplineSample ToWorld(const SplineSample& s) const;
    static const std::shared_ptr<const SplineCurve>& NoCurve();  // before the first build
    std::shared_ptr<const SplineCurve> curve_ = NoCurve();       // built, never changed: shared
};

class SplineProjector : public Component {
    ENGINE_COMPONENT(SplineProjector, Component)
public:
    enum class UpdateMode { Update = 0, FixedUpdate = 1, LateUpdate = 2 };

    Ref<TrackSpline> spline;
    Ref<Transform> projectTarget;   // whose position is projected
    Ref<GameObject> targetObject;   // moved onto the result when autoProject is on
    int updateMode = 0;
    bool autoUpdate = true;
    bool autoProject = false;
    bool applyPositionY = true;     // with autoProject: also place the target's height
    bool applyRotation = false;     // with autoProject: turn the target along the spline
    int direction = 1;              // +1 forward, -1 backward
    float searchWindow = 40.0f;     // metres around the last result searched each update

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    // The last result (nearest point, or the point SetPercent evaluated).
    const SplineSample& result() const { return result_; }
    double percent() const { return result_.percent; }
    glm::vec3 position() const { return result_.position; }
    // Evaluates the spline at `p` (not clamped by the caller; the curve clamps an open spline).
    void SetPercent(double p);
    // Projects the target now, whatever the update mode.
    void RebuildImmediate();
    void SetSpline(TrackSpline* s);

private:
    void Project();
    SplineSample result_{};
    bool has_result_ = false;
};

void RegisterSplineComponents(ComponentRegistry& registry);

}  // namespace engine
