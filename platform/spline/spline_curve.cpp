/*
 * Turns control points into a chain of cubic segments and answers questions about them by arc
 * length, so that equal steps in percent are equal distances along the curve. Setters store their
 * value and mark the curve dirty; the public queries call EnsureBuilt before they read anything.
 * Rebuild derives the segments from the points, then a table of samples with running length and
 * frames, then bounding spheres over that table. Evaluation goes from percent to distance, to a
 * table chord, to the segment parameter. Projection goes the other way: nearest chord first, then
 * the exact point on the cubic, then its percent.
 */
#include "platform/spline/spline_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr double kMinLength = 1e-9;  // a curve shorter than this is a single place
constexpr float kDuplicateDistance = 1e-6f;  // consecutive points closer than this are one point
constexpr double kTinySpeed = 1e-9;  // derivative below this has no usable direction
constexpr std::size_t kBlockChords = 32;  // chords per bounding sphere of the projection search
constexpr std::size_t kMaxSamples = 1u << 20;  // cap of Samples(), against a near-zero spacing

// Five-point Gauss-Legendre rule on [-1, 1]: exact for polynomials up to degree 9.
constexpr double kGaussNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                   0.9061798459386640};
// Weight i belongs to node i, so the two arrays must keep the same order. The weights add up to 2,
// the width of [-1, 1], which is why ArcLength scales its sum by half the interval.
constexpr double kGaussWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                     0.2369268850561891, 0.2369268850561891};

// The fallback is returned as it is, so callers must pass one that already has unit length. A NaN
// length fails the comparison and an infinite one fails isfinite, so both take the fallback too.
glm::vec3 SafeNormalize(const glm::vec3& v, const glm::vec3& fallback) {
    const float len2 = glm::dot(v, v);
    return len2 > 1e-20f && std::isfinite(len2) ? v / std::sqrt(len2) : fallback;
}

// Some unit vector perpendicular to the unit vector v.
glm::vec3 AnyPerpendicular(const glm::vec3& v) {
    // Crossing with an axis nearly parallel to v would give almost nothing to normalize. With Y
    // used only below 0.9, the cross product keeps a length of at least about 0.43 in either case.
    const glm::vec3 axis = std::fabs(v.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    return glm::normalize(glm::cross(axis, v));
}

// Completes a frame around a unit forward: up as close to upHint as possible, right = cross(up,
// forward). When upHint is parallel to forward (a vertical stretch) the fallback right decides.
void MakeFrame(const glm::vec3& forward, const glm::vec3& upHint, const glm::vec3& fallbackRight,
               glm::vec3& up, glm::vec3& right) {
    // The operand order sets the handedness: up (0,1,0) and forward (0,0,1) give right (1,0,0),
    // and the cross product for up below leads back to (0,1,0).
    glm::vec3 r = glm::cross(upHint, forward);
    // With unit inputs this is the squared sine of the angle between them, so the fallback takes
    // over only below about a millionth of a radian. Its part along forward is removed first, and
    // if nothing is left any perpendicular will do.
    if (glm::dot(r, r) < 1e-12f) {
        r = fallbackRight - forward * glm::dot(fallbackRight, forward);
        if (glm::dot(r, r) < 1e-12f) r = AnyPerpendicular(forward);
    }
    right = glm::normalize(r);
    // Forward and right are perpendicular unit vectors here, so their cross product needs no
    // normalizing.
    up = glm::cross(forward, right);
}

// Evaluates a + bt + ct² + dt³ for t from 0 to 1 within one segment, in double precision although
// the points are floats.
glm::dvec3 Position(const auto& seg, double t) { return seg.a + t * (seg.b + t * (seg.c + t * seg.d)); }
// The derivative is taken by t, not by distance: its length is how far the curve moves per unit of
// t, which ArcLength integrates and SolveParameter divides by.
glm::dvec3 Velocity(const auto& seg, double t) { return seg.b + t * (2.0 * seg.c + t * 3.0 * seg.d); }
glm::dvec3 Acceleration(const auto& seg, double t) { return 2.0 * seg.c + 6.0 * t * seg.d; }

// Direction of travel at t; zero when the curve stands still there (a degenerate segment).
glm::vec3 Direction(const auto& seg, double t) {
    glm::dvec3 v = Velocity(seg, t);
    double len = glm::length(v);
    if (len < kTinySpeed) {
        // A momentary stop (a cusp of a Bezier segment): the chord around t still has a direction.
        constexpr double h = 1e-4;
        // Clamping keeps both probes on the segment, so at either end the chord is one-sided
        // rather than taken from the polynomial beyond its range.
        v = Position(seg, std::min(t + h, 1.0)) - Position(seg, std::max(t - h, 0.0));
        len = glm::length(v);
        // The chord is a displacement over a step of size h, so the speed limit is scaled by h to
        // match. The exact zero vector is the signal callers test for in order to borrow a
        // direction.
        if (len < kTinySpeed * h) return glm::vec3(0.0f);
    }
    return glm::vec3(v / len);
}

double Distance2(const glm::dvec3& a, const glm::dvec3& b) {
    const glm::dvec3 d = a - b;
    return glm::dot(d, d);
}

// Fraction along the chord a-b of the point nearest to p, and the squared distance.
double NearestOnChord(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, double& distance2) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // Clamping keeps the answer between the ends, and a chord of no length counts as its start.
    // For a = (0,0,0), b = (4,0,0) and p = (1,2,0), f is 4 / 16 = 0.25 and the squared distance is
    // 4.
    const float f = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const glm::vec3 d = p - (a + ab * f);
    distance2 = glm::dot(d, d);
    return f;
}

}  // namespace

// The columns send local X to right, Y to up and Z to forward. The conversion needs them
// perpendicular, of unit length and right-handed, which is what MakeFrame produces.
glm::quat SplineSample::rotation() const { return glm::quat_cast(glm::mat3(right, up, forward)); }

SplineCurve::SplineCurve(std::vector<SplinePoint> points, SplineType type, bool closed)
    : points_(std::move(points)), type_(type), closed_(closed) {}

void SplineCurve::SetPoints(std::vector<SplinePoint> points) {
    points_ = std::move(points);
    MarkDirty();
}

void SplineCurve::SetPositions(std::span<const glm::vec3> positions) {
    points_.resize(positions.size());
    // Each point is replaced whole, so tangents, up vectors and sizes set earlier return to the
    // SplinePoint defaults.
    for (std::size_t i = 0; i < positions.size(); ++i) points_[i] = SplinePoint{.position = positions[i]};
    MarkDirty();
}

void SplineCurve::SetPoint(std::size_t index, const SplinePoint& point) {
    if (index >= points_.size()) return;
    points_[index] = point;
    MarkDirty();
}

void SplineCurve::AddPoint(const SplinePoint& point) {
    points_.push_back(point);
    MarkDirty();
}

void SplineCurve::RemovePoint(std::size_t index) {
    // An index past the end is ignored and leaves the built curve valid. After a removal the later
    // points move down by one index.
    if (index >= points_.size()) return;
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index));
    MarkDirty();
}

void SplineCurve::SetType(SplineType type) {
    type_ = type;
    MarkDirty();
}

void SplineCurve::SetClosed(bool closed) {
    closed_ = closed;
    MarkDirty();
}

void SplineCurve::SetCatmullRomAlpha(float alpha) {
    // The exponent for knot intervals: 0 makes them all equal (uniform), 0.5 is centripetal, 1
    // uses the chord lengths. Non-finite input is caught first because clamp would let NaN
    // through.
    alpha_ = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.5f;
    MarkDirty();
}

void SplineCurve::SetSamplesPerSegment(int count) {
    // At least one sample is needed because BuildTable divides by this count.
    samples_per_segment_ = std::clamp(count, 1, 1024);
    MarkDirty();
}

// ---------------------------------------------------------------------------------------------
// Building

void SplineCurve::Rebuild() const {
    // The table is sampled from the segments, so the order matters. The dirty flag is cleared last
    // and so stays set if either step throws.
    BuildSegments();
    BuildTable();
    dirty_ = false;
}

void SplineCurve::BuildSegments() const {
    // Knots. For Catmull-Rom and straight lines a repeated point carries no shape and would only
    // make a segment of zero length, so it is dropped; a closed curve whose last point repeats the
    // first drops the last. Bezier points are kept: their tangents can give a repeated position a
    // loop of its own.
    knots_.clear();
    // knots_ lists the indices of the points kept, and point_knot_ maps every input point to its
    // knot so PointPercent still works for dropped ones. Positions A, A, B give knots_ {0, 2} and
    // point_knot_ {0, 0, 1}.
    point_knot_.resize(points_.size());
    const bool dedupe = type_ != SplineType::Bezier;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        // The comparison is with the last point kept, not the previous input point, so a run of
        // tiny steps still yields a knot once it has moved far enough in total.
        if (dedupe && !knots_.empty() &&
            glm::distance(points_[i].position, points_[knots_.back()].position) < kDuplicateDistance) {
            point_knot_[i] = static_cast<std::uint32_t>(knots_.size() - 1);
            continue;
        }
        point_knot_[i] = static_cast<std::uint32_t>(knots_.size());
        knots_.push_back(static_cast<std::uint32_t>(i));
    }
    if (dedupe && closed_ && knots_.size() > 2 &&
        glm::distance(points_[knots_.back()].position, points_[knots_.front()].position) <
            kDuplicateDistance) {
        const auto last = static_cast<std::uint32_t>(knots_.size() - 1);
        // Points that mapped to the dropped knot now mean the start. For a closed A, B, C, A the
        // map becomes {0, 1, 2, 0}, and the last point reports percent 0.
        for (auto& k : point_knot_)
            if (k == last) k = 0;
        knots_.pop_back();
    }

    const std::size_t n = knots_.size();
    // Four knots give three segments when open and four when closed, the fourth leading back to
    // the first knot. Fewer than two knots give none, which BuildTable treats as a single place.
    const std::size_t count = n < 2 ? 0 : (closed_ ? n : n - 1);
    segments_.resize(count);

    auto pos = [&](std::size_t k) { return glm::dvec3(points_[knots_[k]].position); };
    // Catmull-Rom neighbour k + offset; past an open end the curve is continued by reflection.
    auto neighbour = [&](std::ptrdiff_t k) -> glm::dvec3 {
        const auto sn = static_cast<std::ptrdiff_t>(n);
        // The remainder of a negative number is negative in C++, so n is added before the second
        // remainder: for k = -1 and n = 4 this gives 3, the last knot.
        if (closed_) return pos(static_cast<std::size_t>(((k % sn) + sn) % sn));
        // The mirrored point makes both intervals at the end equal, so the tangent there works out
        // to exactly the first chord, p2 - p1. The other end mirrors the same way.
        if (k < 0) return 2.0 * pos(0) - pos(1);
        if (k >= sn) return 2.0 * pos(n - 1) - pos(n - 2);
        return pos(static_cast<std::size_t>(k));
    };

    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t k2 = (k + 1) % n;
        const SplinePoint& from = points_[knots_[k]];
        const SplinePoint& to = points_[knots_[k2]];
        Segment& seg = segments_[k];
        const glm::dvec3 p1 = pos(k), p2 = pos(k2);
        switch (type_) {
        case SplineType::Linear:
            seg.a = p1;
            // A straight line is stored as a cubic without its higher terms, so evaluation, length
            // and projection need no special case for it.
            seg.b = p2 - p1;
            seg.c = seg.d = glm::dvec3(0.0);
            break;
        case SplineType::Bezier: {
            // Tangents are offsets from their own point, not positions. In one dimension, points 0
            // and 3 with tangents 1 and -1 give control values 1 and 2, hence b = 3 and c = d = 0:
            // an even straight run.
            const glm::dvec3 c1 = p1 + glm::dvec3(from.tangentOut), c2 = p2 + glm::dvec3(to.tangentIn);
            seg.a = p1;
            seg.b = 3.0 * (c1 - p1);
            seg.c = 3.0 * (p1 - 2.0 * c1 + c2);
            seg.d = -p1 + 3.0 * c1 - 3.0 * c2 + p2;
            break;
        }
        case SplineType::CatmullRom: {
            // Non-uniform Catmull-Rom as a Hermite segment: knot intervals |chord|^alpha give the
            // tangents at both ends, scaled to this segment's parameter range.
            const auto sk = static_cast<std::ptrdiff_t>(k);
            const glm::dvec3 p0 = neighbour(sk - 1), p3 = neighbour(sk + 2);
            auto interval = [&](const glm::dvec3& a, const glm::dvec3& b) {
                // Distance2 is already squared, so half of alpha gives |chord|^alpha: a chord of 4
                // with alpha 0.5 gives 16^0.25 = 2. The floor keeps the divisions below finite.
                return std::max(std::pow(Distance2(a, b), 0.5 * alpha_), 1e-9);
            };
            const double d0 = interval(p0, p1), d1 = interval(p1, p2), d2 = interval(p2, p3);
            // The factor d1 converts a tangent per knot interval into one per unit of t. With
            // equal intervals the whole expression reduces to (p2 - p0) / 2, the plain Catmull-Rom
            // tangent.
            const glm::dvec3 m1 = d1 * ((p1 - p0) / d0 - (p2 - p0) / (d0 + d1) + (p2 - p1) / d1);
            // The next segment computes the same tangent at this knot but scales it by its own
            // interval. The direction therefore carries on smoothly across the join while the
            // speed in t may jump, one more reason to measure by arc length.
            const glm::dvec3 m2 = d1 * ((p2 - p1) / d1 - (p3 - p1) / (d1 + d2) + (p3 - p2) / d2);
            seg.a = p1;
            seg.b = m1;
            // These coefficients make the cubic start at p1 with velocity m1 and, at t = 1, arrive
            // at p2 with velocity m2.
            seg.c = -3.0 * p1 + 3.0 * p2 - 2.0 * m1 - m2;
            seg.d = 2.0 * p1 - 2.0 * p2 + m1 + m2;
            break;
        }
        }
        seg.up0 = SafeNormalize(from.up, glm::vec3(0, 1, 0));
        seg.up1 = SafeNormalize(to.up, glm::vec3(0, 1, 0));
        seg.size0 = from.size;
        seg.size1 = to.size;
    }
}

void SplineCurve::BuildTable() const {
    table_.clear();
    blocks_.clear();
    length_ = 0.0;
    table_error_ = 0.0;
    if (knots_.empty()) return;

    if (segments_.empty()) {
        // One point: a place without a direction of its own.
        const SplinePoint& p = points_[knots_[0]];
        Entry e{};
        e.position = p.position;
        e.forward = glm::vec3(0, 0, 1);
        e.size = p.size;
        MakeFrame(e.forward, SafeNormalize(p.up, glm::vec3(0, 1, 0)), glm::vec3(1, 0, 0), e.up, e.right);
        table_.push_back(e);
        return;
    }

    const auto per = static_cast<std::size_t>(samples_per_segment_);
    // Three segments at 16 samples give 49 entries, with segment k starting at entry 16k;
    // PointPercent relies on this layout. A join is stored once, as t = 0 of the later segment.
    table_.resize(segments_.size() * per + 1);
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        for (std::size_t j = 0; j < per; ++j) {
            Entry& e = table_[k * per + j];
            e.segment = static_cast<std::uint32_t>(k);
            e.t = static_cast<double>(j) / static_cast<double>(per);
        }
    }
    // The closing entry has no later segment to belong to, so it is the end of the last one. On a
    // closed curve it repeats the first position but carries the full length.
    table_.back().segment = static_cast<std::uint32_t>(segments_.size() - 1);
    table_.back().t = 1.0;

    // Positions, arc lengths and directions; a sample where the curve stands still borrows the
    // direction of the nearest sample before it (or after it, at the start).
    std::size_t first_moving = table_.size();
    for (std::size_t i = 0; i < table_.size(); ++i) {
        Entry& e = table_[i];
        const Segment& seg = segments_[e.segment];
        e.position = glm::vec3(Position(seg, e.t));
        e.size = glm::mix(seg.size0, seg.size1, static_cast<float>(e.t));
        // The length of the chord before this entry is measured on the previous entry's segment,
        // because this entry may already belong to the next. The sums never decrease, which the
        // binary search in ChordAt needs.
        e.s = i == 0 ? 0.0
                     : table_[i - 1].s +
                           ArcLength(segments_[table_[i - 1].segment], table_[i - 1].t, ChordEndT(i - 1));
        e.forward = Direction(seg, e.t);
        if (e.forward == glm::vec3(0.0f)) {
            if (i > 0) e.forward = table_[i - 1].forward;
        } else if (first_moving == table_.size()) {
            first_moving = i;
        }
    }
    // Still samples at the start have only copied zeros from each other, so they take the first
    // real direction found. A curve that never moves gets +Z, since MakeFrame needs a unit
    // forward.
    const glm::vec3 lead = first_moving < table_.size() ? table_[first_moving].forward : glm::vec3(0, 0, 1);
    for (std::size_t i = 0; i < std::min(first_moving, table_.size()); ++i) table_[i].forward = lead;
    length_ = table_.back().s;

    // Frames: each sample's right is the fallback of the next one, so a vertical stretch keeps
    // the roll it came in with.
    glm::vec3 right(1, 0, 0);
    for (Entry& e : table_) {
        const Segment& seg = segments_[e.segment];
        MakeFrame(e.forward, SafeNormalize(glm::mix(seg.up0, seg.up1, static_cast<float>(e.t)), seg.up0),
                  right, e.up, e.right);
        right = e.right;
    }

    // How far the chords stray from the curve, checked at the quarter points of each chord.
    for (std::size_t i = 0; i + 1 < table_.size(); ++i) {
        const Segment& seg = segments_[table_[i].segment];
        // Reading t from the next entry would give 0 at a join between segments; ChordEndT gives 1
        // there.
        const double ta = table_[i].t, tb = ChordEndT(i);
        for (double q : {0.25, 0.5, 0.75}) {
            double d2 = 0.0;
            NearestOnChord(glm::vec3(Position(seg, ta + q * (tb - ta))), table_[i].position,
                           table_[i + 1].position, d2);
            // The largest gap found at the checked points, so a measured estimate rather than a
            // strict bound.
            table_error_ = std::max(table_error_, std::sqrt(d2));
        }
    }

    // Bounding spheres of runs of chords, for the projection search.
    const std::size_t chords = ChordCount();
    for (std::size_t first = 0; first < chords; first += kBlockChords) {
        // Exclusive as a chord index but inclusive as an entry index, since chord i ends at entry
        // i + 1. 48 chords make the blocks 0 to 32 and 32 to 48, which share entry 32.
        const std::size_t last = std::min(first + kBlockChords, chords);
        glm::vec3 lo = table_[first].position, hi = lo;
        for (std::size_t i = first; i <= last; ++i) {
            lo = glm::min(lo, table_[i].position);
            hi = glm::max(hi, table_[i].position);
        }
        // A sphere that holds both ends of a chord holds the whole chord, so measuring the radius
        // to the entries is enough.
        Block b{0.5f * (lo + hi), 0.0f, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
        for (std::size_t i = first; i <= last; ++i)
            b.radius = std::max(b.radius, glm::distance(b.centre, table_[i].position));
        b.radius = b.radius * 1.0001f + 1e-4f;  // float rounding must not make the bound too tight
        blocks_.push_back(b);
    }
}

// ---------------------------------------------------------------------------------------------
// Arc length

double SplineCurve::ArcLength(const Segment& seg, double t0, double t1) {
    // Maps the nodes from [-1, 1] onto [t0, t1]. For a straight segment of length 10 over its full
    // range the weighted sum is 20 and half is 0.5, giving 10.
    const double half = 0.5 * (t1 - t0), mid = 0.5 * (t0 + t1);
    if (half == 0.0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < 5; ++i)
        sum += kGaussWeights[i] * glm::length(Velocity(seg, mid + half * kGaussNodes[i]));
    return sum * half;
}

// Guards the divisions by length_ and the chord lookups, which need at least one chord; queries
// test it after EnsureBuilt and before using either.
bool SplineCurve::HasLength() const { return table_.size() >= 2 && length_ > kMinLength; }

double SplineCurve::ChordEndT(std::size_t chord) const {
    // With 16 samples, chord 15 starts at t = 15/16 of segment 0, but its end entry is t = 0 of
    // segment 1. On the chord's own segment that end is t = 1.
    return table_[chord + 1].segment == table_[chord].segment ? table_[chord + 1].t : 1.0;
}

double SplineCurve::ClampPercent(double percent) const {
    if (closed_) {
        if (!std::isfinite(percent)) return 0.0;
        // Wraps both ways: 1.25 becomes 0.25 and -0.25 becomes 0.75. A tiny negative value can
        // round up to exactly 1, which the next line turns into 0 so the result stays below 1.
        const double wrapped = percent - std::floor(percent);
        return wrapped < 1.0 ? wrapped : 0.0;
    }
    if (!(percent > 0.0)) return 0.0;  // also NaN
    return std::min(percent, 1.0);
}

std::size_t SplineCurve::ChordAt(double s) const {
    const auto it =
        std::upper_bound(table_.begin(), table_.end(), s, [](double v, const Entry& e) { return v < e.s; });
    // Steps back from the first entry beyond s to the one at or before it. With entries at 0, 5
    // and 10, s = 5 gives chord 1, and s = 10 would give 2 but is held to the last chord, 1.
    // Chords of no length are passed over.
    const auto index = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - table_.begin() - 1, 0));
    return std::min(index, ChordCount() - 1);
}

// The parameter where the arc length from the start reaches s, inside the given chord: a
// Newton iteration on the quadrature, kept inside a shrinking bracket.
double SplineCurve::SolveParameter(std::size_t chord, double s) const {
    const Entry& e = table_[chord];
    const Segment& seg = segments_[e.segment];
    const double ta = e.t, tb = ChordEndT(chord);
    const double span = table_[chord + 1].s - e.s;
    const double target = std::clamp(s - e.s, 0.0, span);
    // A chord of no length has one answer, and the first guess below divides by span.
    if (span <= 0.0) return ta;
    double lo = ta, hi = tb;
    // Assumes even speed across the chord, which is already exact on a straight segment.
    double t = ta + (tb - ta) * (target / span);
    for (int i = 0; i < 12; ++i) {
        const double error = ArcLength(seg, ta, t) - target;
        if (std::fabs(error) <= 1e-12 * (1.0 + length_)) break;
        (error > 0.0 ? hi : lo) = t;
        // Speed is the derivative of arc length by t, so error / speed is the Newton step. Where
        // the curve almost stops, the bracket is halved instead.
        const double speed = glm::length(Velocity(seg, t));
        double next = speed > kTinySpeed ? t - error / speed : 0.5 * (lo + hi);
        // Written as a negation so that NaN also falls back to halving. A step outside the bracket
        // can therefore never leave this chord.
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        t = next;
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// Samples

SplineSample SplineCurve::PlaceholderSample(double percent) const {
    SplineSample out;
    out.percent = percent;
    // With no points at all, everything but the percent keeps the defaults of SplineSample.
    if (!table_.empty()) {
        const Entry& e = table_.front();
        out.position = e.position;
        out.forward = e.forward;
        out.up = e.up;
        out.right = e.right;
        out.size = e.size;
    }
    return out;
}

SplineSample SplineCurve::SampleAt(std::size_t chord, double t, double percent) const {
    const Entry& e = table_[chord];
    const Segment& seg = segments_[e.segment];
    SplineSample out;
    out.percent = percent;
    out.position = glm::vec3(Position(seg, t));
    out.forward = Direction(seg, t);
    if (out.forward == glm::vec3(0.0f)) out.forward = e.forward;
    const float ft = static_cast<float>(t);
    // Uses the same blended up as the table, with the chord's stored right as fallback, so a
    // sample on a vertical stretch keeps the roll recorded there.
    MakeFrame(out.forward, SafeNormalize(glm::mix(seg.up0, seg.up1, ft), seg.up0), e.right, out.up,
              out.right);
    out.size = glm::mix(seg.size0, seg.size1, ft);
    return out;
}

SplineSample SplineCurve::InterpolateChord(std::size_t chord, double fraction) const {
    const Entry& a = table_[chord];
    const Entry& b = table_[chord + 1];
    const float f = static_cast<float>(fraction);
    SplineSample out;
    out.position = glm::mix(a.position, b.position, f);
    // Opposite directions can cancel when mixed, in which case the start of the chord decides. The
    // frame is then rebuilt, because mixed axes are no longer perpendicular.
    out.forward = SafeNormalize(glm::mix(a.forward, b.forward, f), a.forward);
    MakeFrame(out.forward, SafeNormalize(glm::mix(a.up, b.up, f), a.up), a.right, out.up, out.right);
    out.size = glm::mix(a.size, b.size, f);
    out.percent = ClampPercent((a.s + fraction * (b.s - a.s)) / length_);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Measures and evaluation

double SplineCurve::Length() const {
    EnsureBuilt();
    return length_;
}

double SplineCurve::CalculateLength(double from, double to) const {
    EnsureBuilt();
    // ClampPercent would wrap 1 to 0 on a closed curve and make the full length zero, so this
    // clamps instead. The order of the ends does not matter: 0.9 to 0.1 measures 0.8 of the curve,
    // not the short way over the seam.
    auto clamp01 = [](double p) { return p > 0.0 ? std::min(p, 1.0) : 0.0; };
    return std::fabs(clamp01(to) - clamp01(from)) * length_;
}

double SplineCurve::PointPercent(std::size_t index) const {
    EnsureBuilt();
    if (index >= points_.size() || !HasLength()) return 0.0;
    // The table entry where the point's knot begins. For the last knot of an open curve this is
    // the closing entry, whose distance is the full length, giving percent 1.
    const std::size_t first =
        static_cast<std::size_t>(point_knot_[index]) * static_cast<std::size_t>(samples_per_segment_);
    return first < table_.size() ? table_[first].s / length_ : 1.0;
}

double SplineCurve::TableError() const {
    EnsureBuilt();
    return table_error_;
}

SplineSample SplineCurve::Evaluate(double percent) const {
    EnsureBuilt();
    const double p = ClampPercent(percent);
    if (!HasLength()) return PlaceholderSample(p);
    const double s = p * length_;
    const std::size_t chord = ChordAt(s);
    return SampleAt(chord, SolveParameter(chord, s), p);
}

glm::vec3 SplineCurve::EvaluatePosition(double percent) const {
    EnsureBuilt();
    if (!HasLength()) return table_.empty() ? glm::vec3(0.0f) : table_.front().position;
    const double s = DistanceOf(percent);
    const std::size_t chord = ChordAt(s);
    return glm::vec3(Position(segments_[table_[chord].segment], SolveParameter(chord, s)));
}

double SplineCurve::Travel(double fromPercent, double distance, SplineDirection direction) const {
    EnsureBuilt();
    const double from = ClampPercent(fromPercent);
    if (!HasLength() || std::isnan(distance)) return from;
    // The enumerator's value serves as the sign of the movement. On a closed curve of 100, going
    // 20 from 0.9 with a factor of 1 gives 110, which wraps to percent 0.1.
    const double s = from * length_ + static_cast<double>(direction) * distance;
    if (!closed_) return std::clamp(s, 0.0, length_) / length_;
    // An infinite distance ends at the tip of an open curve, but on a loop it has no end point, so
    // the start is returned.
    if (!std::isfinite(s)) return from;
    return ClampPercent(s / length_);
}

// ---------------------------------------------------------------------------------------------
// Projection

void SplineCurve::NearestInChords(const glm::vec3& p, std::size_t first, std::size_t last,
                                  Nearest& best) const {
    for (std::size_t i = first; i < last; ++i) {
        double d2 = 0.0;
        const double f = NearestOnChord(p, table_[i].position, table_[i + 1].position, d2);
        // On equal distances the lower chord wins, so the result does not depend on the order in
        // which NearestChord visits the blocks.
        if (d2 < best.distance2 || (d2 == best.distance2 && i < best.chord)) best = Nearest{i, f, d2};
    }
}

SplineCurve::Nearest SplineCurve::NearestChord(const glm::vec3& p) const {
    Nearest best{0, 0.0, std::numeric_limits<double>::infinity()};
    // Start with the block most likely to hold the answer, so the bound prunes the rest early.
    std::size_t start = 0;
    // The bound is left negative inside a sphere here, so among several spheres holding the point
    // the one it lies deepest in is tried first.
    float start_bound = std::numeric_limits<float>::infinity();
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const float bound = glm::distance(p, blocks_[b].centre) - blocks_[b].radius;
        if (bound < start_bound) {
            start_bound = bound;
            start = b;
        }
    }
    NearestInChords(p, blocks_[start].first, blocks_[start].last, best);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        if (b == start) continue;
        // Raised to zero before squaring: at distance 3 from the centre of a sphere of radius 5
        // the raw bound is -2, and its square of 4 could wrongly rule out the block the point is
        // in.
        const double bound = std::max(0.0f, glm::distance(p, blocks_[b].centre) - blocks_[b].radius);
        if (bound * bound > best.distance2) continue;
        NearestInChords(p, blocks_[b].first, blocks_[b].last, best);
    }
    return best;
}

SplineSample SplineCurve::Refine(const glm::vec3& p, const Nearest& nearest, const ChordRange& range,
                                 ProjectMode mode) const {
    // The fast result lies on the chord, not on the curve itself.
    if (mode == ProjectMode::Fast) return InterpolateChord(nearest.chord, nearest.fraction);

    // The nearest point of the curve lies on the nearest chord's stretch of curve or, where the
    // chords cut a corner, on a neighbour's: minimise the squared distance on each by Newton.
    const glm::dvec3 target(p);
    const std::size_t chords = ChordCount();
    std::size_t best_chord = nearest.chord;
    double best_t = 0.0, best_d2 = std::numeric_limits<double>::infinity();
    for (int offset = -1; offset <= 1; ++offset) {
        auto c = static_cast<std::ptrdiff_t>(nearest.chord) + offset;
        const auto count = static_cast<std::ptrdiff_t>(chords);
        if (closed_) c = (c + count) % count;
        // An open curve has no neighbour past its ends, and a windowed search must not slip out of
        // its window through a neighbouring chord.
        if (c < 0 || c >= count || !range.Contains(static_cast<std::size_t>(c))) continue;
        const auto chord = static_cast<std::size_t>(c);
        const Segment& seg = segments_[table_[chord].segment];
        const double ta = table_[chord].t, tb = ChordEndT(chord);
        double d2 = 0.0;
        const double f = offset == 0
                             ? nearest.fraction
                             : NearestOnChord(p, table_[chord].position, table_[chord + 1].position, d2);
        double t = ta + f * (tb - ta);
        for (int i = 0; i < 8; ++i) {
            const glm::dvec3 q = Position(seg, t) - target, v = Velocity(seg, t);
            // Slope and curvature are the first and second derivatives of half the squared
            // distance. On a straight segment with velocity 10 along X, a target at x = 4 and a
            // start of t = 0.3, they are -10 and 100, so one step lands on 0.4.
            const double slope = glm::dot(v, q);
            const double curvature = glm::dot(Acceleration(seg, t), q) + glm::dot(v, v);
            // Without positive curvature a Newton step heads for a maximum or has no size, so the
            // loop stops and the candidates below decide.
            if (!(curvature > 0.0)) break;
            const double next = std::clamp(t - slope / curvature, ta, tb);
            const bool done = std::fabs(next - t) < 1e-13;
            t = next;
            if (done) break;
        }
        // Newton may settle on a worse stationary point than the chord's guess or an end.
        for (double candidate : {t, ta + f * (tb - ta), ta, tb}) {
            const double cd2 = Distance2(Position(seg, candidate), target);
            if (cd2 < best_d2) {
                best_d2 = cd2;
                best_t = candidate;
                best_chord = chord;
            }
        }
    }
    const Entry& e = table_[best_chord];
    // Turns the parameter back into distance from the start, so the reported percent matches what
    // Evaluate expects. On a closed curve the very end is reported as 0.
    const double s = e.s + ArcLength(segments_[e.segment], e.t, best_t);
    return SampleAt(best_chord, best_t, ClampPercent(s / length_));
}

SplineSample SplineCurve::Project(const glm::vec3& point, ProjectMode mode) const {
    EnsureBuilt();
    if (!HasLength()) return PlaceholderSample(0.0);
    // A range has two parts, of which the second is empty here; only a window over the seam fills
    // both.
    return Refine(point, NearestChord(point), ChordRange{{0, 0}, {ChordCount(), 0}}, mode);
}

SplineSample SplineCurve::Project(const glm::vec3& point, double hintPercent, double window,
                                  ProjectMode mode) const {
    EnsureBuilt();
    if (!HasLength()) return PlaceholderSample(0.0);
    // A negative or NaN window still searches the chord that holds the hint.
    if (!(window > 0.0)) window = 0.0;
    // Past this test the window is shorter than half the loop, so at most one end of the stretch
    // crosses the seam and a single correction by length_ brings it back.
    if (closed_ && 2.0 * window >= length_) return Project(point, mode);

    const double hint = DistanceOf(hintPercent);
    double lo = hint - window, hi = hint + window;
    ChordRange range{};
    if (!closed_ || (lo >= 0.0 && hi <= length_)) {
        range.first[0] = ChordAt(std::max(lo, 0.0));
        // One is added because the end of a range is exclusive and the chord holding hi must be
        // searched too.
        range.last[0] = ChordAt(std::min(hi, length_)) + 1;
    } else {
        // The stretch runs over the closing point: the end of the table and its start.
        if (lo < 0.0) lo += length_;
        if (hi > length_) hi -= length_;
        // On a loop of 100 with hint 95 and window 10, lo is 85 and hi wraps to 5: the first part
        // runs from the chord at 85 to the end, the second from the start through the chord at 5.
        range.first[0] = ChordAt(lo);
        range.last[0] = ChordCount();
        range.first[1] = 0;
        range.last[1] = ChordAt(hi) + 1;
    }
    Nearest best{0, 0.0, std::numeric_limits<double>::infinity()};
    // Both parts compete for the same best, and an empty part changes nothing.
    for (int part = 0; part < 2; ++part) NearestInChords(point, range.first[part], range.last[part], best);
    return Refine(point, best, range, mode);
}

// ---------------------------------------------------------------------------------------------
// Even sampling

std::vector<SplineSample> SplineCurve::Samples(double spacing) const {
    std::vector<SplineSample> out;
    Samples(spacing, out);
    return out;
}

void SplineCurve::Samples(double spacing, std::vector<SplineSample>& out) const {
    out.clear();
    EnsureBuilt();
    if (table_.empty()) return;
    if (!HasLength()) {
        out.push_back(PlaceholderSample(0.0));
        return;
    }
    // The spacing is adjusted so that whole steps fill the curve: length 100 at spacing 30 gives 3
    // steps of about 33.3. Zero, negative or NaN spacing, or one far longer than the curve, ends
    // up as a single step.
    const double steps = spacing > 0.0 ? std::round(length_ / spacing) : 1.0;  // NaN spacing gives NaN
    const std::size_t n =
        steps >= 1.0 ? static_cast<std::size_t>(std::min(steps, static_cast<double>(kMaxSamples))) : 1;
    // An open curve needs a sample at both ends; on a closed one percent 1 is the same place as 0
    // and would be a duplicate.
    const std::size_t count = closed_ ? n : n + 1;
    out.reserve(count);
    for (std::size_t j = 0; j < count; ++j)
        out.push_back(Evaluate(static_cast<double>(j) / static_cast<double>(n)));
}

}  // namespace engine
