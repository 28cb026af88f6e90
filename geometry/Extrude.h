#pragma once
// Extrusion: faces pushed out as regions with walls joining them to the rest, edges pulled out into new
// quads, vertices copied out along a direction.
//
// extrudeFaces takes a mesh, faces (ascending, usable: see usableFaces) and a distance in mm. Faces that
// share an edge form one region, which moves along its normal (the normalised sum of its faces' Newell
// normals, (0, 0, 1) when that vanishes). Every face keeps its index and becomes the region's cap; the
// vertices the cap shares with the rest of the mesh (or with its own border) are copied, one copy per
// region, and the border of each region gets one wall quad per edge, appended in the order met. Two
// regions that touch at a corner get a copy of that corner each, so the result stays manifold. An empty
// face list or a non-finite distance returns the mesh unchanged.
//
// extrudeEdges takes a mesh, edges and an offset vector: every end gets one copy at p + offset, and every
// edge a quad joining it to its copy, wound against the face beside it. Edges with an end out of range or
// with equal ends are skipped; a non-finite offset returns the mesh unchanged.
//
// extrudeElements is the extrude command: by mode, with the new element selection it leaves.
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "geometry/ElementEdit.h"

namespace glyptane {

Mesh extrudeFaces(const Mesh& mesh, std::span<const uint32_t> faces, double distance);

struct EdgeExtrusion {
    Mesh mesh;
    std::vector<uint32_t> walls;  // the new quads, in edge order
};
EdgeExtrusion extrudeEdges(const Mesh& mesh, const std::set<EdgeKey>& edges, Vec3d offset);

// Refuses a non-finite offset ("That distance isn't a valid number.") and an empty element set. A zero
// or non-finite direction counts as none.
// - face mode: the faces of the selection, along their region normals, or with a direction all moved by
//   offset along it; leaves the faces (now the caps) selected;
// - edge mode: the edges of the selection, along the direction or else the summed unit normals of the
//   faces beside them; leaves the moved copies of the edges selected;
// - vertex mode: the edges among the affected vertices as in edge mode, and a loose copy of every
//   other affected vertex, along the direction or else their summed vertex normals; leaves every new
//   vertex selected.
Refusable<ElementEdit> extrudeElements(const Mesh& mesh, const MeshSelection& selection, ElementMode mode,
                                       float offset, std::optional<Vec3> direction);

}  // namespace glyptane
