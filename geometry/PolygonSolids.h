#pragma once
// Solids built from plane polygons: a prism over an outline with holes, and a profile spun about an axis.
#include <optional>
#include <vector>

#include "geometry/Mesh.h"
#include "geometry/Polygon2D.h"

namespace glyptane {

// The closed prism over the region of an outline (counter-clockwise) with holes (clockwise), both as
// cleanedRing leaves them, between z = 0 and z = |height|: a bottom cap facing -z and a top cap facing +z
// (the same triangulation, triangulatePolygon), and one quadrilateral side per ring edge, every face
// counter-clockwise seen from outside. A negative height mirrors the prism through z = 0 (it spans
// height .. 0, faces reversed). Vertices: the rings' points at the bottom, then the same at the top.
// Flat shaded. Nothing when the caps cannot be triangulated; an empty mesh for an outline of fewer than
// 3 points.
std::optional<Mesh> extrudePolygon(const Ring2& outline, const std::vector<Ring2>& holes, float height);

// A profile (x = distance from the axis, y = height along it) made ready to spin: cleanedRing, negative
// x raised to 0 and x <= 0.001 set to exactly 0 (on the axis); then coincident neighbours on the axis
// merge into one and every on-axis point whose two neighbours are on the axis too is dropped.
Ring2 preparedProfile(const Ring2& profile);

// The solid a prepared profile sweeps about the z axis with `segments` (3 or more) steps: an on-axis
// point (0, y) gives one pole vertex (0, 0, y), any other point (r, y) a ring of segments vertices
// (r cos t_k, r sin t_k, y) with t_k = k 2 pi / segments in float. Each profile edge not on the axis at
// both ends gives per step a triangle to a pole or a quadrilateral between rings; all faces are reversed
// when the signed volume comes out negative, so they face outwards. Smooth shaded; empty for fewer
// than 3 profile points.
Mesh revolveProfile(const Ring2& profile, int segments);

// The vertex count revolveProfile(profile, segments) builds.
size_t revolvedVertexCount(const Ring2& profile, int segments);

}  // namespace glyptane
