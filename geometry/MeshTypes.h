#pragma once
// The small value types around Mesh: EdgeKey, TriangleMesh, BoundingBox, Ray, Plane3.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "geometry/Math.h"

namespace glyptane {

using VertexIndex = int32_t;

// An undirected edge: a = min, b = max of its two vertex indices, so both windings give the same key.
struct EdgeKey {
    VertexIndex a = 0;
    VertexIndex b = 0;

    EdgeKey() = default;
    EdgeKey(VertexIndex v, VertexIndex w) : a(v < w ? v : w), b(v < w ? w : v) {}
    friend bool operator==(EdgeKey, EdgeKey) = default;
    friend auto operator<=>(EdgeKey, EdgeKey) = default;
};

struct EdgeKeyHash {
    size_t operator()(EdgeKey e) const {
        uint64_t k = (uint64_t(uint32_t(e.a)) << 32) | uint32_t(e.b);
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return size_t(k);
    }
};

struct TriangleMesh {
    std::vector<Vec3> positions;
    std::vector<std::array<VertexIndex, 3>> triangles;  // counter-clockwise seen from outside
};

// Empty when min > max on any axis; the box of no points is min = +inf, max = -inf.
struct BoundingBox {
    Vec3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
    Vec3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()};

    bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    // max - min, or (0, 0, 0) when empty.
    Vec3 size() const { return isEmpty() ? Vec3{} : max - min; }
    // (min + max) / 2, or (0, 0, 0) when empty.
    Vec3 center() const { return isEmpty() ? Vec3{} : (min + max) * 0.5f; }
    void include(Vec3 p);
    void include(const BoundingBox& other);
    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

struct Plane3 {
    Vec3 normal;
    float distance = 0;
};

}  // namespace glyptane
