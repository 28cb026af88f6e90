#include "engine/bvh/SculptBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glyptane::engine {

namespace {

constexpr int kBins = 12;

// Half the surface area; a negative extent counts as 0, so an empty box has area 0.
float halfArea(const BvhBox& b) {
    const float dx = std::max(0.0f, b.max.x - b.min.x);
    const float dy = std::max(0.0f, b.max.y - b.min.y);
    const float dz = std::max(0.0f, b.max.z - b.min.z);
    return dx * dy + dx * dz + dy * dz;
}

inline void grow(BvhBox& b, Vec3 p) {
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
}

inline void grow(BvhBox& b, const BvhBox& o) {
    b.min = {std::min(b.min.x, o.min.x), std::min(b.min.y, o.min.y), std::min(b.min.z, o.min.z)};
    b.max = {std::max(b.max.x, o.max.x), std::max(b.max.y, o.max.y), std::max(b.max.z, o.max.z)};
}

// One triangle during the build: its box and index (its centroid is the box centre).
struct Item {
    BvhBox box;
    uint32_t triangle;
    Vec3 centroid() const { return (box.min + box.max) * 0.5f; }
};

struct Bin {
    BvhBox box;
    BvhBox centroids;
    uint32_t count = 0;
};

struct Task {
    uint32_t node, begin, end;
    BvhBox centroids;
};

}  // namespace

std::optional<float> intersectTriangle(Vec3 origin, Vec3 direction, Vec3 a, Vec3 b, Vec3 c) {
    // in double, with the barycentric limits widened by 1e-9: a ray through a vertex or an edge shared
    // by several triangles must not slip between them through rounding (as single precision and exact
    // limits let a ray through a sphere's pole do)
    constexpr double kSlack = 1e-9;
    const Vec3d o(origin), d(direction), A(a);
    const Vec3d e1 = Vec3d(b) - A;
    const Vec3d e2 = Vec3d(c) - A;
    const Vec3d p = cross(d, e2);
    const double det = dot(e1, p);
    if (std::fabs(det) < 1e-12) return std::nullopt;
    const double inv = 1.0 / det;
    const Vec3d s = o - A;
    const double u = dot(s, p) * inv;
    if (u < -kSlack || u > 1 + kSlack) return std::nullopt;
    const Vec3d q = cross(s, e1);
    const double v = dot(d, q) * inv;
    if (v < -kSlack || u + v > 1 + kSlack) return std::nullopt;
    const auto t = float(dot(e2, q) * inv);
    if (!(t > 0)) return std::nullopt;
    return t;
}

void SculptBvh::build(std::span<const Vec3> positions, std::span<const Triangle> triangles) {
    nodes_.clear();
    order_.clear();
    slack = 0;
    const auto n = uint32_t(triangles.size());
    if (n == 0) return;

    std::vector<Item> items(n);
    BvhBox rootBox, rootCentroids;
    for (uint32_t i = 0; i < n; ++i) {
        const Triangle& t = triangles[i];
        const Vec3 a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
        Item& item = items[i];
        item.box.min = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
        item.box.max = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
        item.triangle = i;
        grow(rootBox, item.box);
        grow(rootCentroids, item.centroid());
    }

    nodes_.reserve(size_t(n) / 2 + 1);
    nodes_.push_back({rootBox, 0, n});
    std::vector<Task> stack;
    stack.push_back({0, 0, n, rootCentroids});
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        const uint32_t count = task.end - task.begin;
        // stays a leaf unless a split below says otherwise
        nodes_[task.node].start = task.begin;
        nodes_[task.node].count = count;
        if (count < 5) continue;

        const Vec3 extent = task.centroids.max - task.centroids.min;
        int axis = 0;
        if (extent.y > extent[axis]) axis = 1;
        if (extent.z > extent[axis]) axis = 2;
        if (!(extent[axis] > 0)) continue;

        const float low = task.centroids.min[axis];
        const float scale = float(kBins) / extent[axis];
        auto binOf = [&](const Item& item) {
            const float c = (item.box.min[axis] + item.box.max[axis]) * 0.5f;
            const int b = int((c - low) * scale);
            return b < 0 ? 0 : b > kBins - 1 ? kBins - 1 : b;
        };
        Bin bins[kBins];
        for (uint32_t i = task.begin; i < task.end; ++i) {
            const Item& item = items[i];
            Bin& bin = bins[binOf(item)];
            grow(bin.box, item.box);
            grow(bin.centroids, item.centroid());
            ++bin.count;
        }

        // costs of the 11 split positions: left = bins 0..k, right = bins k+1..11
        float rightArea[kBins];
        uint32_t rightCount[kBins];
        {
            BvhBox box;
            uint32_t total = 0;
            for (int k = kBins - 1; k > 0; --k) {
                grow(box, bins[k].box);
                total += bins[k].count;
                rightArea[k] = halfArea(box);
                rightCount[k] = total;
            }
        }
        int best = -1;
        float bestCost = std::numeric_limits<float>::infinity();
        {
            BvhBox box;
            uint32_t total = 0;
            for (int k = 0; k < kBins - 1; ++k) {
                grow(box, bins[k].box);
                total += bins[k].count;
                if (total == 0 || rightCount[k + 1] == 0) continue;
                const float cost = halfArea(box) * float(total) + rightArea[k + 1] * float(rightCount[k + 1]);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = k;
                }
            }
        }
        if (best < 0) continue;
        if (count <= 16 && !(bestCost < halfArea(nodes_[task.node].box) * float(count))) continue;

        // partition in place: bins up to the winner go left
        uint32_t i = task.begin, j = task.end;
        while (i < j) {
            if (binOf(items[i]) <= best) {
                ++i;
            } else {
                std::swap(items[i], items[--j]);
            }
        }
        if (i == task.begin || i == task.end) continue;

        BvhBox leftBox, leftCentroids, rightBox, rightCentroids;
        for (int k = 0; k < kBins; ++k) {
            if (!bins[k].count) continue;
            grow(k <= best ? leftBox : rightBox, bins[k].box);
            grow(k <= best ? leftCentroids : rightCentroids, bins[k].centroids);
        }
        const auto left = uint32_t(nodes_.size());
        nodes_[task.node].start = left;
        nodes_[task.node].count = 0;
        nodes_.push_back({leftBox, 0, 0});
        nodes_.push_back({rightBox, 0, 0});
        stack.push_back({left + 1, i, task.end, rightCentroids});
        stack.push_back({left, task.begin, i, leftCentroids});
    }

    order_.resize(n);
    for (uint32_t i = 0; i < n; ++i) order_[i] = items[i].triangle;
}

void SculptBvh::refit(std::span<const Vec3> positions, std::span<const Triangle> triangles) {
    for (size_t i = nodes_.size(); i-- > 0;) {
        BvhNode& node = nodes_[i];
        BvhBox box;
        if (node.count) {
            for (uint32_t k = node.start; k < node.start + node.count; ++k) {
                const Triangle& t = triangles[order_[k]];
                grow(box, positions[t[0]]);
                grow(box, positions[t[1]]);
                grow(box, positions[t[2]]);
            }
        } else {
            box = nodes_[node.start].box;
            grow(box, nodes_[node.start + 1].box);
        }
        node.box = box;
    }
    slack = 0;
}

std::optional<TriangleHit> SculptBvh::rayCast(Vec3 origin, Vec3 direction, std::span<const Vec3> positions,
                                              std::span<const Triangle> triangles) const {
    if (nodes_.empty()) return std::nullopt;
    // an axis-parallel ray gets a huge finite inverse instead of infinity, so no slab gives 0 * inf
    Vec3 inv;
    for (int k = 0; k < 3; ++k) {
        const float d = direction[k];
        inv[k] = 1.0f / (d != 0 ? d : 1e-30f);
    }
    constexpr float kMiss = std::numeric_limits<float>::infinity();
    float best = std::numeric_limits<float>::infinity();
    uint32_t bestTriangle = 0;
    auto entry = [&](const BvhBox& box) {
        float tmin = 0, tmax = best;
        for (int k = 0; k < 3; ++k) {
            float t1 = (box.min[k] - origin[k]) * inv[k];
            float t2 = (box.max[k] - origin[k]) * inv[k];
            if (t1 > t2) std::swap(t1, t2);
            t2 *= 1.0000004f;  // rounding of the slab distances must not lose a ray grazing a box face
            tmin = t1 > tmin ? t1 : tmin;
            tmax = t2 < tmax ? t2 : tmax;
        }
        return tmin <= tmax ? tmin : kMiss;
    };

    struct Entry {
        uint32_t node;
        float t;
    };
    std::vector<Entry> stack;
    stack.reserve(64);
    const float rootT = entry(nodes_[0].box);
    if (rootT == kMiss) return std::nullopt;
    stack.push_back({0, rootT});
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        if (e.t > best) continue;
        const BvhNode& node = nodes_[e.node];
        if (node.count) {
            for (uint32_t k = node.start; k < node.start + node.count; ++k) {
                const uint32_t triangle = order_[k];
                const Triangle& t = triangles[triangle];
                auto hit = intersectTriangle(origin, direction, positions[t[0]], positions[t[1]], positions[t[2]]);
                if (hit && (*hit < best || (*hit == best && triangle < bestTriangle))) {
                    best = *hit;
                    bestTriangle = triangle;
                }
            }
            continue;
        }
        const float ta = entry(nodes_[node.start].box);
        const float tb = entry(nodes_[node.start + 1].box);
        const bool aFirst = ta <= tb;
        const Entry nearer{aFirst ? node.start : node.start + 1, aFirst ? ta : tb};
        const Entry farther{aFirst ? node.start + 1 : node.start, aFirst ? tb : ta};
        // a missed box has entry infinity and is never pushed, even before the first hit
        if (farther.t <= best && farther.t != kMiss) stack.push_back(farther);
        if (nearer.t <= best && nearer.t != kMiss) stack.push_back(nearer);
    }
    if (best == std::numeric_limits<float>::infinity()) return std::nullopt;
    return TriangleHit{bestTriangle, best};
}

}  // namespace glyptane::engine
