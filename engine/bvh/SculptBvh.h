#pragma once
// SculptBvh: a bounding volume hierarchy over a sculpt mesh's triangles, built with the binned surface
// area heuristic, refitted (not rebuilt) while vertices move, and used for ray casts and for gathering
// the triangles near a brush.
//
// Nodes live in one array, the root first; the two children of an interior node sit next to each other.
// A leaf covers `count` (>= 1) entries of triangleOrder() from `start`; an interior node has count 0 and
// its first child at `start`. A mesh without triangles has no nodes: every query finds nothing.
//
// Every vertex of a triangle also belongs to exactly one leaf that holds it (the first met going down the
// tree, left before right), so that the brush gathers vertices leaf by leaf, each once, without marking
// them as visited: a vertex within the brush lies in the box of every leaf holding it, so its own leaf is
// always entered. Listed in that order, the vertices of every subtree are one run of vertexOrder(): a node
// whose box lies wholly within the brush hands out its run without its children being tested.
//
// Build (12 bins): a node with fewer than 5 triangles, or whose centroids do not spread along the widest
// centroid axis (ties: X, then Y), stays a leaf; otherwise the split with the least
// A(left) n(left) + A(right) n(right) wins (A = half the box's surface area, first split on ties),
// except that a node of at most 16 triangles stays a leaf when that cost is not below A(node) n(node).
#include <array>
#include <cstdint>
#include <cstring>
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
    // Gives every vertex of a triangle to one leaf, for forEachVertexNear: once after every build (a
    // separate step, as ray casts alone do not need it).
    void assignVertices(size_t vertexCount, std::span<const Triangle> triangles);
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
    // Calls visit(vertex) for every vertex belonging to a leaf whose box lies within `radius` of the
    // centre (and perhaps for some more of the leaves beside them), once each; nothing before
    // assignVertices. Every vertex closer than `radius` to the centre is among them as long as no vertex
    // moved farther than the radius's margin over the wanted distance since the last refit (the brush
    // widens its radius by the slack for that).
    template <class Visit>
    void forEachVertexNear(Vec3 centre, float radius, Visit&& visit) const;
    // The same vertices in the same order, as runs: visitRun(first, end) for each run [first, end) of
    // vertexOrder(), so that the caller can test a whole run in a loop of its own.
    template <class VisitRun>
    void forEachVertexRunNear(Vec3 centre, float radius, VisitRun&& visitRun) const;

    const std::vector<BvhNode>& nodes() const { return nodes_; }
    const std::vector<uint32_t>& triangleOrder() const { return order_; }
    // The vertices belonging to the leaves under node i (its own, for a leaf): vertexOrder() from
    // vertexRanges()[i][0] up to vertexRanges()[i][1].
    const std::vector<uint32_t>& vertexOrder() const { return vertices_; }
    const std::vector<std::array<uint32_t, 2>>& vertexRanges() const { return vertexRanges_; }

    // The sum of the largest vertex movements since the last refit: ray casts widen every box by it and
    // brush queries their radius.
    float slack = 0;

private:
    // The nodes still to visit in a walk down the tree: 64 on the stack, more (a degenerate tree) on the
    // heap, which is emptied first.
    struct NodeStack {
        uint32_t fixed[64];
        std::vector<uint32_t> overflow;
        size_t top = 0;
        void push(uint32_t node) {
            if (top < 64) {
                fixed[top++] = node;
            } else {
                overflow.push_back(node);
            }
        }
        bool pop(uint32_t& node) {
            if (!overflow.empty()) {
                node = overflow.back();
                overflow.pop_back();
                return true;
            }
            if (top == 0) return false;
            node = fixed[--top];
            return true;
        }
    };
    // Calls visit(index, node) for every leaf whose box lies within `radius` of the centre.
    template <class VisitLeaf>
    void forEachLeafNear(Vec3 centre, float radius, VisitLeaf&& visit) const;
    void clearMarks();
    // The box of node i from its triangles (a leaf) or its two children, which must be current.
    void refitNode(uint32_t i, std::span<const Vec3> positions, std::span<const Triangle> triangles);

    std::vector<BvhNode> nodes_;
    std::vector<uint32_t> order_;
    std::vector<uint32_t> parent_;   // per node; the root's is itself
    std::vector<uint32_t> leafOf_;   // per triangle
    std::vector<uint8_t> marked_;    // per node
    std::vector<uint32_t> markedNodes_;
    std::vector<std::array<uint32_t, 2>> vertexRanges_;  // per node
    std::vector<uint32_t> vertices_;
    std::vector<uint32_t> sortScratch_;
};

// Four float lanes (GCC and Clang vector extensions): simd128 in the wasm build, SSE natively.
using FloatLanes = float __attribute__((vector_size(16)));
using IntLanes = int32_t __attribute__((vector_size(16)));

// The box's min and max as lanes x, y, z (the fourth lane holds another coordinate of the box).
inline void boxLanes(const BvhBox& box, FloatLanes& low, FloatLanes& high) {
    static_assert(sizeof(BvhBox) == 24);
    const char* bytes = reinterpret_cast<const char*>(&box);
    FloatLanes highFrom;
    std::memcpy(&low, bytes, 16);           // min.x, min.y, min.z, (max.x)
    std::memcpy(&highFrom, bytes + 8, 16);  // (min.z), max.x, max.y, max.z
    high = __builtin_shufflevector(highFrom, highFrom, 1, 2, 3, 0);
}

// The squared distance from p to the box: per axis the gap below min or above max (0 inside), squared and
// summed x, y, z in that order. The three axes are taken at once; the sum is the scalar one's exactly.
inline float squaredDistanceToBox(Vec3 p, const BvhBox& box) {
    FloatLanes low, high;
    boxLanes(box, low, high);
    const FloatLanes at{p.x, p.y, p.z, 0};
    const FloatLanes zero{0, 0, 0, 0};
    const FloatLanes below = low - at, above = at - high;
    const FloatLanes gap = below > zero ? below : above > zero ? above : zero;
    const FloatLanes squared = gap * gap;
    return (squared[0] + squared[1]) + squared[2];
}

// The squared distance from p to the box's farthest corner.
inline float squaredDistanceToFarthestCorner(Vec3 p, const BvhBox& box) {
    FloatLanes low, high;
    boxLanes(box, low, high);
    const FloatLanes at{p.x, p.y, p.z, 0};
    const FloatLanes toLow = at - low, toHigh = high - at;
    const FloatLanes lowSquared = toLow * toLow, highSquared = toHigh * toHigh;
    const FloatLanes squared = lowSquared > highSquared ? lowSquared : highSquared;
    return (squared[0] + squared[1]) + squared[2];
}

template <class VisitLeaf>
void SculptBvh::forEachLeafNear(Vec3 centre, float radius, VisitLeaf&& visit) const {
    if (nodes_.empty()) return;
    const float limit = radius * radius;
    // a NaN distance enters, as a comparison with it is false
    if (squaredDistanceToBox(centre, nodes_[0].box) > limit) return;
    NodeStack stack;
    stack.push(0);
    uint32_t index = 0;
    // children are tested before they are pushed
    while (stack.pop(index)) {
        const BvhNode& node = nodes_[index];
        if (node.count) {
            visit(index, node);
            continue;
        }
        if (!(squaredDistanceToBox(centre, nodes_[node.start].box) > limit)) stack.push(node.start);
        if (!(squaredDistanceToBox(centre, nodes_[node.start + 1].box) > limit)) stack.push(node.start + 1);
    }
}

template <class Visit>
void SculptBvh::forEachTriangleNear(Vec3 centre, float radius, Visit&& visit) const {
    forEachLeafNear(centre, radius, [&](uint32_t, const BvhNode& node) {
        for (uint32_t i = node.start; i < node.start + node.count; ++i) visit(order_[i]);
    });
}

template <class Visit>
void SculptBvh::forEachVertexNear(Vec3 centre, float radius, Visit&& visit) const {
    forEachVertexRunNear(centre, radius, [&](const uint32_t* first, const uint32_t* end) {
        for (const uint32_t* v = first; v != end; ++v) visit(*v);
    });
}

template <class VisitRun>
void SculptBvh::forEachVertexRunNear(Vec3 centre, float radius, VisitRun&& visitRun) const {
    if (nodes_.empty() || vertexRanges_.size() != nodes_.size()) return;  // no vertices assigned yet
    const float limit = radius * radius;
    if (squaredDistanceToBox(centre, nodes_[0].box) > limit) return;
    NodeStack stack;
    stack.push(0);
    uint32_t index = 0;
    while (stack.pop(index)) {
        const BvhNode& node = nodes_[index];
        // a leaf, or a node wholly within the radius (so is every leaf under it): its run of vertices
        if (node.count || squaredDistanceToFarthestCorner(centre, node.box) <= limit) {
            const auto [first, end] = vertexRanges_[index];
            if (first < end) visitRun(vertices_.data() + first, vertices_.data() + end);
            continue;
        }
        if (!(squaredDistanceToBox(centre, nodes_[node.start].box) > limit)) stack.push(node.start);
        if (!(squaredDistanceToBox(centre, nodes_[node.start + 1].box) > limit)) stack.push(node.start + 1);
    }
}

}  // namespace glyptane::engine
