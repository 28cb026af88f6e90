#pragma once
// The solids of the sketch commands: an outline with holes extruded from its sketch plane, and a profile
// spun about the plane's local z axis. Each checks its sketch and answers the mesh with the placement of
// the new object, or the refusal the user sees.
//
// Extrusion: the outline and every hole need 3 to 20,000 finite points and an area of at least
// 0.001 mm^2; the height must be finite and not 0; the outline must not cross itself, and every hole must
// not cross itself, must lie inside the outline without touching it and apart from the other holes. The
// object's origin is the outline's area centroid on the plane; the prism spans 0 .. height along the
// plane's normal (below the plane for a negative height).
//
// Revolution: the profile is checked like an outline, segments must be 3 to 512, some point must lie
// farther than 0.001 mm from the axis, and the profile made ready to spin (preparedProfile) must not
// cross itself. The object's origin is the plane's origin.
//
// Both: the plane's origin and rotation must be finite and the rotation not of zero length; a solid that
// comes out empty or broken is refused.
#include "core/document/SketchTypes.h"
#include "core/document/Transform.h"
#include "geometry/Mesh.h"
#include "geometry/Refusal.h"

namespace glyptane {

struct SketchSolid {
    Mesh mesh;
    Transform transform;  // scale 1, the plane's rotation normalised
};

Refusable<SketchSolid> extrudeSketch(const SketchExtrusion& sketch);
Refusable<SketchSolid> revolveSketch(const SketchRevolution& sketch);

}  // namespace glyptane
