#include "core/exchange/ThicknessRayTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "geometry/boolean/TriangleRays.h"

namespace glyptane {

namespace {

// The low 10 bits of v spread so that two zero bits follow each one.
constexpr uint32_t spreadBits(uint32_t v) {
    v &= 0x3ffu;
    v = (v | (v << 16)) & 0x030000ffu;
    v = (v | (v << 8)) & 0x0300f00fu;
    v = (v | (v << 4)) & 0x030c30c3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

struct SpreadTable {
    uint32_t bits[1024];
    constexpr SpreadTable() : bits() {
        for (uint32_t v = 0; v < 1024; ++v) bits[v] = spreadBits(v);
    }
};
constexpr SpreadTable kSpread;

// A coordinate's cell of 1024 along an axis, scale being 1024 / extent; NaN and values outside land on
// the ends.
uint32_t cell(float v, float low, float scale) {
    const float unit = (v - low) * scale;
    if (!(unit > 0)) return 0;
    return unit >= 1023.0f ? 1023u : uint32_t(unit);
}

// Running bounds, each one minimum or maximum instruction. A NaN is carried into the bound, so a NaN
// anywhere shows in the positions' box.
inline void widen(float& lo, float& hi, float v) {
    lo = lo < v ? lo : v;
    hi = hi > v ? hi : v;
}

// Running bounds that pass over a NaN: a triangle with a non-finite corner is never hit (the triangle
// test gives no distance for it), so its box does not matter.
inline void widenPastNaN(float& lo, float& hi, float v) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
}

template <bool kHasNaN>
void leafBox(const Vec3* positions, const std::array<uint32_t, 3>* triangles, const uint32_t* order, size_t begin,
             size_t end, float lo[3], float hi[3]) {
    for (size_t k = begin; k < end; ++k)
        for (uint32_t v : triangles[order[k]]) {
            const Vec3 p = positions[v];
            if constexpr (kHasNaN) {
                widenPastNaN(lo[0], hi[0], p.x), widenPastNaN(lo[1], hi[1], p.y), widenPastNaN(lo[2], hi[2], p.z);
            } else {
                widen(lo[0], hi[0], p.x), widen(lo[1], hi[1], p.y), widen(lo[2], hi[2], p.z);
            }
        }
}

}  // namespace

ThicknessRayTree::ThicknessRayTree(std::span<const Vec3> positions, std::span<const std::array<uint32_t, 3>> triangles)
    : positions_(positions), triangles_(triangles), count_(triangles.size()) {
    const size_t n = count_;
    if (n == 0) return;
    constexpr float inf = std::numeric_limits<float>::infinity();
    float low[3] = {inf, inf, inf}, high[3] = {-inf, -inf, -inf};
    for (const Vec3& p : positions) {
        widen(low[0], high[0], p.x);
        widen(low[1], high[1], p.y);
        widen(low[2], high[2], p.z);
    }
    const bool hasNaN = !(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2]);
    if (hasNaN) {
        std::fill(low, low + 3, inf);
        std::fill(high, high + 3, -inf);
        for (const Vec3& p : positions) {
            widenPastNaN(low[0], high[0], p.x);
            widenPastNaN(low[1], high[1], p.y);
            widenPastNaN(low[2], high[2], p.z);
        }
    }

    // A triangle is placed by its first corner: the Morton code of that vertex's cell of 1024 per axis
    // (a triangle reaches at most its own size beyond the cell, which the leaves' boxes take in). The
    // codes are found once per vertex, then (code << 32 | triangle) is sorted by the code's 30 bits in
    // three stable passes of 10: equal codes keep triangle order, so the tree depends on nothing but the
    // input.
    float scale[3];
    for (int a = 0; a < 3; ++a) {
        const float extent = high[a] - low[a];
        scale[a] = extent > 0 ? 1024.0f / extent : 0;
    }
    auto vertexCodes = std::make_unique_for_overwrite<uint32_t[]>(positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        const Vec3 p = positions[v];
        vertexCodes[v] = kSpread.bits[cell(p.x, low[0], scale[0])] << 2 |
                         kSpread.bits[cell(p.y, low[1], scale[1])] << 1 | kSpread.bits[cell(p.z, low[2], scale[2])];
    }
    auto keys = std::make_unique_for_overwrite<uint64_t[]>(n);
    auto scratch = std::make_unique_for_overwrite<uint64_t[]>(n);
    uint32_t counts[3][1025] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t code = vertexCodes[triangles[i][0]];
        keys[i] = uint64_t(code) << 32 | i;
        ++counts[0][(code & 1023u) + 1];
        ++counts[1][((code >> 10) & 1023u) + 1];
        ++counts[2][(code >> 20) + 1];
    }
    vertexCodes.reset();
    for (int pass = 0; pass < 3; ++pass) {
        uint32_t* start = counts[pass];
        for (size_t d = 1; d < 1025; ++d) start[d] += start[d - 1];
    }
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = 32 + 10 * pass;
        uint32_t* start = counts[pass];
        for (size_t i = 0; i < n; ++i) scratch[start[(keys[i] >> shift) & 1023u]++] = keys[i];
        std::swap(keys, scratch);
    }
    scratch.reset();
    // the last pass places the triangles themselves
    order_ = std::make_unique_for_overwrite<uint32_t[]>(n);
    for (size_t i = 0; i < n; ++i) order_[counts[2][keys[i] >> 52]++] = uint32_t(keys[i]);
    keys.reset();

    // Leaves, widened by pad; pad is at least four units in the last place of the largest coordinate, so
    // the rounding of the widened bound (half a unit) still leaves it outside. Then the parents, from the
    // leaves up; slots past the last leaf hold empty boxes.
    const size_t leaves = (n + kLeafSize - 1) / kLeafSize;
    leafSlots_ = std::bit_ceil(leaves);
    nodes_ = std::make_unique_for_overwrite<Box[]>(2 * leafSlots_ - 1);
    const float largest = std::max({std::fabs(low[0]), std::fabs(low[1]), std::fabs(low[2]), std::fabs(high[0]),
                                    std::fabs(high[1]), std::fabs(high[2])});
    const float diagonal = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                     (high[2] - low[2]) * (high[2] - low[2]));
    const float pad = std::max(1e-6f * diagonal, 4 * std::numeric_limits<float>::epsilon() * largest) + 1e-30f;
    Box* leaf = nodes_.get() + (leafSlots_ - 1);
    for (size_t l = 0; l < leaves; ++l) {
        float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
        const size_t begin = l * kLeafSize, end = std::min(begin + kLeafSize, n);
        if (hasNaN)
            leafBox<true>(positions.data(), triangles.data(), order_.get(), begin, end, lo, hi);
        else
            leafBox<false>(positions.data(), triangles.data(), order_.get(), begin, end, lo, hi);
        for (int a = 0; a < 3; ++a) {
            leaf[l].lo[a] = lo[a] - pad;
            leaf[l].hi[a] = hi[a] + pad;
        }
    }
    for (size_t l = leaves; l < leafSlots_; ++l) leaf[l] = Box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (size_t i = leafSlots_ - 1; i-- > 0;) {
        const Box &l = nodes_[2 * i + 1], &r = nodes_[2 * i + 2];
        for (int a = 0; a < 3; ++a) {
            nodes_[i].lo[a] = std::min(l.lo[a], r.lo[a]);
            nodes_[i].hi[a] = std::max(l.hi[a], r.hi[a]);
        }
    }
}

double ThicknessRayTree::distance(uint32_t i, Vec3d origin, Vec3d direction) const {
    const auto& t = triangles_[i];
    return rayTriangleDistance(Vec3d(positions_[t[0]]), Vec3d(positions_[t[1]]), Vec3d(positions_[t[2]]), origin,
                               direction);
}

}  // namespace glyptane
