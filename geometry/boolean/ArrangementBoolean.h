#pragma once
// ArrangementBoolean: the main method of the mesh boolean. Every triangle of each shape is cut along
// its intersections with the other shape (CellSplitter), each piece is classified against the other
// shape (outside, inside, or lying on it facing the same or the opposite way), the pieces the operation
// calls for are kept (the second shape's pieces reversed in a difference) and assembled into a triangle
// mesh (assemblePolygons), trying the weld tolerances 1e-5, 1e-4 and 3e-5 mm in turn.
//
// run  takes two meshes (closed, repaired by the caller), an offset added to the second shape, and the
//      progress range it may report in. Returns the first assembly that has faces, a volume above
//      1e-6 mm^3 and paired edges; else the first that had faces and volume (possibly open: the caller
//      decides); else MeshBooleanError emptyResult; tooComplex (with both shapes' triangle count) when
//      the candidate pairs or the pieces pass their limits (below); or BooleanCancelled. The result's smoothShading is
//      the first shape's. Computation is in double precision; positions come out as Float32.
// Triangles whose boxes touch nothing of the other shape are not cut: each edge-connected group of them
// is classified by one point-in-solid query.
#include "geometry/boolean/BooleanTypes.h"
#include "geometry/boolean/TriangleSoup.h"

namespace glyptane {

class ArrangementBoolean {
public:
    static constexpr double kTolerances[3] = {1e-5, 1e-4, 3e-5};
    static constexpr double kEmptyVolume = 1e-6;  // mm^3: a result this small is nothing
    static constexpr double kBoxSlack = 4e-5;     // candidate boxes are widened by this much
    // Shapes whose triangles overlap everywhere (the fan caps of two fine cylinders standing side by side)
    // meet in about as many pairs, and cut into as many pieces, as the product of their triangle counts:
    // time and memory past any use. Past this many candidate pairs (each triangle of the first shape
    // against the second's triangles whose boxes it touches, counted before any cutting), or this many
    // points of kept pieces (96 MiB), the boolean is tooComplex; shapes meeting along a curve stay far
    // below both.
    static constexpr size_t kMaxCandidatePairs = 20'000'000;
    static constexpr size_t kMaxPiecePoints = 4'000'000;

    static BooleanOutcome run(BooleanOp op, const Mesh& first, const Mesh& second, Vec3d offset,
                              ProgressRange progress);

    // The kept, oriented pieces of both shapes in output order (first's pieces, first's kept untouched
    // triangles, then the same for second; firstCount receives how many come from first); nullopt when
    // cancelled or past kMaxCandidatePairs or kMaxPiecePoints (*tooComplex tells which). Separate for tests.
    static std::optional<PolygonList> keptPolygons(BooleanOp op, const TriangleSoup& a, const TriangleSoup& b,
                                                   ProgressRange& progress, size_t* firstCount = nullptr,
                                                   bool* tooComplex = nullptr);

    // The assembly at the three tolerances with the acceptance above; `level` receives the index of the
    // tolerance whose mesh is returned. Separate for tests.
    static BooleanOutcome assembleAtLevels(const PolygonList& polygons, bool smoothShading, ProgressRange& progress,
                                           int* level = nullptr);
};

}  // namespace glyptane
