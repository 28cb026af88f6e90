/*
 * Cuts one triangle into convex pieces where another soup's triangles meet it, and tells on which
 * side of that other solid a piece lies. split first turns the candidates into cuts, each a plane
 * with a limited stretch along a line, and then takes pieces from a stack through the cuts in
 * order. Candidates lying in the triangle's own plane are also remembered in coplanar_, which
 * classify reads. classify must therefore be called for the pieces of the latest split, before the
 * next one clears that list.
 */
#include "geometry/boolean/CellSplitter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace glyptane {

namespace {

constexpr double kOnPlane = 1e-9;     // a vertex this close to a plane is on it
constexpr double kCoplanar = 1e-5;    // a candidate this close to the triangle's plane lies in it
constexpr double kStraddle = 1e-7;    // a piece must reach this far to both sides to be cut
constexpr double kOverlap = 1e-5;     // slack when comparing stretches along a cut line

struct Interval {
    double min, max;
};

// The stretch along `direction` of the polygon's trace on a plane, given its vertices' distances to that
// plane: the vertices on the plane and the points where edges cross it. None when it does not reach it.
std::optional<Interval> traceInterval(std::span<const Vec3d> v, std::span<const double> d, Vec3d direction) {
    // Starts as an inverted, empty range, so the first point found sets both ends.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool any = false;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        if (std::abs(d[i]) <= kOnPlane) {
            double s = dot(direction, v[i]);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
            any = true;
        }
        size_t j = (i + 1) % n;
        // Both ends must be clear of the plane; an end lying on it was already counted as a
        // vertex.
        if ((d[i] > kOnPlane && d[j] < -kOnPlane) || (d[i] < -kOnPlane && d[j] > kOnPlane)) {
            // For distances 3 and -1 the factor is 3 / 4, three quarters of the way to v[j].
            Vec3d p = v[i] + (v[j] - v[i]) * (d[i] / (d[i] - d[j]));
            double s = dot(direction, p);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return Interval{lo, hi};
}

}  // namespace

void CellSplitter::split(const TriangleSoup& soup, size_t triangle, const TriangleSoup& other,
                         std::span<const int32_t> candidates, PolygonList& pieces) {
    cuts_.clear();
    coplanar_.clear();
    const std::array<Vec3d, 3> T{soup.corner(triangle, 0), soup.corner(triangle, 1), soup.corner(triangle, 2)};
    const Vec3d nT = soup.normals[triangle];
    const double oT = soup.offsets[triangle];
    auto emitWhole = [&] {
        pieces.beginPolygon();
        for (const Vec3d& p : T) pieces.push(p);
    };
    // A zero normal marks a triangle without a usable plane; nothing can be measured against it,
    // so it stays whole.
    if (nT == Vec3d{}) {
        emitWhole();
        return;
    }

    for (int32_t k : candidates) {
        const auto ki = size_t(k);
        const Vec3d nK = other.normals[ki];
        if (nK == Vec3d{}) continue;
        const double oK = other.offsets[ki];
        const std::array<Vec3d, 3> K{other.corner(ki, 0), other.corner(ki, 1), other.corner(ki, 2)};
        std::array<double, 3> dK{}, dT{};
        for (size_t i = 0; i < 3; ++i) {
            dK[i] = dot(nT, K[i]) - oT;
            dT[i] = dot(nK, T[i]) - oK;
        }
        auto maxAbs = [](const std::array<double, 3>& d) {
            return std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
        };
        // Either test is enough: a tiny triangle can lie within the tolerance of a large one's
        // plane while the large one's far corners are well off the tiny one's plane.
        if (maxAbs(dK) <= kCoplanar || maxAbs(dT) <= kCoplanar) {
            // A tiny triangle can pass the distance test without being parallel, so normals 60
            // degrees or more apart are not treated as coplanar.
            if (std::abs(dot(nT, nK)) <= 0.5) continue;
            Coplanar entry;
            entry.normal = nK;
            for (size_t e = 0; e < 3; ++e) {
                const Vec3d s = K[e], end = K[(e + 1) % 3];
                // Points out of K when K winds counterclockwise about nK: an edge along x with
                // normal z gives -y, while the interior lies towards +y. classify depends on this
                // sign.
                const Vec3d m = normalizedOrZero(cross(end - s, nK));
                entry.edgeNormals[e] = m;
                entry.edgeOffsets[e] = dot(m, s);
                // Runs along the line where T's plane meets the plane standing on K's edge. An
                // edge of no length gives a zero vector here and adds no cut.
                const Vec3d c = cross(nT, m);
                const double cl = length(c);
                if (cl > 1e-9) {
                    const Vec3d dir = c / cl;
                    const double a = dot(dir, s), b = dot(dir, end);
                    // dir may run against the edge, so the two ends are put in order.
                    cuts_.push_back({m, dot(m, s), dir, std::min(a, b), std::max(a, b)});
                }
            }
            coplanar_.push_back(entry);
            continue;
        }
        // T must straddle K's plane; K must straddle T's plane or lie on it along an edge
        if (!(std::max({dT[0], dT[1], dT[2]}) > kOnPlane && std::min({dT[0], dT[1], dT[2]}) < -kOnPlane)) continue;
        const bool kStraddles =
            std::max({dK[0], dK[1], dK[2]}) > kOnPlane && std::min({dK[0], dK[1], dK[2]}) < -kOnPlane;
        // Distances {0, 0, 2} mean an edge of K lies in T's plane and can cut it; {0, 1, 2} touch
        // it at a single point and cut nothing.
        const int kOn = int(std::abs(dK[0]) <= kOnPlane) + int(std::abs(dK[1]) <= kOnPlane) +
                        int(std::abs(dK[2]) <= kOnPlane);
        if (!kStraddles && kOn != 2) continue;
        const Vec3d L = cross(nT, nK);
        const double ll = length(L);
        if (ll <= 1e-12) continue;
        const Vec3d d = L / ll;
        // Both stretches are measured along the same direction d, which makes them comparable: K
        // at [2, 5] and T at [0, 1] never meet, although each crosses the other's plane.
        auto ik = traceInterval(K, dK, d);
        auto it = traceInterval(T, dT, d);
        if (!ik || !it) continue;
        if (!(it->max >= ik->min - kOverlap && it->min <= ik->max + kOverlap)) continue;
        // Only K's stretch is stored, so that pieces of T beyond K's reach can be left uncut.
        cuts_.push_back({nK, oK, d, ik->min, ik->max});
    }
    if (cuts_.empty()) {
        emitWhole();
        return;
    }

    // stackPoints_ holds the vertices of all waiting pieces end to end; each Pending entry names
    // its range and the first cut still to be tried.
    stack_.clear();
    stackPoints_.assign(T.begin(), T.end());
    stack_.push_back({0, 3, 0});
    while (!stack_.empty()) {
        const Pending entry = stack_.back();
        stack_.pop_back();
        // The entry taken is the last one pushed, so its points are the tail of stackPoints_. They
        // are copied out before the resize drops them.
        polygon_.assign(stackPoints_.begin() + entry.start, stackPoints_.begin() + entry.start + entry.count);
        stackPoints_.resize(entry.start);
        const size_t n = polygon_.size();
        distances_.resize(n);

        // Stays at cuts_.size() when no remaining cut applies, which marks the piece as finished.
        size_t applied = cuts_.size();
        for (size_t j = entry.nextCut; j < cuts_.size(); ++j) {
            const Cut& cut = cuts_[j];
            bool above = false, below = false;
            for (size_t i = 0; i < n; ++i) {
                distances_[i] = dot(cut.normal, polygon_[i]) - cut.offset;
                above = above || distances_[i] > kStraddle;
                below = below || distances_[i] < -kStraddle;
            }
            if (!above || !below) continue;
            // read in the order 1, 2, .., n - 1, 0, ignoring vertices on the plane
            int changes = 0, previous = 0;
            for (size_t r = 1; r <= n; ++r) {
                double d = distances_[r % n];
                if (std::abs(d) <= kOnPlane) continue;
                int sign = d > 0 ? 1 : -1;
                if (previous != 0 && sign != previous) ++changes;
                previous = sign;
            }
            // A straight cut changes side at most twice around a convex outline. More changes come
            // from rounding, and such an outline would not divide into one front and one back
            // part.
            if (changes > 2) continue;
            auto trace = traceInterval(polygon_, distances_, cut.direction);
            // The piece reaches both sides of the plane but may still lie beside the triangle that
            // made the cut.
            if (!trace || trace->max < cut.s0 - kOverlap || trace->min > cut.s1 + kOverlap) continue;
            applied = j;
            break;
        }
        if (applied == cuts_.size()) {
            pieces.beginPolygon();
            for (const Vec3d& p : polygon_) pieces.push(p);
            continue;
        }

        front_.clear();
        back_.clear();
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const double di = distances_[i], dj = distances_[j];
            const bool iFront = di > kOnPlane, iBack = di < -kOnPlane;
            const bool jFront = dj > kOnPlane, jBack = dj < -kOnPlane;
            if (!iBack) front_.push_back(polygon_[i]);
            if (!iFront) back_.push_back(polygon_[i]);
            if ((iFront && jBack) || (iBack && jFront)) {
                const Vec3d p = polygon_[i] + (polygon_[j] - polygon_[i]) * (di / (di - dj));
                front_.push_back(p);
                back_.push_back(p);
            }
        }
        // Both parts continue after the applied cut. As the index grows with each split, the loop
        // must end.
        const auto next = uint32_t(applied + 1);
        for (const auto* part : {&front_, &back_}) {
            if (part->size() < 3) continue;
            stack_.push_back({uint32_t(stackPoints_.size()), uint32_t(part->size()), next});
            stackPoints_.insert(stackPoints_.end(), part->begin(), part->end());
        }
    }
}

// The piece needs at least one point. Its centroid stands for all of it, which works because the
// cuts are meant to leave no piece on both sides of the other surface.
Side CellSplitter::classify(std::span<const Vec3d> piece, Vec3d triangleNormal, const TriangleSoup& other) const {
    Vec3d c;
    for (const Vec3d& p : piece) c += p;
    c = c / double(piece.size());
    for (const Coplanar& entry : coplanar_) {
        bool within = true;
        // Edge normals point outwards, so the centroid is within the triangle only when it lies
        // behind all three edges.
        for (size_t e = 0; e < 3 && within; ++e)
            within = dot(entry.edgeNormals[e], c) - entry.edgeOffsets[e] < -1e-9;
        if (within) return dot(triangleNormal, entry.normal) > 0 ? Side::sameFacing : Side::oppositeFacing;
    }
    // Coplanar triangles are tried first because a centroid on the other surface is neither
    // clearly inside nor outside.
    return pointInSolid(c, other) ? Side::inside : Side::outside;
}

}  // namespace glyptane
