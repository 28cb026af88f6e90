#include "geometry/boolean/ArrangementBoolean.h"

#include <cmath>
#include <numeric>

#include "geometry/boolean/CellSplitter.h"
#include "geometry/boolean/FlatMap.h"
#include "geometry/boolean/MeshRepair.h"
#include "geometry/boolean/PolygonAssembly.h"

namespace glyptane {

namespace {

constexpr double kWork = 0.85;  // share of the progress range spent before the assembly

bool keeps(BooleanOp op, bool isFirst, Side side) {
    switch (op) {
        case BooleanOp::unite:
            return isFirst ? (side == Side::outside || side == Side::sameFacing) : side == Side::outside;
        case BooleanOp::difference:
            return isFirst ? (side == Side::outside || side == Side::oppositeFacing) : side == Side::inside;
        case BooleanOp::intersect:
            return isFirst ? (side == Side::inside || side == Side::sameFacing) : side == Side::inside;
    }
    return false;
}

struct UnionFind {
    std::vector<int32_t> parent;
    std::vector<uint8_t> rank;
    explicit UnionFind(size_t n) : parent(n), rank(n, 0) { std::iota(parent.begin(), parent.end(), 0); }
    int32_t find(int32_t i) {
        int32_t root = i;
        while (parent[size_t(root)] != root) root = parent[size_t(root)];
        while (parent[size_t(i)] != root) {
            int32_t next = parent[size_t(i)];
            parent[size_t(i)] = root;
            i = next;
        }
        return root;
    }
    void unite(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (rank[size_t(a)] < rank[size_t(b)]) std::swap(a, b);
        parent[size_t(b)] = a;
        if (rank[size_t(a)] == rank[size_t(b)]) ++rank[size_t(a)];
    }
};

void appendPolygon(PolygonList& out, std::span<const Vec3d> points, bool reversed) {
    out.beginPolygon();
    if (reversed)
        for (auto p = points.rbegin(); p != points.rend(); ++p) out.push(*p);
    else
        for (const Vec3d& p : points) out.push(p);
}

// Whether the triangles of a meet more than kMaxCandidatePairs triangles of b whose boxes they touch:
// counted before any cutting, which costs about as much per pair as the count costs in all.
bool tooManyPairs(const TriangleSoup& a, const TriangleSoup& b) {
    const Vec3d slack{ArrangementBoolean::kBoxSlack, ArrangementBoolean::kBoxSlack, ArrangementBoolean::kBoxSlack};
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

// Cuts, classifies and keeps the triangles of `soup` against `other`; false when cancelled or when the
// kept pieces pass kMaxPiecePoints (tooComplex is then set). Progress runs from `from` to `from + 0.36`
// (of the work share) over the triangles.
bool keepPieces(BooleanOp op, bool isFirst, const TriangleSoup& soup, const TriangleSoup& other, double from,
                ProgressRange& progress, PolygonList& out, bool& tooComplex) {
    const bool reversed = op == BooleanOp::difference && !isFirst;
    const size_t n = soup.size();
    CellSplitter splitter;
    PolygonList pieces;
    std::vector<int32_t> candidates;
    std::vector<bool> untouched(n, false);
    for (size_t t = 0; t < n; ++t) {
        if (t % 256 == 0 && !progress.report(kWork * (from + 0.36 * double(t) / double(n)))) return false;
        candidates.clear();
        const Vec3d slack{ArrangementBoolean::kBoxSlack, ArrangementBoolean::kBoxSlack, ArrangementBoolean::kBoxSlack};
        other.candidates(soup.lower[t] - slack, soup.upper[t] + slack, candidates);
        if (candidates.empty()) {
            untouched[t] = true;
            continue;
        }
        pieces.points.clear();
        pieces.offsets.assign(1, 0);
        splitter.split(soup, t, other, candidates, pieces);
        for (size_t i = 0; i < pieces.size(); ++i) {
            std::span<const Vec3d> piece(pieces.points.data() + pieces.offsets[i],
                                         pieces.offsets[i + 1] - pieces.offsets[i]);
            if (keeps(op, isFirst, splitter.classify(piece, soup.normals[t], other)))
                appendPolygon(out, piece, reversed);
        }
        if (out.points.size() > ArrangementBoolean::kMaxPiecePoints) {
            tooComplex = true;
            return false;
        }
    }

    // untouched triangles: one point-in-solid query per edge-connected group
    UnionFind groups(n);
    FlatMap<uint64_t, int32_t> firstOnEdge(n * 2);
    for (size_t t = 0; t < n; ++t) {
        if (!untouched[t]) continue;
        const auto& c = soup.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const EdgeKey e(c[size_t(k)], c[size_t((k + 1) % 3)]);
            auto [first, inserted] = firstOnEdge.insert(pairKey(e.a, e.b), int32_t(t));
            if (!inserted) groups.unite(int32_t(t), *first);
        }
    }
    std::vector<int32_t> representative(n, -1);
    std::vector<double> area(n, 0);
    for (size_t t = 0; t < n; ++t) {
        if (!untouched[t]) continue;
        area[t] = length(cross(soup.corner(t, 1) - soup.corner(t, 0), soup.corner(t, 2) - soup.corner(t, 0)));
        const auto root = size_t(groups.find(int32_t(t)));
        if (representative[root] < 0 || area[t] > area[size_t(representative[root])])
            representative[root] = int32_t(t);
    }
    std::vector<int8_t> side(n, -1);  // per group root: 0 outside, 1 inside
    for (size_t t = 0; t < n; ++t) {
        if (!untouched[t]) continue;
        const auto root = size_t(groups.find(int32_t(t)));
        if (side[root] < 0) {
            const auto r = size_t(representative[root]);
            const Vec3d centroid = (soup.corner(r, 0) + soup.corner(r, 1) + soup.corner(r, 2)) / 3.0;
            side[root] = pointInSolid(centroid, other) ? 1 : 0;
        }
        if (!keeps(op, isFirst, side[root] ? Side::inside : Side::outside)) continue;
        const Vec3d corners[3] = {soup.corner(t, 0), soup.corner(t, 1), soup.corner(t, 2)};
        appendPolygon(out, corners, reversed);
    }
    return true;
}

}  // namespace

std::optional<PolygonList> ArrangementBoolean::keptPolygons(BooleanOp op, const TriangleSoup& a, const TriangleSoup& b,
                                                            ProgressRange& progress, size_t* firstCount,
                                                            bool* tooComplex) {
    PolygonList out;
    bool ignored = false;
    bool& tooMany = tooComplex ? *tooComplex : ignored;
    tooMany = tooManyPairs(a, b);
    if (tooMany) return std::nullopt;
    if (!keepPieces(op, true, a, b, 0.1, progress, out, tooMany)) return std::nullopt;
    if (firstCount) *firstCount = out.size();
    if (!progress.report(kWork * 0.48)) return std::nullopt;
    if (!keepPieces(op, false, b, a, 0.5, progress, out, tooMany)) return std::nullopt;
    if (!progress.report(kWork * 0.88)) return std::nullopt;
    return out;
}

BooleanOutcome ArrangementBoolean::assembleAtLevels(const PolygonList& polygons, bool smoothShading,
                                                    ProgressRange& progress, int* level) {
    std::optional<Mesh> fallback;
    int fallbackLevel = -1;
    for (int i = 0; i < 3; ++i) {
        if (!progress.report(0.9)) return BooleanCancelled{};
        std::optional<Mesh> mesh = assemblePolygons(polygons, kTolerances[i], smoothShading, progress);
        if (!mesh) return BooleanCancelled{};
        if (mesh->faceCount() == 0 || !(std::abs(mesh->signedVolume()) > kEmptyVolume)) continue;
        if (meshrepair::hasPairedEdges(*mesh)) {
            if (level) *level = i;
            return *mesh;
        }
        if (!fallback) {
            fallback = std::move(mesh);
            fallbackLevel = i;
        }
    }
    if (!fallback) return MeshBooleanError::emptyResult();
    if (level) *level = fallbackLevel;
    return *fallback;
}

BooleanOutcome ArrangementBoolean::run(BooleanOp op, const Mesh& first, const Mesh& second, Vec3d offset,
                                       ProgressRange progress) {
    const TriangleSoup a = TriangleSoup::build(first);
    if (!progress.report(kWork * 0.05)) return BooleanCancelled{};
    const TriangleSoup b = TriangleSoup::build(second, offset);
    if (!progress.report(kWork * 0.1)) return BooleanCancelled{};
    bool tooComplex = false;
    std::optional<PolygonList> kept = keptPolygons(op, a, b, progress, nullptr, &tooComplex);
    if (tooComplex) return MeshBooleanError::tooComplex((long long)(a.size() + b.size()));
    if (!kept) return BooleanCancelled{};
    BooleanOutcome result = assembleAtLevels(*kept, first.smoothShading(), progress);
    if (std::holds_alternative<Mesh>(result) && !progress.report(1.0)) return BooleanCancelled{};
    return result;
}

}  // namespace glyptane
