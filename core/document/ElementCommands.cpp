// The element-level scene commands (edit mode): each changes the base mesh of one object through the
// kernel's edit operations and answers the element selection it leaves (newSelection; absent when the
// selection stays as it was). The object is looked up after the checks that need no object, as the
// object-level commands do; a refusal of the kernel becomes the command's error and changes nothing.
#include "core/document/CommandCases.h"
#include "geometry/Bevel.h"
#include "geometry/ElementEdit.h"
#include "geometry/Extrude.h"
#include "geometry/Inset.h"
#include "geometry/LoopCut.h"
#include "geometry/MeshBudget.h"
#include "geometry/MeshMerge.h"
#include "geometry/MeshOrientation.h"
#include "geometry/MeshSplit.h"

namespace glyptane::command {

namespace {

CommandError fromRefusal(const Refusal& refusal) {
    return refusal.nothingSelected ? CommandError::invalidSelection() : CommandError::invalidParameter(refusal.message);
}

// Installs the edited mesh (it must hold finite numbers) with the selection it leaves.
Run install(Scene& scene, size_t i, Mesh mesh, std::optional<MeshSelection> selection) {
    if (!allFinite(mesh)) return CommandError::invalidParameter(kTooLarge);
    scene.objects[i].mesh = std::move(mesh);
    CommandResult result;
    result.newSelection = std::move(selection);
    return result;
}

// The object's index, then the kernel's edit of its mesh, installed.
template <class Edit>
Run editMesh(Scene& scene, const ObjectID& id, Edit&& edit) {
    auto i = requireObject(scene, id);
    if (!i) return std::move(i).failure();
    auto changed = edit(scene.objects[*i].mesh);
    if (!changed) return fromRefusal(changed.refusal());
    if constexpr (std::is_same_v<std::decay_t<decltype(*changed)>, ElementEdit>) {
        ElementEdit result = std::move(changed).value();
        return install(scene, *i, std::move(result.mesh), std::move(result.selection));
    } else {
        return install(scene, *i, std::move(changed).value(), std::nullopt);
    }
}

// Whether the linear split stays within the mesh budget, bounded before it is built: a face of n corners
// becomes n quads (n + 2 triangles more) with n + 1 new points, and each neighbour across a split edge
// takes the midpoint as one corner more.
bool subdivisionFits(const Mesh& mesh, const std::optional<std::set<int32_t>>& faces) {
    MeshSize out = MeshSize::of(mesh);
    if (!faces) return modifierOutputSize(out, SubdivisionSettings{1}).fits();
    for (int32_t f : *faces) {
        if (f < 0 || size_t(f) >= mesh.faceCount()) continue;
        const auto n = int64_t(mesh.faces()[size_t(f)].size());
        out.vertices += n + 1;
        out.corners += 2 * n + 2;
    }
    return out.fits();
}

glyptane::MergeMode kernelMergeMode(MergeMode mode) {
    switch (mode) {
        case MergeMode::atCenter: return glyptane::MergeMode::atCenter;
        case MergeMode::atFirst: return glyptane::MergeMode::atFirst;
        case MergeMode::byDistance: return glyptane::MergeMode::byDistance;
    }
    return glyptane::MergeMode::atCenter;
}

}  // namespace

Run run(Scene& scene, const MoveElements& c) {
    if (!isFinite(c.by)) return CommandError::invalidParameter("That distance isn't a valid number.");
    return editMesh(scene, c.id, [&](const Mesh& mesh) { return moveElements(mesh, c.selection, c.by); });
}

Run run(Scene& scene, const TransformElements& c) {
    return editMesh(scene, c.id, [&](const Mesh& mesh) { return transformElements(mesh, c.selection, c.by); });
}

Run run(Scene& scene, const Extrude& c) {
    if (!std::isfinite(c.offset)) return CommandError::invalidParameter("That distance isn't a valid number.");
    return editMesh(scene, c.id, [&](const Mesh& mesh) {
        return extrudeElements(mesh, c.selection, c.mode, c.offset, c.direction);
    });
}

Run run(Scene& scene, const Inset& c) {
    if (!std::isfinite(c.thickness) || c.thickness <= 0)
        return CommandError::invalidParameter("Inset thickness must be bigger than zero.");
    return editMesh(scene, c.id, [&](const Mesh& mesh) { return insetFaces(mesh, c.faces, c.thickness, c.individual); });
}

Run run(Scene& scene, const Bevel& c) {
    if (!std::isfinite(c.width) || c.width <= 0)
        return CommandError::invalidParameter("Bevel width must be bigger than zero.");
    return editMesh(scene, c.id, [&](const Mesh& mesh) { return bevelElements(mesh, c.selection, c.mode, c.width, c.segments); });
}

Run run(Scene& scene, const LoopCut& c) {
    if (c.cuts < 1) return CommandError::invalidParameter("Add at least one cut.");
    return editMesh(scene, c.id, [&](const Mesh& mesh) { return loopCut(mesh, c.edge, c.cuts); });
}

Run run(Scene& scene, const Subdivide& c) {
    return editMesh(scene, c.id, [&](const Mesh& mesh) -> Refusable<ElementEdit> {
        if (!subdivisionFits(mesh, c.faces)) return Refusal{kTooDetailedMessage};
        if (!c.faces) return ElementEdit{subdivide(mesh), MeshSelection{}};
        SubdivideResult split = subdivide(mesh, *c.faces);
        MeshSelection left;
        left.faces = std::move(split.faces);
        return ElementEdit{std::move(split.mesh), std::move(left)};
    });
}

Run run(Scene& scene, const DeleteElements& c) {
    return editMesh(scene, c.id, [&](const Mesh& mesh) -> Refusable<ElementEdit> {
        auto result = deleteElements(mesh, c.selection, c.mode);
        if (!result) return result.refusal();
        return ElementEdit{std::move(result).value(), MeshSelection{}};
    });
}

Run run(Scene& scene, const MergeVertices& c) {
    if (!std::isfinite(c.distance) || c.distance < 0)
        return CommandError::invalidParameter("Merge distance can't be negative.");
    return editMesh(scene, c.id, [&](const Mesh& mesh) -> Refusable<ElementEdit> {
        const std::vector<VertexIndex> vertices(c.vertices.begin(), c.vertices.end());
        auto result = mergeVertices(mesh, vertices, kernelMergeMode(c.mode), c.distance);
        if (!result) return result.refusal();
        return ElementEdit{std::move(result).value(), MeshSelection{}};
    });
}

Run run(Scene& scene, const FlipNormals& c) {
    return editMesh(scene, c.id, [&](const Mesh& mesh) -> Refusable<Mesh> {
        return c.faces ? flipNormals(mesh, *c.faces) : flipNormals(mesh);
    });
}

Run run(Scene& scene, const RecalculateNormals& c) {
    return editMesh(scene, c.id, [&](const Mesh& mesh) -> Refusable<Mesh> { return recalculateNormals(mesh); });
}

Run run(Scene& scene, const Triangulate& c) {
    return editMesh(scene, c.id,
                    [&](const Mesh& mesh) -> Refusable<ElementEdit> { return ElementEdit{triangulate(mesh), MeshSelection{}}; });
}

}  // namespace glyptane::command
