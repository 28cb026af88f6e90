#pragma once
// Rays through a TriangleSoup's hierarchy, and soups built straight from triangles (the print check's
// wall-thickness rays use both).
//
// triangleSoupFrom  the soup of index triples over positions (every index must be below positions.size()),
//                   with the same normals and boxes as TriangleSoup::build and a hierarchy for rays that
//                   is built in linear time (a Morton-ordered tree, not the arrangement's median tree).
// nearestHit        the closest triangle that the ray origin + t * direction (direction of unit length)
//                   meets with t > minT, among those accept(triangle) lets through; none when there is no
//                   such triangle. A hit on a shared edge counts for both triangles.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "geometry/boolean/TriangleSoup.h"

namespace glyptane {

TriangleSoup triangleSoupFrom(std::span<const Vec3> positions, std::span<const std::array<uint32_t, 3>> triangles);

struct RayHit {
    int32_t triangle = -1;
    double t = 0;  // distance along the direction
};

// Möller-Trumbore in double: the distance to the triangle a, b, c along the ray, negative when the ray
// misses it (or runs parallel to it, or the triangle has no area).
inline double rayTriangleDistance(Vec3d a, Vec3d b, Vec3d c, Vec3d origin, Vec3d direction) {
    const Vec3d e1 = b - a, e2 = c - a;
    const Vec3d h = cross(direction, e2);
    const double det = dot(e1, h);
    if (std::abs(det) <= length(e1) * length(e2) * 1e-12) return -1;
    const Vec3d s = origin - a;
    const double u = dot(s, h) / det;
    if (u < -1e-9 || u > 1 + 1e-9) return -1;
    const Vec3d q = cross(s, e1);
    const double v = dot(direction, q) / det;
    if (v < -1e-9 || u + v > 1 + 1e-9) return -1;
    return dot(e2, q) / det;
}

// The same for the soup's triangle t.
inline double rayTriangleDistance(const TriangleSoup& soup, size_t t, Vec3d origin, Vec3d direction) {
    return rayTriangleDistance(soup.corner(t, 0), soup.corner(t, 1), soup.corner(t, 2), origin, direction);
}

template <class Accept>
std::optional<RayHit> nearestHit(const TriangleSoup& soup, Vec3d origin, Vec3d direction, double minT, Accept accept) {
    if (soup.bvh.nodes.empty()) return std::nullopt;
    const Vec3d inv{1.0 / direction.x, 1.0 / direction.y, 1.0 / direction.z};
    RayHit best{-1, std::numeric_limits<double>::infinity()};
    int32_t stack[66];  // both trees are at most 62 levels deep: one pending sibling per level
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const TriangleBVH::Node& node = soup.bvh.nodes[size_t(stack[--top])];
        double tmin = minT, tmax = best.t;
        for (int a = 0; a < 3; ++a) {
            double t1 = (node.lower[a] - origin[a]) * inv[a], t2 = (node.upper[a] - origin[a]) * inv[a];
            if (t1 > t2) std::swap(t1, t2);
            // a zero direction component gives infinities, or NaN when the origin lies on the slab's plane
            if (t1 == t1) tmin = std::max(tmin, t1);
            if (t2 == t2) tmax = std::min(tmax, t2);
        }
        if (tmax < tmin - 1e-9) continue;
        if (node.count == 0) {
            stack[top++] = node.start;
            stack[top++] = node.start + 1;
            continue;
        }
        for (int32_t i = 0; i < node.count; ++i) {
            const auto t = size_t(soup.bvh.items[size_t(node.start + i)]);
            const double d = rayTriangleDistance(soup, t, origin, direction);
            if (d > minT && d < best.t && accept(int32_t(t))) best = {int32_t(t), d};
        }
    }
    if (best.triangle < 0) return std::nullopt;
    return best;
}

}  // namespace glyptane
