#include "geometry/boolean/TriangleSoup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "geometry/boolean/TriangleRays.h"

namespace glyptane {

namespace {

constexpr int kLeafLimit = 5;  // a node of fewer items is a leaf
// Splits are at the median, so the tree is at most 32 levels deep and a depth-first walk holds at most
// one pending sibling per level.
constexpr int kStackDepth = 66;

// The items of a node are sorted, stably, by centroid on the node's split axis. Stable sorts nested down
// the tree order the items of a node by its axis, then its parent's axis, and so on up to the root's,
// then by triangle index: a total order, so a node only needs its median (nth_element) and the items
// of a leaf are put in their parent's order at the end. The tree is the same as with a full stable
// sort at every node, in O(n log n).
struct AxisChain {
    uint8_t axes[40];  // the split axes from this node's parent up to the root, repeats merged
    uint8_t length = 0;

    AxisChain below(int axis) const {
        AxisChain c;
        c.axes[0] = uint8_t(axis);
        c.length = 1;
        for (uint8_t i = 0; i < length && c.length < sizeof(c.axes); ++i)
            if (axes[i] != c.axes[c.length - 1]) c.axes[c.length++] = axes[i];
        return c;
    }
};

void buildBVH(TriangleSoup& soup) {
    TriangleBVH& bvh = soup.bvh;
    const size_t n = soup.size();
    bvh.nodes.clear();
    bvh.items.resize(n);
    std::iota(bvh.items.begin(), bvh.items.end(), 0);
    if (n == 0) return;
    // centroids as arrays, so that a comparison reads its key by index instead of choosing a member
    std::vector<std::array<double, 3>> centroid(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3d c = (soup.lower[i] + soup.upper[i]) * 0.5;
        centroid[i] = {c.x, c.y, c.z};
    }
    const std::array<double, 3>* key = centroid.data();
    auto less = [key](const AxisChain& chain, int32_t a, int32_t b) {
        const std::array<double, 3>&ca = key[size_t(a)], &cb = key[size_t(b)];
        for (uint8_t i = 0; i < chain.length; ++i) {
            const double ka = ca[chain.axes[i]], kb = cb[chain.axes[i]];
            if (ka != kb) return ka < kb;
        }
        return a < b;
    };

    struct Work {
        int32_t node, start, end;
        AxisChain chain;  // the order the items are in, as the parent left them
    };
    struct Keyed {
        double key;  // the centroid on the node's split axis
        int32_t item;
    };
    std::vector<Keyed> keyed;
    std::vector<Work> stack{{0, 0, int32_t(n), {}}};
    bvh.nodes.reserve(n + 1);  // leaves hold 2 to 4 items, so there are fewer than n nodes
    bvh.nodes.emplace_back();
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        const double inf = std::numeric_limits<double>::infinity();
        Vec3d lo{inf, inf, inf}, hi{-inf, -inf, -inf}, cmin = lo, cmax = hi;
        for (int32_t i = w.start; i < w.end; ++i) {
            const auto t = size_t(bvh.items[size_t(i)]);
            const Vec3d l = soup.lower[t], u = soup.upper[t], c{key[t][0], key[t][1], key[t][2]};
            lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
            hi = {std::max(hi.x, u.x), std::max(hi.y, u.y), std::max(hi.z, u.z)};
            cmin = {std::min(cmin.x, c.x), std::min(cmin.y, c.y), std::min(cmin.z, c.z)};
            cmax = {std::max(cmax.x, c.x), std::max(cmax.y, c.y), std::max(cmax.z, c.z)};
        }
        const int32_t count = w.end - w.start;
        const Vec3d extent = cmax - cmin;
        auto first = bvh.items.begin() + w.start, last = bvh.items.begin() + w.end;
        if (count < kLeafLimit || std::max({extent.x, extent.y, extent.z}) <= 0) {
            std::sort(first, last, [&](int32_t a, int32_t b) { return less(w.chain, a, b); });
            bvh.nodes[size_t(w.node)] = {lo, hi, w.start, count};
            continue;
        }
        const int axis = (extent.x >= extent.y && extent.x >= extent.z) ? 0 : (extent.y >= extent.z ? 1 : 2);
        const AxisChain chain = w.chain.below(axis);
        const int32_t mid = (w.start + w.end) / 2;
        // the median is chosen among (key, item) pairs side by side, read in order, rather than through
        // the items' indices into the centroids; the order is the same, so the halves are too
        keyed.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t t = *(first + i);
            keyed[size_t(i)] = {key[size_t(t)][size_t(axis)], t};
        }
        std::nth_element(keyed.begin(), keyed.begin() + (mid - w.start), keyed.end(),
                         [&](const Keyed& a, const Keyed& b) {
                             return a.key != b.key ? a.key < b.key : less(chain, a.item, b.item);
                         });
        for (int32_t i = 0; i < count; ++i) *(first + i) = keyed[size_t(i)].item;
        const auto k = int32_t(bvh.nodes.size());
        bvh.nodes[size_t(w.node)] = {lo, hi, k, 0};
        bvh.nodes.emplace_back();
        bvh.nodes.emplace_back();
        stack.push_back({k, w.start, mid, chain});
        stack.push_back({k + 1, mid, w.end, chain});
    }
}

// Normals, plane offsets and boxes of the triangles.
void computeTriangleData(TriangleSoup& soup) {
    const size_t n = soup.triangles.size();
    soup.normals.resize(n);
    soup.offsets.resize(n);
    soup.lower.resize(n);
    soup.upper.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Vec3d a = soup.corner(i, 0), b = soup.corner(i, 1), c = soup.corner(i, 2);
        Vec3d normal = cross(b - a, c - a);
        double len = length(normal);
        normal = len > 1e-14 ? normal / len : Vec3d{};
        soup.normals[i] = normal;
        soup.offsets[i] = dot(normal, a);
        for (int k = 0; k < 3; ++k) {
            soup.lower[i][k] = std::min({a[k], b[k], c[k]});
            soup.upper[i][k] = std::max({a[k], b[k], c[k]});
        }
    }
}

// Spreads the low 10 bits of v so that two zero bits follow each one.
uint32_t spreadBits(uint32_t v) {
    v &= 0x3ffu;
    v = (v | (v << 16)) & 0x030000ffu;
    v = (v | (v << 8)) & 0x0300f00fu;
    v = (v | (v << 4)) & 0x030c30c3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

// A hierarchy for rays, built in linear time: the triangles sorted by the Morton code of their box
// centres (a radix sort), each node split where the highest differing bit of its codes changes (at the
// middle when all codes are equal), the boxes filled in from the leaves up. Depth: at most 30 levels of
// code bits and then halvings, below the 66 pending entries the ray walks keep.
void buildMortonBVH(TriangleSoup& soup) {
    TriangleBVH& bvh = soup.bvh;
    const size_t n = soup.size();
    bvh.nodes.clear();
    bvh.items.assign(n, 0);
    if (n == 0) return;
    const double inf = std::numeric_limits<double>::infinity();
    Vec3d cmin{inf, inf, inf}, cmax{-inf, -inf, -inf};
    for (size_t i = 0; i < n; ++i) {
        const Vec3d c = (soup.lower[i] + soup.upper[i]) * 0.5;
        for (int a = 0; a < 3; ++a) {
            cmin[a] = std::min(cmin[a], c[a]);
            cmax[a] = std::max(cmax[a], c[a]);
        }
    }
    std::vector<uint32_t> codes(n), sortedCodes(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3d c = (soup.lower[i] + soup.upper[i]) * 0.5;
        uint32_t code = 0;
        for (int a = 0; a < 3; ++a) {
            const double extent = cmax[a] - cmin[a];
            double unit = extent > 0 ? (c[a] - cmin[a]) / extent : 0;
            if (!(unit >= 0)) unit = 0;  // NaN from non-finite input too
            if (unit > 1) unit = 1;
            code |= spreadBits(uint32_t(unit * 1023.0)) << (2 - a);
        }
        codes[i] = code;
    }
    // least significant digit first, three passes of 11, 11 and 8 bits; stable, so equal codes keep
    // triangle order
    std::vector<int32_t> order(n), scratch(n);
    std::iota(order.begin(), order.end(), 0);
    for (int shift : {0, 11, 22}) {
        std::vector<uint32_t> counts(2049, 0);
        for (size_t i = 0; i < n; ++i) ++counts[((codes[size_t(order[i])] >> shift) & 2047u) + 1];
        for (size_t d = 1; d < counts.size(); ++d) counts[d] += counts[d - 1];
        for (size_t i = 0; i < n; ++i) scratch[counts[(codes[size_t(order[i])] >> shift) & 2047u]++] = order[i];
        order.swap(scratch);
    }
    for (size_t i = 0; i < n; ++i) sortedCodes[i] = codes[size_t(order[i])];
    bvh.items = std::move(order);

    struct Work {
        int32_t node, start, end;
    };
    std::vector<Work> stack{{0, 0, int32_t(n)}};
    bvh.nodes.reserve(n + 1);
    bvh.nodes.emplace_back();
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        const int32_t count = w.end - w.start;
        if (count < kLeafLimit) {
            bvh.nodes[size_t(w.node)] = {{}, {}, w.start, count};
            continue;
        }
        const uint32_t first = sortedCodes[size_t(w.start)], last = sortedCodes[size_t(w.end - 1)];
        int32_t mid = (w.start + w.end) / 2;
        if (first != last) {
            // the first item whose code has the highest differing bit set
            const uint32_t bit = 1u << (31 - std::countl_zero(first ^ last));
            mid = int32_t(std::partition_point(sortedCodes.begin() + w.start, sortedCodes.begin() + w.end,
                                               [&](uint32_t code) { return (code & bit) == 0; }) -
                          sortedCodes.begin());
        }
        const auto k = int32_t(bvh.nodes.size());
        bvh.nodes[size_t(w.node)] = {{}, {}, k, 0};
        bvh.nodes.emplace_back();
        bvh.nodes.emplace_back();
        stack.push_back({k, w.start, mid});
        stack.push_back({k + 1, mid, w.end});
    }
    // children always come after their parent: one backward pass fills every box
    for (size_t i = bvh.nodes.size(); i-- > 0;) {
        TriangleBVH::Node& node = bvh.nodes[i];
        Vec3d lo{inf, inf, inf}, hi{-inf, -inf, -inf};
        if (node.count > 0) {
            for (int32_t j = node.start; j < node.start + node.count; ++j) {
                const auto t = size_t(bvh.items[size_t(j)]);
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], soup.lower[t][a]);
                    hi[a] = std::max(hi[a], soup.upper[t][a]);
                }
            }
        } else {
            const TriangleBVH::Node &l = bvh.nodes[size_t(node.start)], &r = bvh.nodes[size_t(node.start + 1)];
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(l.lower[a], r.lower[a]);
                hi[a] = std::max(l.upper[a], r.upper[a]);
            }
        }
        node.lower = lo;
        node.upper = hi;
    }
}

// The eight ray directions of the parity test, in the order they are tried.
struct RayDirections {
    std::array<Vec3d, 8> d;
    RayDirections() {
        const Vec3d raw[8] = {{0.5773, 0.6123, 0.5402},    {-0.4318, 0.2731, 0.8597}, {0.7071, -0.6514, 0.2752},
                              {-0.2153, -0.8417, -0.4952}, {0.9128, 0.1739, -0.3695}, {-0.6283, 0.4817, -0.6110},
                              {0.1336, -0.2957, 0.9459},   {-0.8710, -0.4019, 0.2826}};
        for (int i = 0; i < 8; ++i) d[size_t(i)] = raw[i] / length(raw[i]);
    }
};

}  // namespace

TriangleSoup TriangleSoup::build(const Mesh& mesh, Vec3d offset) {
    TriangleSoup soup;
    soup.positions.reserve(mesh.vertexCount());
    for (Vec3 p : mesh.positions()) soup.positions.push_back(Vec3d(p) + offset);
    for (const auto& t : mesh.fanTriangles()) soup.triangles.push_back({t[0], t[1], t[2]});
    computeTriangleData(soup);
    buildBVH(soup);
    return soup;
}

void TriangleSoup::rebuild() {
    computeTriangleData(*this);
    buildBVH(*this);
}

TriangleSoup triangleSoupFrom(std::span<const Vec3> positions, std::span<const std::array<uint32_t, 3>> triangles) {
    TriangleSoup soup;
    soup.positions.reserve(positions.size());
    for (Vec3 p : positions) soup.positions.push_back(Vec3d(p));
    soup.triangles.reserve(triangles.size());
    for (const auto& t : triangles) soup.triangles.push_back({int32_t(t[0]), int32_t(t[1]), int32_t(t[2])});
    computeTriangleData(soup);
    buildMortonBVH(soup);
    return soup;
}

void TriangleSoup::candidates(Vec3d lo, Vec3d hi, std::vector<int32_t>& out) const {
    if (bvh.nodes.empty()) return;
    int32_t stack[kStackDepth];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const TriangleBVH::Node& node = bvh.nodes[size_t(stack[--top])];
        if (node.lower.x > hi.x || node.upper.x < lo.x || node.lower.y > hi.y || node.upper.y < lo.y ||
            node.lower.z > hi.z || node.upper.z < lo.z)
            continue;
        if (node.count > 0) {
            for (int32_t i = 0; i < node.count; ++i) out.push_back(bvh.items[size_t(node.start + i)]);
            continue;
        }
        stack[top++] = node.start;
        stack[top++] = node.start + 1;
    }
}

bool pointInSolid(Vec3d p, const TriangleSoup& soup) {
    static const RayDirections directions;
    if (soup.bvh.nodes.empty()) return false;
    int vote = 0;
    int32_t stack[kStackDepth];
    for (const Vec3d& D : directions.d) {
        const Vec3d inv{1.0 / D.x, 1.0 / D.y, 1.0 / D.z};
        int hits = 0;
        bool ambiguous = false;
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const TriangleBVH::Node& node = soup.bvh.nodes[size_t(stack[--top])];
            double tmin = -std::numeric_limits<double>::infinity(), tmax = std::numeric_limits<double>::infinity();
            for (int a = 0; a < 3; ++a) {
                double t1 = (node.lower[a] - p[a]) * inv[a], t2 = (node.upper[a] - p[a]) * inv[a];
                tmin = std::max(tmin, std::min(t1, t2));
                tmax = std::min(tmax, std::max(t1, t2));
            }
            if (tmax < std::max(tmin, 0.0) - 1e-9) continue;
            if (node.count == 0) {
                stack[top++] = node.start;
                stack[top++] = node.start + 1;
                continue;
            }
            for (int32_t i = 0; i < node.count; ++i) {
                auto t = size_t(soup.bvh.items[size_t(node.start + i)]);
                const Vec3d a = soup.corner(t, 0);
                const Vec3d e1 = soup.corner(t, 1) - a, e2 = soup.corner(t, 2) - a;
                const Vec3d h = cross(D, e2);
                const double det = dot(e1, h);
                if (std::abs(det) <= length(e1) * length(e2) * 1e-12) continue;
                const Vec3d s = p - a;
                const double u = dot(s, h) / det;
                if (u < -1e-9 || u > 1 + 1e-9) continue;
                const Vec3d q = cross(s, e1);
                const double v = dot(D, q) / det;
                if (v < -1e-9 || u + v > 1 + 1e-9) continue;
                const double dist = dot(e2, q) / det;
                if (dist < -1e-9) continue;
                ++hits;
                if (u <= 1e-9 || v <= 1e-9 || u + v >= 1 - 1e-9 || dist <= 1e-9) ambiguous = true;
            }
        }
        if (!ambiguous) return hits % 2 == 1;
        vote += hits % 2 == 1 ? 1 : -1;
    }
    return vote > 0;
}

}  // namespace glyptane
