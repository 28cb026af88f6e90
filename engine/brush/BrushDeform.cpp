#include "engine/brush/BrushDeform.h"

#include <algorithm>
#include <cmath>

#include "engine/mesh/IndexSort.h"

namespace glyptane::engine {

namespace {

// The new positions of the candidates by the kind's rule, from the positions before this centre. Draw,
// inflate and flatten move a vertex by its own position alone, so they write it at once; smooth reads the
// neighbours' old positions, so its results wait in `moved` until every one is known.
template <class Move>
float moveEach(std::vector<Vec3>& positions, const BrushScratch& scratch, MoveListener& listener, Move&& newPosition) {
    float largestSquared = 0;
    const size_t n = scratch.candidates.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = scratch.candidates[i];
        const Vec3 p = positions[v];
        const Vec3 q = newPosition(i, v, p);
        if (q == p) continue;
        listener.moving(v, p, q);
        const Vec3 step = q - p;
        // the largest length is the root of the largest square (the root rounds monotonically)
        largestSquared = std::max(largestSquared, dot(step, step));
        positions[v] = q;
    }
    return std::sqrt(largestSquared);
}

}  // namespace

float applyBrushCentre(SculptMesh& mesh, const SculptBvh& bvh, BrushKind kind, Vec3 centre, float r, float s,
                       float queryRadius, BrushScratch& scratch, MoveListener& listener) {
    std::vector<Vec3>& positions = mesh.positions();
    const float r2 = r * r;

    auto& candidates = scratch.candidates;
    candidates.clear();
    // a centre that is not a point (from a degenerate placement) reaches nothing
    if (!isFinite(centre)) return 0;
    const Vec3* at = positions.data();
    bvh.forEachVertexNear(centre, queryRadius, [&](uint32_t v) {
        const Vec3 d = at[v] - centre;
        if (dot(d, d) < r2) candidates.push_back(v);
    });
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
            return moveEach(positions, scratch, listener,
                            [&](size_t i, uint32_t, Vec3 p) { return p + N * (weights[i] * s * r * 0.1f); });
        case BrushKind::inflate:
            return moveEach(positions, scratch, listener,
                            [&](size_t i, uint32_t v, Vec3 p) { return p + normals[v] * (weights[i] * s * r * 0.1f); });
        case BrushKind::flatten:
            return moveEach(positions, scratch, listener, [&](size_t i, uint32_t, Vec3 p) {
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
    return moveEach(positions, scratch, listener, [&](size_t i, uint32_t, Vec3) { return moved[i]; });
}

}  // namespace glyptane::engine
