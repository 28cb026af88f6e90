#include "geometry/boolean/ArrangementBoolean.h"

#include <algorithm>
#include <cmath>

#include "geometry/boolean/FaceLoops.h"
#include "geometry/boolean/FlatMap.h"
#include "geometry/boolean/SliverCleanup.h"
#include "geometry/boolean/SurfaceCrossings.h"

namespace glyptane {

namespace {

constexpr double kWork = 0.85;  // share of the progress range spent before the cleanup

struct CellKey {
    int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};
struct CellKeyHash {
    uint64_t operator()(const CellKey& k) const {
        return uint64_t(k.x) * 0x9E3779B97F4A7C15ULL ^ uint64_t(k.y) * 0xC2B2AE3D27D4EB4FULL ^
               uint64_t(k.z) * 0x165667B19E3779F9ULL;
    }
};

// Whether the triangles of a meet more than kMaxCandidatePairs triangles of b whose boxes they touch:
// counted before the crossings are looked for, which costs about as much per pair as the count costs in
// all. The boxes are widened as SurfaceCrossings widens them.
bool tooManyPairs(const TriangleSoup& a, const TriangleSoup& b) {
    constexpr double kBoxSlack = 4e-5;
    const Vec3d slack{kBoxSlack, kBoxSlack, kBoxSlack};
    std::vector<int32_t> candidates;
    size_t pairs = 0;
    for (size_t t = 0; t < a.size(); ++t) {
        candidates.clear();
        b.candidates(a.lower[t] - slack, a.upper[t] + slack, candidates);
        pairs += candidates.size();
        if (pairs > ArrangementBoolean::kMaxCandidatePairs) return true;
    }
    return false;
}

// Appends the kept triangles of one shape; false when its loops do not close.
bool keepShape(const SurfaceCrossings& crossings, int s, bool keepInside, bool reversed, double from,
               ProgressRange& progress, bool& cancelled, std::vector<std::array<int32_t, 3>>& out) {
    const ShapeCrossings& shape = crossings.shapes[s];
    const TriangleSoup& soup = *shape.soup;
    const size_t n = soup.size();
    FaceLoops loops;
    std::vector<LoopEdge> edges;
    std::vector<int32_t> along;
    for (size_t t = 0; t < n; ++t) {
        if (t % 256 == 0 && !progress.report(kWork * (from + 0.18 * double(t) / double(n)))) {
            cancelled = true;
            return false;
        }
        const auto& c = soup.triangles[t];
        const size_t first = out.size();
        if (!shape.touched(t)) {
            if (bool(shape.inside[size_t(c[0])]) == keepInside)
                out.push_back({shape.base + c[0], shape.base + c[1], shape.base + c[2]});
        } else {
            edges.clear();
            for (int k = 0; k < 3; ++k) {
                const auto e = size_t(shape.triangleEdges[t][size_t(k)]);
                const int32_t from = c[size_t(k)], to = c[size_t((k + 1) % 3)];
                along.assign(1, shape.base + from);
                const uint32_t b = shape.edgeStart[e], end = shape.edgeStart[e + 1];
                if (shape.edges[e][0] == from)
                    for (uint32_t i = b; i < end; ++i) along.push_back(shape.edgeVertex[i]);
                else
                    for (uint32_t i = end; i-- > b;) along.push_back(shape.edgeVertex[i]);
                along.push_back(shape.base + to);
                // the label flips at every crossing along the edge
                bool inside = shape.inside[size_t(from)];
                for (size_t i = 0; i + 1 < along.size(); ++i, inside = !inside)
                    if (inside == keepInside) edges.push_back({along[i], along[i + 1], true});
            }
            // on the first shape's triangle the second solid lies left of a segment (start to end), on the
            // second's the first solid lies right of it; the kept side must be on the left
            const bool forward = s == 0 ? keepInside : !keepInside;
            for (uint32_t i = shape.segmentStart[t]; i < shape.segmentStart[t + 1]; ++i) {
                const auto& seg = shape.segments[i];
                edges.push_back(forward ? LoopEdge{seg[0], seg[1], false} : LoopEdge{seg[1], seg[0], false});
            }
            Vec3d normal = soup.normals[t];
            if (normal == Vec3d{}) normal = {0, 0, 1};
            if (!loops.triangulate(edges, crossings.points, normal, out)) return false;
        }
        if (reversed)
            for (size_t i = first; i < out.size(); ++i) std::swap(out[i][1], out[i][2]);
    }
    return true;
}

// Drops the edge-connected parts of the surface that enclose at most `emptyVolume` (what is left of a
// zero-thickness strip once its slivers are gone, two triangles on the same three corners, say). Volumes
// are taken about a corner of each part, so that parts far from the origin are measured as precisely.
void dropEmptyShells(const std::vector<Vec3d>& points, std::vector<std::array<int32_t, 3>>& triangles,
                     double emptyVolume) {
    const size_t n = triangles.size();
    std::vector<int32_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = int32_t(i);
    auto find = [&](int32_t i) {
        while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    FlatMap<uint64_t, int32_t> firstOnEdge(n * 2);
    for (size_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t a = triangles[t][size_t(k)], b = triangles[t][size_t((k + 1) % 3)];
            auto [other, inserted] = firstOnEdge.insert(pairKey(std::min(a, b), std::max(a, b)), int32_t(t));
            if (!inserted) parent[size_t(find(int32_t(t)))] = find(*other);
        }
    std::vector<double> volume(n, 0);
    std::vector<Vec3d> origin(n);
    std::vector<uint8_t> hasOrigin(n, 0);
    for (size_t t = 0; t < n; ++t) {
        const auto root = size_t(find(int32_t(t)));
        const auto& c = triangles[t];
        if (!hasOrigin[root]) {
            origin[root] = points[size_t(c[0])];
            hasOrigin[root] = 1;
        }
        const Vec3d o = origin[root];
        volume[root] += dot(points[size_t(c[0])] - o, cross(points[size_t(c[1])] - o, points[size_t(c[2])] - o)) / 6;
    }
    size_t out = 0;
    for (size_t t = 0; t < n; ++t)
        if (std::abs(volume[size_t(find(int32_t(t)))]) > emptyVolume) triangles[out++] = triangles[t];
    triangles.resize(out);
}

}  // namespace

void ArrangementBoolean::snapOnto(const TriangleSoup& first, TriangleSoup& second) {
    const double cell = 2 * kSnapDistance;
    auto cellOf = [&](Vec3d p) {
        auto c = [&](double v) { return int64_t(std::clamp(std::floor(v / cell), -1e15, 1e15)); };
        return CellKey{c(p.x), c(p.y), c(p.z)};
    };
    // the first shape's vertices by cell, in compressed rows
    FlatMap<CellKey, std::pair<int32_t, int32_t>, CellKeyHash> cells(first.positions.size());
    std::vector<int32_t> next(first.positions.size(), -1);
    for (size_t i = 0; i < first.positions.size(); ++i) {
        auto [slot, inserted] = cells.insert(cellOf(first.positions[i]), {int32_t(i), int32_t(i)});
        if (!inserted) {
            next[size_t(slot->second)] = int32_t(i);
            slot->second = int32_t(i);
        }
    }
    std::vector<uint8_t> taken(first.positions.size(), 0);
    bool moved = false;
    // a vertex within the snap distance lies in a cell that the box of that radius (and a hundredth more,
    // for the rounding of the distance) around p overlaps: two cells along each axis mostly, as a cell is
    // twice the distance wide. The nearest vertex wins whatever order the cells are visited in.
    const double reach = 1.01 * kSnapDistance;
    for (Vec3d& p : second.positions) {
        const CellKey lo = cellOf(p - Vec3d{reach, reach, reach}), hi = cellOf(p + Vec3d{reach, reach, reach});
        int32_t best = -1;
        double bestDistance2 = kSnapDistance * kSnapDistance;
        for (int64_t x = lo.x; x <= hi.x; ++x)
            for (int64_t y = lo.y; y <= hi.y; ++y)
                for (int64_t z = lo.z; z <= hi.z; ++z) {
                    const auto* slot = cells.find({x, y, z});
                    for (int32_t v = slot ? slot->first : -1; v >= 0; v = next[size_t(v)]) {
                        const Vec3d d = first.positions[size_t(v)] - p;
                        const double d2 = dot(d, d);
                        if (d2 <= bestDistance2 && !taken[size_t(v)] && (best < 0 || d2 < bestDistance2 || v < best)) {
                            best = v;
                            bestDistance2 = d2;
                        }
                    }
                }
        if (best < 0 || first.positions[size_t(best)] == p) {
            if (best >= 0) taken[size_t(best)] = 1;
            continue;
        }
        // one vertex of the second shape per vertex of the first, so no edge of it shrinks to a point
        taken[size_t(best)] = 1;
        p = first.positions[size_t(best)];
        moved = true;
    }
    if (moved) second.rebuild();
}

ArrangementBoolean::KeptOutcome ArrangementBoolean::keptTriangles(BooleanOp op, const TriangleSoup& first,
                                                                  const TriangleSoup& second, ProgressRange& progress) {
    SurfaceCrossings crossings;
    ProgressRange finding = progress.sub(kWork * 0.1, kWork * 0.46);
    switch (SurfaceCrossings::find(first, second, op == BooleanOp::unite, finding, crossings)) {
        case SurfaceCrossings::Status::cancelled: return BooleanCancelled{};
        case SurfaceCrossings::Status::inconsistent: return MeshBooleanError::cannotCombine();
        case SurfaceCrossings::Status::ok: break;
    }
    if (!progress.report(kWork * 0.48)) return BooleanCancelled{};
    Kept kept;
    kept.inputVertices = first.positions.size() + second.positions.size();
    bool cancelled = false;
    const bool firstInside = op == BooleanOp::intersect, secondInside = op != BooleanOp::unite;
    if (!keepShape(crossings, 0, firstInside, false, 0.5, progress, cancelled, kept.triangles)) {
        if (cancelled) return BooleanCancelled{};
        return MeshBooleanError::cannotCombine();
    }
    kept.firstCount = kept.triangles.size();
    if (!keepShape(crossings, 1, secondInside, op == BooleanOp::difference, 0.68, progress, cancelled,
                   kept.triangles)) {
        if (cancelled) return BooleanCancelled{};
        return MeshBooleanError::cannotCombine();
    }
    if (!progress.report(kWork * 0.88)) return BooleanCancelled{};
    kept.points = std::move(crossings.points);
    return kept;
}

BooleanOutcome ArrangementBoolean::run(BooleanOp op, const Mesh& first, const Mesh& second, Vec3d offset,
                                       ProgressRange progress) {
    const TriangleSoup a = TriangleSoup::build(first);
    if (!progress.report(kWork * 0.05)) return BooleanCancelled{};
    TriangleSoup b = TriangleSoup::build(second, offset);
    snapOnto(a, b);
    if (!progress.report(kWork * 0.1)) return BooleanCancelled{};
    if (tooManyPairs(a, b)) return MeshBooleanError::tooComplex((long long)(a.size() + b.size()));

    KeptOutcome outcome = keptTriangles(op, a, b, progress);
    if (auto* error = std::get_if<MeshBooleanError>(&outcome)) return *error;
    if (std::holds_alternative<BooleanCancelled>(outcome)) return BooleanCancelled{};
    Kept& kept = std::get<Kept>(outcome);
    if (!progress.report(0.9)) return BooleanCancelled{};

    // Float32 positions first, so that slivers are judged where the mesh will be
    const double inf = std::numeric_limits<double>::infinity();
    Vec3d lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (Vec3d& p : kept.points) {
        p = Vec3d(p.toFloat());
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    // a model smaller than a millimetre gets proportionally smaller sliver limits
    const double size = kept.points.empty() ? 0 : length(hi - lo);
    const double shortEdge = std::min(kShortEdge, 1e-3 * size);
    const double scale = shortEdge / kShortEdge;
    const double sliverArea = kSliverArea * scale * scale, sliverVolume = kSliverVolume * scale * scale * scale;
    std::vector<uint8_t> pinned(kept.points.size(), 0);
    std::fill(pinned.begin(), pinned.begin() + std::ptrdiff_t(kept.inputVertices), uint8_t(1));
    removeSlivers(kept.points, kept.triangles, pinned, shortEdge, sliverArea, sliverVolume);
    dropEmptyShells(kept.points, kept.triangles, kEmptyVolume);

    std::vector<int32_t> renumber(kept.points.size(), -1);
    std::vector<Vec3> positions;
    std::vector<std::array<VertexIndex, 3>> faces;
    faces.reserve(kept.triangles.size());
    for (const auto& t : kept.triangles) {
        std::array<VertexIndex, 3> f;
        for (size_t k = 0; k < 3; ++k) {
            int32_t& r = renumber[size_t(t[k])];
            if (r < 0) {
                r = int32_t(positions.size());
                positions.push_back(kept.points[size_t(t[k])].toFloat());
            }
            f[k] = r;
        }
        faces.push_back(f);
    }
    Mesh mesh = Mesh::fromTriangles(std::move(positions), faces, first.smoothShading());
    if (mesh.faceCount() == 0 || !(std::abs(mesh.signedVolume()) > kEmptyVolume))
        return MeshBooleanError::emptyResult();
    if (!progress.report(1.0)) return BooleanCancelled{};
    return mesh;
}

}  // namespace glyptane
