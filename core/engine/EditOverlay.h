#pragma once
// The edit overlay: what the fallback viewport draws over the edited object in an element mode, built
// from its base mesh in object space.
//
// Lines: every topology edge with valid ends becomes a thin square prism (8 vertices, 8 side triangles,
// no caps) between its ends lifted along the vertex normals by dotRadius * 0.18 / s, half width
// dotRadius * 0.28 / s (s = the mean clamped world scale); the selection colour when both ends are
// affected, else the wire colour. Dots (vertex mode only): an octahedron per vertex (6 vertices, 8
// triangles) of radius dotRadius / world scale per axis; the tapped-vertex colour for the last picked
// vertex when affected, the selection colour for affected vertices, else the dot colour. Faces: every
// face of the selection with 3+ valid corners, fan-triangulated, moved by half the lift along its
// normal, in the selected-face fill colour.
//
// The engine document keeps the last overlay with the key it was built for and builds anew only when
// the key differs.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/document/ObjectID.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSelection.h"

namespace glyptane {

struct EditOverlay {
    std::vector<float> linePositions;  // 3 per vertex
    std::vector<float> lineColors;     // 4 per vertex (RGBA)
    std::vector<uint32_t> lineIndices;  // 3 per triangle
    std::vector<float> dotPositions;
    std::vector<float> dotColors;
    std::vector<uint32_t> dotIndices;
    std::vector<float> facePositions;
    std::vector<float> faceColors;
    std::vector<uint32_t> faceIndices;
    std::array<double, 16> matrix{};  // the edited object's world matrix, column-major
    int64_t revision = 0;
};

struct OverlayKey {
    ObjectID object;
    Mesh mesh;
    MeshSelection selection;
    ElementMode mode = ElementMode::vertex;
    float dotRadius = 1;
    Vec3 scale;  // the object's world scale per axis
    std::optional<int32_t> activeVertex;
    bool dark = false;

    friend bool operator==(const OverlayKey&, const OverlayKey&) = default;
};

// The overlay for a key (matrix and revision are left for the caller).
EditOverlay buildEditOverlay(const OverlayKey& key);

// The lengths of the three linear columns of a world matrix.
Vec3 worldScale(const Mat4& world);

}  // namespace glyptane
