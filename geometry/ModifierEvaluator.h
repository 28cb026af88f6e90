#pragma once
// ModifierEvaluator: the evaluated mesh of an object, its base mesh with the modifier stack applied in
// order, in object space (before the object's transform).
//
// evaluateModifiers takes the base mesh and the stack and returns the evaluated mesh. It never fails and
// never changes its input: disabled entries are skipped, and so is every entry once the current mesh has
// no faces; each modifier applies its guards again (levels 1..3, count at most 250, finite offsets and
// distances), so unsanitised settings cannot blow up the output, and an entry whose output would pass
// the mesh budget (MeshBudget.h) is skipped. Pure and stateless: the same input gives
// the same output, bit for bit. Faces with an index outside the mesh are dropped by every modifier that
// runs (they cannot be mirrored, smoothed, copied or thickened meaningfully).
//
// The single modifiers are public for the edit tools, tests and benchmarks.
#include <span>

#include "geometry/Mesh.h"
#include "geometry/Modifier.h"

namespace glyptane {

Mesh evaluateModifiers(const Mesh& base, std::span<const ModifierEntry> stack);

// One modifier applied to a mesh (whatever its faces).
Mesh applyModifier(const Mesh& mesh, const Modifier& modifier);

// Positions of the first then of the second; faces of the first, then those of the second with every
// index increased by the first's vertex count; the first's smoothShading.
Mesh joinMeshes(const Mesh& first, const Mesh& second);

// Joins the mesh with its reflection across the plane through the origin normal to the axis (0, 1, 2 =
// x, y, z; other values are clamped into that range), whose faces are reversed to stay outward: vertex i
// has its copy at i + n. With merge, every vertex within mergeDistance of the plane (0 when the distance
// is negative or not finite) is set exactly onto it and its copy welded to it, and the result goes
// through weldAndClean (so the doubled wall on the plane cancels).
Mesh applyMirror(const Mesh& mesh, const MirrorSettings& settings);

// Catmull-Clark subdivision, levels clamped to 1..3. Each pass keeps only faces of 3 or more corners,
// and turns each into one quad per corner; new positions are the vertex points of the input vertices,
// then one edge point per edge (first-seen order), then one face point per kept face. Boundary corners
// (two boundary edges) follow the boundary curve; vertices on other boundaries, on non-manifold edges or
// in fewer than three faces stay put. A pass over a mesh without such faces returns it unchanged.
Mesh applySubdivision(const Mesh& mesh, const SubdivisionSettings& settings);
// One Catmull-Clark pass.
Mesh catmullClarkPass(const Mesh& mesh);

// count copies (count <= 1 returns the mesh; more than 250 counts as 250), copy k moved by k times the
// offset: relativeOffset times the mesh's bounding-box size when useRelative, else constantOffset. A
// non-finite offset returns the mesh unchanged. Copies are joined in order, unwelded.
Mesh applyArray(const Mesh& mesh, const ArraySettings& settings);

// Thickens the surface by thickness t (0 or non-finite returns the mesh unchanged) placed by offset o
// (-1 when not finite, clamped to [-1, 1]): an outer shell at p + N t (o + 1) / 2 / factor and an inner
// one at p + N t (o - 1) / 2 / factor (vertex i + n), N the vertex normal and factor in [0.5, 1] the
// smallest max(face normal . N, 0.5) over the vertex's faces, which keeps corners at full thickness.
// Faces: the input's, then each reversed on the inner shell, then a rim quad [b, a, a + n, b + n] for
// every boundary edge a -> b in face and corner order.
Mesh applySolidify(const Mesh& mesh, const SolidifySettings& settings);

}  // namespace glyptane
