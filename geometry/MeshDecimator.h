#pragma once
// MeshDecimator: reduces a triangle mesh to about a target number of triangles by quadric-error edge
// collapses (Garland and Heckbert, "Surface Simplification Using Quadric Error Metrics", 1997), with the
// per-pass threshold taken from a sample of the current errors instead of a priority queue.
//
// Takes positions (mm) and triangles (three vertex indices each); triangles with a repeated, negative or
// out-of-range index are dropped first. Boundary vertices (on an edge used by one triangle) and
// non-manifold vertices (whose triangles do not form one fan) never move, so open borders come back
// exactly and a mesh whose every vertex is locked keeps all its triangles. A collapse is refused when it
// would pinch the surface (link condition), collapse a tetrahedron-like corner, or turn a triangle
// (normal flip), so the result has no folded or degenerate triangle the input did not have.
//
// Returns the remaining triangles with the vertices they use, numbered by first use, or nullopt when
// isCancelled answered true at a checkpoint (every pass and every 32,768 triangles). progress receives
// fractions in [0, 1], ending with 1. The result is the same on every platform: only +, -, *, / and sqrt
// in double precision decide it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "geometry/MeshTypes.h"

namespace glyptane {

class MeshDecimator {
public:
    using Progress = std::function<void(double)>;
    using IsCancelled = std::function<bool()>;

    // A target at or above the triangle count returns the valid input triangles unchanged (renumbered).
    static std::optional<TriangleMesh> decimate(std::span<const Vec3> positions,
                                                std::span<const std::array<VertexIndex, 3>> triangles,
                                                int64_t target, const Progress& progress = {},
                                                const IsCancelled& isCancelled = {});
};

}  // namespace glyptane
