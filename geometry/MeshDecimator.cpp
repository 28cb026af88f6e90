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
// A reference is one number, 3 x triangle + corner, so this many triangles at most (far beyond the
// memory this runs in: their indices alone would take 16 GiB).
constexpr size_t kMaxTriangles = 0x55555555;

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
};

using Tri = std::array<VertexIndex, 3>;

// A vertex's reference to one of its triangles: 3 x triangle + the vertex's corner in it.
using Ref = uint32_t;

// A live triangle around a vertex: the triangle, the vertex's corner in it and its two other corners,
// in winding order.
struct FanEntry {
    uint32_t tri;
    uint32_t corner;
    VertexIndex a, b;
};

// Two doubles in one register (GCC and Clang vector extensions).
using Pair = double __attribute__((vector_size(16)));

struct Collapse {
    Vec3d target;
    double error;
};

// per vertex
constexpr uint8_t kLocked = 1;
constexpr uint8_t kMoved = 2;        // its position is no longer the input's
constexpr uint8_t kMovedInPass = 4;  // kept by a collapse of the current pass, listed in movedList_
// per slot
constexpr uint8_t kLive = 0;
constexpr uint8_t kDirty = 1;
constexpr uint8_t kDeleted = 2;
constexpr VertexIndex kGone = -1;  // the first corner of a deleted triangle

// Spreads the low 10 bits of v three places apart, for a Morton code.
uint32_t spreadBits(uint32_t v) {
    v &= 0x3ff;
    v = (v | (v << 16)) & 0x030000ff;
    v = (v | (v << 8)) & 0x0300f00f;
    v = (v | (v << 4)) & 0x030c30c3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

// A coordinate of the unit box as 10 bits (anything outside, or not a number, at the nearer end).
uint32_t cell(double c) {
    const double s = c * 1024;
    return s > 0 ? (s < 1023 ? uint32_t(s) : 1023u) : 0u;
}

// The triangles are visited, sampled, compacted and written out in their input order, their "slots".
// Everything else is arranged for the collapses, which touch a small neighbourhood each: the vertices
// are numbered along a Morton curve through the unit box and the triangles stored in the order of
// their lowest-numbered vertex, so that the triangles and vertices around one place lie together in
// memory, whatever order the file had. No decision depends on that numbering: the edge errors are
// symmetric in their two ends, a vertex's references are only ever counted or searched, and every sum
// whose order matters (the average area, each vertex's quadric) runs in slot order.
class State {
public:
    State(std::span<const Vec3> positions, std::span<const Tri> triangles) : input_(positions) {
        BoundingBox box;
        for (Vec3 v : positions) box.include(v);
        if (!box.isEmpty()) origin_ = Vec3d(box.min);
        Vec3d size = box.isEmpty() ? Vec3d{} : Vec3d(box.max) - Vec3d(box.min);
        extent_ = std::max({size.x, size.y, size.z, 1e-9});

        const auto count = static_cast<int64_t>(positions.size());
        std::vector<Tri>& valid = tv_;  // in slot order until they are arranged
        valid.reserve(triangles.size());
        for (const Tri& t : triangles) {
            bool ok = t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
            for (VertexIndex v : t) ok = ok && v >= 0 && v < count;
            if (ok) valid.push_back(t);
        }
        live_ = start_ = static_cast<int64_t>(valid.size());
    }

    int64_t live() const { return live_; }
    int64_t start() const { return start_; }
    // Too many triangles to refer to (see kMaxTriangles): they are kept as they are.
    bool tooLarge() const { return size_t(start_) > kMaxTriangles; }

    // Everything the passes need: the arrangement, the quadrics, the references, the locks and the edge
    // errors. Not needed when the target is met from the start.
    void prepare() {
        arrange();
        computeQuadrics();
        lockBorderAndNonManifold();
        computeAllErrors();
    }

    // Brings the edge errors up to date after a pass. Only edges at a vertex that a collapse of the pass
    // kept (and so moved, or gave new neighbours) changed; a pass never visits a triangle it refreshed
    // (it is dirty), so their errors are first needed by the next pass, and an edge touched by several
    // collapses of one pass is computed once here rather than after each of them. An edge between two
    // such vertices is left to its lower-numbered end.
    void refreshErrors() {
        // in vertex order, so that one vertex's neighbourhood is near the one before in memory
        std::sort(movedList_.begin(), movedList_.end());
        for (VertexIndex u : movedList_) {
            if (tcount_[u] == 0) continue;  // merged into another vertex later in the pass
            const uint32_t stamp = nextEpoch();
            for (Ref r : refsOf(u)) {
                const uint32_t t = r / 3;
                const Tri& tri = tv_[t];
                if (tri[0] == kGone) continue;
                std::array<double, 3>& e = terr_[t];
                const uint32_t c = r % 3, cn = c == 2 ? 0 : c + 1, cp = c == 0 ? 2 : c - 1;
                const VertexIndex next = tri[cn], prev = tri[cp];
                if (!(flags_[next] & kMovedInPass) || u < next) e[c] = edgeErrorOnce(u, next, stamp);
                if (!(flags_[prev] & kMovedInPass) || u < prev) e[cp] = edgeErrorOnce(u, prev, stamp);
                slotKey_[slot_[t]] = lowest(e);
            }
        }
        for (VertexIndex u : movedList_) flags_[u] &= uint8_t(~kMovedInPass);
        movedList_.clear();
    }

    // One pass over the triangles at the given threshold; false when cancelled.
    bool pass(double threshold, int64_t target, const MeshDecimator::IsCancelled& isCancelled) {
        for (uint8_t& s : slotState_) s = s == kDirty ? kLive : s;
        const size_t slots = slotTri_.size();
        for (size_t i = 0; i < slots; ++i) {
            if (i > 0 && i % kCancelEvery == 0 && isCancelled && isCancelled()) return false;
            if (live_ <= target) break;
            if (slotState_[i] != kLive || slotKey_[i] > threshold) continue;
            const uint32_t t = slotTri_[i];
            for (uint32_t k = 0; k < 3; ++k) {
                if (terr_[t][k] > threshold) continue;
                const VertexIndex u = tv_[t][k], w = tv_[t][k == 2 ? 0 : k + 1];
                if ((flags_[u] | flags_[w]) & kLocked) continue;
                gather(u, fanU_);
                gather(w, fanW_);
                if (!linkConditionHolds(u)) continue;
                const Vec3d x = collapseOf(u, w).target;
                if (flips(fanU_, u, w, x) || flips(fanW_, w, u, x)) continue;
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
        const size_t slots = slotTri_.size();
        const size_t step = std::max(slots, kSampleSize) / kSampleSize;
        samples_.clear();
        for (size_t i = 0; i < slots; i += step)
            if (slotState_[i] != kDeleted) samples_.push_back(slotKey_[i]);
        if (samples_.empty()) return kInfinity;
        const size_t at = std::min(samples_.size() - 1, size_t(f * double(samples_.size())));
        std::nth_element(samples_.begin(), samples_.begin() + std::ptrdiff_t(at), samples_.end());
        return samples_[at];
    }

    // Drops the deleted triangles, from the slots (order kept) and from the stored triangles, clears the
    // dirty marks and rebuilds the references.
    void compact() {
        size_t out = 0;
        for (size_t i = 0; i < slotTri_.size(); ++i) {
            if (slotState_[i] == kDeleted) continue;
            slotTri_[out] = slotTri_[i];
            slotKey_[out] = slotKey_[i];
            ++out;
        }
        slotTri_.resize(out);
        slotKey_.resize(out);
        slotState_.assign(out, kLive);
        std::vector<uint32_t>& renumber = slot_;  // each stored triangle's new number, then its slot
        uint32_t kept = 0;
        for (size_t t = 0; t < tv_.size(); ++t) {
            if (tv_[t][0] == kGone) continue;
            tv_[kept] = tv_[t];
            terr_[kept] = terr_[t];
            renumber[t] = kept++;
        }
        tv_.resize(kept);
        terr_.resize(kept);
        for (uint32_t& t : slotTri_) t = renumber[t];
        slot_.resize(kept);
        for (size_t i = 0; i < slotTri_.size(); ++i) slot_[slotTri_[i]] = uint32_t(i);
        buildRefs(false);
    }

    // The kept triangles with the vertices they use, numbered by first use. Vertices that never moved
    // keep their input position bit for bit.
    TriangleMesh output() const {
        TriangleMesh mesh;
        mesh.triangles.reserve(size_t(live_));
        if (!arranged_) {  // nothing was collapsed: the valid input triangles
            std::vector<VertexIndex> number(input_.size(), -1);
            for (const Tri& t : tv_) {
                Tri out;
                for (int c = 0; c < 3; ++c) {
                    if (number[t[c]] < 0) {
                        number[t[c]] = static_cast<VertexIndex>(mesh.positions.size());
                        mesh.positions.push_back(input_[t[c]]);
                    }
                    out[c] = number[t[c]];
                }
                mesh.triangles.push_back(out);
            }
            return mesh;
        }
        std::vector<VertexIndex> number(p_.size(), -1);
        for (size_t i = 0; i < slotTri_.size(); ++i) {
            if (slotState_[i] == kDeleted) continue;
            const Tri& t = tv_[slotTri_[i]];
            Tri out;
            for (int c = 0; c < 3; ++c) {
                const VertexIndex v = t[c];
                if (number[v] < 0) {
                    number[v] = static_cast<VertexIndex>(mesh.positions.size());
                    mesh.positions.push_back((flags_[v] & kMoved) ? (origin_ + p_[v] * extent_).toFloat()
                                                                  : input_[original_[v]]);
                }
                out[c] = number[v];
            }
            mesh.triangles.push_back(out);
        }
        return mesh;
    }

private:
    // Numbers the used vertices along a Morton curve (their normalised positions in the unit box), and
    // stores the triangles in the order of their lowest new vertex number, ties in slot order.
    void arrange() {
        arranged_ = true;
        const size_t inputs = input_.size();
        std::vector<uint32_t> number(inputs, UINT32_MAX);  // new vertex numbers; UINT32_MAX while unused
        for (const Tri& t : tv_)
            for (VertexIndex v : t) number[size_t(v)] = 0;
        // (Morton code, input index) of each used vertex, sorted by code with a stable radix sort of
        // three 10-bit digits
        std::vector<uint64_t> keyed, sorted;
        keyed.reserve(inputs);
        for (size_t v = 0; v < inputs; ++v) {
            if (number[v] != 0) continue;
            const Vec3d p = normalised(input_[v]);
            const uint32_t code = spreadBits(cell(p.x)) | spreadBits(cell(p.y)) << 1 | spreadBits(cell(p.z)) << 2;
            keyed.push_back(uint64_t(code) << 32 | v);
        }
        sorted.resize(keyed.size());
        std::vector<uint32_t> bucket(1025);
        for (int digit = 0; digit < 3; ++digit) {
            const int shift = 32 + 10 * digit;
            std::fill(bucket.begin(), bucket.end(), 0);
            for (uint64_t k : keyed) ++bucket[((k >> shift) & 0x3ff) + 1];
            for (size_t b = 1; b < bucket.size(); ++b) bucket[b] += bucket[b - 1];
            for (uint64_t k : keyed) sorted[bucket[(k >> shift) & 0x3ff]++] = k;
            keyed.swap(sorted);
        }
        const size_t n = keyed.size();
        original_.resize(n);
        p_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const auto v = uint32_t(keyed[i]);
            original_[i] = VertexIndex(v);
            number[v] = uint32_t(i);
            p_[i] = normalised(input_[v]);
        }
        std::vector<uint64_t>().swap(keyed);
        std::vector<uint64_t>().swap(sorted);

        // the triangles by their lowest vertex (a counting sort), renumbered
        const size_t slots = tv_.size();
        std::vector<uint32_t> first(n + 1, 0);
        for (Tri& t : tv_) {
            for (VertexIndex& v : t) v = VertexIndex(number[size_t(v)]);
            ++first[size_t(std::min({t[0], t[1], t[2]})) + 1];
        }
        for (size_t v = 0; v < n; ++v) first[v + 1] += first[v];
        std::vector<Tri> stored(slots);
        slotTri_.resize(slots);
        slot_.resize(slots);
        for (size_t i = 0; i < slots; ++i) {
            const Tri& t = tv_[i];
            const uint32_t at = first[size_t(std::min({t[0], t[1], t[2]}))]++;
            stored[at] = t;
            slotTri_[i] = at;
            slot_[at] = uint32_t(i);
        }
        tv_.swap(stored);

        q_.assign(n, Quadric{});
        flags_.assign(n, 0);
        tstart_.assign(n, 0);
        tcount_.assign(n, 0);
        mark_.assign(n, 0);
        markB_.assign(n, 0);
        scratch_.assign(n, 0);
        cached_.assign(n, 0);
        slotState_.assign(slots, kLive);
        slotKey_.assign(slots, kInfinity);
        terr_.assign(slots, {kInfinity, kInfinity, kInfinity});
    }

    Vec3d normalised(Vec3 position) const { return (Vec3d(position) - origin_) / extent_; }

    // The area-weighted plane quadrics. A vertex's quadric is the sum over its triangles in slot order,
    // so its references are laid out in slot order for this.
    void computeQuadrics() {
        const size_t stored = tv_.size();
        std::vector<double> area(stored);
        std::vector<std::array<double, 5>> plane(stored);  // unit normal, offset, weight; weight 0: none
        for (size_t t = 0; t < stored; ++t) {
            const Vec3d c = crossOf(t);
            const double l = length(c);
            area[t] = l * 0.5;
            const Vec3d n = l > 0 ? c / l : Vec3d{};
            plane[t] = {n.x, n.y, n.z, -dot(n, p_[tv_[t][0]]), 0};
        }
        double areaSum = 0;
        for (uint32_t t : slotTri_) areaSum += area[t];
        const double average = std::max(areaSum / double(std::max<size_t>(stored, 1)), 1e-30);
        for (size_t t = 0; t < stored; ++t) {
            auto& pl = plane[t];
            if (pl[0] != 0 || pl[1] != 0 || pl[2] != 0) pl[4] = std::max(area[t] / average, kMinWeight);
        }
        buildRefs(true);
        for (size_t v = 0; v < q_.size(); ++v) {
            Quadric q;
            for (Ref r : refsOf(VertexIndex(v))) {
                const auto& pl = plane[r / 3];
                if (pl[4] != 0) q += Quadric::plane(pl[0], pl[1], pl[2], pl[3], pl[4]);
            }
            q_[v] = q;
        }
    }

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

    // Every vertex's references to its live triangles, contiguous per vertex, in slot order or in stored
    // order.
    void buildRefs(bool inSlotOrder) {
        std::fill(tcount_.begin(), tcount_.end(), 0);
        for (const Tri& t : tv_)
            for (VertexIndex v : t) ++tcount_[v];
        int32_t at = 0;
        for (size_t v = 0; v < tcount_.size(); ++v) {
            tstart_[v] = at;
            at += tcount_[v];
        }
        refs_.resize(size_t(at));
        // the fill position of each vertex, kept in scratch_ while the references are laid out
        std::copy(tstart_.begin(), tstart_.end(), scratch_.begin());
        auto add = [&](uint32_t t) {
            for (uint32_t c = 0; c < 3; ++c) refs_[size_t(scratch_[tv_[t][c]]++)] = 3 * t + c;
        };
        if (inSlotOrder) {
            for (uint32_t t : slotTri_) add(t);
        } else {
            for (size_t t = 0; t < tv_.size(); ++t) add(uint32_t(t));
        }
    }

    // Locks both ends of every edge that only one triangle uses, and every vertex whose triangles do not
    // form one fan.
    //
    // Border: the triangles of v that also hold a neighbour o are exactly the uses of the edge (v, o), so
    // counting the neighbours over v's references finds v's border edges without sorting every edge of
    // the mesh; the counts live in scratch_, keyed by mark_.
    //
    // Fan: "the corner after v" maps to "the corner after that" over v's triangles; v is manifold when no
    // key repeats and the map is one cycle through all its triangles (one closed fan). The map lives in
    // after, its keys marked by markB_.
    void lockBorderAndNonManifold() {
        std::vector<VertexIndex> after(p_.size());
        for (size_t vi = 0; vi < p_.size(); ++vi) {
            if (tcount_[vi] == 0) continue;
            const auto v = VertexIndex(vi);
            const uint32_t stamp = nextEpoch();
            neighbours_.clear();
            bool manifold = true;
            for (Ref r : refsOf(v)) {
                const Tri& t = tv_[r / 3];
                const uint32_t c = r % 3;
                const VertexIndex next = t[c == 2 ? 0 : c + 1], prev = t[c == 0 ? 2 : c - 1];
                for (VertexIndex o : {next, prev}) {
                    if (mark_[o] != stamp) {
                        mark_[o] = stamp;
                        scratch_[o] = 0;
                        neighbours_.push_back(o);
                    }
                    ++scratch_[o];
                }
                if (markB_[next] == stamp) manifold = false;  // a repeated key
                markB_[next] = stamp;
                after[next] = prev;
            }
            for (VertexIndex o : neighbours_)
                if (scratch_[o] == 1) flags_[v] |= kLocked, flags_[o] |= kLocked;
            if (manifold) {
                // keys are unique, so a cycle through one entry of length n covers every entry
                const Ref r = refs_[size_t(tstart_[v])];
                const Tri& t = tv_[r / 3];
                const VertexIndex start = t[r % 3 == 2 ? 0 : r % 3 + 1];
                const auto n = size_t(tcount_[v]);
                VertexIndex at = start;
                size_t steps = 0;
                do {
                    if (markB_[at] != stamp) {
                        manifold = false;
                        break;
                    }
                    at = after[at];
                    ++steps;
                } while (at != start && steps <= n);
                manifold = manifold && at == start && steps == n;
            }
            if (!manifold) flags_[v] |= kLocked;
        }
    }

    std::span<const Ref> refsOf(VertexIndex v) const { return {refs_.data() + tstart_[v], size_t(tcount_[v])}; }

    // The collapse target and error of the edge (u, w), from Q = q[u] + q[w]: the solution of
    // [[aa ab ac] [ab bb bc] [ac bc cc]] x = -(ad, bd, cd) by Cramer's rule when the determinant is
    // clear of zero, the solution is finite and it lies within twice the edge's length of its midpoint;
    // then the candidates in order, the solution, a, b and the midpoint, a later one winning only when
    // strictly better.
    //
    // This runs for every edge a collapse changes, so it is written for two lanes (GCC and Clang vector
    // extensions: simd128 in wasm, SSE2 natively): the determinant and the three numerators share one
    // form, s0 (t0 u0 - t1 u1) - s1 (t2 u2 - t3 u3) + s2 (t4 u4 - t5 u5), and go two by two; the four
    // candidates' errors go two by two. Each lane does the same operations in the same order as the
    // one-at-a-time arithmetic, so every value is the same to the last bit.
    Collapse collapseOf(VertexIndex u, VertexIndex w) const {
        const Quadric q = q_[u] + q_[w];
        const Vec3d a = p_[u], b = p_[w];
        const Vec3d mid = (a + b) * 0.5;
        const double rx = -q.ad, ry = -q.bd, rz = -q.cd;
        // lanes (determinant, x numerator) and (y numerator, z numerator)
        const Pair dd0 = cofactorSum(Pair{q.aa, rx}, Pair{q.ab, q.ab}, Pair{q.ac, q.ac},  //
                                     Pair{q.bb, q.bb}, Pair{q.cc, q.cc}, Pair{q.bc, q.bc}, Pair{q.bc, q.bc},
                                     Pair{q.ab, ry}, Pair{q.cc, q.cc}, Pair{q.bc, q.bc}, Pair{q.ac, rz}, Pair{q.ab, ry},
                                     Pair{q.bc, q.bc}, Pair{q.bb, q.bb}, Pair{q.ac, rz});
        const Pair dd1 = cofactorSum(Pair{q.aa, q.aa}, Pair{rx, q.ab}, Pair{q.ac, rx},  //
                                     Pair{ry, q.bb}, Pair{q.cc, rz}, Pair{rz, q.bc}, Pair{q.bc, ry}, Pair{q.ab, q.ab},
                                     Pair{q.cc, rz}, Pair{q.bc, ry}, Pair{q.ac, q.ac}, Pair{q.ab, q.ab}, Pair{rz, q.bc},
                                     Pair{ry, q.bb}, Pair{q.ac, q.ac});
        const double det = dd0[0];
        bool solved = false;
        Vec3d x;
        if (std::abs(det) > kSolveDeterminant) {
            const Pair xy = Pair{dd0[1], dd1[0]} / Pair{det, det};
            x = {xy[0], xy[1], dd1[1] / det};
            if (std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z)) {
                // |x - mid| and |b - a|
                const Pair dx{x.x - mid.x, b.x - a.x}, dy{x.y - mid.y, b.y - a.y}, dz{x.z - mid.z, b.z - a.z};
                const Pair squares = dx * dx + dy * dy + dz * dz;
                solved = std::sqrt(squares[0]) <= 2 * std::sqrt(squares[1]) + 1e-9;
            }
        }
        // the errors of (x, a) and (b, mid)
        const Pair e0 = errorsOf(q, Pair{x.x, a.x}, Pair{x.y, a.y}, Pair{x.z, a.z});
        const Pair e1 = errorsOf(q, Pair{b.x, mid.x}, Pair{b.y, mid.y}, Pair{b.z, mid.z});
        Collapse best = solved ? Collapse{x, e0[0]} : Collapse{a, e0[1]};
        if (solved && e0[1] < best.error) best = {a, e0[1]};
        if (e1[0] < best.error) best = {b, e1[0]};
        if (e1[1] < best.error) best = {mid, e1[1]};
        best.error = std::max(best.error, 0.0);
        return best;
    }

    static Pair cofactorSum(Pair s0, Pair s1, Pair s2, Pair t0, Pair u0, Pair t1, Pair u1, Pair t2, Pair u2, Pair t3,
                            Pair u3, Pair t4, Pair u4, Pair t5, Pair u5) {
        return s0 * (t0 * u0 - t1 * u1) - s1 * (t2 * u2 - t3 * u3) + s2 * (t4 * u4 - t5 * u5);
    }

    // The error of two points (x, y, z) at once: aa x^2 + 2 ab xy + 2 ac xz + 2 ad x + bb y^2 + 2 bc yz +
    // 2 bd y + cc z^2 + 2 cd z + dd, summed in that order.
    static Pair errorsOf(const Quadric& q, Pair x, Pair y, Pair z) {
        return q.aa * x * x + 2 * q.ab * x * y + 2 * q.ac * x * z + 2 * q.ad * x + q.bb * y * y + 2 * q.bc * y * z +
               2 * q.bd * y + q.cc * z * z + 2 * q.cd * z + q.dd;
    }

    // The collapse error of the edge (u, v), +infinity when either end is locked. It is the same for (v, u):
    // the sum of the two quadrics, the midpoint and the edge length do not depend on the direction, and
    // the error is the smallest over the same candidates.
    double edgeError(VertexIndex u, VertexIndex v) const {
        return (flags_[u] | flags_[v]) & kLocked ? kInfinity : collapseOf(u, v).error;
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

    static double lowest(const std::array<double, 3>& e) {
        double lowest = kInfinity;
        for (int k = 0; k < 3; ++k) lowest = std::min(lowest, e[k]);
        return lowest;
    }

    // The errors of every triangle's edges, each edge computed once: an edge is filled in from its
    // lower-numbered end, in both triangles that use it (edge k of a triangle runs from corner k to k + 1).
    void computeAllErrors() {
        for (size_t vi = 0; vi < p_.size(); ++vi) {
            if (tcount_[vi] == 0) continue;
            const auto v = VertexIndex(vi);
            const uint32_t stamp = nextEpoch();
            for (Ref r : refsOf(v)) {
                const uint32_t t = r / 3, c = r % 3, cn = c == 2 ? 0 : c + 1, cp = c == 0 ? 2 : c - 1;
                const Tri& tri = tv_[t];
                if (v < tri[cn]) terr_[t][c] = edgeErrorOnce(v, tri[cn], stamp);
                if (v < tri[cp]) terr_[t][cp] = edgeErrorOnce(v, tri[cp], stamp);
            }
        }
        for (size_t t = 0; t < tv_.size(); ++t) slotKey_[slot_[t]] = lowest(terr_[t]);
    }

    Vec3d crossOf(size_t t) const { return cross(p_[tv_[t][1]] - p_[tv_[t][0]], p_[tv_[t][2]] - p_[tv_[t][0]]); }

    // The live triangles of v, each with the two corners after v's, read once per tried collapse: the
    // link test, the flip tests and the collapse itself all walk the same two fans.
    void gather(VertexIndex v, std::vector<FanEntry>& fan) const {
        fan.clear();
        for (Ref r : refsOf(v)) {
            const uint32_t t = r / 3, c = r % 3;
            const Tri& tri = tv_[t];
            if (tri[0] == kGone) continue;
            fan.push_back({t, c, tri[c == 2 ? 0 : c + 1], tri[c == 0 ? 2 : c - 1]});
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

    // Whether moving m, the centre of fan, to x (its edge partner being o) turns or squashes one of its
    // other triangles. A triangle's normal is that of its corners as they stand, crossed from its first
    // corner as everywhere else.
    bool flips(const std::vector<FanEntry>& fan, VertexIndex m, VertexIndex o, const Vec3d& x) const {
        const Vec3d pm = p_[m];
        for (const FanEntry& e : fan) {
            if (e.a == o || e.b == o) continue;  // goes away with the collapse
            const Vec3d pa = p_[e.a], pb = p_[e.b];
            // the corners from the first: (m, a, b), (b, m, a) or (a, b, m)
            const Vec3d n = e.corner == 0   ? cross(pa - pm, pb - pm)
                            : e.corner == 1 ? cross(pm - pb, pa - pb)
                                            : cross(pb - pa, pm - pa);
            if (flipsAt(n, pa - x, pb - x)) return true;
        }
        return false;
    }

    // The flip test for a triangle with cross product n (its normal times twice its area) whose moved
    // corner goes to x, d1 and d2 running from x to its other two corners: a corner of zero length, d1 and
    // d2 nearly parallel after normalising, or the new unit normal (normalised d1 x d2) within 0.2 of
    // turning away from the triangle's current unit normal.
    //
    // The test is first tried on squared quantities, with no square root or division: the cosine of d1
    // and d2 from (d1 . d2)^2 against |d1|^2 |d2|^2, the normal's agreement from (c . n)^2 against
    // |c|^2 |n|^2 with c = d1 x d2. Those agree with the normalised values to about 1e-13 (after the
    // cosine test passes, |c| is at least 0.04 |d1| |d2|, so nothing cancels), so a margin of a billionth
    // of the bound decides every case that is not right at the bound; those few go through the
    // normalised computation itself, with the same result as ever.
    static bool flipsAt(const Vec3d& n, const Vec3d& d1, const Vec3d& d2) {
        const double s1 = dot(d1, d1), s2 = dot(d2, d2);
        if (s1 == 0 || s2 == 0) return true;  // a zero length: its square root is zero too
        const double g = dot(d1, d2), r = s1 * s2;
        if (r > kTiny && r < kHuge && g * g < kParallelBelow * r) {
            const Vec3d c = cross(d1, d2);
            const double k = dot(c, n), l = dot(c, c) * dot(n, n);
            if (k <= 0) return true;  // facing away, or a triangle without area: far below 0.2
            if (l > kTiny && l < kHuge) {
                if (k * k > kAgreeAbove * l) return false;
                if (k * k < kAgreeBelow * l) return true;
            }
        }
        const double ln = length(n);
        return flipsNormalised(d1, d2, ln > 0 ? n / ln : Vec3d{});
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
        if (!(flags_[u] & kMovedInPass)) movedList_.push_back(u);
        flags_[u] |= kMoved | kMovedInPass;
        // w's triangles move over to u: the ones holding both die, the others are renumbered; then all of
        // them and u's own are marked dirty and referenced anew. Their edge errors are brought up to date
        // by refreshErrors after the pass.
        const auto before = static_cast<int32_t>(refs_.size());
        for (const FanEntry& e : fanW_) {
            if (e.a == u || e.b == u) {
                tv_[e.tri][0] = kGone;
                slotState_[slot_[e.tri]] = kDeleted;
                --live_;
                continue;
            }
            tv_[e.tri][e.corner] = u;
            touch(e);
        }
        for (const FanEntry& e : fanU_)
            if (tv_[e.tri][0] != kGone) touch(e);
        tstart_[u] = before;
        tcount_[u] = static_cast<int32_t>(refs_.size()) - before;
        tcount_[w] = 0;
    }

    void touch(const FanEntry& e) {
        slotState_[slot_[e.tri]] = kDirty;
        refs_.push_back(3 * e.tri + e.corner);
    }

    std::span<const Vec3> input_;
    bool arranged_ = false;
    // per vertex, in the arranged numbering
    std::vector<Vec3d> p_;
    std::vector<Quadric> q_;
    std::vector<uint8_t> flags_;
    std::vector<VertexIndex> original_;  // the input's number
    std::vector<VertexIndex> movedList_;
    std::vector<int32_t> tstart_, tcount_;
    // per stored triangle
    std::vector<Tri> tv_;
    std::vector<std::array<double, 3>> terr_;
    std::vector<uint32_t> slot_;
    // per slot: the stored triangle, the lowest of its edge errors, live, dirty or deleted
    std::vector<uint32_t> slotTri_;
    std::vector<double> slotKey_;
    std::vector<uint8_t> slotState_;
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
    if (start > target && !state.tooLarge()) {
        state.prepare();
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
    }
    TriangleMesh result = state.output();
    if (progress) progress(1.0);
    return result;
}

}  // namespace glyptane
