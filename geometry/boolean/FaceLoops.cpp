/*
 * Turns directed edges into closed loops, sorts them into outer loops and holes, and cuts them
 * into triangles in a 2D projection. triangulate chains the edges, orders the loops by position
 * and gives each hole to an outer loop; bridge then splices the holes in one at a time, and
 * clipEars consumes the resulting single loop. Projection axes and the point array are members set
 * at the start of triangulate, and at depends on them. Triangles are appended only after all edges
 * have chained, so a failed call leaves the output as it was.
 */
#include "geometry/boolean/FaceLoops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glyptane {

namespace {

constexpr double kConvexScore = 1e-12;  // an ear corner must turn at least this much (relative)
constexpr double kFlat = 1e-12;         // a corner turning less than this (relative) is flat

// Positive when b turns counterclockwise from a; the orientation tests below all rest on this
// sign.
double cross2(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

}  // namespace

FaceLoops::Point2 FaceLoops::at(int32_t v) const {
    const Vec3d& p = (*points_)[size_t(v)];
    return {p[axisX_], p[axisY_]};
}

bool FaceLoops::triangulate(std::span<const LoopEdge> edges, const std::vector<Vec3d>& points, Vec3d normal,
                            std::vector<std::array<int32_t, 3>>& out) {
    // Points at the caller's vector, so it must stay alive and unmoved while the helpers run.
    points_ = &points;
    const double nx = std::abs(normal.x), ny = std::abs(normal.y), nz = std::abs(normal.z);
    // Dropping the axis with the largest normal component keeps the projection from collapsing;
    // ties go to x, then y.
    const int drop = (nx >= ny && nx >= nz) ? 0 : (ny >= nz ? 1 : 2);
    axisX_ = (drop + 1) % 3;
    axisY_ = (drop + 2) % 3;
    // Swapping the axes undoes the mirroring of a normal that points down the dropped axis, so
    // outer loops stay counterclockwise. Normal (0,0,1) projects to (x, y), and (0,0,-1) to (y,
    // x).
    if (normal[drop] < 0) std::swap(axisX_, axisY_);

    sorted_.assign(edges.begin(), edges.end());
    std::sort(sorted_.begin(), sorted_.end(), [](const LoopEdge& a, const LoopEdge& b) { return a.from < b.from; });
    // Two edges leaving one vertex would make the successor ambiguous; after the sort they are
    // neighbours.
    for (size_t i = 1; i < sorted_.size(); ++i)
        if (sorted_[i].from == sorted_[i - 1].from) return false;
    // Index in sorted_ of the edge that leaves `to`, or -1 when the chain ends there.
    auto next = [&](int32_t to) -> std::ptrdiff_t {
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), to,
                                   [](const LoopEdge& e, int32_t v) { return e.from < v; });
        return it != sorted_.end() && it->from == to ? it - sorted_.begin() : -1;
    };
    used_.assign(sorted_.size(), 0);
    loops_.clear();
    std::vector<uint8_t> outer;
    for (size_t i = 0; i < sorted_.size(); ++i) {
        if (used_[i]) continue;
        std::vector<int32_t> loop;
        bool boundary = false;
        std::ptrdiff_t j = std::ptrdiff_t(i);
        do {
            used_[size_t(j)] = 1;
            loop.push_back(sorted_[size_t(j)].from);
            boundary = boundary || sorted_[size_t(j)].boundary;
            j = next(sorted_[size_t(j)].to);
            // Reaching a used edge other than the starting one means two edges end at the same
            // vertex, so the chain would never return to its start.
            if (j < 0 || (used_[size_t(j)] && size_t(j) != i)) return false;
        } while (size_t(j) != i);
        // A loop with a boundary edge is outer whatever its area, so rounding on a thin sliver
        // cannot turn it into a hole.
        if (!boundary) {
            double area = 0;
            for (size_t k = 0; k < loop.size(); ++k) {
                const Point2 p = at(loop[k]), q = at(loop[(k + 1) % loop.size()]);
                // Sums to twice the signed area: a counterclockwise unit square gives 2. A total
                // of exactly zero counts as a hole.
                area += cross2(p.x, p.y, q.x, q.y);
            }
            boundary = area > 0;  // an island rather than a hole
        }
        loops_.push_back(std::move(loop));
        outer.push_back(boundary);
    }
    // With no outer loop at all, each loop is triangulated as one. This also guarantees that a
    // hole found below has an outer loop to go to.
    if (std::find(outer.begin(), outer.end(), 1) == outer.end()) std::fill(outer.begin(), outer.end(), 1);
    // each loop starts at its lexicographically smallest point and the loops go in that order, so that
    // the triangles depend on the geometry and not on how its vertices are numbered
    const std::vector<Vec3d>& pts = points;
    auto before = [&](int32_t a, int32_t b) {
        const Vec3d p = pts[size_t(a)], q = pts[size_t(b)];
        return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z != q.z ? p.z < q.z : a < b;
    };
    // Rotation changes the starting corner but keeps the direction, on which the area sign and the
    // ear test depend.
    for (auto& loop : loops_) std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end(), before), loop.end());
    {
        std::vector<size_t> order(loops_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(loops_[a][0], loops_[b][0]); });
        std::vector<std::vector<int32_t>> sortedLoops;
        std::vector<uint8_t> sortedOuter;
        for (size_t i : order) {
            sortedLoops.push_back(std::move(loops_[i]));
            sortedOuter.push_back(outer[i]);
        }
        // outer is indexed in step with loops_, so both are replaced in the same order.
        loops_ = std::move(sortedLoops);
        outer = std::move(sortedOuter);
    }

    // each hole goes to the first outer loop that contains its first vertex (the only one, usually)
    std::vector<std::vector<size_t>> holesOf(loops_.size());
    for (size_t h = 0; h < loops_.size(); ++h) {
        if (outer[h]) continue;
        const Point2 p = at(loops_[h][0]);
        size_t owner = loops_.size();
        for (size_t o = 0; o < loops_.size() && owner == loops_.size(); ++o) {
            if (!outer[o]) continue;
            bool in = false;
            const auto& l = loops_[o];
            for (size_t k = 0; k < l.size(); ++k) {
                const Point2 a = at(l[k]), b = at(l[(k + 1) % l.size()]);
                // Even-odd count of the edges crossed to the right of p. The half-open height test
                // counts a vertex level with p once and skips horizontal edges, so the division
                // never has a zero divisor.
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) in = !in;
            }
            if (in) owner = o;
        }
        // A hole that tests outside every outer loop, for instance through rounding at a shared
        // border, still goes to the first one rather than being lost.
        if (owner == loops_.size()) owner = size_t(std::find(outer.begin(), outer.end(), 1) - outer.begin());
        holesOf[owner].push_back(h);
    }

    for (size_t o = 0; o < loops_.size(); ++o) {
        if (!outer[o]) continue;
        // A copy, because bridge rewrites it while loops_ must keep the original holes for the
        // crossing tests.
        std::vector<int32_t> loop = loops_[o];
        // holes joined rightmost first, so later bridges do not cross earlier holes
        auto rightmost = [&](size_t h) {
            double best = -std::numeric_limits<double>::infinity();
            for (int32_t v : loops_[h]) best = std::max(best, at(v).x);
            return best;
        };
        // holes equally far right keep their order, so that every standard library joins them alike
        std::vector<size_t>& holes = holesOf[o];
        std::sort(holes.begin(), holes.end(), [&](size_t a, size_t b) {
            const double ra = rightmost(a), rb = rightmost(b);
            return ra != rb ? ra > rb : a < b;
        });
        for (size_t i = 0; i < holes.size(); ++i) {
            std::vector<const std::vector<int32_t>*> others;
            // Starts at i, not i + 1, so the bridge is also kept from cutting through the hole it
            // joins.
            for (size_t j = i; j < holes.size(); ++j) others.push_back(&loops_[holes[j]]);
            bridge(loop, loops_[holes[i]], others);
        }
        clipEars(loop, out);
    }
    return true;
}

// Joins `hole` to `outer` by an edge from a hole vertex to the nearest outer vertex it can see (crossing
// no edge of the outer loop or of the holes not yet joined); the nearest pair when none can be seen.
void FaceLoops::bridge(std::vector<int32_t>& outer, const std::vector<int32_t>& hole,
                       const std::vector<const std::vector<int32_t>*>& others) {
    auto properlyCross = [&](Point2 p, Point2 q, int32_t pv, int32_t qv, const std::vector<int32_t>& l) {
        for (size_t k = 0; k < l.size(); ++k) {
            const int32_t av = l[k], bv = l[(k + 1) % l.size()];
            // Edges that share a vertex number with the bridge meet it at its end, which is no
            // crossing.
            if (av == pv || av == qv || bv == pv || bv == qv) continue;
            const Point2 a = at(av), b = at(bv);
            const double d1 = cross2(q.x - p.x, q.y - p.y, a.x - p.x, a.y - p.y);
            const double d2 = cross2(q.x - p.x, q.y - p.y, b.x - p.x, b.y - p.y);
            const double d3 = cross2(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
            const double d4 = cross2(b.x - a.x, b.y - a.y, q.x - a.x, q.y - a.y);
            // Both segments must strictly separate each other's ends; touching or collinear
            // segments do not block.
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
        }
        return false;
    };
    struct Candidate {
        double distance2;
        size_t holeAt, outerAt;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(hole.size() * outer.size());
    for (size_t h = 0; h < hole.size(); ++h) {
        const Point2 p = at(hole[h]);
        for (size_t o = 0; o < outer.size(); ++o) {
            const Point2 q = at(outer[o]);
            const double dx = q.x - p.x, dy = q.y - p.y;
            candidates.push_back({dx * dx + dy * dy, h, o});
        }
    }
    // Nearest pairs come first, and the position tie-breaks make the order total, so the result
    // does not depend on how the sort treats equals.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance2 != b.distance2 ? a.distance2 < b.distance2
               : a.holeAt != b.holeAt     ? a.holeAt < b.holeAt
                                          : a.outerAt < b.outerAt;
    });
    Candidate chosen = candidates.front();
    for (const Candidate& c : candidates) {
        const int32_t hv = hole[c.holeAt], ov = outer[c.outerAt];
        if (hv == ov) continue;
        const Point2 p = at(hv), q = at(ov);
        bool blocked = properlyCross(p, q, hv, ov, outer);
        for (size_t i = 0; i < others.size() && !blocked; ++i) blocked = properlyCross(p, q, hv, ov, *others[i]);
        if (!blocked) {
            chosen = c;
            break;
        }
    }
    std::vector<int32_t> joined;
    joined.reserve(outer.size() + hole.size() + 2);
    // The walk goes out to the hole, once around it and back, so both bridge ends appear twice.
    // Outer 0 1 2 3 joined at 1 to hole 4 5 6 at 6 becomes 0 1 6 4 5 6 1 2 3, which is 4 + 3 + 2
    // entries.
    joined.insert(joined.end(), outer.begin(), outer.begin() + std::ptrdiff_t(chosen.outerAt) + 1);
    for (size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(chosen.holeAt + k) % hole.size()]);
    joined.insert(joined.end(), outer.begin() + std::ptrdiff_t(chosen.outerAt), outer.end());
    outer = std::move(joined);
}

// Consumes the loop, emitting a triangle for each clipped corner. A loop of fewer than three
// corners yields nothing.
void FaceLoops::clipEars(std::vector<int32_t>& l, std::vector<std::array<int32_t, 3>>& out) {
    auto score = [&](int32_t prev, int32_t cur, int32_t next) {
        const Point2 p = at(prev), c = at(cur), q = at(next);
        const double base2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (base2 == 0) return 0.0;
        // Equals the corner's height over its base, positive for a left turn, so well-shaped ears
        // win whatever the scale. For (0,0), (1,-1), (2,0) the cross product is 2 and the squared
        // base 4, giving 0.5.
        return cross2(c.x - p.x, c.y - p.y, q.x - c.x, q.y - c.y) / base2;
    };
    std::vector<double> scores;
    auto rescore = [&](size_t i) {
        const size_t m = l.size();
        scores[i] = score(l[(i + m - 1) % m], l[i], l[(i + 1) % m]);
    };
    auto removeAt = [&](size_t i) {
        l.erase(l.begin() + std::ptrdiff_t(i));
        scores.erase(scores.begin() + std::ptrdiff_t(i));
    };
    // flat corners first (two corners at one place, or three in a line): their triangles have no area
    // and clipping them changes nothing, while an ear over a strip of no width would fold back over it
    for (bool clipped = true; clipped && l.size() > 3;) {
        clipped = false;
        for (size_t i = 0; i < l.size() && l.size() > 3; ++i) {
            const size_t m = l.size(), ip = (i + m - 1) % m, in = (i + 1) % m;
            if (l[ip] == l[in]) continue;  // a spike: below
            const Point2 p = at(l[ip]), c = at(l[i]), q = at(l[in]);
            const double ax = c.x - p.x, ay = c.y - p.y, bx = q.x - c.x, by = q.y - c.y;
            const double scale2 = std::max(ax * ax + ay * ay, bx * bx + by * by);
            if (std::abs(cross2(ax, ay, bx, by)) > kFlat * scale2) continue;
            // The triangle has next to no area but is still emitted, so that the edges on both
            // sides keep their partners.
            out.push_back({l[ip], l[i], l[in]});
            l.erase(l.begin() + std::ptrdiff_t(i));
            clipped = true;
            // With the loop's increment this looks next at the corner that slid into slot i. The
            // previous corner, whose neighbour changed, gets its turn in the repeated outer pass.
            if (i > 0) --i;
        }
    }
    // Filled only now because the flat pass erases from l alone; from here on removeAt keeps
    // scores and l in step.
    scores.assign(l.size(), 0);
    for (size_t i = 0; i < l.size(); ++i) rescore(i);
    while (l.size() > 3) {
        const size_t m = l.size();
        // a spike (a corner whose neighbours are one vertex, where a bridge turns back): its two edges
        // pair with each other, so it goes without a triangle
        bool spike = false;
        for (size_t i = 0; i < m && !spike; ++i) {
            const size_t ip = (i + m - 1) % m, in = (i + 1) % m;
            if (l[ip] != l[in]) continue;
            // Removes the tip and one of the two copies of its neighbour, so a t a shrinks to a.
            // The higher index goes first so that the lower one stays valid.
            const size_t first = std::min(i, in), second = std::max(i, in);
            removeAt(second);
            removeAt(first);
            spike = true;
        }
        if (spike) {
            for (size_t i = 0; i < l.size(); ++i) rescore(i);
            if (l.size() < 3) return;
            continue;
        }
        // Preference runs from the best unblocked ear to the best convex corner to the highest
        // score of any kind. Some corner is thus always clipped, and the loop ends even on input
        // that is not simple.
        std::ptrdiff_t bestEar = -1, bestConvex = -1, bestAny = -1;
        for (size_t i = 0; i < m; ++i) {
            const double s = scores[i];
            const size_t ip = (i + m - 1) % m, in = (i + 1) % m;
            if (bestAny < 0 || s > scores[size_t(bestAny)]) bestAny = std::ptrdiff_t(i);
            if (!(s > kConvexScore)) continue;
            if (bestConvex < 0 || s > scores[size_t(bestConvex)]) bestConvex = std::ptrdiff_t(i);
            // A corner that cannot beat the current ear skips the scan over all vertices below.
            if (bestEar >= 0 && !(s > scores[size_t(bestEar)])) continue;
            const int32_t prev = l[ip], cur = l[i], next = l[in];
            const Point2 P = at(prev), C = at(cur), N = at(next);
            bool blocked = false;
            for (size_t k = 0; k < m && !blocked; ++k) {
                const int32_t o = l[k];
                // Compared by vertex number, so the second copy of a corner made by a bridge does
                // not block its own ear.
                if (o == prev || o == cur || o == next) continue;
                const Point2 V = at(o);
                // Blocks only when V is strictly inside the triangle; a vertex on its border does
                // not count.
                blocked = cross2(C.x - P.x, C.y - P.y, V.x - P.x, V.y - P.y) > 0 &&
                          cross2(N.x - C.x, N.y - C.y, V.x - C.x, V.y - C.y) > 0 &&
                          cross2(P.x - N.x, P.y - N.y, V.x - N.x, V.y - N.y) > 0;
            }
            if (!blocked) bestEar = std::ptrdiff_t(i);
        }
        const size_t pick = size_t(bestEar >= 0 ? bestEar : bestConvex >= 0 ? bestConvex : bestAny);
        const size_t ip = (pick + m - 1) % m, in = (pick + 1) % m;
        out.push_back({l[ip], l[pick], l[in]});
        removeAt(pick);
        const size_t mm = l.size();
        // Only the two corners beside the removed one have a new neighbour. The following corner
        // now sits at pick, wrapping to 0 at the end: with 5 corners and pick 4, slots 3 and 0 are
        // rescored.
        rescore((pick + mm - 1) % mm);
        rescore(pick % mm);
    }
    if (l.size() == 3 && l[0] != l[1] && l[1] != l[2] && l[0] != l[2]) out.push_back({l[0], l[1], l[2]});
}

}  // namespace glyptane
