#pragma once
// SculptBvh: a bounding volume hierarchy over a sculpt mesh's triangles, built with the binned surface
// area heuristic, refitted (not rebuilt) while vertices move, and used for ray casts and for gathering
// the triangles near a brush.
//
// Nodes live in one array, the root first; the two children of an interior node sit next to each other.
// A leaf covers `count` (>= 1) entries of triangleOrder() from `start`; an interior node has count 0 and
// its first child at `start`. A mesh without triangles has no nodes: every query finds nothing.
//
// Build (12 bins): a node with fewer than 5 triangles, or whose centroids do not spread along the widest
// centroid axis (ties: X, then Y), stays a leaf; otherwise the split with the least
// A(left) n(left) + A(right) n(right) wins (A = half the box's surface area, first split on ties),
// except that a node of at most 16 triangles stays a leaf when that cost is not below A(node) n(node).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry/Math.h"

namespace glyptane::engine {

struct BvhBox {
    Vec3 min{1e30f, 1e30f, 1e30f};
    Vec3 max{-1e30f, -1e30f, -1e30f};
};

struct BvhNode {
    BvhBox box;
    uint32_t start = 0;
    uint32_t count = 0;
};

struct TriangleHit {
    uint32_t triangle = 0;
    float t = 0;
};

// Moller-Trumbore, two-sided, in double: a hit needs |determinant| >= 1e-12, u in 0..1, v >= 0,
// u + v <= 1 (each limit widened by 1e-9 so that rays through shared vertices and edges cannot slip
// between triangles) and t > 0; t is in units of the (not necessarily unit) direction.
std::optional<float> intersectTriangle(Vec3 origin, Vec3 direction, Vec3 a, Vec3 b, Vec3 c);

class SculptBvh {
public:
    using Triangle = std::array<uint32_t, 3>;

    void build(std::span<const Vec3> positions, std::span<const Triangle> triangles);
    // New boxes for the current positions, leaves first; the slack returns to 0.
    void refit(std::span<const Vec3> positions, std::span<const Triangle> triangles);
    // Notes that a triangle's vertices moved since the last refit.
    void markMoved(uint32_t triangle);
    // The same boxes as refit, computed only for the leaves holding marked triangles and the nodes above
    // them (everything else has not changed); falls back to refit when much is marked.
    void refitMarked(std::span<const Vec3> positions, std::span<const Triangle> triangles);

    // The nearest hit (smallest t; ties to the lowest triangle index), or nothing. Boxes are widened by
    // the slack, so vertices that moved since the last refit are still found.
    std::optional<TriangleHit> rayCast(Vec3 origin, Vec3 direction, std::span<const Vec3> positions,
                                       std::span<const Triangle> triangles) const;

    // Calls visit(triangle) for every triangle of every leaf whose box lies within `radius` of the centre
    // (squared distance from the centre to the box at most radius squared). A triangle is visited once.
    template <class Visit>
    void forEachTriangleNear(Vec3 centre, float radius, Visit&& visit) const;

    const std::vector<BvhNode>& nodes() const { return nodes_; }
    const std::vector<uint32_t>& triangleOrder() const { return order_; }

    // The sum of the largest vertex movements since the last refit: ray casts widen every box by it and
    // brush queries their radius.
    float slack = 0;

private:
    void clearMarks();
    // The box of node i from its triangles (a leaf) or its two children, which must be current.
    void refitNode(uint32_t i, std::span<const Vec3> positions, std::span<const Triangle> triangles);

    std::vector<BvhNode> nodes_;
    std::vector<uint32_t> order_;
    std::vector<uint32_t> parent_;   // per node; the root's is itself
    std::vector<uint32_t> leafOf_;   // per triangle
    std::vector<uint8_t> marked_;    // per node
    std::vector<uint32_t> markedNodes_;
};

inline float squaredDistanceToBox(Vec3 p, const BvhBox& box) {
    float d = 0;
    for (int k = 0; k < 3; ++k) {
        const float below = box.min[k] - p[k];
        const float above = p[k] - box.max[k];
        const float e = below > 0 ? below : above > 0 ? above : 0;
        d += e * e;
    }
    return d;
}

template <class Visit>
void SculptBvh::forEachTriangleNear(Vec3 centre, float radius, Visit&& visit) const {
    if (nodes_.empty()) return;
    const float limit = radius * radius;
    uint32_t fixed[64];
    std::vector<uint32_t> overflow;
    size_t top = 0;
    auto push = [&](uint32_t node) {
        if (top < 64) {
            fixed[top++] = node;
        } else {
            overflow.push_back(node);
        }
    };
    auto pop = [&](uint32_t& node) {
        if (!overflow.empty()) {
            node = overflow.back();
            overflow.pop_back();
            return true;
        }
        if (top == 0) return false;
        node = fixed[--top];
        return true;
    };
    push(0);
    uint32_t index = 0;
    while (pop(index)) {
        const BvhNode& node = nodes_[index];
        if (squaredDistanceToBox(centre, node.box) > limit) continue;
        if (node.count) {
            for (uint32_t i = node.start; i < node.start + node.count; ++i) visit(order_[i]);
        } else {
            push(node.start);
            push(node.start + 1);
        }
    }
}

}  // namespace glyptane::engine
