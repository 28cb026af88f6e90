#pragma once
// The sketches carried by the addSketchExtrusion and addSketchRevolution commands. All coordinates are
// 32-bit floats in mm.
//
// JSON: Polygon2D {"points":[[x,y],...]}; SketchPlane {"origin":[x,y,z],"rotation":[x,y,z,w]};
// SketchExtrusion {"outline":Polygon2D,"holes":[Polygon2D,...],"height":h,"plane":SketchPlane};
// SketchRevolution {"profile":Polygon2D,"segments":n,"plane":SketchPlane}.
#include <array>
#include <cstdint>
#include <vector>

#include "core/document/Transform.h"
#include "geometry/Math.h"

namespace glyptane {

// A closed polygon: the last point connects back to the first.
struct Polygon2D {
    std::vector<std::array<float, 2>> points;
    friend bool operator==(const Polygon2D&, const Polygon2D&) = default;
};

// The sketch's local frame: local (x, y) lie in the plane, local z is its normal.
struct SketchPlane {
    Vec3 origin;
    Quaternion rotation;
    friend bool operator==(const SketchPlane&, const SketchPlane&) = default;
};

struct SketchExtrusion {
    Polygon2D outline;
    std::vector<Polygon2D> holes;
    float height = 0;
    SketchPlane plane;
    friend bool operator==(const SketchExtrusion&, const SketchExtrusion&) = default;
};

// profile: x = distance from the axis, y = height along the plane's local z.
struct SketchRevolution {
    Polygon2D profile;
    int64_t segments = 0;
    SketchPlane plane;
    friend bool operator==(const SketchRevolution&, const SketchRevolution&) = default;
};

}  // namespace glyptane
