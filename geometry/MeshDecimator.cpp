#include "geometry/MeshDecimator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace glyptane {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kMaxPasses = 400;
constexpr int kCompactEvery = 4;
constexpr size_t kSampleSize = 16384;        // errors sampled per pass for the threshold
constexpr size_t kCancelEvery = 32768;       // triangles visited between cancellation polls
constexpr double kMinWeight = 0.05;          // so slivers still pull on their vertices a little
constexpr double kSolveDeterminant = 1e-12;  // below this the optimal point is ill-defined
constexpr double kNearlyParallel = 0.999;    // a corner this close to 0 or 180 degrees is a sliver
constexpr double kMinNormalAgreement = 0.2;  // a moved triangle may turn by at most ~78 degrees
// the flip test's bounds squared, with a relative margin far above the rounding of either form
constexpr double kFilterMargin = 1e-9;
constexpr double kParallelBelow = kNearlyParallel * kNearlyParallel * (1 - kFilterMargin);
constexpr double kAgreeAbove = kMinNormalAgreement * kMinNormalAgreement * (1 + kFilterMargin);
constexpr double kAgreeBelow = kMinNormalAgreement * kMinNormalAgreement * (1 - kFilterMargin);
constexpr double kTiny = 1e-200;  // products of squares outside [kTiny, kHuge] go the normalised way
constexpr double kHuge = 1e200;

struct Quadric {
    double aa = 0, ab = 0, ac = 0, ad = 0, bb = 0, bc = 0, bd = 0, cc = 0, cd = 0, dd = 0;

    static Quadric plane(double a, double b, double c, double d, double w) {
        return {w * a * a, w * a * b, w * a * c, w * a * d, w * b * b,
                w * b * c, w * b * d, w * c * c, w * c * d, w * d * d};
    }
    Quadric& operator+=(const Quadric& o) {
        aa += o.aa, ab += o.ab, ac += o.ac, ad += o.ad, bb += o.bb;
        bc += o.bc, bd += o.bd, cc += o.cc, cd += o.cd, dd += o.dd;
        return *this;
    }
    friend Quadric operator+(Quadric a, const Quadric& b) { return a += b; }
    double error(const Vec3d& p) const {
        const double x = p.x, y = p.y, z = p.z;
        return aa * x * x + 2 * ab * x * y + 2 * ac * x * z + 2 * ad * x + bb * y * y + 2 * bc * y * z + 2 * bd * y +
               cc * z * z + 2 * cd * z + dd;
    }
};

struct Ref {
    int32_t tid;
    int32_t corner;
};

// A live triangle around a vertex: its reference and its two other corners, in winding order.
struct FanEntry {
    Ref ref;
    VertexIndex a, b;
};

using Tri = std::array<VertexIndex, 3>;

struct Collapse {
    Vec3d target;
    double error;
};

class State {
public:
    State(std::span<const Vec3> positions, std::span<const Tri> triangles) {
        BoundingBox box;
        for (Vec3 v : positions) box.include(v);
        if (!box.isEmpty()) origin_ = Vec3d(box.min);
        Vec3d size = box.isEmpty() ? Vec3d{} : Vec3d(box.max) - Vec3d(box.min);
        extent_ = std::max({size.x, size.y, size.z, 1e-9});
        const size_t n = positions.size();
        p_.resize(n);
        for (size_t i = 0; i < n; ++i) p_[i] = (Vec3d(positions[i]) - origin_) / extent_;
        q_.assign(n, Quadric{});
        locked_.assign(n, 0);
        moved_.assign(n, 0);
        movedInPass_.assign(n, 0);
        tstart_.assign(n, 0);
        tcount_.assign(n, 0);
        mark_.assign(n, 0);
        markB_.assign(n, 0);
        scratch_.assign(n, 0);
        cached_.assign(n, 0);

        const auto count = static_cast<int64_t>(n);
        tv_.reserve(triangles.size());
        for (const Tri& t : triangles) {
            bool valid = t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
            for (VertexIndex v : t) valid = valid && v >= 0 && v < count;
            if (valid) tv_.push_back(t);
        }
        live_ = start_ = static_cast<int64_t>(tv_.size());

        // normals, the average area, then the area-weighted plane quadrics
        tcross_.resize(tv_.size());
        std::vector<double> areas(tv_.size());
        double areaSum = 0;
        for (size_t t = 0; t < tv_.size(); ++t) {
            tcross_[t] = crossOf(t);
            areas[t] = length(tcross_[t]) * 0.5;
            areaSum += areas[t];
        }
        const double average = std::max(areaSum / double(std::max<size_t>(tv_.size(), 1)), 1e-30);
        for (size_t t = 0; t < tv_.size(); ++t) {
            const Vec3d nn = normalOf(t);
            if (nn.x == 0 && nn.y == 0 && nn.z == 0) continue;
            const double d = -dot(nn, p_[tv_[t][0]]);
            const Quadric plane = Quadric::plane(nn.x, nn.y, nn.z, d, std::max(areas[t] / average, kMinWeight));
            for (VertexIndex v : tv_[t]) q_[v] += plane;
        }
        deleted_.assign(tv_.size(), 0);
        dirty_.assign(tv_.size(), 0);
        buildRefs();
        lockBoundary();
        lockNonManifold();
        computeAllErrors();
    }

    int64_t live() const { return live_; }
    int64_t start() const { return start_; }

    // Brings the edge errors up to date after a pass. Only edges at a vertex that a collapse of the pass
    // kept (and so moved, or gave new neighbours) changed; a pass never visits a triangle it refreshed
    // (it is dirty), so their errors are first needed by the next pass, and an edge touched by several
    // collapses of one pass is computed once here rather than after each of them. An edge between two
    // such vertices is left to its lower-numbered end.
    void refreshErrors() {
        for (VertexIndex u : movedList_) {
            if (tcount_[u] == 0) continue;  // merged into another vertex later in the pass
            const uint32_t stamp = nextEpoch();
            for (const Ref& r : refsOf(u)) {
                const size_t t = size_t(r.tid);
                if (deleted_[t]) continue;
                const Tri& tri = tv_[t];
                std::array<double, 4>& e = terr_[t];
                const int c = r.corner, cn = (c + 1) % 3, cp = (c + 2) % 3;
                const VertexIndex next = tri[size_t(cn)], prev = tri[size_t(cp)];
                if (!movedInPass_[next] || u < next) e[size_t(c)] = edgeErrorOnce(u, next, stamp);
                if (!movedInPass_[prev] || u < prev) e[size_t(cp)] = edgeErrorOnce(u, prev, stamp);
                setLowest(e);
            }
        }
        for (VertexIndex u : movedList_) movedInPass_[u] = 0;
        movedList_.clear();
    }

    // One pass over the triangles at the given threshold; false when cancelled.
    bool pass(double threshold, int64_t target, const MeshDecimator::IsCancelled& isCancelled) {
        std::fill(dirty_.begin(), dirty_.end(), 0);
        const size_t slots = tv_.size();
        for (size_t t = 0; t < slots; ++t) {
            if (t > 0 && t % kCancelEvery == 0 && isCancelled && isCancelled()) return false;
            if (live_ <= target) break;
            if (deleted_[t] || dirty_[t] || terr_[t][3] > threshold) continue;
            for (int k = 0; k < 3; ++k) {
                if (terr_[t][k] > threshold) continue;
                const VertexIndex u = tv_[t][k], w = tv_[t][(k + 1) % 3];
                if (locked_[u] || locked_[w]) continue;
                gather(u, fanU_);
                gather(w, fanW_);
                if (!linkConditionHolds(u)) continue;
                const Vec3d x = collapseOf(u, w).target;
                if (flips(fanU_, w, x) || flips(fanW_, u, x)) continue;
                collapse(u, w, x);
                break;
            }
        }
        return true;
    }

    // The error below which about a fraction f of the live triangles' edges lie, from a sample. Only the
    // sample at the chosen rank is needed, so it is selected rather than sorted.
    double threshold(double f) {
        if (f >= 1) return kInfinity;
        const size_t step = std::max(tv_.size(), kSampleSize) / kSampleSize;
        samples_.clear();
        for (size_t t = 0; t < tv_.size(); t += step)
            if (!deleted_[t]) samples_.push_back(terr_[t][3]);
        if (samples_.empty()) return kInfinity;
        const size_t at = std::min(samples_.size() - 1, size_t(f * double(samples_.size())));
        std::nth_element(samples_.begin(), samples_.begin() + std::ptrdiff_t(at), samples_.end());
        return samples_[at];
    }

    // Drops the deleted triangles (order kept) and rebuilds the references.
    void compact() {
        size_t out = 0;
        for (size_t t = 0; t < tv_.size(); ++t) {
            if (deleted_[t]) continue;
            tv_[out] = tv_[t];
            terr_[out] = terr_[t];
            tcross_[out] = tcross_[t];
            ++out;
        }
        tv_.resize(out);
        terr_.resize(out);
        tcross_.resize(out);
        deleted_.assign(out, 0);
        dirty_.assign(out, 0);
        buildRefs();
    }

    // The kept triangles with the vertices they use, numbered by first use. Vertices that never moved
    // keep their input position bit for bit.
    TriangleMesh output(std::span<const Vec3> input) const {
        TriangleMesh mesh;
        mesh.triangles.reserve(size_t(live_));
        std::vector<VertexIndex> number(p_.size(), -1);
        for (size_t t = 0; t < tv_.size(); ++t) {
            if (deleted_[t]) continue;
            Tri out;
            for (int c = 0; c < 3; ++c) {
                const VertexIndex v = tv_[t][c];
                if (number[v] < 0) {
                    number[v] = static_cast<VertexIndex>(mesh.positions.size());
                    mesh.positions.push_back(moved_[v] ? (origin_ + p_[v] * extent_).toFloat() : input[v]);
                }
                out[c] = number[v];
            }
            mesh.triangles.push_back(out);
        }
        return mesh;
    }

private:
    // A fresh stamp for the per-vertex marks; when the counter wraps, the marks are cleared so that no
    // stale mark can equal a new stamp.
    uint32_t nextEpoch() {
        if (++epoch_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            std::fill(markB_.begin(), markB_.end(), 0);
            epoch_ = 1;
        }
        return epoch_;
    }

    void buildRefs() {
        std::fill(tcount_.begin(), tcount_.end(), 0);
        for (size_t t = 0; t < tv_.size(); ++t)
            if (!deleted_[t])
                for (VertexIndex v : tv_[t]) ++tcount_[v];
        int32_t at = 0;
        for (size_t v = 0; v < tcount_.size(); ++v) {
            tstart_[v] = at;
            at += tcount_[v];
        }
        refs_.resize(size_t(at));
        // the fill position of each vertex, kept in scratch_ while the references are laid out
        std::copy(tstart_.begin(), tstart_.end(), scratch_.begin());
        for (size_t t = 0; t < tv_.size(); ++t)
            if (!deleted_[t])
                for (int c = 0; c < 3; ++c) refs_[size_t(scratch_[tv_[t][c]]++)] = Ref{int32_t(t), c};
    }

    // Both ends of every edge that only one triangle uses. The triangles of v that also hold a neighbour
    // o are exactly the uses of the edge (v, o), so counting the neighbours over v's references finds
    // v's border edges without sorting every edge of the mesh.
    void lockBoundary() {
        for (size_t v = 0; v < p_.size(); ++v) {
            if (tcount_[v] == 0) continue;
            const uint32_t stamp = nextEpoch();
            neighbours_.clear();
            for (const Ref& r : refsOf(VertexIndex(v))) {
                const Tri& t = tv_[size_t(r.tid)];
                for (VertexIndex o : {t[(r.corner + 1) % 3], t[(r.corner + 2) % 3]}) {
                    if (mark_[o] != stamp) {
                        mark_[o] = stamp;
                        scratch_[o] = 0;
                        neighbours_.push_back(o);
                    }
                    ++scratch_[o];
                }
            }
            for (VertexIndex o : neighbours_)
                if (scratch_[o] == 1) locked_[v] = locked_[o] = 1;
        }
    }

    // A vertex is manifold when, over its triangles, "the corner after it" maps to "the corner after
    // that" without a repeated key and the map is one cycle through all its triangles (one closed fan).
    // The map lives in scratch_, its keys marked with the vertex's stamp.
    void lockNonManifold() {
        for (size_t v = 0; v < p_.size(); ++v) {
            if (locked_[v] || tcount_[v] == 0) continue;
            const uint32_t stamp = nextEpoch();
            bool manifold = true;
            for (const Ref& r : refsOf(VertexIndex(v))) {
                const Tri& t = tv_[size_t(r.tid)];
                const VertexIndex key = t[(r.corner + 1) % 3];
                if (mark_[key] == stamp) {
                    manifold = false;
                    break;
                }
                mark_[key] = stamp;
                scratch_[key] = t[(r.corner + 2) % 3];
            }
            if (manifold) {
                // keys are unique, so a cycle through one entry of length n covers every entry
                const Ref& r = refs_[size_t(tstart_[v])];
                const VertexIndex first = tv_[size_t(r.tid)][(r.corner + 1) % 3];
                const auto n = size_t(tcount_[v]);
                VertexIndex at = first;
                size_t steps = 0;
                do {
                    if (mark_[at] != stamp) {
                        manifold = false;
                        break;
                    }
                    at = scratch_[at];
                    ++steps;
                } while (at != first && steps <= n);
                manifold = manifold && at == first && steps == n;
            }
            if (!manifold) locked_[v] = 1;
        }
    }

    std::span<const Ref> refsOf(VertexIndex v) const { return {refs_.data() + tstart_[v], size_t(tcount_[v])}; }

    Collapse collapseOf(VertexIndex u, VertexIndex w) const {
        const Quadric q = q_[u] + q_[w];
        const Vec3d a = p_[u], b = p_[w];
        const Vec3d mid = (a + b) * 0.5;
        // solve [[aa ab ac] [ab bb bc] [ac bc cc]] x = -(ad, bd, cd) by Cramer's rule
        const double det = q.aa * (q.bb * q.cc - q.bc * q.bc) - q.ab * (q.ab * q.cc - q.bc * q.ac) +
                           q.ac * (q.ab * q.bc - q.bb * q.ac);
        Collapse best{a, 0};
        bool solved = false;
        if (std::abs(det) > kSolveDeterminant) {
            const double rx = -q.ad, ry = -q.bd, rz = -q.cd;
            const double dx =
                rx * (q.bb * q.cc - q.bc * q.bc) - q.ab * (ry * q.cc - q.bc * rz) + q.ac * (ry * q.bc - q.bb * rz);
            const double dy =
                q.aa * (ry * q.cc - rz * q.bc) - rx * (q.ab * q.cc - q.bc * q.ac) + q.ac * (q.ab * rz - ry * q.ac);
            const double dz =
                q.aa * (q.bb * rz - q.bc * ry) - q.ab * (q.ab * rz - ry * q.ac) + rx * (q.ab * q.bc - q.bb * q.ac);
            const Vec3d x{dx / det, dy / det, dz / det};
            if (std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z) &&
                length(x - mid) <= 2 * length(b - a) + 1e-9) {
                best = {x, q.error(x)};
                solved = true;
            }
        }
        // the candidates in order: the solution, a, b, the midpoint; a later one wins only when strictly
        // better
        if (!solved) {
            best = {a, q.error(a)};
        } else if (const double e = q.error(a); e < best.error) {
            best = {a, e};
        }
        if (const double e = q.error(b); e < best.error) best = {b, e};
        if (const double e = q.error(mid); e < best.error) best = {mid, e};
        best.error = std::max(best.error, 0.0);
        return best;
    }

    // The collapse error of the edge (u, v), +infinity when either end is locked. It is the same for (v, u):
    // the sum of the two quadrics, the midpoint and the edge length do not depend on the direction, and
    // the error is the smallest over the same candidates.
    double edgeError(VertexIndex u, VertexIndex v) const {
        return locked_[u] || locked_[v] ? kInfinity : collapseOf(u, v).error;
    }

    // The error of an edge from u to v, computed once per v while the stamp of u's turn holds (each of the
    // two triangles on the edge asks for it).
    double edgeErrorOnce(VertexIndex u, VertexIndex v, uint32_t stamp) {
        if (markB_[v] != stamp) {
            markB_[v] = stamp;
            cached_[v] = edgeError(u, v);
        }
        return cached_[v];
    }

    static void setLowest(std::array<double, 4>& e) {
        double lowest = kInfinity;
        for (int k = 0; k < 3; ++k) lowest = std::min(lowest, e[k]);
        e[3] = lowest;
    }

    // The errors of every triangle's edges, each edge computed once: an edge is filled in from its
    // lower-numbered end, in both triangles that use it (edge k of a triangle runs from corner k to k + 1).
    void computeAllErrors() {
        terr_.assign(tv_.size(), {kInfinity, kInfinity, kInfinity, kInfinity});
        for (size_t vi = 0; vi < p_.size(); ++vi) {
            if (tcount_[vi] == 0) continue;
            const auto v = VertexIndex(vi);
            const uint32_t stamp = nextEpoch();
            for (const Ref& r : refsOf(v)) {
                const Tri& t = tv_[size_t(r.tid)];
                const int c = r.corner, cn = (c + 1) % 3, cp = (c + 2) % 3;
                if (v < t[cn]) terr_[size_t(r.tid)][c] = edgeErrorOnce(v, t[cn], stamp);
                if (v < t[cp]) terr_[size_t(r.tid)][cp] = edgeErrorOnce(v, t[cp], stamp);
            }
        }
        for (auto& e : terr_) setLowest(e);
    }

    Vec3d crossOf(size_t t) const { return cross(p_[tv_[t][1]] - p_[tv_[t][0]], p_[tv_[t][2]] - p_[tv_[t][0]]); }

    // The triangle's unit normal, or zero for a triangle without area. Only the cross product is kept per
    // triangle; the flip test mostly decides without the unit normal (see flipsAt).
    Vec3d normalOf(size_t t) const {
        const Vec3d& c = tcross_[t];
        const double l = length(c);
        return l > 0 ? c / l : Vec3d{};
    }

    // The live triangles of v, each with the two corners after v's, read once per tried collapse: the
    // link test, the flip tests and the collapse itself all walk the same two fans.
    void gather(VertexIndex v, std::vector<FanEntry>& fan) const {
        fan.clear();
        for (const Ref& r : refsOf(v)) {
            if (deleted_[size_t(r.tid)]) continue;
            const Tri& t = tv_[size_t(r.tid)];
            fan.push_back({r, t[(r.corner + 1) % 3], t[(r.corner + 2) % 3]});
        }
    }

    // The link condition (on the fans of u and w): u and w share exactly two neighbours (the far corners of
    // the edge's two triangles), so the collapse does not pinch the surface; and two vertices of three
    // triangles each are the last corner of a tetrahedron-like spike, which must not flatten into a
    // doubled triangle.
    bool linkConditionHolds(VertexIndex u) {
        if (fanU_.size() == 3 && fanW_.size() == 3) return false;
        const uint32_t stamp = nextEpoch();
        for (const FanEntry& e : fanU_) mark_[e.a] = mark_[e.b] = stamp;
        int shared = 0;
        for (const FanEntry& e : fanW_) {
            for (VertexIndex v : {e.a, e.b}) {
                if (v == u || markB_[v] == stamp) continue;
                markB_[v] = stamp;
                if (mark_[v] == stamp) ++shared;
            }
        }
        return shared == 2;
    }

    // Whether moving the centre of fan to x (its edge partner being o) turns or squashes one of its other
    // triangles.
    bool flips(const std::vector<FanEntry>& fan, VertexIndex o, const Vec3d& x) const {
        for (const FanEntry& e : fan) {
            if (e.a == o || e.b == o) continue;  // goes away with the collapse
            if (flipsAt(size_t(e.ref.tid), p_[e.a] - x, p_[e.b] - x)) return true;
        }
        return false;
    }

    // The flip test for triangle t with its moved corner at x and d1, d2 running from x to its other two
    // corners: a corner of zero length, d1 and d2 nearly parallel after normalising, or the new unit
    // normal (normalised d1 x d2) within 0.2 of turning away from the triangle's current unit normal.
    //
    // The test is first tried on squared quantities, with no square root or division: the cosine of d1
    // and d2 from (d1 . d2)^2 against |d1|^2 |d2|^2, the normal's agreement from (c . n)^2 against
    // |c|^2 |n|^2 with c = d1 x d2 and n the kept cross product of the triangle. Those agree with the
    // normalised values to about 1e-13 (after the cosine test passes, |c| is at least 0.04 |d1| |d2|, so
    // nothing cancels), so a margin of a billionth of the bound decides every case that is not right at
    // the bound; those few go through the normalised computation itself, with the same result as ever.
    bool flipsAt(size_t t, const Vec3d& d1, const Vec3d& d2) const {
        const double s1 = dot(d1, d1), s2 = dot(d2, d2);
        if (s1 == 0 || s2 == 0) return true;  // a zero length: its square root is zero too
        const double g = dot(d1, d2), r = s1 * s2;
        if (r > kTiny && r < kHuge && g * g < kParallelBelow * r) {
            const Vec3d c = cross(d1, d2);
            const Vec3d& n = tcross_[t];
            const double k = dot(c, n), l = dot(c, c) * dot(n, n);
            if (k <= 0) return true;  // facing away, or a triangle without area: far below 0.2
            if (l > kTiny && l < kHuge) {
                if (k * k > kAgreeAbove * l) return false;
                if (k * k < kAgreeBelow * l) return true;
            }
        }
        return flipsNormalised(d1, d2, normalOf(t));
    }

    static bool flipsNormalised(Vec3d d1, Vec3d d2, const Vec3d& normal) {
        const double l1 = length(d1), l2 = length(d2);
        if (l1 == 0 || l2 == 0) return true;
        d1 = d1 / l1;
        d2 = d2 / l2;
        if (std::abs(dot(d1, d2)) > kNearlyParallel) return true;
        Vec3d n = cross(d1, d2);
        const double ln = length(n);
        if (ln == 0) return true;
        n = n / ln;
        return dot(n, normal) < kMinNormalAgreement;
    }

    void collapse(VertexIndex u, VertexIndex w, const Vec3d& x) {
        p_[u] = x;
        q_[u] += q_[w];
        moved_[u] = 1;
        if (!movedInPass_[u]) {
            movedInPass_[u] = 1;
            movedList_.push_back(u);
        }
        // w's triangles move over to u: the ones holding both die, the others are renumbered; then all of
        // them and u's own get their new cross product and are marked dirty. Their edge errors are brought
        // up to date by refreshErrors after the pass.
        const auto before = static_cast<int32_t>(refs_.size());
        for (const FanEntry& e : fanW_) {
            const auto t = size_t(e.ref.tid);
            if (e.a == u || e.b == u) {
                deleted_[t] = 1;
                --live_;
                continue;
            }
            tv_[t][size_t(e.ref.corner)] = u;
            refresh(t, e.ref);
        }
        for (const FanEntry& e : fanU_)
            if (!deleted_[size_t(e.ref.tid)]) refresh(size_t(e.ref.tid), e.ref);
        tstart_[u] = before;
        tcount_[u] = static_cast<int32_t>(refs_.size()) - before;
        tcount_[w] = 0;
    }

    void refresh(size_t t, const Ref& r) {
        tcross_[t] = crossOf(t);
        dirty_[t] = 1;
        refs_.push_back(r);
    }

    std::vector<Vec3d> p_;
    std::vector<Quadric> q_;
    std::vector<uint8_t> locked_;
    std::vector<uint8_t> moved_;
    std::vector<uint8_t> movedInPass_;  // kept by a collapse of the current pass, listed in movedList_
    std::vector<VertexIndex> movedList_;
    std::vector<int32_t> tstart_, tcount_;
    std::vector<Tri> tv_;
    std::vector<std::array<double, 4>> terr_;
    std::vector<Vec3d> tcross_;  // per triangle: (p1 - p0) x (p2 - p0), its normal times twice its area
    std::vector<uint8_t> deleted_, dirty_;
    std::vector<Ref> refs_;
    int64_t live_ = 0;
    Vec3d origin_;
    double extent_ = 1;
    int64_t start_ = 0;
    // scratch, sized once: per-vertex marks compared with a stamp, a per-vertex integer and edge error
    std::vector<uint32_t> mark_, markB_;
    std::vector<int32_t> scratch_;
    std::vector<double> cached_;
    std::vector<VertexIndex> neighbours_;
    std::vector<FanEntry> fanU_, fanW_;  // the fans of the collapse being tried
    std::vector<double> samples_;
    uint32_t epoch_ = 0;
};

}  // namespace

std::optional<TriangleMesh> MeshDecimator::decimate(std::span<const Vec3> positions, std::span<const Tri> triangles,
                                                    int64_t target, const Progress& progress,
                                                    const IsCancelled& isCancelled) {
    State state(positions, triangles);
    const int64_t start = state.start();
    double scale = 1;
    bool stalled = false;
    for (int passes = 0; passes < kMaxPasses; ++passes) {
        if (state.live() <= target) break;
        if (isCancelled && isCancelled()) return std::nullopt;
        state.refreshErrors();
        if (passes > 0 && passes % kCompactEvery == 0) state.compact();
        const int64_t live = state.live();
        const double f = std::min(scale * double(live - target) / double(live), 1.0);
        if (!state.pass(state.threshold(f), target, isCancelled)) return std::nullopt;
        if (progress)
            progress(std::min(double(start - state.live()) / double(std::max<int64_t>(start - target, 1)), 1.0));
        if (state.live() == live) {
            if (f >= 1 && stalled) break;
            if (f >= 1) stalled = true;
            scale *= 2;
        } else {
            scale = std::max(0.75 * scale, 1.0);
            stalled = false;
        }
    }
    TriangleMesh result = state.output(positions);
    if (progress) progress(1.0);
    return result;
}

}  // namespace glyptane
