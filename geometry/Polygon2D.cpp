/*
 * Measures, cleans and tests plane rings, widening the float points to double before any
 * arithmetic. The crossing search puts the edges of its rings into one list, sorts them by where
 * they begin along the wider axis and runs the exact segment test only on pairs whose extents
 * overlap there. The self-crossing test is the same search with a single ring. Area, centroid and
 * containment each take one pass over the points, and nothing is kept between calls.
 */
#include "geometry/Polygon2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace glyptane {

namespace {

struct V2 {
    double x = 0, y = 0;
};

// The coordinates are widened before subtracting, so close points far from the origin keep their
// small difference.
V2 sub(Point2 a, Point2 b) { return {double(a[0]) - double(b[0]), double(a[1]) - double(b[1])}; }
double cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double length(V2 a) { return std::sqrt(dot(a, a)); }

constexpr double kParameterSlack = 1e-6;  // how far beyond its ends a segment still counts as touching

// One edge of a ring for the sweep: its corners, its ring and position, and its extent along the sweep
// axis widened by the slack the crossing predicate allows.
struct SweepEdge {
    double lo = 0, hi = 0;
    Point2 a{}, b{};
    size_t ring = 0;
    // Together with the ring number, this lets the crossing search recognise neighbouring edges,
    // which meet at a corner by construction.
    size_t index = 0;
};

void collectEdges(std::span<const Point2> ring, size_t which, int axis, std::vector<SweepEdge>& out) {
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = ring[i], b = ring[(i + 1) % n];
        // An accepted touch may lie 1e-6 of an edge's length past its end, so the extent is
        // widened by twice that, or the sweep could drop such a pair untested. A 1000 mm edge may
        // touch 0.001 mm beyond its end and is padded by just over 0.002 mm. The constant term
        // gives zero-length edges some width.
        const double pad = 2 * kParameterSlack * length(sub(b, a)) + 1e-9;
        const double lo = std::min<double>(a[axis], b[axis]), hi = std::max<double>(a[axis], b[axis]);
        out.push_back({lo - pad, hi + pad, a, b, which, i});
    }
}

// The axis along which the rings spread the most, which the sweep runs along.
int sweepAxis(const std::vector<std::span<const Point2>>& rings) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[2] = {inf, inf}, hi[2] = {-inf, -inf};
    for (auto ring : rings)
        for (Point2 p : ring)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
    // Equal spreads choose x, and so does a list without points, where both differences are minus
    // infinity.
    return double(hi[1]) - lo[1] > double(hi[0]) - lo[0] ? 1 : 0;
}

// Calls test(e, f) for every pair of edges whose widened extents overlap, stopping at the first true.
template <class F>
bool sweep(std::vector<SweepEdge>& edges, F&& test) {
    // The order by lo is what lets the inner loop stop early: once one edge begins past the end of
    // edge i, all later ones do too.
    std::sort(edges.begin(), edges.end(), [](const SweepEdge& l, const SweepEdge& r) { return l.lo < r.lo; });
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size() && edges[j].lo <= edges[i].hi; ++j)
            if (test(edges[i], edges[j])) return true;
    return false;
}

}  // namespace

float signedArea(std::span<const Point2> ring) {
    if (ring.size() < 3) return 0;
    double twice = 0;
    // Sums a fan of triangles around the first point. For the unit square the two cross products
    // are 1 and 1, so twice is 2 and the area 1. Triangles outside a concave ring come out with
    // the opposite sign and cancel.
    for (size_t i = 1; i + 1 < ring.size(); ++i) twice += cross(sub(ring[i], ring[0]), sub(ring[i + 1], ring[0]));
    return float(twice / 2);
}

std::array<double, 2> areaCentroid(std::span<const Point2> ring) {
    if (ring.empty()) return {0, 0};
    double twice = 0, cx = 0, cy = 0;
    for (size_t i = 1; i + 1 < ring.size(); ++i) {
        V2 a = sub(ring[i], ring[0]), b = sub(ring[i + 1], ring[0]);
        double c = cross(a, b);
        twice += c;
        cx += (a.x + b.x) * c;
        cy += (a.y + b.y) * c;
    }
    // Guards the division by twice below. Rings of one or two points land here as well, since the
    // loop never ran for them.
    if (std::fabs(twice) < 1e-12) {
        double sx = 0, sy = 0;
        for (Point2 p : ring) {
            sx += p[0];
            sy += p[1];
        }
        return {sx / double(ring.size()), sy / double(ring.size())};
    }
    // the centroid of each triangle (p0, a, b) is p0 + (a + b) / 3, weighted by its doubled area c
    return {double(ring[0][0]) + cx / (3 * twice), double(ring[0][1]) + cy / (3 * twice)};
}

Ring2 cleanedRing(std::span<const Point2> ring) {
    constexpr double kMinDistance = 0.0001;
    Ring2 kept;
    kept.reserve(ring.size());
    for (Point2 p : ring)
        if (kept.empty() || length(sub(p, kept.back())) > kMinDistance) kept.push_back(p);
    while (kept.size() > 1 && length(sub(kept.back(), kept.front())) <= kMinDistance) kept.pop_back();

    std::vector<bool> remove;
    while (kept.size() >= 4) {
        const size_t n = kept.size();
        remove.assign(n, false);
        bool any = false;
        // Points are only marked here and dropped after the loop, so a removal cannot change the
        // neighbours of a point judged later in the same pass. Four points on one line are
        // therefore all marked together and leave an empty ring; callers must check the size of
        // the result.
        for (size_t i = 0; i < n; ++i) {
            V2 a = sub(kept[i], kept[(i + n - 1) % n]);
            V2 b = sub(kept[(i + 1) % n], kept[i]);
            double lengths = length(a) * length(b), c = std::fabs(cross(a, b));
            // c / lengths is the sine of the turn at the point, so a spike that doubles straight
            // back goes as well as a straight run. With a = (10, 0) and b = (10, 0.00005), c is
            // 0.0005 against a limit of about 0.001, and the point is removed.
            if ((lengths <= 1e-12 && c <= 1e-17) || c <= lengths * 0.00001) remove[i] = any = true;
        }
        if (!any) break;
        Ring2 next;
        next.reserve(n);
        for (size_t i = 0; i < n; ++i)
            if (!remove[i]) next.push_back(kept[i]);
        kept = std::move(next);
    }
    return kept;
}

bool segmentsCross(Point2 p0, Point2 p1, Point2 q0, Point2 q1) {
    const V2 d1 = sub(p1, p0), d2 = sub(q1, q0), w = sub(q0, p0);
    // The floor keeps the tolerances below above zero when a segment has no length.
    const double s = std::max(length(d1) * length(d2), 1e-12);
    const double denominator = cross(d1, d2);
    constexpr double lo = -kParameterSlack, hi = 1 + kParameterSlack;
    if (std::fabs(denominator) <= s * 1e-7) {
        if (std::fabs(cross(d1, w)) > s * 1e-6) return false;
        // collinear: do the extents overlap along d1 (along d2 when d1 has no length)?
        const double l1 = dot(d1, d1);
        if (l1 > 0) {
            double t0 = dot(w, d1) / l1, t1 = dot(sub(q1, p0), d1) / l1;
            // Taking max and min makes the direction of q irrelevant. For p from x = 0 to 10 and q
            // from 12 to 8, t0 is 1.2 and t1 is 0.8, so the two overlap.
            return std::max(t0, t1) >= lo && std::min(t0, t1) <= hi;
        }
        const double l2 = dot(d2, d2);
        if (l2 > 0) {
            double t = dot(sub(p0, q0), d2) / l2;
            return t >= lo && t <= hi;
        }
        return length(w) <= 1e-6;
    }
    // Solves p0 + t d1 = q0 + u d2. For p (0, 0)-(10, 0) and q (4, -5)-(4, 5) the denominator is
    // 100, t is 0.4 and u is 0.5: they cross.
    const double t = cross(w, d2) / denominator, u = cross(w, d1) / denominator;
    return t >= lo && t <= hi && u >= lo && u <= hi;
}

bool ringCrossesItself(std::span<const Point2> ring) {
    return !crossingRings({ring}).empty();
}

std::vector<std::pair<size_t, size_t>> crossingRings(const std::vector<std::span<const Point2>>& rings) {
    std::vector<SweepEdge> edges;
    const int axis = sweepAxis(rings);
    for (size_t r = 0; r < rings.size(); ++r)
        if (rings[r].size() >= 2) collectEdges(rings[r], r, axis, edges);
    std::set<std::pair<size_t, size_t>> found;
    sweep(edges, [&](const SweepEdge& e, const SweepEdge& f) {
        if (e.ring == f.ring) {
            const size_t n = rings[e.ring].size();
            const size_t gap = e.index > f.index ? e.index - f.index : f.index - e.index;
            // With n = 5, edges 0 and 4 have gap 4 = n - 1 and share the first point. In a
            // triangle every two edges share a corner.
            if (n < 4 || gap == 1 || gap == n - 1) return false;  // neighbours share a corner
        }
        std::pair<size_t, size_t> pair = std::minmax(e.ring, f.ring);
        // The lookup comes first to spare the segment test for pairs already known. The callback
        // still answers false after a find, because true would end the sweep before other pairs
        // are seen.
        if (!found.count(pair) && segmentsCross(e.a, e.b, f.a, f.b)) found.insert(pair);
        return false;
    });
    return {found.begin(), found.end()};
}

bool ringContains(std::span<const Point2> ring, Point2 p) {
    bool inside = false;
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double yi = ring[i][1], yj = ring[j][1];
        // Counting an end as above only when strictly higher makes a ray through a corner that the
        // ring passes upwards or downwards count once. It also skips level edges, so yj - yi is
        // never zero below.
        if ((yi > p[1]) != (yj > p[1])) {
            const double x = ring[i][0] + (p[1] - yi) * (double(ring[j][0]) - ring[i][0]) / (yj - yi);
            if (p[0] < x) inside = !inside;
        }
    }
    return inside;
}

}  // namespace glyptane
