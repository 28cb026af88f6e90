#pragma once
// MeshBoolean: union, difference (first minus second) or intersection of two closed polygon meshes, in
// millimetres; computed in double precision, returned with Float32 positions and the first shape's
// smoothShading.
//
// compute refuses, in this order:
//   - tooComplex when the two meshes together have more than 60,000 fan triangles (as handed in);
//   - notClosed (first shape, else second) when a shape is not closed after welding vertices within
//     1e-5 mm and dropping broken and degenerate faces (faces using a non-finite vertex count as
//     broken);
//   - emptyResult when nothing with more than 1e-6 mm^3 is left;
//   - cannotCombine when no attempt gives a sound solid (see below);
//   - BooleanCancelled as soon as `progress` returns false (it is called with fractions 0 .. 1).
// The arrangement boolean does the work. Every result is checked before it is used: it must be closed
// with every edge paired (which also means consistently wound), have a positive volume and no
// degenerate face (meshrepair::isSoundSolid). When the first result fails, the arrangement is retried
// with the second shape displaced by about 3e-6 mm (two fixed offsets), then, for inputs of at most
// 4,000 triangles, the BSP boolean is tried; when none of them is sound, the boolean is refused with
// cannotCombine and nothing changes.
#include "geometry/boolean/BooleanTypes.h"

namespace glyptane {

class MeshBoolean {
public:
    static constexpr long long kMaxTriangles = 60'000;
    static constexpr long long kMaxBspTriangles = 4'000;
    static constexpr double kInputWeld = 1e-5;
    static constexpr Vec3d kRetryOffsets[2] = {{2.3e-6, 1.7e-6, 2.9e-6}, {-2.6e-6, 2.1e-6, -1.5e-6}};

    static BooleanOutcome compute(BooleanOp op, const Mesh& first, const Mesh& second,
                                  const BooleanProgress& progress = {});

    // The input repair: faces using a non-finite vertex dropped, weld by 1e-5 mm, face clean.
    static Mesh repairInput(const Mesh& mesh);
};

}  // namespace glyptane
