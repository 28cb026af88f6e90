#pragma once
// MeshBudget: how large a mesh may grow, and what an operation would build, counted before it is built.
//
// The limits come from the core module's memory (wasm32: 4 GiB for everything). One mesh at the limit
// costs about 20 bytes per fan triangle as a mesh, about 110 more once it is drawn flat (the render
// buffers), and as much again for each copy handed to the page: measured, about 2.7 GiB for the
// 8,000,000 flat triangles of the largest cylinder addPrimitive builds. So one mesh, base or evaluated,
// holds at most 8,000,000 fan triangles and 8,000,000 vertices (the largest primitive is within both),
// and a scene's evaluated meshes together hold at most 12,000,000 triangles.
//
// MeshSize counts a mesh in O(1): vertices, faces, corners, and an upper bound of its boundary edges
// (edges used by one corner; corners when not counted). For a mesh whose faces all have 3 or more
// corners (every valid mesh) the fan triangle count is corners - 2 faces exactly. The sizes after a
// modifier are upper bounds of what ModifierEvaluator builds, exact for subdivision and array counts of
// faces and corners; they saturate instead of overflowing.
#include <cstdint>
#include <limits>
#include <span>

#include "geometry/Mesh.h"
#include "geometry/Modifier.h"

namespace glyptane {

inline constexpr int64_t kMaxMeshTriangles = 8'000'000;
inline constexpr int64_t kMaxMeshVertices = 8'000'000;
inline constexpr int64_t kMaxSceneTriangles = 12'000'000;

// The refusal of an edit whose result would pass the budget.
inline constexpr const char* kTooDetailedMessage =
    "That would make the mesh too detailed to hold in memory (more than 8,000,000 triangles). Use fewer cuts, "
    "segments or faces.";

struct MeshSize {
    // Every count saturates here (a size far beyond any budget).
    static constexpr int64_t kSaturated = std::numeric_limits<int64_t>::max() / 4;

    int64_t vertices = 0;
    int64_t faces = 0;
    int64_t corners = 0;
    int64_t boundaryEdges = 0;  // an upper bound

    // Counts only; boundaryEdges is the corner count (its bound when nothing is known).
    static MeshSize of(const Mesh& mesh);
    // The same with the boundary edges counted (one pass over the faces).
    static MeshSize counted(const Mesh& mesh);

    int64_t triangles() const {
        if (corners >= kSaturated) return kSaturated;
        return corners > 2 * faces ? corners - 2 * faces : 0;
    }
    // Within kMaxMeshVertices and kMaxMeshTriangles.
    bool fits() const { return vertices <= kMaxMeshVertices && triangles() <= kMaxMeshTriangles; }
};

// The size after one modifier as applyModifier applies it.
MeshSize modifierOutputSize(const MeshSize& input, const Modifier& modifier);

// The size of evaluateModifiers(base, stack): enabled entries in order, none once there are no faces.
// The boundary edges of the base are counted only when that can decide whether the result fits: the
// estimate made without them does not fit, and the one for a base without boundary does.
MeshSize evaluatedSize(const Mesh& base, std::span<const ModifierEntry> stack);
// The same with the boundary edges of the base always counted (the tighter bound, at the cost of a pass).
MeshSize countedEvaluatedSize(const Mesh& base, std::span<const ModifierEntry> stack);
// The same as if the base had no boundary edges: never above the counted size, and free.
MeshSize closedEvaluatedSize(const Mesh& base, std::span<const ModifierEntry> stack);

}  // namespace glyptane
