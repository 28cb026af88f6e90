/*
 * Turns a kind, a size and division counts into a mesh, and holds the names, defaults and size
 * check for each kind. buildPrimitive clamps and halves the size, then hands the half extents to
 * the builder for that kind; the blob alone gets the full size. The builders lay down points first
 * and then faces that refer to them by index, so a change to the point order must be matched in
 * the face loops.
 */
#include "geometry/Primitives.h"

#include "geometry/Blob.h"

#include <algorithm>
#include <cmath>

namespace glyptane {

namespace {

// Angles are single precision, from pi rounded down to float; sines and cosines are single precision.
constexpr float kTwoPi = 6.2831850f;
constexpr float kPi = 3.1415925f;

// Steps run from 0 to steps - 1. The closing step is never asked for; callers wrap the index to 0
// instead, so the seam shares its points rather than nearly meeting.
float aroundZ(int64_t j, int64_t steps) { return float(j) * kTwoPi / float(steps); }

// Points 0 to 3 are the bottom, 4 to 7 the top directly above them. The bottom is listed 0, 3, 2,
// 1 so that it faces down.
Mesh cube(float hx, float hy, float hz) {
    return Mesh({{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz}, {-hx, -hy, hz}, {hx, -hy, hz},
                 {hx, hy, hz}, {-hx, hy, hz}},
                {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, false);
}

// Point 0 is the north pole, then come R - 1 rings of S points from north to south, then the south
// pole. With 32 segments and 16 rings that is 2 + 15 * 32 = 482 points, the south pole being 481.
Mesh sphere(float hx, float hy, float hz, int64_t segments, int64_t rings) {
    const int64_t S = std::max<int64_t>(segments, 3);
    const int64_t R = std::max<int64_t>(rings, 2);
    std::vector<Vec3> p;
    p.reserve(size_t(2 + (R - 1) * S));
    p.push_back({0, 0, hz});
    for (int64_t i = 1; i < R; ++i) {
        float phi = float(i) * kPi / float(R);
        float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
        for (int64_t j = 0; j < S; ++j) {
            float theta = aroundZ(j, S);
            p.push_back({hx * sinPhi * std::cos(theta), hy * sinPhi * std::sin(theta), hz * cosPhi});
        }
    }
    const auto south = VertexIndex(p.size());
    p.push_back({0, 0, -hz});

    FaceList faces;
    // The corner count is an upper bound, as the two caps are triangles.
    faces.reserve(size_t(S * R), size_t(S * R * 4));
    auto idx = [](int64_t v) { return VertexIndex(v); };
    for (int64_t j = 0; j < S; ++j) faces.push_back({0, idx(1 + j), idx(1 + (j + 1) % S)});
    // Quads join ring i to the one below it. With R = 2 there is a single ring, this loop does
    // nothing and both caps meet on that ring.
    for (int64_t i = 1; i <= R - 2; ++i) {
        int64_t a = 1 + (i - 1) * S, b = 1 + i * S;
        for (int64_t j = 0; j < S; ++j)
            faces.push_back({idx(a + j), idx(b + j), idx(b + (j + 1) % S), idx(a + (j + 1) % S)});
    }
    // First point of the last ring: 1 + 14 * 32 = 449 for 32 by 16.
    const int64_t L = 1 + (R - 2) * S;
    for (int64_t j = 0; j < S; ++j) faces.push_back({south, idx(L + (j + 1) % S), idx(L + j)});
    return Mesh(std::move(p), std::move(faces), true);
}

// The bottom ring is points 0 to S - 1, the top ring S to 2S - 1, so S + j lies straight above j.
// Each cap is one face with S corners.
Mesh cylinder(float hx, float hy, float hz, int64_t segments) {
    const int64_t S = std::max<int64_t>(segments, 3);
    std::vector<Vec3> p;
    p.reserve(size_t(2 * S));
    for (float z : {-hz, hz}) {
        for (int64_t j = 0; j < S; ++j) {
            float theta = aroundZ(j, S);
            p.push_back({hx * std::cos(theta), hy * std::sin(theta), z});
        }
    }
    FaceList faces;
    faces.reserve(size_t(S + 2), size_t(6 * S));
    faces.beginFace();
    // Walked backwards so that the bottom cap faces down.
    for (int64_t j = S - 1; j >= 0; --j) faces.pushCorner(VertexIndex(j));
    faces.beginFace();
    for (int64_t j = 0; j < S; ++j) faces.pushCorner(VertexIndex(S + j));
    for (int64_t j = 0; j < S; ++j) {
        int64_t next = (j + 1) % S;
        faces.push_back({VertexIndex(j), VertexIndex(next), VertexIndex(S + next), VertexIndex(S + j)});
    }
    return Mesh(std::move(p), std::move(faces), false);
}

// The base ring is points 0 to S - 1 and the apex is point S, shared by all the side triangles.
Mesh cone(float hx, float hy, float hz, int64_t segments) {
    const int64_t S = std::max<int64_t>(segments, 3);
    std::vector<Vec3> p;
    p.reserve(size_t(S + 1));
    for (int64_t j = 0; j < S; ++j) {
        float theta = aroundZ(j, S);
        p.push_back({hx * std::cos(theta), hy * std::sin(theta), -hz});
    }
    p.push_back({0, 0, hz});
    FaceList faces;
    faces.reserve(size_t(S + 1), size_t(4 * S));
    faces.beginFace();
    for (int64_t j = S - 1; j >= 0; --j) faces.pushCorner(VertexIndex(j));
    for (int64_t j = 0; j < S; ++j) faces.push_back({VertexIndex(j), VertexIndex((j + 1) % S), VertexIndex(S)});
    return Mesh(std::move(p), std::move(faces), false);
}

Mesh torus(float hx, float hy, float hz, int64_t segments, int64_t rings) {
    const int64_t S = std::max<int64_t>(segments, 3);
    const int64_t R = std::max<int64_t>(rings, 3);
    const float r = hz;
    // hx reaches the outer rim, so the tube's centre line lies r further in: a 32 by 32 by 8 torus
    // has r = 4 and rx = 12, spanning 8 to 16 from the axis. The floor keeps the radius positive
    // for a thick tube; once it applies, below hx = 1.05 r, the torus comes out wider than asked.
    const float rx = std::max(hx - r, 0.05f * r);
    const float ry = std::max(hy - r, 0.05f * r);
    std::vector<Vec3> p;
    p.reserve(size_t(S * R));
    for (int64_t i = 0; i < S; ++i) {
        float theta = aroundZ(i, S);
        float cosTheta = std::cos(theta), sinTheta = std::sin(theta);
        for (int64_t j = 0; j < R; ++j) {
            float psi = aroundZ(j, R);
            float cosPsi = std::cos(psi);
            p.push_back({cosTheta * (rx + r * cosPsi), sinTheta * (ry + r * cosPsi), r * std::sin(psi)});
        }
    }
    FaceList faces;
    faces.reserve(size_t(S * R), size_t(4 * S * R));
    for (int64_t i = 0; i < S; ++i) {
        // Point i * R + j is step j around the tube at step i around z. Both directions wrap, so
        // the surface closes without poles or caps.
        int64_t a = i * R, b = ((i + 1) % S) * R;
        for (int64_t j = 0; j < R; ++j) {
            int64_t next = (j + 1) % R;
            faces.push_back({VertexIndex(a + j), VertexIndex(b + j), VertexIndex(b + next), VertexIndex(a + next)});
        }
    }
    return Mesh(std::move(p), std::move(faces), true);
}

Mesh plane(float hx, float hy) {
    return Mesh({{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}}, {{0, 1, 2, 3}}, false);
}

}  // namespace

std::string_view primitiveKindName(PrimitiveKind kind) {
    // Indexed by the enumerator's value, so the order must match PrimitiveKind.
    static constexpr std::string_view names[] = {"cube", "sphere", "cylinder", "cone", "torus", "plane", "blob"};
    return names[int(kind)];
}

std::optional<PrimitiveKind> primitiveKindFromName(std::string_view name) {
    // Relies on blob being the last enumerator; a kind added after it would not be found. The
    // match is exact, so "Cube" gives nullopt.
    for (int k = 0; k <= int(PrimitiveKind::blob); ++k)
        if (primitiveKindName(PrimitiveKind(k)) == name) return PrimitiveKind(k);
    return std::nullopt;
}

std::string_view primitiveDisplayName(PrimitiveKind kind) {
    static constexpr std::string_view names[] = {"Cube", "Sphere", "Cylinder", "Cone", "Torus", "Plane", "Blob"};
    return names[int(kind)];
}

PrimitiveSpec defaultPrimitiveSpec(PrimitiveKind kind) {
    switch (kind) {
        case PrimitiveKind::sphere: return {kind, {20, 20, 20}, 32, 16};
        case PrimitiveKind::cylinder:
        case PrimitiveKind::cone: return {kind, {20, 20, 20}, 32, 1};
        case PrimitiveKind::torus: return {kind, {32, 32, 8}, 32, 16};
        case PrimitiveKind::plane: return {kind, {20, 20, 0}, 1, 1};
        case PrimitiveKind::cube:
        case PrimitiveKind::blob: break;
    }
    return {kind, {20, 20, 20}, 1, 1};
}

std::optional<std::string> validatePrimitiveSize(PrimitiveKind kind, Vec3 size) {
    static const std::string kTooSmall = "Sizes need to be bigger than zero.";
    // Comes first because infinity would pass the comparisons with zero below.
    if (!isFinite(size)) return kTooSmall;
    if (kind == PrimitiveKind::plane) {
        if (size.x > 0 && size.y > 0) return std::nullopt;
        return kTooSmall;
    }
    if (!(size.x > 0 && size.y > 0 && size.z > 0)) return kTooSmall;
    // Size z is the tube's full thickness. At equality the centre line's radius is already 0, as
    // in 16 - 16 for 32 by 32 by 32.
    if (kind == PrimitiveKind::torus && size.z >= std::min(size.x, size.y))
        return std::string("That tube is too thick for the ring. Make the ring wider or the tube thinner.");
    return std::nullopt;
}

Mesh buildPrimitive(const PrimitiveSpec& spec) {
    const Vec3 size{std::max(spec.size.x, 0.0f), std::max(spec.size.y, 0.0f), std::max(spec.size.z, 0.0f)};
    const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
    switch (spec.kind) {
        case PrimitiveKind::sphere: return sphere(hx, hy, hz, spec.segments, spec.rings);
        case PrimitiveKind::cylinder: return cylinder(hx, hy, hz, spec.segments);
        case PrimitiveKind::cone: return cone(hx, hy, hz, spec.segments);
        case PrimitiveKind::torus: return torus(hx, hy, hz, spec.segments, spec.rings);
        case PrimitiveKind::plane: return plane(hx, hy);
        case PrimitiveKind::blob: return buildBlob(size);
        case PrimitiveKind::cube: break;
    }
    // Outside the switch so that every path returns a mesh.
    return cube(hx, hy, hz);
}

}  // namespace glyptane
