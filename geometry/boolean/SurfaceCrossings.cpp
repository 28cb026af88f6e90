#include "geometry/boolean/SurfaceCrossings.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geometry/boolean/FlatMap.h"
#include "geometry/boolean/Perturbation.h"

namespace glyptane {

namespace {

constexpr double kBoxSlack = 4e-5;  // candidate boxes are widened by this much (mm)

struct Crossing {
    int32_t edge;
    int32_t vertex;
    double t;     // from the edge's first end
    bool enters;  // first to second end goes from the triangle's front to its back
};

// One shape while its crossings are found.
struct Shape {
    ShapeCrossings* out;
    const TriangleSoup* soup;
    bool second;
    std::vector<Vec3d> directions;  // first-order displacement per vertex
    std::vector<Crossing> crossings;
    FlatMap<uint64_t, int32_t> tested;  // (edge, other triangle) -> crossing index, or -1

    PerturbedPoint point(int32_t v) const {
        return {soup->positions[size_t(v)], second ? Vec3d{} : directions[size_t(v)], second};
    }
};

void buildEdges(const TriangleSoup& soup, ShapeCrossings& out) {
    const size_t n = soup.size();
    out.triangleEdges.resize(n);
    out.edges.clear();
    FlatMap<uint64_t, int32_t> ids(n * 2);
    for (size_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t a = soup.triangles[t][size_t(k)], b = soup.triangles[t][size_t((k + 1) % 3)];
            // ends ordered by position, so that a crossing's place along the edge does not depend on how
            // the vertices happen to be numbered
            const Vec3d pa = soup.positions[size_t(a)], pb = soup.positions[size_t(b)];
            const bool aFirst = pa.x != pb.x   ? pa.x < pb.x
                                : pa.y != pb.y ? pa.y < pb.y
                                : pa.z != pb.z ? pa.z < pb.z
                                               : a < b;
            const int32_t lo = aFirst ? a : b, hi = aFirst ? b : a;
            auto [id, inserted] = ids.insert(pairKey(std::min(a, b), std::max(a, b)), int32_t(out.edges.size()));
            if (inserted) out.edges.push_back({lo, hi});
            out.triangleEdges[t][size_t(k)] = *id;
        }
}

// Vertex normals weighted by the triangles' angles at the vertex (a function growing with it), signed: the first
// shape's displacement. Angle weights keep the direction on the outer side of every face around a vertex on a crease (a
// cube's corner, a cone's rim), where an area-weighted one can tip past the smaller faces.
std::vector<Vec3d> vertexDirections(const TriangleSoup& soup, double sign) {
    std::vector<Vec3d> d(soup.positions.size());
    for (size_t t = 0; t < soup.size(); ++t) {
        const Vec3d n = soup.normals[t];
        for (int k = 0; k < 3; ++k) {
            const Vec3d a = soup.corner(t, (k + 1) % 3) - soup.corner(t, k),
                        b = soup.corner(t, (k + 2) % 3) - soup.corner(t, k);
            // 2 sin(angle / 2), which grows with the angle like it: square roots round the same way on
            // every platform, so the decisions do too
            const double la = length(a), lb = length(b);
            const double weight = la > 0 && lb > 0 ? length(a / la - b / lb) : 0;
            d[size_t(soup.triangles[t][size_t(k)])] += n * weight;
        }
    }
    for (Vec3d& v : d) {
        const double l = length(v);
        v = l > 0 ? v * (sign / l) : Vec3d{};
    }
    return d;
}

// The crossing of edge `edge` of `shape` with triangle `face` of the other shape (-1 for none), decided
// the first time it is asked. lo and hi are the orientations of the edge's first and second end
// against the triangle's plane; k the triangle's corners.
int32_t crossingOf(Shape& shape, int32_t edge, int32_t face, const Orientation& lo, const Orientation& hi,
                   const PerturbedPoint (&k)[3], std::vector<Vec3d>& points) {
    const uint64_t key = (uint64_t(uint32_t(edge)) << 32) | uint32_t(face);
    auto [found, inserted] = shape.tested.insert(key, -1);
    if (!inserted) return *found;
    const auto& e = shape.out->edges[size_t(edge)];
    const PerturbedPoint p = shape.point(e[0]), q = shape.point(e[1]);
    if (!segmentCrossesTriangle(p, q, lo, hi, k[0], k[1], k[2])) return -1;
    const double t = crossingFraction(lo, hi);
    const auto vertex = int32_t(points.size());
    points.push_back(t == 1 ? q.p : p.p + (q.p - p.p) * t);
    *found = int32_t(shape.crossings.size());
    shape.crossings.push_back({edge, vertex, t, lo.sign > 0});
    return *found;
}

// Parity of the crossings of the displaced segment from vertex v to a point beyond the other shape.
bool insideOther(const Shape& shape, int32_t v, const Shape& other, std::vector<int32_t>& candidates) {
    const TriangleSoup& o = *other.soup;
    if (o.bvh.nodes.empty()) return false;
    const Vec3d lo = o.bvh.nodes[0].lower, hi = o.bvh.nodes[0].upper;
    const PerturbedPoint p = shape.point(v);
    if (p.p.x < lo.x || p.p.x > hi.x || p.p.y < lo.y || p.p.y > hi.y || p.p.z < lo.z || p.p.z > hi.z) return false;
    PerturbedPoint far{{hi.x + 1 + std::abs(hi.x - lo.x), p.p.y, p.p.z}, {}, shape.second};
    candidates.clear();
    const Vec3d slack{kBoxSlack, kBoxSlack, kBoxSlack};
    o.candidates(p.p - slack, far.p + slack, candidates);
    bool inside = false;
    for (int32_t kt : candidates) {
        const PerturbedPoint k[3] = {other.point(o.triangles[size_t(kt)][0]), other.point(o.triangles[size_t(kt)][1]),
                                     other.point(o.triangles[size_t(kt)][2])};
        const Orientation sp = perturbedOrient(k[0], k[1], k[2], p);
        const Orientation sf = perturbedOrient(k[0], k[1], k[2], far);
        if (segmentCrossesTriangle(p, far, sp, sf, k[0], k[1], k[2])) inside = !inside;
    }
    return inside;
}

// Labels every vertex inside or outside the other solid and orders the crossings along each edge;
// false when they do not fit together.
bool labelAndOrder(Shape& shape, const Shape& other) {
    ShapeCrossings& out = *shape.out;
    const size_t vertexCount = shape.soup->positions.size(), edgeCount = out.edges.size();
    // crossings by edge, by t
    out.edgeStart.assign(edgeCount + 1, 0);
    for (const Crossing& c : shape.crossings) ++out.edgeStart[size_t(c.edge) + 1];
    for (size_t e = 0; e < edgeCount; ++e) out.edgeStart[e + 1] += out.edgeStart[e];
    std::vector<int32_t> order(shape.crossings.size());
    {
        std::vector<uint32_t> fill(out.edgeStart.begin(), out.edgeStart.end() - 1);
        for (size_t i = 0; i < shape.crossings.size(); ++i) order[fill[size_t(shape.crossings[i].edge)]++] = int32_t(i);
    }
    // edges around each vertex
    std::vector<uint32_t> around(vertexCount + 1, 0);
    for (const auto& e : out.edges) {
        ++around[size_t(e[0]) + 1];
        ++around[size_t(e[1]) + 1];
    }
    for (size_t v = 0; v < vertexCount; ++v) around[v + 1] += around[v];
    std::vector<int32_t> aroundEdges(around.back());
    {
        std::vector<uint32_t> fill(around.begin(), around.end() - 1);
        for (size_t e = 0; e < edgeCount; ++e) {
            aroundEdges[fill[size_t(out.edges[e][0])]++] = int32_t(e);
            aroundEdges[fill[size_t(out.edges[e][1])]++] = int32_t(e);
        }
    }

    out.inside.assign(vertexCount, 0);
    std::vector<uint8_t> labelled(vertexCount, 0);
    std::vector<int32_t> queue, candidates;
    for (size_t seed = 0; seed < vertexCount; ++seed) {
        if (labelled[seed] || around[seed] == around[seed + 1]) continue;
        labelled[seed] = 1;
        out.inside[seed] = insideOther(shape, int32_t(seed), other, candidates);
        queue.assign(1, int32_t(seed));
        while (!queue.empty()) {
            const auto v = size_t(queue.back());
            queue.pop_back();
            for (uint32_t i = around[v]; i < around[v + 1]; ++i) {
                const auto e = size_t(aroundEdges[i]);
                const auto w = size_t(out.edges[e][0] == int32_t(v) ? out.edges[e][1] : out.edges[e][0]);
                const uint8_t label = out.inside[v] ^ uint8_t((out.edgeStart[e + 1] - out.edgeStart[e]) & 1);
                if (labelled[w]) {
                    if (out.inside[w] != label) return false;
                    continue;
                }
                labelled[w] = 1;
                out.inside[w] = label;
                queue.push_back(int32_t(w));
            }
        }
    }

    // along each edge the crossings alternate entering and leaving; ties and near-ties in t are
    // settled by that rule, taking the earliest crossing that fits
    out.edgeVertex.resize(order.size());
    out.edgeEnters.resize(order.size());
    std::vector<int32_t> pending;
    for (size_t e = 0; e < edgeCount; ++e) {
        const uint32_t begin = out.edgeStart[e], end = out.edgeStart[e + 1];
        if (begin == end) continue;
        pending.assign(order.begin() + begin, order.begin() + end);
        std::sort(pending.begin(), pending.end(), [&](int32_t a, int32_t b) {
            const Crossing &x = shape.crossings[size_t(a)], &y = shape.crossings[size_t(b)];
            return x.t != y.t ? x.t < y.t : x.vertex < y.vertex;
        });
        bool inside = out.inside[size_t(out.edges[e][0])];
        for (uint32_t slot = begin; slot < end; ++slot) {
            auto fits = std::find_if(pending.begin(), pending.end(),
                                     [&](int32_t c) { return shape.crossings[size_t(c)].enters != inside; });
            if (fits == pending.end()) return false;
            const Crossing& c = shape.crossings[size_t(*fits)];
            out.edgeVertex[slot] = c.vertex;
            out.edgeEnters[slot] = c.enters;
            inside = !inside;
            pending.erase(fits);
        }
        if (inside != bool(out.inside[size_t(out.edges[e][1])])) return false;
    }
    return true;
}

void groupSegments(ShapeCrossings& out, size_t triangleCount, const std::vector<std::array<int32_t, 3>>& raw) {
    out.segmentStart.assign(triangleCount + 1, 0);
    for (const auto& s : raw) ++out.segmentStart[size_t(s[0]) + 1];
    for (size_t t = 0; t < triangleCount; ++t) out.segmentStart[t + 1] += out.segmentStart[t];
    out.segments.resize(raw.size());
    std::vector<uint32_t> fill(out.segmentStart.begin(), out.segmentStart.end() - 1);
    for (const auto& s : raw) out.segments[fill[size_t(s[0])]++] = {s[1], s[2]};
}

}  // namespace

bool ShapeCrossings::touched(size_t triangle) const {
    if (segmentStart[triangle] != segmentStart[triangle + 1]) return true;
    for (int32_t e : triangleEdges[triangle])
        if (edgeStart[size_t(e)] != edgeStart[size_t(e) + 1]) return true;
    return false;
}

SurfaceCrossings::Status SurfaceCrossings::find(const TriangleSoup& first, const TriangleSoup& second, bool outward,
                                                ProgressRange& progress, SurfaceCrossings& out) {
    out.points.clear();
    out.points.reserve(first.positions.size() + second.positions.size());
    out.points.insert(out.points.end(), first.positions.begin(), first.positions.end());
    out.points.insert(out.points.end(), second.positions.begin(), second.positions.end());
    Shape a{
        &out.shapes[0], &first, false, vertexDirections(first, outward ? 1 : -1), {}, FlatMap<uint64_t, int32_t>(0)};
    Shape b{&out.shapes[1], &second, true, {}, {}, FlatMap<uint64_t, int32_t>(0)};
    out.shapes[0].soup = &first;
    out.shapes[0].base = 0;
    out.shapes[1].soup = &second;
    out.shapes[1].base = int32_t(first.positions.size());
    buildEdges(first, out.shapes[0]);
    buildEdges(second, out.shapes[1]);
    a.tested.reserve(first.size());
    b.tested.reserve(second.size());

    // the second shape's crossings get their vertex numbers after the first's vertices; the positions
    // are appended as crossings are found, so numbers are assigned in that order
    std::vector<std::array<int32_t, 3>> segmentsA, segmentsB;  // (triangle, start, end)
    std::vector<int32_t> candidates;
    const Vec3d slack{kBoxSlack, kBoxSlack, kBoxSlack};
    const size_t n = first.size();
    for (size_t t = 0; t < n; ++t) {
        if (t % 256 == 0 && !progress.report(double(t) / double(n))) return Status::cancelled;
        candidates.clear();
        second.candidates(first.lower[t] - slack, first.upper[t] + slack, candidates);
        if (candidates.empty()) continue;
        const auto& tc = first.triangles[t];
        const PerturbedPoint T[3] = {a.point(tc[0]), a.point(tc[1]), a.point(tc[2])};
        for (int32_t kt : candidates) {
            const auto& kc = second.triangles[size_t(kt)];
            const PerturbedPoint K[3] = {b.point(kc[0]), b.point(kc[1]), b.point(kc[2])};
            Orientation tk[3], kt3[3];
            int positive = 0;
            for (int i = 0; i < 3; ++i) {
                tk[i] = perturbedOrient(K[0], K[1], K[2], T[i]);
                positive += tk[i].sign > 0;
            }
            if (positive == 0 || positive == 3) continue;
            positive = 0;
            for (int i = 0; i < 3; ++i) {
                kt3[i] = perturbedOrient(T[0], T[1], T[2], K[i]);
                positive += kt3[i].sign > 0;
            }
            if (positive == 0 || positive == 3) continue;

            int starts = 0, ends = 0;
            int32_t start = -1, end = -1;
            for (int k = 0; k < 3; ++k) {
                const int32_t e = out.shapes[0].triangleEdges[t][size_t(k)];
                const bool forward = out.shapes[0].edges[size_t(e)][0] == tc[size_t(k)];
                const Orientation& from = tk[k];
                const Orientation& to = tk[(k + 1) % 3];
                const int32_t c = crossingOf(a, e, kt, forward ? from : to, forward ? to : from, K, out.points);
                if (c < 0) continue;
                const Crossing& x = a.crossings[size_t(c)];
                // going round T, a crossing into the second solid ends the segment
                if (x.enters == forward) {
                    ++ends;
                    end = x.vertex;
                } else {
                    ++starts;
                    start = x.vertex;
                }
            }
            for (int k = 0; k < 3; ++k) {
                const int32_t e = out.shapes[1].triangleEdges[size_t(kt)][size_t(k)];
                const bool forward = out.shapes[1].edges[size_t(e)][0] == kc[size_t(k)];
                const Orientation& from = kt3[k];
                const Orientation& to = kt3[(k + 1) % 3];
                const int32_t c = crossingOf(b, e, int32_t(t), forward ? from : to, forward ? to : from, T, out.points);
                if (c < 0) continue;
                const Crossing& x = b.crossings[size_t(c)];
                // going round K, a crossing into the first solid starts the segment
                if (x.enters == forward) {
                    ++starts;
                    start = x.vertex;
                } else {
                    ++ends;
                    end = x.vertex;
                }
            }
            if (starts == 0 && ends == 0) continue;
            if (starts != 1 || ends != 1 || start == end) return Status::inconsistent;
            segmentsA.push_back({int32_t(t), start, end});
            segmentsB.push_back({kt, start, end});
        }
    }
    if (!progress.report(1)) return Status::cancelled;
    groupSegments(out.shapes[0], first.size(), segmentsA);
    groupSegments(out.shapes[1], second.size(), segmentsB);
    if (!labelAndOrder(a, b) || !labelAndOrder(b, a)) return Status::inconsistent;
    return Status::ok;
}

}  // namespace glyptane
