#pragma once
// Checks for boolean results that do not use the boolean's own code: an edge-pairing count, a
// triangle-quality scan, an inside test by vertical ray parity over a grid of the mesh's triangles, a
// Monte-Carlo volume estimate from that test on the inputs, and the exact volume of two intersecting
// balls.
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/Mesh.h"
#include "geometry/Primitives.h"

namespace glyptane::testing {

// Empty when every directed edge of the mesh occurs once and its reverse once, every face is a
// triangle with three different corners and nonzero area; otherwise the first problem found.
inline std::string watertightProblem(const Mesh& mesh, double minDoubleArea = 1e-12) {
    if (mesh.faceCount() == 0) return "no faces";
    std::map<std::pair<VertexIndex, VertexIndex>, int> directed;
    const auto& p = mesh.positions();
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Face face = mesh.face(f);
        if (face.size() != 3) return "face " + std::to_string(f) + " is not a triangle";
        if (face[0] == face[1] || face[1] == face[2] || face[0] == face[2])
            return "face " + std::to_string(f) + " repeats a corner";
        for (VertexIndex v : face)
            if (v < 0 || size_t(v) >= p.size()) return "face " + std::to_string(f) + " is out of range";
        Vec3d a(p[size_t(face[0])]), b(p[size_t(face[1])]), c(p[size_t(face[2])]);
        if (!(length(cross(b - a, c - a)) > minDoubleArea))
            return "face " + std::to_string(f) + " has no area";
        for (size_t k = 0; k < 3; ++k) ++directed[{face[k], face[(k + 1) % 3]}];
    }
    for (const auto& [edge, count] : directed) {
        if (count != 1) return "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " used twice";
        if (!directed.count({edge.second, edge.first}))
            return "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " is open";
    }
    return {};
}

// Inside test for a closed mesh: parity of crossings of the upward vertical ray, with the triangles
// binned by their xy boxes. Sample points are random, so rays through edges have probability zero.
class InsideTest {
public:
    explicit InsideTest(const Mesh& mesh) {
        const auto& p = mesh.positions();
        for (const auto& t : mesh.fanTriangles()) tris_.push_back({Vec3d(p[size_t(t[0])]), Vec3d(p[size_t(t[1])]), Vec3d(p[size_t(t[2])])});
        BoundingBox box = mesh.bounds();
        lo_ = Vec3d(box.min);
        hi_ = Vec3d(box.max);
        const double inf = std::numeric_limits<double>::infinity();
        cells_.assign(kCells * kCells, {});
        for (size_t i = 0; i < tris_.size(); ++i) {
            double x0 = inf, x1 = -inf, y0 = inf, y1 = -inf;
            for (const Vec3d& v : tris_[i]) {
                x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
            }
            for (int cx = cellX(x0); cx <= cellX(x1); ++cx)
                for (int cy = cellY(y0); cy <= cellY(y1); ++cy) cells_[size_t(cy * kCells + cx)].push_back(uint32_t(i));
        }
    }

    bool inside(Vec3d q) const {
        if (q.x < lo_.x || q.x > hi_.x || q.y < lo_.y || q.y > hi_.y || q.z < lo_.z || q.z > hi_.z) return false;
        int crossings = 0;
        for (uint32_t i : cells_[size_t(cellY(q.y) * kCells + cellX(q.x))]) {
            const auto& t = tris_[i];
            auto edge = [&](const Vec3d& a, const Vec3d& b) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
            double e0 = edge(t[0], t[1]), e1 = edge(t[1], t[2]), e2 = edge(t[2], t[0]);
            if (!((e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0))) continue;
            double sum = e0 + e1 + e2;  // barycentric weights: e1 for t0, e2 for t1, e0 for t2
            double z = (e1 * t[0].z + e2 * t[1].z + e0 * t[2].z) / sum;
            if (z > q.z) ++crossings;
        }
        return crossings % 2 == 1;
    }

private:
    static constexpr int kCells = 48;
    int cellX(double x) const { return std::clamp(int((x - lo_.x) / (hi_.x - lo_.x + 1e-9) * kCells), 0, kCells - 1); }
    int cellY(double y) const { return std::clamp(int((y - lo_.y) / (hi_.y - lo_.y + 1e-9) * kCells), 0, kCells - 1); }
    std::vector<std::array<Vec3d, 3>> tris_;
    std::vector<std::vector<uint32_t>> cells_;
    Vec3d lo_, hi_;
};

// A small deterministic generator (the same sequence natively and in wasm).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }  // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int64_t integer(int64_t lo, int64_t hi) { return lo + int64_t(next() % uint64_t(hi - lo + 1)); }

private:
    uint64_t state_;
};

// Volumes of the union, difference and intersection of two closed meshes estimated from the same
// samples, with the standard error of each estimate.
struct VolumeEstimate {
    double unite = 0, difference = 0, intersect = 0;
    double sigmaUnite = 0, sigmaDifference = 0, sigmaIntersect = 0;
};

inline VolumeEstimate estimateVolumes(const Mesh& a, const Mesh& b, int samples, uint64_t seed) {
    InsideTest inA(a), inB(b);
    BoundingBox box = a.bounds();
    box.include(b.bounds());
    const Vec3d lo(box.min), size = Vec3d(box.max) - lo;
    const double boxVolume = size.x * size.y * size.z;
    Random random(seed);
    int u = 0, d = 0, i = 0;
    for (int s = 0; s < samples; ++s) {
        Vec3d q{lo.x + size.x * random.uniform(), lo.y + size.y * random.uniform(), lo.z + size.z * random.uniform()};
        bool ia = inA.inside(q), ib = inB.inside(q);
        u += ia || ib;
        d += ia && !ib;
        i += ia && ib;
    }
    auto estimate = [&](int count, double& sigma) {
        double p = double(count) / samples;
        sigma = boxVolume * std::sqrt(std::max(p * (1 - p), 1.0 / samples) / samples);
        return boxVolume * p;
    };
    VolumeEstimate e;
    e.unite = estimate(u, e.sigmaUnite);
    e.difference = estimate(d, e.sigmaDifference);
    e.intersect = estimate(i, e.sigmaIntersect);
    return e;
}

// Volume of the intersection of balls of radii r and s whose centres are d apart.
inline double lensVolume(double r, double s, double d) {
    const double pi = std::numbers::pi;
    if (d >= r + s) return 0;
    if (d <= std::abs(r - s)) {
        double m = std::min(r, s);
        return 4.0 / 3.0 * pi * m * m * m;
    }
    return pi * (r + s - d) * (r + s - d) * (d * d + 2 * d * s - 3 * s * s + 2 * d * r + 6 * s * r - 3 * r * r) /
           (12 * d);
}

inline double ballVolume(double r) { return 4.0 / 3.0 * std::numbers::pi * r * r * r; }

// For a convex mesh around `centre`: the largest ball inside (nearest face plane) and the smallest ball
// around it (farthest vertex).
inline std::pair<double, double> innerOuterRadius(const Mesh& mesh, Vec3d centre) {
    double inner = std::numeric_limits<double>::infinity(), outer = 0;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Vec3d n = normalizedOrZero(mesh.faceNewellNormal(f));
        Vec3d a(mesh.positions()[size_t(mesh.face(f)[0])]);
        inner = std::min(inner, dot(n, a - centre));
    }
    for (Vec3 p : mesh.positions()) outer = std::max(outer, length(Vec3d(p) - centre));
    return {inner, outer};
}

inline Mesh primitive(PrimitiveKind kind, Vec3 size, int64_t segments = 32, int64_t rings = 16) {
    return buildPrimitive({kind, size, segments, rings});
}

inline Mat4 rotationTranslation(Vec3d axis, double angle, Vec3d translation) {
    axis = normalizedOrZero(axis);
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Mat4 m;
    const double x = axis.x, y = axis.y, z = axis.z;
    m(0, 0) = t * x * x + c, m(0, 1) = t * x * y - s * z, m(0, 2) = t * x * z + s * y;
    m(1, 0) = t * x * y + s * z, m(1, 1) = t * y * y + c, m(1, 2) = t * y * z - s * x;
    m(2, 0) = t * x * z - s * y, m(2, 1) = t * y * z + s * x, m(2, 2) = t * z * z + c;
    m(0, 3) = translation.x, m(1, 3) = translation.y, m(2, 3) = translation.z;
    return m;
}

}  // namespace glyptane::testing
