#pragma once
// Picking: rays against placed meshes, and the screen-space element picking of the edit modes (vertex,
// edge and face taps, rubber-band selection) with its visibility rule, plus the connected part of a
// selection. Pure functions over a mesh, its world matrix and a pick camera; nothing is kept between
// calls (each pick is one linear pass over the faces after a bounding-box rejection).
//
// Ray-triangle tests are two-sided and run in double. Ties keep the first face (a later hit replaces the
// best only when strictly nearer) and, among tap candidates, the lowest index.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "geometry/Math.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSelection.h"

namespace glyptane {

struct RayHit {
    double distance = 0;  // world space, along the ray
    Vec3 point;           // world space
    int32_t faceIndex = 0;
    Vec3 normal;  // unit, world space, outward (negated for a mirroring matrix)
};

// The ray with its direction normalised; none when the direction has zero length or either part is not
// finite.
std::optional<Ray> normalizedRay(Vec3d origin, Vec3d direction);

// Object picking: the nearest hit of a world-space ray (unit direction) on a mesh placed by world.
// localBounds is the mesh's own box; its eight transformed corners give the world box the ray must
// cross first. The triangles are intersected in world space.
std::optional<RayHit> intersectPlacedMesh(const Mesh& mesh, const BoundingBox& localBounds, const Mat4& world,
                                          const Ray& ray);

// Element picking: the same nearest hit, intersected in the mesh's local space (the ray is brought in by
// the inverse of world, the point carried back out; distance in world space). None for a degenerate or
// non-finite matrix.
std::optional<RayHit> intersectElementMesh(const Mesh& mesh, const Mat4& world, const Ray& ray);

// The camera the viewport sends with element taps and box selection.
struct PickCamera {
    std::optional<std::array<double, 16>> viewProj;  // column-major; none: every point is behind the camera
    double width = 0, height = 0;                   // viewport size, in the unit of the tap coordinates
    Vec3d eye;
    Vec3d forward;
    bool ortho = false;
    double orthoBack = 0;  // how far behind a point an orthographic view ray starts
    Vec3d rayOrigin;       // the world ray through the cursor (face taps)
    Vec3d rayDirection;
};

struct ScreenPoint {
    double x = 0, y = 0;  // y grows downward
};

// The screen position of a world point, or none when it is behind the camera (clip w <= 1e-6).
std::optional<ScreenPoint> projectToScreen(const PickCamera& camera, Vec3d world);

// Whether the world point q is seen from the camera past the mesh placed by world: a ray from the eye
// (for an orthographic camera, q - forward * orthoBack) towards q hits nothing nearer than
// L - max(0.002 L, 0.02), L the distance to q. Points within 1e-4 of the eye are visible.
bool isPointVisible(const PickCamera& camera, const Mesh& mesh, const Mat4& world, Vec3d q);

// The element a tap hits, with its kind's index: a vertex index, an edge or a face index.
struct TappedElement {
    ElementMode mode = ElementMode::vertex;
    VertexIndex vertex = 0;
    EdgeKey edge;
    int32_t face = 0;
};

// A tap at (x, y) in the mode. density is the screen's pixel density: radii are 14 (vertices) and 10
// (edges) pixels times max(density, 1). Vertex and edge candidates within the radius (boundary included)
// are tried nearest first, ties in index order (edges in topology order); the first visible one (the
// vertex, or the edge's midpoint) is hit. A face tap is the nearest face on the camera's ray.
std::optional<TappedElement> tapElement(const PickCamera& camera, const Mesh& mesh, const Mat4& world,
                                        ElementMode mode, double x, double y, double density);

// Screen rectangle, any two opposite corners; boundaries are inside.
struct ScreenRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The elements of the mode inside the rectangle: vertices in front of the camera whose projection is
// inside; edges with both ends inside; faces (1+ corners) with every corner inside. No visibility test:
// hidden and back-facing elements are included.
MeshSelection elementsInRect(const PickCamera& camera, const Mesh& mesh, const Mat4& world, ElementMode mode,
                             const ScreenRect& rect);

// Whether any of the eight corners of the world box is in front of the camera and the screen box of
// those in front overlaps the rectangle.
bool boxOverlapsRect(const PickCamera& camera, const BoundingBox& worldBox, const ScreenRect& rect);

// The vertices connected to the seeds through the faces' edges (consecutive corners, last to first),
// seeds included. Seeds and corners out of range are ignored.
std::set<VertexIndex> linkedVertices(const Mesh& mesh, const std::set<VertexIndex>& seeds);

}  // namespace glyptane
