/*
 * Turns an OverlayKey into flat position, colour and index arrays for edges, vertex dots and
 * selected faces. buildEditOverlay first works out what the three groups share, such as the
 * clamped scale, the lift and the affected vertices, then fills each group through Buffers, which
 * appends straight to the result. Sizes are divided by the world scale because the geometry is in
 * object space and is scaled again when the world matrix is applied.
 */
#include "core/engine/EditOverlay.h"

#include <algorithm>

#include "geometry/MeshTopology.h"

namespace glyptane {

namespace {

using RGBA = std::array<float, 4>;

// The Dark tones are the pale ones, chosen when key.dark is set.
constexpr RGBA kWireDark{0.78f, 0.78f, 0.78f, 0.85f};
constexpr RGBA kWireLight{0.1647f, 0.1647f, 0.1647f, 0.85f};
constexpr RGBA kDotDark{0.86f, 0.86f, 0.86f, 1};
constexpr RGBA kDotLight{0.1882f, 0.1882f, 0.1882f, 1};
constexpr RGBA kSelection{1.0f, 0.4196f, 0.3765f, 1};
constexpr RGBA kTapped{1.0f, 0.6314f, 0.5922f, 1};
constexpr RGBA kFaceFill{1.0f, 0.4196f, 0.3765f, 0.28f};

// Lower limit for the scales used as divisors, so a flattened object doesn't cause a division by
// zero.
constexpr float kMinScale = 0.0001f;

// Refers to vectors owned by the overlay and must not outlive it. Positions and colours have to
// grow together, since vertexCount looks at positions alone.
struct Buffers {
    std::vector<float>& positions;
    std::vector<float>& colors;
    std::vector<uint32_t>& indices;

    uint32_t vertexCount() const { return uint32_t(positions.size() / 3); }
    void vertex(Vec3 p, const RGBA& color) {
        positions.insert(positions.end(), {p.x, p.y, p.z});
        colors.insert(colors.end(), color.begin(), color.end());
    }
    void triangle(uint32_t base, uint32_t a, uint32_t b, uint32_t c) {
        indices.insert(indices.end(), {base + a, base + b, base + c});
    }
};

Vec3 normalizedOr(Vec3 v, Vec3 fallback) {
    const float l = length(v);
    // A NaN length fails the first test and an infinite one the second, so both end in the
    // fallback.
    return l > 0 && std::isfinite(l) ? v / l : fallback;
}

}  // namespace

Vec3 worldScale(const Mat4& world) {
    Vec3 s;
    for (int c = 0; c < 3; ++c)
        s[c] = float(length(Vec3d{world(0, c), world(1, c), world(2, c)}));
    return s;
}

EditOverlay buildEditOverlay(const OverlayKey& key) {
    EditOverlay out;
    const Mesh& mesh = key.mesh;
    const std::vector<Vec3>& positions = mesh.positions();
    const size_t n = positions.size();
    auto valid = [n](VertexIndex v) { return v >= 0 && size_t(v) < n; };

    Vec3 clamped;
    // A scale that isn't finite counts as 1; zero and negative ones are raised to kMinScale.
    for (int c = 0; c < 3; ++c) clamped[c] = std::max(std::isfinite(key.scale[c]) ? key.scale[c] : 1.0f, kMinScale);
    const float s = std::max((clamped.x + clamped.y + clamped.z) / 3.0f, kMinScale);
    // For a dot radius of 1 and a scale of 2 on each axis, the lift is 0.09 and the half width
    // 0.14.
    const float lift = key.dotRadius * 0.18f / s;
    const float halfWidth = key.dotRadius * 0.28f / s;

    const std::set<VertexIndex> affected = key.selection.affectedVertices(mesh);
    const std::vector<Vec3> normals = mesh.vertexNormals();
    const MeshTopology topology(mesh);

    // lines: a square prism per edge
    Buffers lines{out.linePositions, out.lineColors, out.lineIndices};
    const RGBA& wire = key.dark ? kWireDark : kWireLight;
    for (EdgeKey edge : topology.edges) {
        if (!valid(edge.a) || !valid(edge.b)) continue;
        const Vec3 a = positions[size_t(edge.a)] + normals[size_t(edge.a)] * lift;
        const Vec3 b = positions[size_t(edge.b)] + normals[size_t(edge.b)] * lift;
        const Vec3 ab = b - a;
        const Vec3 d = length(ab) <= 1e-9f ? Vec3{0, 0, 1} : normalizedOr(ab, Vec3{0, 0, 1});
        // The helper axis must not be parallel to the edge, or the cross product would vanish;
        // steep edges use X instead of Z.
        const Vec3 r = std::fabs(d.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        const Vec3 u = normalizedOrZero(cross(r, d)) * halfWidth;
        const Vec3 v = normalizedOrZero(cross(d, u)) * halfWidth;
        const RGBA& color = affected.contains(edge.a) && affected.contains(edge.b) ? kSelection : wire;
        const uint32_t base = lines.vertexCount();
        // Corners 0 to 3 lie around a and 4 to 7 around b, so k and k + 4 are joined along the
        // edge.
        for (Vec3 end : {a, b}) {
            lines.vertex(end + u, color);
            lines.vertex(end + v, color);
            lines.vertex(end - u, color);
            lines.vertex(end - v, color);
        }
        static constexpr uint32_t kSides[8][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                                  {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& t : kSides) lines.triangle(base, t[0], t[1], t[2]);
    }

    // dots: an octahedron per vertex, vertex mode only
    if (key.mode == ElementMode::vertex) {
        Buffers dots{out.dotPositions, out.dotColors, out.dotIndices};
        const RGBA& plain = key.dark ? kDotDark : kDotLight;
        // With an x scale of 2 the dot is half as wide in object space and comes out round in the
        // world.
        const Vec3 e{key.dotRadius / clamped.x, key.dotRadius / clamped.y, key.dotRadius / clamped.z};
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = positions[i];
            const bool isAffected = affected.contains(VertexIndex(i));
            // The picked vertex gets its own colour only while it is also affected.
            const RGBA& color = isAffected && key.activeVertex == int32_t(i) ? kTapped : isAffected ? kSelection : plain;
            const uint32_t base = dots.vertexCount();
            // Corner order is +x, -x, +y, -y, +z, -z; kFaces relies on it.
            dots.vertex(p + Vec3{e.x, 0, 0}, color);
            dots.vertex(p - Vec3{e.x, 0, 0}, color);
            dots.vertex(p + Vec3{0, e.y, 0}, color);
            dots.vertex(p - Vec3{0, e.y, 0}, color);
            dots.vertex(p + Vec3{0, 0, e.z}, color);
            dots.vertex(p - Vec3{0, 0, e.z}, color);
            static constexpr uint32_t kFaces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                                      {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
            for (const auto& t : kFaces) dots.triangle(base, t[0], t[1], t[2]);
        }
    }

    // faces of the selection, fan-triangulated
    Buffers faces{out.facePositions, out.faceColors, out.faceIndices};
    for (int32_t f : key.selection.selectedFaces(mesh)) {
        const Face face = mesh.face(size_t(f));
        if (face.size() < 3 || !std::all_of(face.begin(), face.end(), valid)) continue;
        const Vec3 offset = mesh.faceNormal(size_t(f)) * (lift * 0.5f);
        const uint32_t base = faces.vertexCount();
        for (VertexIndex v : face) faces.vertex(positions[size_t(v)] + offset, kFaceFill);
        // A quad gives the triangles 0 1 2 and 0 2 3.
        for (uint32_t k = 1; k + 1 < face.size(); ++k) faces.triangle(base, 0, k, k + 1);
    }
    return out;
}

}  // namespace glyptane
