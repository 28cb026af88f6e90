#pragma once
// Splitting faces: triangulating, linear subdivision, and the fan-quality rotation that keeps fan
// triangulation well shaped after points have been inserted into a face's edges.
//
// triangulate takes a mesh and returns it with every face replaced by its fan triangles (in place, face
// order kept; faces with fewer than 3 corners disappear). subdivide takes a mesh and optionally a set of
// face indices and returns the mesh with those faces (every face when no set is given) split into quads
// at their edge midpoints and centroid, plus, for a given set, the faces that now make it up. Positions
// of existing vertices never change. Nothing here refuses; out-of-range face indices are ignored.
#include <set>
#include <span>
#include <vector>

#include "geometry/Mesh.h"

namespace glyptane {

Mesh triangulate(const Mesh& mesh);

// Linear split of every face: face f with corners c0 .. c(n-1) gets its centroid C and the midpoints of
// its edges (each shared by both faces of the edge) as new vertices, appended face by face (C first, then
// the midpoints in corner order as first used), and becomes the n quads [ck, m(ck, ck+1), C, m(ck-1, ck)]:
// the quad for k = 0 replaces f in place, the others are appended. Faces with fewer than 3 corners or
// with an out-of-range corner are left as they are.
Mesh subdivide(const Mesh& mesh);

struct SubdivideResult {
    Mesh mesh;
    std::set<int32_t> faces;  // the split faces' quads: the set's own indices plus every appended face
};

// The linear split of the given faces only (ascending; an empty set changes nothing). Every face outside
// the set that has a split edge gets the edge's midpoint inserted between the edge's corners and is then
// rotated by fanQualityRotation.
SubdivideResult subdivide(const Mesh& mesh, const std::set<int32_t>& faces);

// The face's corners rotated to start where fan triangulation is best shaped: for each start s, the
// smallest cross-product length of the fan triangles from corner s; the start whose smallest value is
// largest wins (the first one on ties, counting from s = 0). Faces of fewer than 4 corners, and faces
// with a corner outside positions, come back unrotated.
std::vector<VertexIndex> fanQualityRotation(Face face, std::span<const Vec3> positions);

}  // namespace glyptane
