#pragma once
// ThicknessRayTree: the triangle hierarchy the print check casts its wall-thickness rays through.
//
// The check casts about 2000 rays into meshes of a million triangles and more, so building the hierarchy
// is nearly all of its cost, and the build is what this tree is made for: every triangle gets the
// Morton code of its first corner's cell (10 bits per axis over the positions' box), a radix sort of the
// codes orders the triangles, runs of kLeafSize of them become leaves, and a complete binary tree over the
// leaves (implicit: node i has the children 2i + 1 and 2i + 2) gets its boxes from the leaves up. Boxes
// are floats, widened by a millionth of the positions' box (and by more than their rounding) so that no
// hit the triangle test accepts (its barycentric tolerance lets a hit stray a billionth of an edge
// outside) is cut away. Nothing is kept per triangle but its place in the order.
//
// nearest gives exactly what testing every triangle would: the smallest distance t > minT of a triangle
// the ray meets and accept lets through (the triangle test is the one the check has always used, in
// double, on the float positions), with one of the triangles at that distance. The positions and
// triangles must outlive the tree; every index must be below positions.size().
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "geometry/MeshTypes.h"

namespace glyptane {

class ThicknessRayTree {
public:
    static constexpr size_t kLeafSize = 8;

    struct Hit {
        uint32_t triangle = 0;
        double t = 0;  // distance along the (unit) direction
    };

    ThicknessRayTree(std::span<const Vec3> positions, std::span<const std::array<uint32_t, 3>> triangles);

    // Moller-Trumbore in double: the distance to triangle i along the ray, negative when the ray misses
    // it, runs parallel to it or the triangle has no area.
    double distance(uint32_t i, Vec3d origin, Vec3d direction) const;

    template <class Accept>
    std::optional<Hit> nearest(Vec3d origin, Vec3d direction, double minT, Accept accept) const;

private:
    struct Box {
        float lo[3], hi[3];
    };
    // The entry into box b of the ray origin + t direction (inverse: the direction's reciprocals),
    // clipped to [lo, hi]: true and lo raised, hi lowered, when the ray crosses the box there.
    static bool clip(const Box& b, const Vec3d& origin, const Vec3d& inverse, double& lo, double& hi) {
        if (b.lo[0] > b.hi[0]) return false;  // a node over padding slots only holds nothing
        for (int a = 0; a < 3; ++a) {
            double t1 = (double(b.lo[a]) - origin[a]) * inverse[a], t2 = (double(b.hi[a]) - origin[a]) * inverse[a];
            if (t1 > t2) std::swap(t1, t2);
            // a direction along the slab gives infinities, or NaN when the origin lies on its plane: no limit
            if (t1 == t1) lo = t1 > lo ? t1 : lo;
            if (t2 == t2) hi = t2 < hi ? t2 : hi;
        }
        return lo <= hi;
    }

    std::span<const Vec3> positions_;
    std::span<const std::array<uint32_t, 3>> triangles_;
    size_t count_ = 0;
    std::unique_ptr<uint32_t[]> order_;  // triangle indices in Morton order; leaf k holds order_[8k, 8k + 8)
    std::unique_ptr<Box[]> nodes_;       // the complete tree; the leaves are the last leafSlots_ nodes
    size_t leafSlots_ = 0;               // a power of two; slots past the last leaf hold empty boxes
};

template <class Accept>
std::optional<ThicknessRayTree::Hit> ThicknessRayTree::nearest(Vec3d origin, Vec3d direction, double minT,
                                                               Accept accept) const {
    if (count_ == 0) return std::nullopt;
    const Vec3d inverse{1.0 / direction.x, 1.0 / direction.y, 1.0 / direction.z};
    Hit best{0, std::numeric_limits<double>::infinity()};
    bool found = false;
    const size_t firstLeaf = leafSlots_ - 1;
    struct Pending {
        size_t node;
        double entry;  // where the ray enters its box
    };
    Pending stack[64];  // one pending sibling per level; the tree has at most 32 levels
    int top = 0;
    double rootLo = minT, rootHi = best.t;
    if (clip(nodes_[0], origin, inverse, rootLo, rootHi)) stack[top++] = {0, rootLo};
    while (top > 0) {
        const Pending pending = stack[--top];
        if (pending.entry > best.t) continue;  // a nearer hit was found since the box was entered
        const size_t node = pending.node;
        if (node < firstLeaf) {
            // the nearer child is walked first, so that its hits prune the other
            const size_t left = 2 * node + 1, right = left + 1;
            double leftLo = minT, leftHi = best.t, rightLo = minT, rightHi = best.t;
            const bool leftIn = clip(nodes_[left], origin, inverse, leftLo, leftHi);
            const bool rightIn = clip(nodes_[right], origin, inverse, rightLo, rightHi);
            if (leftIn && rightIn) {
                const bool leftFirst = leftLo <= rightLo;
                stack[top++] = leftFirst ? Pending{right, rightLo} : Pending{left, leftLo};
                stack[top++] = leftFirst ? Pending{left, leftLo} : Pending{right, rightLo};
            } else if (leftIn) {
                stack[top++] = {left, leftLo};
            } else if (rightIn) {
                stack[top++] = {right, rightLo};
            }
            continue;
        }
        const size_t begin = (node - firstLeaf) * kLeafSize;
        const size_t end = std::min(begin + kLeafSize, count_);
        for (size_t k = begin; k < end; ++k) {
            const uint32_t i = order_[k];
            const double d = distance(i, origin, direction);
            // a later triangle replaces the best only when strictly nearer
            if (d > minT && d < best.t && accept(i)) {
                best = {i, d};
                found = true;
            }
        }
    }
    if (!found) return std::nullopt;
    return best;
}

}  // namespace glyptane
