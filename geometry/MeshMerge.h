#pragma once
// Merging vertices, and the weld-and-clean step that every merge ends with (the mirror modifier uses it
// too).
//
// weldAndClean takes a mesh and a remap (one target per vertex) and returns the welded mesh: faces
// renumbered through the remap, collapsed and degenerate faces dropped, exact duplicate faces reduced to
// the first, back-to-back face pairs removed (both faces), and unused vertices removed. Never fails.
//
// mergeVertices takes a mesh, the chosen vertices (any order; duplicates and out-of-range indices are
// ignored), a MergeMode and a distance in mm, and returns the merged mesh. It refuses a negative or
// non-finite distance ("Merge distance can't be negative.", in every mode) and fewer than two chosen
// in-range vertices ("Select two or more vertices to merge."). The caller empties the element selection.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/Mesh.h"
#include "geometry/Refusal.h"

namespace glyptane {

// Weld and clean, in this order:
// 1. every in-range face index v becomes remap[v] (indices outside the mesh, or beyond the remap, stay);
// 2. consecutive repeats are removed from each face, including repeats of the first index at its end;
// 3. faces left with fewer than 3 indices or with an index occurring twice are dropped;
// 4. faces equal up to rotation (orientation kept) keep only their first occurrence;
// 5. a face whose reverse (up to rotation) is also present is dropped, so two coincident faces of
//    opposite orientation both disappear (the doubled wall on a mirror plane);
// 6. the survivors keep their order; vertices no face uses are removed, the others keep their order and
//    the faces are renumbered (a mesh using every vertex keeps its numbering; indices that were out of
//    range stay out of range).
// smoothShading is carried through.
Mesh weldAndClean(const Mesh& mesh, std::span<const VertexIndex> remap);

enum class MergeMode {
    atCenter,    // the chosen vertices meet at their centroid (the lowest-numbered one moves there)
    atFirst,     // they meet at the lowest-numbered one, which stays
    byDistance,  // vertices closer than the distance are welded, transitively; no position changes
};

std::string_view mergeModeName(MergeMode mode);  // "atCenter", "atFirst", "byDistance"
std::optional<MergeMode> mergeModeFromName(std::string_view name);

// The clustering of merge by distance, as a remap over all positions: each of the chosen vertices
// (duplicates and indices outside positions are ignored) goes to the lowest-numbered vertex of its
// cluster; every other vertex
// maps to itself. Two chosen vertices are in one cluster when a chain of chosen vertices, each at most
// `distance` from the next, joins them. distance must be finite and not negative.
std::vector<VertexIndex> distanceClusters(std::span<const Vec3> positions, std::span<const VertexIndex> chosen,
                                          double distance);

Refusable<Mesh> mergeVertices(const Mesh& mesh, std::span<const VertexIndex> vertices, MergeMode mode,
                              double distance);

}  // namespace glyptane
