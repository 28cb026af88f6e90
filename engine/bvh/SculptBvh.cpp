#include "engine/bvh/SculptBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/mesh/IndexSort.h"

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

inline void grow(BvhBox& b, const BvhBox& o) {
    b.min = {std::min(b.min.x, o.min.x), std::min(b.min.y, o.min.y), std::min(b.min.z, o.min.z)};
    b.max = {std::max(b.max.x, o.max.x), std::max(b.max.y, o.max.y), std::max(b.max.z, o.max.z)};
}

// Four-lane float vectors (GCC and Clang vector extensions): the build's boxes are grown four
// components at a time, which the wasm build turns into simd128 and the native one into SSE.
using V4 = float __attribute__((vector_size(16)));

// written as selects: GCC makes minps/maxps of them and clang for wasm f32x4.pmin/pmax (its
// __builtin_elementwise_min would call fminf lane by lane)
inline V4 vmin(V4 a, V4 b) { return b < a ? b : a; }
inline V4 vmax(V4 a, V4 b) { return a < b ? b : a; }

constexpr V4 kEmptyMin{1e30f, 1e30f, 1e30f, 1e30f};
constexpr V4 kEmptyMax{-1e30f, -1e30f, -1e30f, -1e30f};

struct Box4 {
    V4 min = kEmptyMin, max = kEmptyMax;
    void grow(V4 lo, V4 hi) {
        min = vmin(min, lo);
        max = vmax(max, hi);
    }
    void grow(const Box4& o) { grow(o.min, o.max); }
    BvhBox box() const { return {{min[0], min[1], min[2]}, {max[0], max[1], max[2]}}; }
};

// One triangle during the build: its box (the centroid is the box centre).
struct Item {
    V4 min, max;
};

struct Bin {
    Box4 box;
    Box4 centroids;
    uint32_t count = 0;
};

struct Task {
    uint32_t node, begin, end;
    Box4 centroids;
};

float halfArea(const Box4& b) { return halfArea(b.box()); }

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
    vertexRanges_.clear();
    vertices_.clear();
    slack = 0;
    const auto n = uint32_t(triangles.size());
    if (n == 0) return;

    std::vector<Item> items(n);
    std::vector<uint32_t> order(n);
    std::vector<uint8_t> binOf(n);
    Box4 rootBox, rootCentroids;
    const V4 half{0.5f, 0.5f, 0.5f, 0.5f};
    for (uint32_t i = 0; i < n; ++i) {
        const Triangle& t = triangles[i];
        const Vec3 a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
        const V4 va{a.x, a.y, a.z, 0}, vb{b.x, b.y, b.z, 0}, vc{c.x, c.y, c.z, 0};
        items[i] = {vmin(vmin(va, vb), vc), vmax(vmax(va, vb), vc)};
        order[i] = i;
        rootBox.grow(items[i].min, items[i].max);
        const V4 centroid = (items[i].min + items[i].max) * half;
        rootCentroids.grow(centroid, centroid);
    }

    nodes_.reserve(size_t(n) + 1);
    nodes_.push_back({rootBox.box(), 0, n});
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

        const V4 extent = task.centroids.max - task.centroids.min;
        int axis = 0;
        if (extent[1] > extent[axis]) axis = 1;
        if (extent[2] > extent[axis]) axis = 2;
        if (!(extent[axis] > 0)) continue;

        const float low = task.centroids.min[axis];
        const float scale = float(kBins) / extent[axis];
        Bin bins[kBins];
        for (uint32_t i = task.begin; i < task.end; ++i) {
            const Item& item = items[i];
            const V4 centroid = (item.min + item.max) * half;
            int b = int((centroid[axis] - low) * scale);
            b = b < 0 ? 0 : b > kBins - 1 ? kBins - 1 : b;
            binOf[i] = uint8_t(b);
            Bin& bin = bins[b];
            bin.box.grow(item.min, item.max);
            bin.centroids.grow(centroid, centroid);
            ++bin.count;
        }

        // costs of the 11 split positions: left = bins 0..k, right = bins k+1..11
        float rightArea[kBins];
        uint32_t rightCount[kBins];
        {
            Box4 box;
            uint32_t total = 0;
            for (int k = kBins - 1; k > 0; --k) {
                box.grow(bins[k].box);
                total += bins[k].count;
                rightArea[k] = halfArea(box);
                rightCount[k] = total;
            }
        }
        int best = -1;
        float bestCost = std::numeric_limits<float>::infinity();
        {
            Box4 box;
            uint32_t total = 0;
            for (int k = 0; k < kBins - 1; ++k) {
                box.grow(bins[k].box);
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
            if (binOf[i] <= best) {
                ++i;
            } else {
                --j;
                std::swap(items[i], items[j]);
                std::swap(order[i], order[j]);
                std::swap(binOf[i], binOf[j]);
            }
        }
        if (i == task.begin || i == task.end) continue;

        Box4 leftBox, leftCentroids, rightBox, rightCentroids;
        for (int k = 0; k < kBins; ++k) {
            if (!bins[k].count) continue;
            (k <= best ? leftBox : rightBox).grow(bins[k].box);
            (k <= best ? leftCentroids : rightCentroids).grow(bins[k].centroids);
        }
        const auto left = uint32_t(nodes_.size());
        nodes_[task.node].start = left;
        nodes_[task.node].count = 0;
        nodes_.push_back({leftBox.box(), 0, 0});
        nodes_.push_back({rightBox.box(), 0, 0});
        stack.push_back({left + 1, i, task.end, rightCentroids});
        stack.push_back({left, task.begin, i, leftCentroids});
    }

    order_ = std::move(order);
    parent_.assign(nodes_.size(), 0);
    leafOf_.assign(n, 0);
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
        const BvhNode& node = nodes_[i];
        if (node.count) {
            for (uint32_t k = node.start; k < node.start + node.count; ++k) leafOf_[order_[k]] = i;
        } else {
            parent_[node.start] = parent_[node.start + 1] = i;
        }
    }
    marked_.assign(nodes_.size(), 0);
    markedNodes_.clear();
}

void SculptBvh::assignVertices(size_t vertexCount, std::span<const Triangle> triangles) {
    vertexRanges_.assign(nodes_.size(), {0, 0});
    vertices_.clear();
    if (nodes_.empty()) return;  // a mesh without triangles has no hierarchy and no vertex in it
    std::vector<uint8_t> taken(vertexCount, 0);
    // depth first, left before right; a node is met twice: going down (its run starts) and, for an
    // interior node, once more after its children (its run ends)
    std::vector<std::pair<uint32_t, bool>> stack{{0, false}};
    while (!stack.empty()) {
        const auto [i, after] = stack.back();
        stack.pop_back();
        if (after) {
            vertexRanges_[i][1] = uint32_t(vertices_.size());
            continue;
        }
        vertexRanges_[i][0] = uint32_t(vertices_.size());
        const BvhNode& node = nodes_[i];
        if (!node.count) {
            stack.push_back({i, true});
            stack.push_back({node.start + 1, false});
            stack.push_back({node.start, false});
            continue;
        }
        for (uint32_t k = node.start; k < node.start + node.count; ++k) {
            for (uint32_t v : triangles[order_[k]]) {
                if (taken[v]) continue;
                taken[v] = 1;
                vertices_.push_back(v);
            }
        }
        vertexRanges_[i][1] = uint32_t(vertices_.size());
    }
}

void SculptBvh::markMoved(uint32_t triangle) {
    const uint32_t leaf = leafOf_[triangle];
    if (marked_[leaf]) return;
    marked_[leaf] = 1;
    markedNodes_.push_back(leaf);
}

void SculptBvh::clearMarks() {
    for (uint32_t node : markedNodes_) marked_[node] = 0;
    markedNodes_.clear();
}

void SculptBvh::refitMarked(std::span<const Vec3> positions, std::span<const Triangle> triangles) {
    if (markedNodes_.size() * 8 > nodes_.size()) {
        refit(positions, triangles);
        return;
    }
    // every ancestor of a marked leaf, once; children sit after their parents, so going from the highest
    // index down recomputes children before the nodes that unite them
    const size_t leaves = markedNodes_.size();
    for (size_t i = 0; i < leaves; ++i) {
        for (uint32_t node = markedNodes_[i]; node != 0;) {
            node = parent_[node];
            if (marked_[node]) break;
            marked_[node] = 1;
            markedNodes_.push_back(node);
        }
    }
    sortIndices(markedNodes_, sortScratch_);
    for (size_t k = markedNodes_.size(); k-- > 0;) refitNode(markedNodes_[k], positions, triangles);
    clearMarks();
    slack = 0;
}

void SculptBvh::refitNode(uint32_t i, std::span<const Vec3> positions, std::span<const Triangle> triangles) {
    BvhNode& node = nodes_[i];
    BvhBox box;
    if (node.count) {
        Box4 lanes;
        for (uint32_t k = node.start; k < node.start + node.count; ++k) {
            for (uint32_t v : triangles[order_[k]]) {
                const Vec3 p = positions[v];
                const V4 at{p.x, p.y, p.z, 0};
                lanes.grow(at, at);
            }
        }
        box = lanes.box();
    } else {
        box = nodes_[node.start].box;
        grow(box, nodes_[node.start + 1].box);
    }
    node.box = box;
}

void SculptBvh::refit(std::span<const Vec3> positions, std::span<const Triangle> triangles) {
    for (size_t i = nodes_.size(); i-- > 0;) refitNode(uint32_t(i), positions, triangles);
    clearMarks();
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
            float t1 = (box.min[k] - slack - origin[k]) * inv[k];
            float t2 = (box.max[k] + slack - origin[k]) * inv[k];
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
