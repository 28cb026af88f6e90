#pragma once
// Primitives: cube, sphere, cylinder, cone, torus and plane built as exact meshes, centred on the origin
// in object space (mm, z up), faces counter-clockwise seen from outside. Vertex and face order are fixed:
// later operations (loop cut, selection by index, project files) see these indices.
//
// Building only clamps (negative size components count as 0, segments and rings are raised to their
// minimums); checking a size for the user is validatePrimitiveSize, done by the caller first. There is
// no upper bound on segments or rings here: callers that take them from outside bound them.
// The blob is a recipe of edit operations on a cube (see Blob.h).
#include <optional>
#include <string>
#include <string_view>

#include "geometry/Mesh.h"

namespace glyptane {

enum class PrimitiveKind { cube, sphere, cylinder, cone, torus, plane, blob };

struct PrimitiveSpec {
    PrimitiveKind kind = PrimitiveKind::cube;
    Vec3 size{20, 20, 20};  // outer extent along x, y, z in mm
    int64_t segments = 1;   // divisions around z (sphere, cylinder, cone, torus)
    int64_t rings = 1;      // latitude bands (sphere) or divisions around the tube (torus)
};

std::string_view primitiveKindName(PrimitiveKind kind);  // "cube", ... (the JSON form)
std::optional<PrimitiveKind> primitiveKindFromName(std::string_view name);
std::string_view primitiveDisplayName(PrimitiveKind kind);  // "Cube", ... (the default object name)
// The front end's default spec for a kind (size, segments, rings of the Add menu).
PrimitiveSpec defaultPrimitiveSpec(PrimitiveKind kind);

// The user's message when the size cannot be built, or nullopt when it can:
// "That tube is too thick for the ring. Make the ring wider or the tube thinner." for a torus whose
// finite size has z > 0 and z >= min(x, y); "Sizes need to be bigger than zero." for every other failure
// (a non-finite component; the plane needs x, y > 0; every other kind all three > 0).
std::optional<std::string> validatePrimitiveSize(PrimitiveKind kind, Vec3 size);

// The mesh of a cube, sphere, cylinder, cone, torus, plane or blob.
Mesh buildPrimitive(const PrimitiveSpec& spec);

}  // namespace glyptane
