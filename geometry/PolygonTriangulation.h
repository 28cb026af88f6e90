#pragma once
// Triangulation of a plane polygon with holes, by bridging every hole into the outline and cutting ears.
//
// Takes the outline counter-clockwise and every hole clockwise, each without repeated or collinear
// neighbouring points (cleanedRing), the holes strictly inside the outline and apart from each other.
// Answers triangles, counter-clockwise, whose corners index the outline's points followed by those of
// each hole in order; every point is used and the triangles cover the region exactly, so their edges
// along the rings are exactly the ring edges. Holes are bridged in order of decreasing largest x, each
// from its point of largest x along a ray in +x to the nearest visible point of the ring built so far.
// Answers nothing when the input breaks those conditions so badly that no ear can be cut.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry/Polygon2D.h"

namespace glyptane {

using Triangle2 = std::array<uint32_t, 3>;

std::optional<std::vector<Triangle2>> triangulatePolygon(std::span<const Point2> outline,
                                                         const std::vector<Ring2>& holes);

}  // namespace glyptane
