#pragma once
// ArrangementBoolean: the main method of the mesh boolean.
//
// 1. The second shape (moved by the offset) has each vertex lying within 1e-4 mm of a vertex of the
//    first shape snapped onto it, so that copies and near copies share their vertices exactly.
// 2. SurfaceCrossings decides exactly where the two surfaces cross and which vertices lie inside the
//    other solid; every crossing is one vertex shared by all the triangles that meet it.
// 3. Each triangle that the other surface touches is cut along its segments: the pieces the operation
//    keeps (outside the other solid for a union, inside for an intersection; the first shape's outside
//    and the second's inside, reversed, for a difference) are bounded by the kept parts of the
//    triangle's edges and by the segments, which close into loops by their vertex numbers alone;
//    FaceLoops cuts them into triangles. Untouched triangles are kept or dropped whole.
// 4. Positions are rounded to Float32 and slivers removed (removeSlivers: edges below 1e-4 mm, areas
//    below 2e-6 mm^2, no change adding or taking away more than 1e-7 mm^3, all scaled down for models
//    smaller than a millimetre).
//
// run  returns the mesh (smoothShading from the first shape), or MeshBooleanError emptyResult when it has
//      no faces or a volume of at most 1e-6 mm^3, or cannotCombine when the decisions do not fit
//      together (possible only for configurations that stay degenerate after every displacement), or
//      tooComplex (with both shapes' triangle count) past kMaxCandidatePairs (below), or
//      BooleanCancelled. It does not check the result: the caller does (MeshBoolean).
#include <variant>

#include "geometry/boolean/BooleanTypes.h"
#include "geometry/boolean/TriangleSoup.h"

namespace glyptane {

class ArrangementBoolean {
public:
    static constexpr double kEmptyVolume = 1e-6;   // mm^3: a result this small is nothing
    static constexpr double kSnapDistance = 1e-4;  // mm: the second shape's vertices this close snap
    static constexpr double kShortEdge = 1e-4;     // mm
    static constexpr double kSliverArea = 2e-6;    // mm^2
    // Shapes whose triangles overlap everywhere (the fan caps of two fine cylinders standing side by side)
    // meet in about as many pairs as the product of their triangle counts: time and memory past any use.
    // Past this many candidate pairs (each triangle of the first shape against the second's triangles
    // whose boxes it touches, counted before the crossings are looked for) the boolean is tooComplex;
    // shapes meeting along a curve stay far below it.
    static constexpr size_t kMaxCandidatePairs = 20'000'000;
    // mm^3: the most one step of the sliver removal may add or take away, so that thin results (the
    // film a difference of near copies leaves) keep their volume and the three operations agree
    static constexpr double kSliverVolume = 1e-7;

    static BooleanOutcome run(BooleanOp op, const Mesh& first, const Mesh& second, Vec3d offset,
                              ProgressRange progress);

    // The kept triangles of both shapes before rounding and sliver removal, outward wound, over the
    // vertices of the arrangement (the first shape's, the second's, then the crossings).
    struct Kept {
        std::vector<Vec3d> points;
        std::vector<std::array<int32_t, 3>> triangles;
        size_t firstCount = 0;     // triangles[0 .. firstCount) come from the first shape
        size_t inputVertices = 0;  // points[0 .. inputVertices) are the shapes' own vertices
    };
    using KeptOutcome = std::variant<Kept, MeshBooleanError, BooleanCancelled>;
    // Steps 2 and 3 on two soups (the second already snapped); separate for tests.
    static KeptOutcome keptTriangles(BooleanOp op, const TriangleSoup& first, const TriangleSoup& second,
                                     ProgressRange& progress);
    // Step 1 on the second shape's soup.
    static void snapOnto(const TriangleSoup& first, TriangleSoup& second);
};

}  // namespace glyptane
