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
constexpr size_t kSampleSize = 16384;         // errors sampled per pass for the threshold
constexpr size_t kCancelEvery = 32768;        // triangles visited between cancellation polls
constexpr double kMinWeight = 0.05;           // so slivers still pull on their vertices a little
constexpr double kSolveDeterminant = 1e-12;   // below this the optimal point is ill-defined
constexpr double kNearlyParallel = 0.999;     // a corner this close to 0 or 180 degrees is a sliver
constexpr double kMinNormalAgreement = 0.2;   // a moved triangle may turn by at most ~78 degrees

struct Quadric {
    double aa = 0, ab = 0, ac = 0, ad = 0, bb = 0, bc = 0, bd = 0, cc = 0, cd = 0, dd = 0;

    static Quadric plane(double a, double b, double c, double d, double w) {
        return {w * a * a, w * a * b, w * a * c, w * a * d, w * b * b, w * b * c, w * b * d, w * c * c, w * c * d,
                w * d * d};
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
        tstart_.assign(n, 0);
        tcount_.assign(n, 0);
        stampU_.assign(n, 0);
        stampW_.assign(n, 0);

        const auto count = static_cast<int64_t>(n);
        for (const Tri& t : triangles) {
            bool valid = t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
            for (VertexIndex v : t) valid = valid && v >= 0 && v < count;
            if (valid) tv_.push_back(t);
        }
        live_ = start_ = static_cast<int64_t>(tv_.size());

        // normals, the average area, then the area-weighted plane quadrics
        tnormal_.resize(tv_.size());
        std::vector<double> areas(tv_.size());
        double areaSum = 0;
        for (size_t t = 0; t < tv_.size(); ++t) {
            Vec3d c = cross(p_[tv_[t][1]] - p_[tv_[t][0]], p_[tv_[t][2]] - p_[tv_[t][0]]);
            double l = length(c);
            tnormal_[t] = l > 0 ? c / l : Vec3d{};
            areas[t] = l * 0.5;
            areaSum += areas[t];
        }
        const double average = std::max(areaSum / double(std::max<size_t>(tv_.size(), 1)), 1e-30);
        for (size_t t = 0; t < tv_.size(); ++t) {
            const Vec3d& nn = tnormal_[t];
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
        terr_.resize(tv_.size());
        for (size_t t = 0; t < tv_.size(); ++t) computeErrors(t);
    }

    int64_t live() const { return live_; }
    int64_t start() const { return start_; }

    // One pass over the triangles at the given threshold; false when cancelled.
    bool pass(double threshold, int64_t target, const MeshDecimator::IsCancelled& isCancelled) {
        std::fill(dirty_.begin(), dirty_.end(), 0);
        for (size_t t = 0; t < tv_.size(); ++t) {
            if (t > 0 && t % kCancelEvery == 0 && isCancelled && isCancelled()) return false;
            if (live_ <= target) break;
            if (deleted_[t] || dirty_[t] || terr_[t][3] > threshold) continue;
            for (int k = 0; k < 3; ++k) {
                if (terr_[t][k] > threshold) continue;
                const VertexIndex u = tv_[t][k], w = tv_[t][(k + 1) % 3];
                if (locked_[u] || locked_[w] || !linkConditionHolds(u, w)) continue;
                const Vec3d x = collapseOf(u, w).target;
                if (flips(u, w, x) || flips(w, u, x)) continue;
                collapse(u, w, x);
                break;
            }
        }
        return true;
    }

    // The error below which about a fraction f of the live triangles' edges lie, from a sample.
    double threshold(double f) const {
        if (f >= 1) return kInfinity;
        const size_t step = std::max(tv_.size(), kSampleSize) / kSampleSize;
        std::vector<double> samples;
        samples.reserve(tv_.size() / step + 1);
        for (size_t t = 0; t < tv_.size(); t += step)
            if (!deleted_[t]) samples.push_back(terr_[t][3]);
        if (samples.empty()) return kInfinity;
        std::sort(samples.begin(), samples.end());
        const size_t at = std::min(samples.size() - 1, size_t(f * double(samples.size())));
        return samples[at];
    }

    // Drops the deleted triangles (order kept) and rebuilds the references.
    void compact() {
        size_t out = 0;
        for (size_t t = 0; t < tv_.size(); ++t) {
            if (deleted_[t]) continue;
            tv_[out] = tv_[t];
            terr_[out] = terr_[t];
            tnormal_[out] = tnormal_[t];
            ++out;
        }
        tv_.resize(out);
        terr_.resize(out);
        tnormal_.resize(out);
        deleted_.assign(out, 0);
        dirty_.assign(out, 0);
        buildRefs();
    }

    // The kept triangles with the vertices they use, numbered by first use. Vertices that never moved
    // keep their input position bit for bit.
    TriangleMesh output(std::span<const Vec3> input) const {
        TriangleMesh mesh;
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
        refs_.assign(size_t(at), Ref{0, 0});
        std::vector<int32_t> fill(tstart_);
        for (size_t t = 0; t < tv_.size(); ++t)
            if (!deleted_[t])
                for (int c = 0; c < 3; ++c) refs_[size_t(fill[tv_[t][c]]++)] = Ref{int32_t(t), c};
    }

    std::span<const Ref> refsOf(VertexIndex v) const {
        return {refs_.data() + tstart_[v], size_t(tcount_[v])};
    }

    void lockBoundary() {
        std::vector<EdgeKey> edges;
        edges.reserve(tv_.size() * 3);
        for (const Tri& t : tv_)
            for (int k = 0; k < 3; ++k) edges.emplace_back(t[k], t[(k + 1) % 3]);
        std::sort(edges.begin(), edges.end());
        for (size_t i = 0; i < edges.size();) {
            size_t j = i + 1;
            while (j < edges.size() && edges[j] == edges[i]) ++j;
            if (j - i == 1) locked_[edges[i].a] = locked_[edges[i].b] = 1;
            i = j;
        }
    }

    // A vertex is manifold when, over its triangles, "the corner after it" maps to "the corner after
    // that" without a repeated key and the map is one cycle through all its triangles (one closed fan).
    void lockNonManifold() {
        std::vector<std::pair<VertexIndex, VertexIndex>> next;
        for (size_t v = 0; v < p_.size(); ++v) {
            if (locked_[v] || tcount_[v] == 0) continue;
            next.clear();
            for (const Ref& r : refsOf(VertexIndex(v))) {
                const Tri& t = tv_[size_t(r.tid)];
                next.emplace_back(t[(r.corner + 1) % 3], t[(r.corner + 2) % 3]);
            }
            std::sort(next.begin(), next.end());
            bool manifold = true;
            for (size_t i = 1; i < next.size() && manifold; ++i) manifold = next[i].first != next[i - 1].first;
            if (manifold) {
                // keys are unique, so a cycle through the first entry of length n covers every entry
                const VertexIndex first = next[0].first;
                VertexIndex at = first;
                size_t steps = 0;
                do {
                    auto it = std::lower_bound(next.begin(), next.end(), std::make_pair(at, VertexIndex(INT32_MIN)));
                    if (it == next.end() || it->first != at) {
                        manifold = false;
                        break;
                    }
                    at = it->second;
                    ++steps;
                } while (at != first && steps <= next.size());
                manifold = manifold && at == first && steps == next.size();
            }
            if (!manifold) locked_[v] = 1;
        }
    }

    Collapse collapseOf(VertexIndex u, VertexIndex w) const {
        const Quadric q = q_[u] + q_[w];
        const Vec3d a = p_[u], b = p_[w];
        const Vec3d mid = (a + b) * 0.5;
        Vec3d candidates[4];
        int count = 0;
        // solve [[aa ab ac] [ab bb bc] [ac bc cc]] x = -(ad, bd, cd) by Cramer's rule
        const double det = q.aa * (q.bb * q.cc - q.bc * q.bc) - q.ab * (q.ab * q.cc - q.bc * q.ac) +
                           q.ac * (q.ab * q.bc - q.bb * q.ac);
        if (std::abs(det) > kSolveDeterminant) {
            const double rx = -q.ad, ry = -q.bd, rz = -q.cd;
            const double dx = rx * (q.bb * q.cc - q.bc * q.bc) - q.ab * (ry * q.cc - q.bc * rz) +
                              q.ac * (ry * q.bc - q.bb * rz);
            const double dy = q.aa * (ry * q.cc - rz * q.bc) - rx * (q.ab * q.cc - q.bc * q.ac) +
                              q.ac * (q.ab * rz - ry * q.ac);
            const double dz = q.aa * (q.bb * rz - q.bc * ry) - q.ab * (q.ab * rz - ry * q.ac) +
                              rx * (q.ab * q.bc - q.bb * q.ac);
            const Vec3d x{dx / det, dy / det, dz / det};
            if (std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z) &&
                length(x - mid) <= 2 * length(b - a) + 1e-9)
                candidates[count++] = x;
        }
        candidates[count++] = a;
        candidates[count++] = b;
        candidates[count++] = mid;
        Collapse best{candidates[0], q.error(candidates[0])};
        for (int i = 1; i < count; ++i) {
            const double e = q.error(candidates[i]);
            if (e < best.error) best = {candidates[i], e};
        }
        best.error = std::max(best.error, 0.0);
        return best;
    }

    void computeErrors(size_t t) {
        double lowest = kInfinity;
        for (int k = 0; k < 3; ++k) {
            const VertexIndex u = tv_[t][k], w = tv_[t][(k + 1) % 3];
            const double e = locked_[u] || locked_[w] ? kInfinity : collapseOf(u, w).error;
            terr_[t][k] = e;
            lowest = std::min(lowest, e);
        }
        terr_[t][3] = lowest;
    }

    Vec3d unitNormal(size_t t) const {
        const Vec3d c = cross(p_[tv_[t][1]] - p_[tv_[t][0]], p_[tv_[t][2]] - p_[tv_[t][0]]);
        const double l = length(c);
        return l > 0 ? c / l : Vec3d{};
    }

    // The link condition: u and w share exactly two neighbours (the far corners of the edge's two
    // triangles), so the collapse does not pinch the surface; and two vertices of three triangles each
    // are the last corner of a tetrahedron-like spike, which must not flatten into a doubled triangle.
    bool linkConditionHolds(VertexIndex u, VertexIndex w) {
        ++epoch_;
        int trianglesOfU = 0, trianglesOfW = 0;
        for (const Ref& r : refsOf(u)) {
            if (deleted_[size_t(r.tid)]) continue;
            ++trianglesOfU;
            for (VertexIndex v : tv_[size_t(r.tid)]) stampU_[v] = epoch_;
        }
        int shared = 0;
        for (const Ref& r : refsOf(w)) {
            if (deleted_[size_t(r.tid)]) continue;
            ++trianglesOfW;
            for (VertexIndex v : tv_[size_t(r.tid)]) {
                if (v == u || v == w || stampW_[v] == epoch_) continue;
                stampW_[v] = epoch_;
                if (stampU_[v] == epoch_) ++shared;
            }
        }
        if (trianglesOfU == 3 && trianglesOfW == 3) return false;
        return shared == 2;
    }

    // Whether moving m to x (its edge partner being o) turns or squashes one of m's other triangles.
    bool flips(VertexIndex m, VertexIndex o, const Vec3d& x) const {
        for (const Ref& r : refsOf(m)) {
            const size_t t = size_t(r.tid);
            if (deleted_[t]) continue;
            const Tri& tri = tv_[t];
            if (tri[0] == o || tri[1] == o || tri[2] == o) continue;  // goes away with the collapse
            Vec3d d1 = p_[tri[(r.corner + 1) % 3]] - x, d2 = p_[tri[(r.corner + 2) % 3]] - x;
            const double l1 = length(d1), l2 = length(d2);
            if (l1 == 0 || l2 == 0) return true;
            d1 = d1 / l1;
            d2 = d2 / l2;
            if (std::abs(dot(d1, d2)) > kNearlyParallel) return true;
            Vec3d n = cross(d1, d2);
            const double ln = length(n);
            if (ln == 0) return true;
            n = n / ln;
            if (dot(n, tnormal_[t]) < kMinNormalAgreement) return true;
        }
        return false;
    }

    void collapse(VertexIndex u, VertexIndex w, const Vec3d& x) {
        p_[u] = x;
        q_[u] += q_[w];
        moved_[u] = 1;
        const auto before = static_cast<int32_t>(refs_.size());
        updateTriangles(w, u);
        updateTriangles(u, u);
        tstart_[u] = before;
        tcount_[u] = static_cast<int32_t>(refs_.size()) - before;
        tcount_[w] = 0;
    }

    // Moves m's triangles over to u: the ones holding both die, the others are renumbered and refreshed.
    void updateTriangles(VertexIndex m, VertexIndex u) {
        // the references of m are copied first: appending to refs_ may move its storage
        const std::vector<Ref> own(refsOf(m).begin(), refsOf(m).end());
        for (const Ref& r : own) {
            const size_t t = size_t(r.tid);
            if (deleted_[t]) continue;
            Tri& tri = tv_[t];
            if (m != u && (tri[0] == u || tri[1] == u || tri[2] == u)) {
                deleted_[t] = 1;
                --live_;
                continue;
            }
            tri[size_t(r.corner)] = u;
            tnormal_[t] = unitNormal(t);
            dirty_[t] = 1;
            computeErrors(t);
            refs_.push_back(r);
        }
    }

    std::vector<Vec3d> p_;
    std::vector<Quadric> q_;
    std::vector<uint8_t> locked_;
    std::vector<uint8_t> moved_;
    std::vector<int32_t> tstart_, tcount_;
    std::vector<Tri> tv_;
    std::vector<std::array<double, 4>> terr_;
    std::vector<Vec3d> tnormal_;
    std::vector<uint8_t> deleted_, dirty_;
    std::vector<Ref> refs_;
    int64_t live_ = 0;
    Vec3d origin_;
    double extent_ = 1;
    int64_t start_ = 0;
    std::vector<uint32_t> stampU_, stampW_;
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
