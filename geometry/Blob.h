#pragma once
// The blob primitive: a soft, rounded lump with two ears and a face mark, built by a fixed recipe of edit
// operations on a unit cube and then fitted to the requested size.
//
// buildBlob starts from the 1 mm cube, subdivides every face twice, pulls every vertex 60 % of the way
// towards the sphere of diameter 1, extrudes the top faces on either side of the middle by 0.22 into
// ears (each ear's top narrowed to 55 % about its own centre), insets the front faces just above the
// middle one by one by 0.03 and pushes those insets 0.05 inward (the face mark), and finally scales and
// moves the result so that its bounding box is exactly `size` centred on the origin (an axis whose
// extent is zero or less is only centred). Smooth shaded. The same size always gives the same mesh.
#include "geometry/Mesh.h"

namespace glyptane {

Mesh buildBlob(Vec3 size);

}  // namespace glyptane
