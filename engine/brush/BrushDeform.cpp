#include "engine/brush/BrushDeform.h"

#include <algorithm>
#include <cmath>

#include "engine/mesh/IndexSort.h"

namespace glyptane::engine {

namespace {

// The new positions of the candidates by the kind's rule, from the positions before this centre. Draw,
// inflate and flatten move a vertex by its own position alone, so they write it at once; smooth reads the
// neighbours' old positions, so its results wait in `moved` until every one is known.
//
// Every candidate is written to the moved lists and counted only when it moves (no branch on it), and
// a vertex that stays keeps its own bits (q == p also holds for -0 against +0).
template <class Move>
float moveEach(std::vector<Vec3>& positions, BrushScratch& scratch, Move&& newPosition) {
    float largestSquared = 0;
    const size_t n = scratch.candidates.size();
    scratch.moved.resize(n);
    scratch.movedFrom.resize(n);
    const uint32_t* candidates = scratch.candidates.data();
    uint32_t* moved = scratch.moved.data();
    Vec3* movedFrom = scratch.movedFrom.data();
    Vec3* at = positions.data();
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = candidates[i];
        const Vec3 p = at[v];
        const Vec3 q = newPosition(i, v, p);
        const bool moves = !(q == p);
        moved[count] = v;
        movedFrom[count] = p;
        count += moves;
        const Vec3 step = q - p;
        // the largest length is the root of the largest square (the root rounds monotonically); a vertex
        // that stays adds a step of 0
        largestSquared = std::max(largestSquared, moves ? dot(step, step) : 0.0f);
        at[v] = moves ? q : p;
    }
    scratch.moved.resize(count);
    scratch.movedFrom.resize(count);
    return std::sqrt(largestSquared);
}

}  // namespace

float applyBrushCentre(SculptMesh& mesh, const SculptBvh& bvh, BrushKind kind, Vec3 centre, float r, float s,
                       float queryRadius, BrushScratch& scratch) {
    std::vector<Vec3>& positions = mesh.positions();
    const float r2 = r * r;

    auto& candidates = scratch.candidates;
    candidates.clear();
    scratch.moved.clear();
    scratch.movedFrom.clear();
    // a centre that is not a point (from a degenerate placement) reaches nothing
    if (!isFinite(centre)) return 0;
    const Vec3* at = positions.data();
    // every vertex of a run is stored and counted only when within the radius: near the brush's rim that
    // test goes either way unpredictably, so it is not a branch
    size_t found = 0;
    bvh.forEachVertexRunNear(centre, queryRadius, [&](const uint32_t* first, const uint32_t* end) {
        const size_t needed = found + size_t(end - first);
        if (candidates.size() < needed) candidates.resize(std::max(needed, 2 * candidates.size()));
        uint32_t* out = candidates.data();
        for (const uint32_t* each = first; each != end; ++each) {
            const uint32_t v = *each;
            const Vec3 d = at[v] - centre;
            out[found] = v;
            found += dot(d, d) < r2;
        }
    });
    candidates.resize(found);
    if (candidates.empty()) return 0;
    sortIndices(candidates, scratch.sortScratch);

    const size_t n = candidates.size();
    auto& weights = scratch.weights;
    weights.resize(n);
    Vec3d normalSum, pointSum;
    double weightSum = 0;
    const auto& normals = mesh.vertexNormals();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = candidates[i];
        const Vec3 d = positions[v] - centre;
        const float q = 1.0f - dot(d, d) / r2;
        const float w = q * q;
        weights[i] = w;
        normalSum += Vec3d(normals[v]) * double(w);
        pointSum += Vec3d(positions[v]) * double(w);
        weightSum += w;
    }
    if (!(weightSum > 0)) return 0;
    const double normalLength = length(normalSum);
    const Vec3 N = normalLength > 1e-6 ? (normalSum / normalLength).toFloat() : Vec3{0, 0, 1};
    const Vec3 C = (pointSum / weightSum).toFloat();

    const float magnitude = std::fabs(s);
    switch (kind) {
        case BrushKind::draw:
            return moveEach(positions, scratch,
                            [&](size_t i, uint32_t, Vec3 p) { return p + N * (weights[i] * s * r * 0.1f); });
        case BrushKind::inflate:
            return moveEach(positions, scratch,
                            [&](size_t i, uint32_t v, Vec3 p) { return p + normals[v] * (weights[i] * s * r * 0.1f); });
        case BrushKind::flatten:
            return moveEach(positions, scratch, [&](size_t i, uint32_t, Vec3 p) {
                return p - N * (weights[i] * magnitude * dot(p - C, N));
            });
        case BrushKind::smooth: break;
    }
    auto& moved = scratch.newPositions;
    moved.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = candidates[i];
        const Vec3 p = positions[v];
        const auto around = mesh.neighboursOf(v);
        if (around.empty()) {
            moved[i] = p;
            continue;
        }
        Vec3d sum;
        for (uint32_t u : around) sum += Vec3d(positions[u]);
        const Vec3 q = (sum / double(around.size())).toFloat();
        moved[i] = p + (q - p) * (weights[i] * magnitude);
    }
    return moveEach(positions, scratch, [&](size_t i, uint32_t, Vec3) { return moved[i]; });
}

}  // namespace glyptane::engine
