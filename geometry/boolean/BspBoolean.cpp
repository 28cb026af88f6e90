/*
 * Combines two meshes by clipping the polygons of each against a tree of the other's planes. Each
 * mesh becomes fan triangles, build sorts them into a CSGTree, and a fixed sequence of clip,
 * invert and build steps for each operation leaves the result in the first tree. Both trees charge
 * one budget and ask one progress channel, and the first status other than ok skips the steps that
 * remain. The surviving polygons are then rounded to floats, joined into an indexed mesh, welded
 * and repaired before the volume is tested.
 */
#include "geometry/boolean/BspBoolean.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "geometry/boolean/MeshRepair.h"

namespace glyptane {

namespace {

constexpr double kSplitEpsilon = 1e-5;
constexpr double kEmptyVolume = 1e-6;
constexpr double kWeld = 1e-4;

// Bit flags, so that OR-ing the vertex types gives the polygon's type: 1 | 2 = 3 spans. Coplanar
// is 0 and changes nothing, so a triangle with one vertex on the plane and two in front counts as
// front and is not cut.
enum : int { kCoplanar = 0, kFront = 1, kBack = 2, kSpanning = 3 };

// Splits `polygon` by `plane` into the four lists (the two coplanar lists may be the same list).
void splitPolygon(const CSGPlane& plane, const CSGPolygon& polygon, std::vector<CSGPolygon>& coplanarFront,
                  std::vector<CSGPolygon>& coplanarBack, std::vector<CSGPolygon>& front,
                  std::vector<CSGPolygon>& back) {
    const auto& v = polygon.vertices;
    const size_t n = v.size();
    int polygonType = 0;
    // Polygons of up to 16 vertices need no heap allocation for their types.
    int typesSmall[16];
    std::vector<int> typesLarge;
    int* types = typesSmall;
    if (n > 16) {
        typesLarge.resize(n);
        types = typesLarge.data();
    }
    for (size_t i = 0; i < n; ++i) {
        const double t = dot(plane.normal, v[i]) - plane.w;
        const int type = t < -kSplitEpsilon ? kBack : t > kSplitEpsilon ? kFront : kCoplanar;
        polygonType |= type;
        types[i] = type;
    }
    switch (polygonType) {
        // A polygon lying in the plane is sorted by its facing. build passes the same list twice
        // and ignores the difference; clipPolygons relies on it.
        case kCoplanar:
            (dot(plane.normal, polygon.plane.normal) > 0 ? coplanarFront : coplanarBack).push_back(polygon);
            return;
        case kFront: front.push_back(polygon); return;
        case kBack: back.push_back(polygon); return;
        default: break;
    }
    CSGPolygon f{{}, polygon.plane}, b{{}, polygon.plane};
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const int ti = types[i], tj = types[j];
        // A vertex on the plane fails neither test and goes into both halves.
        if (ti != kBack) f.vertices.push_back(v[i]);
        if (ti != kFront) b.vertices.push_back(v[i]);
        if ((ti | tj) == kSpanning) {
            // The ends lie beyond the tolerance on opposite sides, so the divisor cannot be zero.
            // With plane.w = 0 and ends at -1 and 3, t = 1 / 4 = 0.25. Both halves receive the
            // identical point.
            const double t = (plane.w - dot(plane.normal, v[i])) / dot(plane.normal, v[j] - v[i]);
            const Vec3d p = v[i] + (v[j] - v[i]) * t;
            f.vertices.push_back(p);
            b.vertices.push_back(p);
        }
    }
    if (f.vertices.size() >= 3) front.push_back(std::move(f));
    if (b.vertices.size() >= 3) back.push_back(std::move(b));
}

// Describes the same points with the sides exchanged: for w = 2, a point at 5 has distance 3, and
// after flipping -5 + 2 = -3.
CSGPlane flipped(const CSGPlane& p) { return {-p.normal, -p.w}; }

}  // namespace

// The charge comes before the work, and using exactly the limit is still ok. The budget is shared
// by both trees, while the counter for cancellation checks belongs to each tree.
CSGTree::Status CSGTree::take(size_t count) {
    budget_.used += (long long)count;
    if (budget_.used > budget_.limit) return Status::exceeded;
    // the cancellation check is a call into the command's channel: every 64 lists is often enough
    if (++sinceCheck_ % 64 == 0 && !progress_.check()) return Status::cancelled;
    return Status::ok;
}

// Can be called again on a filled tree: existing nodes keep their planes and the new polygons are
// sorted down through them. The explicit stack keeps deep trees from exhausting the call stack.
CSGTree::Status CSGTree::build(std::vector<CSGPolygon> polygons) {
    std::vector<std::pair<int32_t, std::vector<CSGPolygon>>> stack;
    stack.emplace_back(0, std::move(polygons));
    while (!stack.empty()) {
        auto [index, list] = std::move(stack.back());
        stack.pop_back();
        if (Status s = take(list.size()); s != Status::ok) return s;
        if (list.empty()) continue;
        // A new node takes the plane of the list's first polygon, so the order of the input shapes
        // the tree.
        if (!nodes_[size_t(index)].plane) nodes_[size_t(index)].plane = list.front().plane;
        const CSGPlane plane = *nodes_[size_t(index)].plane;
        std::vector<CSGPolygon> front, back;
        {
            // This reference must end with the block: the emplace_back calls below can reallocate
            // nodes_ and leave it dangling.
            auto& own = nodes_[size_t(index)].polygons;
            for (const CSGPolygon& p : list) splitPolygon(plane, p, own, own, front, back);
        }
        if (!front.empty()) {
            if (nodes_[size_t(index)].front < 0) {
                // The size before emplace_back is the index the new node will get, so the link has
                // to be set first.
                nodes_[size_t(index)].front = int32_t(nodes_.size());
                nodes_.emplace_back();
            }
            stack.emplace_back(nodes_[size_t(index)].front, std::move(front));
        }
        if (!back.empty()) {
            if (nodes_[size_t(index)].back < 0) {
                nodes_[size_t(index)].back = int32_t(nodes_.size());
                nodes_.emplace_back();
            }
            stack.emplace_back(nodes_[size_t(index)].back, std::move(back));
        }
    }
    return Status::ok;
}

CSGTree::Status CSGTree::clipPolygons(std::vector<CSGPolygon> polygons, std::vector<CSGPolygon>& result) {
    result.clear();
    // A tree without a root plane bounds nothing, so the polygons pass through uncut.
    if (!nodes_[0].plane) {
        result = std::move(polygons);
        return Status::ok;
    }
    std::vector<std::pair<int32_t, std::vector<CSGPolygon>>> stack;
    stack.emplace_back(0, std::move(polygons));
    while (!stack.empty()) {
        auto [index, list] = std::move(stack.back());
        stack.pop_back();
        const Node& node = nodes_[size_t(index)];
        if (!node.plane) {
            std::move(list.begin(), list.end(), std::back_inserter(result));
            continue;
        }
        if (Status s = take(list.size()); s != Status::ok) return s;
        std::vector<CSGPolygon> front, back;
        // Coplanar polygons facing the same way as the node's plane travel with the front,
        // opposite ones with the back. This decides which of two coinciding faces survives a clip.
        for (const CSGPolygon& p : list) splitPolygon(*node.plane, p, front, back, front, back);
        // No front child means nothing further lies on that side, so these polygons are outside
        // and kept.
        if (node.front < 0)
            std::move(front.begin(), front.end(), std::back_inserter(result));
        else if (!front.empty())
            stack.emplace_back(node.front, std::move(front));
        // With no back child the list is simply not passed on: those polygons are inside the solid
        // and vanish here.
        if (node.back >= 0 && !back.empty()) stack.emplace_back(node.back, std::move(back));
    }
    return Status::ok;
}

// Only the polygon lists change. A node left without polygons keeps its plane and children, and so
// still divides space for later clips. When a status other than ok comes back, the polygons of the
// current node are already moved out, so the tree must not be used further.
CSGTree::Status CSGTree::clipTo(CSGTree& other) {
    std::vector<CSGPolygon> clipped;
    for (Node& node : nodes_) {
        if (Status s = other.clipPolygons(std::move(node.polygons), clipped); s != Status::ok) return s;
        node.polygons = std::move(clipped);
        clipped = {};
    }
    return Status::ok;
}

// Exchanges solid and empty space. Windings, polygon planes, node planes and child links must all
// change together, or a later clip would send polygons down the wrong side.
void CSGTree::invert() {
    for (Node& node : nodes_) {
        for (CSGPolygon& p : node.polygons) {
            std::reverse(p.vertices.begin(), p.vertices.end());
            p.plane = flipped(p.plane);
        }
        if (node.plane) node.plane = flipped(*node.plane);
        std::swap(node.front, node.back);
    }
}

// Copies the polygons, so the tree stays usable. The order matters when the list goes to build,
// which picks its planes from it.
std::vector<CSGPolygon> CSGTree::allPolygons() const {
    std::vector<CSGPolygon> out;
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        const Node& node = nodes_[size_t(stack.back())];
        stack.pop_back();
        out.insert(out.end(), node.polygons.begin(), node.polygons.end());
        if (node.front >= 0) stack.push_back(node.front);
        if (node.back >= 0) stack.push_back(node.back);
    }
    return out;
}

std::vector<CSGPolygon> csgPolygonsOf(const Mesh& mesh) {
    std::vector<CSGPolygon> out;
    const auto& p = mesh.positions();
    for (const auto& t : mesh.fanTriangles()) {
        const Vec3d a(p[size_t(t[0])]), b(p[size_t(t[1])]), c(p[size_t(t[2])]);
        const Vec3d n = cross(b - a, c - a);
        // The cross product's length is twice the triangle's area; near zero it gives no
        // dependable direction for the plane.
        const double len = length(n);
        if (len <= 1e-12) continue;
        const Vec3d unit = n / len;
        out.push_back({{a, b, c}, {unit, dot(unit, a)}});
    }
    return out;
}

// The trees hold references to the local budget and to this copy of progress. triangleCount is
// only passed on in the tooComplex error.
BooleanOutcome bspBoolean(BooleanOp op, const Mesh& first, const Mesh& second, long long triangleCount,
                          ProgressRange progress, long long budgetLimit) {
    CSGBudget budget{budgetLimit, 0};
    CSGTree a(budget, progress), b(budget, progress);
    using S = CSGTree::Status;
    S s = a.build(csgPolygonsOf(first));
    if (s == S::ok) s = b.build(csgPolygonsOf(second));
    // Runs a step only while all earlier ones succeeded, which lets the sequences below be written
    // without checks between them.
    auto step = [&s](auto&& f) {
        if (s == S::ok) s = f();
    };
    auto invertA = [&] { a.invert(); return S::ok; };
    auto invertB = [&] { b.invert(); return S::ok; };
    auto aClipB = [&] { return a.clipTo(b); };
    auto bClipA = [&] { return b.clipTo(a); };
    auto buildAFromB = [&] { return a.build(b.allPolygons()); };
    switch (op) {
        case BooleanOp::unite:
            // After both clips, coinciding faces with the same facing exist in both trees.
            // Clipping b again while it is inverted makes its copies face against a's planes,
            // which sends them to the back, so a's copy alone remains.
            step(aClipB), step(bClipA), step(invertB), step(bClipA), step(invertB), step(buildAFromB);
            break;
        case BooleanOp::difference:
            // Uses A - B = not (not A or B): a is inverted, united with b as above, and inverted
            // back.
            step(invertA), step(aClipB), step(bClipA), step(invertB), step(bClipA), step(invertB), step(buildAFromB),
                step(invertA);
            break;
        case BooleanOp::intersect:
            // Uses A and B = not (not A or not B), so both solids are inverted before the merge
            // and the merged tree is inverted once at the end.
            step(invertA), step(bClipA), step(invertB), step(aClipB), step(bClipA), step(buildAFromB), step(invertA);
            break;
    }
    if (s == S::exceeded) return MeshBooleanError::tooComplex(triangleCount);
    if (s == S::cancelled) return BooleanCancelled{};

    // polygons to a mesh: corners rounded to Float32 and shared by exact position
    std::vector<Vec3> positions;
    // The key is only a hash. Different positions may share a bucket, so the bits of all three
    // coordinates are compared before a vertex is reused; 0.0 and -0.0 therefore count as
    // different here.
    std::unordered_map<uint64_t, std::vector<int32_t>> byPosition;
    std::vector<std::array<VertexIndex, 3>> triangles;
    std::vector<int32_t> indices;
    for (const CSGPolygon& polygon : a.allPolygons()) {
        indices.clear();
        for (const Vec3d& v : polygon.vertices) {
            const Vec3 f = v.toFloat();
            const uint64_t key = (uint64_t(std::bit_cast<uint32_t>(f.x)) * 0x9E3779B97F4A7C15ULL) ^
                                 (uint64_t(std::bit_cast<uint32_t>(f.y)) << 21) ^ std::bit_cast<uint32_t>(f.z);
            int32_t index = -1;
            auto& bucket = byPosition[key];
            for (int32_t i : bucket)
                if (std::bit_cast<uint32_t>(positions[size_t(i)].x) == std::bit_cast<uint32_t>(f.x) &&
                    std::bit_cast<uint32_t>(positions[size_t(i)].y) == std::bit_cast<uint32_t>(f.y) &&
                    std::bit_cast<uint32_t>(positions[size_t(i)].z) == std::bit_cast<uint32_t>(f.z)) {
                    index = i;
                    break;
                }
            if (index < 0) {
                index = int32_t(positions.size());
                positions.push_back(f);
                bucket.push_back(index);
            }
            indices.push_back(index);
        }
        // Fans the convex polygon from its first corner: five corners give (0,1,2), (0,2,3) and
        // (0,3,4).
        for (size_t k = 1; k + 1 < indices.size(); ++k) triangles.push_back({indices[0], indices[k], indices[k + 1]});
    }
    Mesh mesh = Mesh::fromTriangles(std::move(positions), triangles, first.smoothShading());

    // The trees only repeat the last reported fraction when they check for cancellation, so the
    // reported progress first moves here.
    if (!progress.report(0.85)) return BooleanCancelled{};
    mesh = meshrepair::faceClean(meshrepair::weldByDistance(mesh, kWeld));
    if (!progress.report(0.9)) return BooleanCancelled{};
    // Each polygon was cut on its own, so a vertex on one side of a shared edge may be absent on
    // the other side.
    mesh = meshrepair::repairTJunctions(mesh, true);
    if (!progress.report(0.95)) return BooleanCancelled{};
    mesh = meshrepair::faceClean(meshrepair::weldByDistance(mesh, kWeld));
    // The negated comparison also treats a NaN volume as empty, and a volume of exactly
    // kEmptyVolume is empty too.
    if (mesh.faceCount() == 0 || !(std::abs(mesh.signedVolume()) > kEmptyVolume)) return MeshBooleanError::emptyResult();
    if (!progress.report(1.0)) return BooleanCancelled{};
    return mesh;
}

}  // namespace glyptane
