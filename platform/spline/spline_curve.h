#pragma once
// A track curve through control points, measured by arc length.
//
// Percent. A percent is a double from 0 (the first point) to 1 (the end of the curve) and maps
// to distance along the curve uniformly: percent p lies p x Length() metres from the start, so
// equal steps in percent are equal steps of road. On an open curve a percent below 0 or above 1
// is clamped (a look-ahead past the end stays at the end); on a closed curve it wraps (1.25 is
// 0.25), and percents reported by a closed curve lie in [0, 1).
//
// Curve types. Catmull-Rom is centripetal by default (knot intervals grow with the square root
// of the distance between points): unlike the uniform kind it never forms a cusp or a small loop
// inside a segment and does not overshoot where a short step follows a long one (a tight corner
// after a straight), which would throw a look-ahead point off the road; points on a line give a
// straight, monotonic curve. A repeated consecutive point of a Catmull-Rom or straight curve is
// dropped (it would only add a segment of zero length); Bezier points are kept as given.
//
// Table. The curve is sampled into a table of `samplesPerSegment` samples per segment, each with
// its arc length, computed by Gauss-Legendre quadrature of the curve's speed, so Length() is
// accurate to about 1e-9 of the length. Evaluate solves for the curve parameter at the wanted
// arc length (safeguarded Newton on that quadrature) and evaluates the curve itself there: the
// position always lies on the curve, and its percent is uniform to about 1e-9 of the length.
// The table is rebuilt on the first query after the points or settings change (or by
// Rebuild()); it keeps its storage, so a rebuild with an unchanged point count allocates nothing.
//
// Projection. Project finds the nearest point of the curve to a given point. Both modes search
// every chord of the table, skipping blocks of chords whose bounding sphere cannot hold a nearer
// one, so they find the nearest chord exactly. Accurate then refines on the curve itself over
// the nearest chord and its neighbours (Newton on the squared distance): the result lies on the
// curve, its percent matches its position to float precision, and it is the nearest point to
// within 1e-5 m; only where another stretch of curve is as near to within TableError() may it
// report that one instead. Fast stops at the nearest chord: the position lies on the table's
// polyline, at most TableError() off the curve (millimetres with the defaults on road-like
// curves), and the percent is interpolated along the chord, so it can be off along the road by
// the point's distance from the curve times half the chord's turn (a couple of centimetres for a
// point a metre off a tight bend). The overload with a hint searches only the chords within
// `window` metres of the hint percent (rounded out to whole chords), so a follower on a track
// that comes back close to itself (a hairpin, a loop under a bridge) stays on its own branch;
// the result is then the nearest point within that stretch, possibly at its edge.
//
// Queries (everything const) allocate nothing once the table is built, except Samples(), which
// fills a vector, and the first query after an edit, which rebuilds. Points, positions and
// distances are in the curve's own space, in metres; the owner applies its transform. Axes as
// everywhere in the game: x right, y up, z forward, and a sample's right is cross(up, forward),
// so a curve heading +z with up +y has right +x.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

enum class SplineType : std::uint8_t {
    CatmullRom,  // smooth curve through every point (centripetal by default, see SetCatmullRomAlpha)
    Bezier,      // cubic Bezier segments shaped by each point's tangents
    Linear,      // straight lines between the points
};

enum class SplineDirection : std::int8_t { Forward = 1, Backward = -1 };

enum class ProjectMode : std::uint8_t {
    Accurate,  // nearest point of the curve itself
    Fast,      // nearest point of the sampled polyline, within TableError() of the curve
};

struct SplinePoint {
    glm::vec3 position{0.0f};
    glm::vec3 tangentIn{0.0f};    // Bezier: offset from position to the handle before the point
    glm::vec3 tangentOut{0.0f};   // Bezier: offset from position to the handle after the point
    glm::vec3 up{0.0f, 1.0f, 0.0f};  // wanted road normal here (any length, need not be perpendicular)
    float size = 1.0f;            // width or scale carried along the curve, interpolated linearly
};

struct SplineSample {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};  // unit tangent, in the direction of increasing percent
    glm::vec3 up{0.0f, 1.0f, 0.0f};       // unit, perpendicular to forward, closest to the points' up
    glm::vec3 right{1.0f, 0.0f, 0.0f};    // unit, cross(up, forward)
    float size = 1.0f;
    double percent = 0.0;

    glm::quat rotation() const;  // turns +z to forward and +y to up
};

class SplineCurve {
public:
    SplineCurve() = default;
    explicit SplineCurve(std::vector<SplinePoint> points, SplineType type = SplineType::CatmullRom,
                         bool closed = false);

    // Shape. Any change marks the table for a rebuild.
    const std::vector<SplinePoint>& points() const { return points_; }
    std::size_t pointCount() const { return points_.size(); }
    void SetPoints(std::vector<SplinePoint> points);
    void SetPositions(std::span<const glm::vec3> positions);  // points with default up, size, tangents
    void SetPoint(std::size_t index, const SplinePoint& point);  // ignored when index is out of range
    void AddPoint(const SplinePoint& point);
    void RemovePoint(std::size_t index);  // ignored when index is out of range

    SplineType type() const { return type_; }
    void SetType(SplineType type);
    bool closed() const { return closed_; }
    void SetClosed(bool closed);  // a closed curve has a segment from the last point to the first
    float catmullRomAlpha() const { return alpha_; }
    void SetCatmullRomAlpha(float alpha);  // 0 uniform, 0.5 centripetal (default), 1 chordal; clamped to 0..1
    int samplesPerSegment() const { return samples_per_segment_; }
    void SetSamplesPerSegment(int count);  // table resolution, clamped to 1..1024; default 16

    // Builds the table now; queries otherwise build it on demand. Queries from several threads
    // at once are safe only on a built table.
    void Rebuild() const;

    // Measures.
    double Length() const;                         // metres
    double CalculateLength(double from = 0.0, double to = 1.0) const;  // metres between two percents (0..1)
    double PointPercent(std::size_t index) const;  // percent of a control point (0 when out of range)
    double TableError() const;  // largest gap between a table chord and the curve (at quarter points), metres

    // Evaluation.
    SplineSample Evaluate(double percent) const;
    glm::vec3 EvaluatePosition(double percent) const;
    // The percent `distance` metres on from fromPercent (a negative distance goes the other way),
    // clamped at the ends of an open curve, wrapping round a closed one.
    double Travel(double fromPercent, double distance,
                  SplineDirection direction = SplineDirection::Forward) const;

    // Nearest point.
    SplineSample Project(const glm::vec3& point, ProjectMode mode = ProjectMode::Accurate) const;
    // Only the stretch within `window` metres of hintPercent (a follower passes its last result).
    SplineSample Project(const glm::vec3& point, double hintPercent, double window,
                         ProjectMode mode = ProjectMode::Accurate) const;

    // Evenly spaced samples for building meshes along the curve: the length is divided into
    // round(Length() / spacing) equal steps (at least one), so the spacing is met as closely as
    // a whole number of steps allows. An open curve gives both ends; a closed one does not repeat
    // its start. A curve without points gives none; one of zero length gives one.
    std::vector<SplineSample> Samples(double spacing) const;
    void Samples(double spacing, std::vector<SplineSample>& out) const;  // reuses out's storage

private:
    // One cubic piece, c(t) = a + t (b + t (c + t d)) for t in [0, 1], in double precision.
    struct Segment {
        glm::dvec3 a, b, c, d;
        glm::vec3 up0, up1;
        float size0, size1;
    };
    // One table sample: segment index and parameter, arc length from the start, frame.
    struct Entry {
        std::uint32_t segment;
        double t;
        double s;
        glm::vec3 position, forward, up, right;
        float size;
    };
    // A run of table chords with a sphere that contains them.
    struct Block {
        glm::vec3 centre;
        float radius;
        std::uint32_t first, last;  // chords [first, last)
    };
    struct Nearest {
        std::size_t chord = 0;
        double fraction = 0.0;  // along the chord
        double distance2 = 0.0;
    };
    // Chords a projection may use: up to two runs (a stretch over a closed curve's closing point).
    struct ChordRange {
        std::size_t first[2] = {0, 0};
        std::size_t last[2] = {0, 0};
        bool Contains(std::size_t c) const {
            return (c >= first[0] && c < last[0]) || (c >= first[1] && c < last[1]);
        }
    };

    void MarkDirty() { dirty_ = true; }
    void EnsureBuilt() const {
        if (dirty_) Rebuild();
    }
    void BuildSegments() const;
    void BuildTable() const;
    std::size_t ChordCount() const { return table_.size() < 2 ? 0 : table_.size() - 1; }
    bool HasLength() const;

    double ClampPercent(double percent) const;  // clamp (open) or wrap (closed) into range
    double DistanceOf(double percent) const { return ClampPercent(percent) * length_; }
    std::size_t ChordAt(double s) const;          // chord whose arc-length range holds s
    double ChordEndT(std::size_t chord) const;    // parameter of the chord's end in its segment
    double SolveParameter(std::size_t chord, double s) const;
    static double ArcLength(const Segment& seg, double t0, double t1);

    SplineSample SampleAt(std::size_t chord, double t, double percent) const;
    SplineSample InterpolateChord(std::size_t chord, double fraction) const;
    SplineSample PlaceholderSample(double percent) const;  // a curve without length

    void NearestInChords(const glm::vec3& p, std::size_t first, std::size_t last, Nearest& best) const;
    Nearest NearestChord(const glm::vec3& p) const;
    SplineSample Refine(const glm::vec3& p, const Nearest& nearest, const ChordRange& range,
                        ProjectMode mode) const;

    std::vector<SplinePoint> points_;
    SplineType type_ = SplineType::CatmullRom;
    bool closed_ = false;
    float alpha_ = 0.5f;
    int samples_per_segment_ = 16;

    // Derived, rebuilt on demand.
    mutable bool dirty_ = true;
    mutable std::vector<Segment> segments_;
    mutable std::vector<std::uint32_t> knots_;       // points the curve passes through (duplicates dropped)
    mutable std::vector<std::uint32_t> point_knot_;  // knot of each point (a repeat shares its twin's)
    mutable std::vector<Entry> table_;
    mutable std::vector<Block> blocks_;
    mutable double length_ = 0.0;
    mutable double table_error_ = 0.0;
};

}  // namespace engine
