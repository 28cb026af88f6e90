#include "geometry/MeshBudget.h"

#include <algorithm>
#include <cmath>

#include "geometry/EdgeTable.h"

namespace glyptane {

namespace {

constexpr int64_t kSaturated = MeshSize::kSaturated;

// a and b are at most kSaturated, so the sum cannot overflow
int64_t add(int64_t a, int64_t b) {
    return std::min(a + b, kSaturated);
}
int64_t times(int64_t a, int64_t k) {
    return (k != 0 && a > kSaturated / k) ? kSaturated : a * k;
}

}  // namespace

MeshSize MeshSize::of(const Mesh& mesh) {
    const auto corners = int64_t(mesh.faces().cornerCount());
    return MeshSize{int64_t(mesh.vertexCount()), int64_t(mesh.faceCount()), corners, corners};
}

MeshSize MeshSize::counted(const Mesh& mesh) {
    MeshSize size = of(mesh);
    const auto n = int64_t(mesh.vertexCount());
    const auto& indices = mesh.faces().indices();
    if (!std::all_of(indices.begin(), indices.end(), [n](VertexIndex v) { return v >= 0 && v < n; }))
        return size;  // findCornerEdges needs every index in range; the corner bound stays
    const CornerEdges edges = findCornerEdges(mesh.faces(), mesh.vertexCount());
    size.boundaryEdges = int64_t(std::count(edges.uses.begin(), edges.uses.end(), 1u));
    return size;
}

MeshSize modifierOutputSize(const MeshSize& in, const Modifier& modifier) {
    struct Visitor {
        const MeshSize& in;
        // the mesh joined with its reflection; welding on the plane only removes
        MeshSize operator()(const MirrorSettings&) const {
            return {times(in.vertices, 2), times(in.faces, 2), times(in.corners, 2), times(in.boundaryEdges, 2)};
        }
        // per pass: a quad per corner; vertices, edge points (at most (corners + boundary) / 2 edges, each
        // edge used by two corners unless it is a boundary) and face points; each boundary edge splits in two
        MeshSize operator()(const SubdivisionSettings& s) const {
            MeshSize out = in;
            for (int64_t level = 0; level < std::clamp<int64_t>(s.levels, 1, 3) && out.faces > 0; ++level) {
                const int64_t edges = std::min(out.corners, (add(out.corners, out.boundaryEdges) + 1) / 2);
                out = {add(add(out.vertices, edges), out.faces), out.corners, times(out.corners, 4),
                       times(std::min(out.boundaryEdges, out.corners), 2)};
            }
            return out;
        }
        MeshSize operator()(const ArraySettings& s) const {
            const int64_t count = std::clamp<int64_t>(s.count, 1, 250);
            return {times(in.vertices, count), times(in.faces, count), times(in.corners, count),
                    times(in.boundaryEdges, count)};
        }
        // two shells and a rim quad per boundary edge, which closes every boundary
        MeshSize operator()(const SolidifySettings& s) const {
            if (!std::isfinite(s.thickness) || s.thickness == 0) return in;
            const int64_t rims = std::min(in.boundaryEdges, in.corners);
            return {times(in.vertices, 2), add(times(in.faces, 2), rims), add(times(in.corners, 2), times(rims, 4)), 0};
        }
    };
    return std::visit(Visitor{in}, modifier);
}

namespace {

MeshSize stackSize(MeshSize size, std::span<const ModifierEntry> stack) {
    for (const ModifierEntry& entry : stack) {
        if (!entry.isEnabled || size.faces == 0) continue;
        size = modifierOutputSize(size, entry.modifier);
    }
    return size;
}

}  // namespace

MeshSize evaluatedSize(const Mesh& base, std::span<const ModifierEntry> stack) {
    const MeshSize rough = stackSize(MeshSize::of(base), stack);
    if (rough.fits() || stack.empty()) return rough;
    // every size grows with the boundary: when even none would not fit, counting it (a pass over the
    // edges, and memory for it) cannot change the answer
    if (!closedEvaluatedSize(base, stack).fits()) return rough;
    return countedEvaluatedSize(base, stack);
}

MeshSize closedEvaluatedSize(const Mesh& base, std::span<const ModifierEntry> stack) {
    MeshSize closed = MeshSize::of(base);
    closed.boundaryEdges = 0;
    return stackSize(closed, stack);
}

MeshSize countedEvaluatedSize(const Mesh& base, std::span<const ModifierEntry> stack) {
    return stackSize(stack.empty() ? MeshSize::of(base) : MeshSize::counted(base), stack);
}

}  // namespace glyptane
