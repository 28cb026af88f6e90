#pragma once
// removeSlivers: takes the slivers out of a closed triangle mesh without opening it. A sliver has an
// area below `sliverArea`, or is thin whatever its size (twice its area at most 4e-6 times its longest
// squared edge). A triangle with an edge shorter than `shortEdge` (or a sliver with an edge below
// 100 * shortEdge) loses that edge by a collapse, and a sliver without a collapse loses its longest edge
// by a flip. A collapse needs a triangle across the edge, the two ends must share exactly the
// two opposite vertices as neighbours (so the surface stays a manifold), and no triangle around it may
// turn over or lose its area (one that had none already is let be). A pinned vertex keeps its place
// when its edge collapses onto it; two unpinned or two pinned ends meet where on the edge the enclosed
// volume changes least (the point where it stays as it was, the midpoint or an end). A flip needs a
// triangle across the edge, a new diagonal that is not an edge yet and both new triangles facing the
// way the old pair faced. No collapse or flip may change the enclosed volume by more than
// `volumeLimit`: a sliver between two faces that meet at a crease (the thin wedge left where a face
// nearly lies on another) is not worth the material a collapse there would add or take away, so it is
// let be unless another change takes it out. What is still left that no sound solid may have (no area,
// or twice the area at most 2e-6 times the longest squared edge) then goes by whichever collapse (of
// an edge below 100 * shortEdge, pinned ends free to move along it) or flip moves the least volume.
//
// Edges of no length left over (their ends have more common neighbours: two sheets of the surface lying
// on each other) are then merged anyway when the edges stay paired, cancelling the triangles that come
// to lie on each other facing opposite ways, and the passes run once more.
//
// Works in passes, each touching a vertex at most once, until a pass changes nothing (at most 64).
// Triangles that were collapsed away are removed from the list; positions stay indexed as they were.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/Math.h"

namespace glyptane {

void removeSlivers(std::vector<Vec3d>& positions, std::vector<std::array<int32_t, 3>>& triangles,
                   std::span<const uint8_t> pinned, double shortEdge, double sliverArea, double volumeLimit);

}  // namespace glyptane
