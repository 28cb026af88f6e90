#include "engine/brush/BrushDeform.h"

#include <algorithm>
#include <cmath>

namespace glyptane::engine {

void BrushScratch::nextGeneration(size_t vertexCount) {
    if (stamps_.size() != vertexCount) {
        stamps_.assign(vertexCount, 0);
        generation_ = 0;
    }
    if (++generation_ == 0) {
        std::fill(stamps_.begin(), stamps_.end(), 0);
        generation_ = 1;
    }
}

float applyBrushCentre(SculptMesh& mesh, const SculptBvh& bvh, BrushKind kind, Vec3 centre, float r, float s,
                       float queryRadius, BrushScratch& scratch, MoveListener& listener) {
    std::vector<Vec3>& positions = mesh.positions();
    const auto& triangles = mesh.triangles();
    const float r2 = r * r;

    scratch.nextGeneration(positions.size());
    auto& candidates = scratch.candidates;
    candidates.clear();
    bvh.forEachTriangleNear(centre, queryRadius, [&](uint32_t triangle) {
        for (uint32_t v : triangles[triangle]) {
            if (!scratch.visit(v)) continue;
            const Vec3 d = positions[v] - centre;
            if (dot(d, d) < r2) candidates.push_back(v);
        }
    });
    if (candidates.empty()) return 0;
    std::sort(candidates.begin(), candidates.end());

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

    auto& moved = scratch.newPositions;
    moved.resize(n);
    const float magnitude = std::fabs(s);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = candidates[i];
        const Vec3 p = positions[v];
        const float w = weights[i];
        switch (kind) {
            case BrushKind::draw: moved[i] = p + N * (w * s * r * 0.1f); break;
            case BrushKind::inflate: moved[i] = p + normals[v] * (w * s * r * 0.1f); break;
            case BrushKind::smooth: {
                const auto around = mesh.neighboursOf(v);
                if (around.empty()) {
                    moved[i] = p;
                    break;
                }
                Vec3d sum;
                for (uint32_t u : around) sum += Vec3d(positions[u]);
                const Vec3 q = (sum / double(around.size())).toFloat();
                moved[i] = p + (q - p) * (w * magnitude);
                break;
            }
            case BrushKind::flatten: moved[i] = p - N * (w * magnitude * dot(p - C, N)); break;
        }
    }

    float largest = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = candidates[i];
        if (moved[i] == positions[v]) continue;
        listener.moving(v, positions[v], moved[i]);
        largest = std::max(largest, length(moved[i] - positions[v]));
        positions[v] = moved[i];
    }
    return largest;
}

}  // namespace glyptane::engine
