#include "core/exchange/PrintFixPlanner.h"

#include <numeric>
#include <unordered_set>

#include "core/exchange/MeshFlattener.h"
#include "core/exchange/PrintabilityChecker.h"
#include "geometry/MeshMerge.h"
#include "geometry/MeshOrientation.h"
#include "geometry/ModifierEvaluator.h"

namespace glyptane {

namespace {

using Category = PrintIssueKind::Category;

constexpr double kMergeDistanceMm = 0.001;

// The object's mesh evaluated (when asked) and placed in the world, as the check sees it.
FlatMesh worldMesh(const Mesh& mesh, std::span<const ModifierEntry> modifiers, const Mat4& world, bool applyModifiers) {
    const Mesh evaluated = applyModifiers ? evaluateModifiers(mesh, modifiers) : mesh;
    return MeshFlattener::flattenMesh(evaluated, world, UpAxis::z, "", Material{}, false);
}

PrintabilityReport checkFlat(const FlatMesh& flat) {
    return PrintabilityChecker::check(flat.positions, flat.triangles);
}

// Open plus non-manifold edges of a polygon mesh's fan triangles: what a repair must not make worse.
int64_t brokenEdges(const Mesh& mesh) {
    std::vector<PrintTriangle> triangles;
    for (const auto& t : mesh.fanTriangles())
        if (t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && size_t(std::max({t[0], t[1], t[2]})) < mesh.vertexCount())
            triangles.push_back({uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2])});
    const auto stats = PrintabilityChecker::edgeStats(mesh.vertexCount(), triangles);
    return stats.openEdges + stats.nonManifoldEdges;
}

// Faces with fewer than three corners, a repeated corner or (placed in the world) an area below
// 1e-6 mm² are dropped; then vertices closer than 0.001 mm are merged.
Mesh withoutDegenerateFaces(const Mesh& mesh, const Mat4& world) {
    const Mesh placed = mesh.transformed(world);  // same faces in the same order, corners maybe reversed
    FaceList kept;
    kept.reserve(mesh.faceCount(), mesh.faces().cornerCount());
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        const Face face = mesh.face(f);
        bool degenerate = face.size() < 3;
        for (size_t i = 0; i < face.size() && !degenerate; ++i)
            for (size_t j = i + 1; j < face.size() && !degenerate; ++j) degenerate = face[i] == face[j];
        if (!degenerate)
            degenerate = !(0.5 * length(placed.faceNewellNormal(f)) >= PrintabilityChecker::kDegenerateAreaMm2);
        if (!degenerate) kept.push_back(face);
    }
    const Mesh cleaned = mesh.withFaces(std::move(kept));
    std::vector<VertexIndex> all(cleaned.vertexCount());
    std::iota(all.begin(), all.end(), 0);
    auto merged = mergeVertices(cleaned, all, MergeMode::byDistance, kMergeDistanceMm);
    // fewer than two vertices: nothing to merge, but the weld still drops what no face uses
    return merged ? std::move(merged).value() : weldAndClean(cleaned, all);
}

Mesh repair(const Mesh& mesh, std::span<const ModifierEntry> modifiers, const Mat4& world, bool applyModifiers,
            const PrintabilityReport& before);

}  // namespace

Mesh PrintFixPlanner::repairedMesh(const Mesh& mesh, std::span<const ModifierEntry> modifiers, const Mat4& world,
                                   bool applyModifiers) {
    return repair(mesh, modifiers, world, applyModifiers, checkFlat(worldMesh(mesh, modifiers, world, applyModifiers)));
}

namespace {

Mesh repair(const Mesh& mesh, std::span<const ModifierEntry> modifiers, const Mat4& world, bool applyModifiers,
            const PrintabilityReport& before) {
    const bool degenerate = before.has(Category::degenerateFaces);
    const bool winding = before.has(Category::inconsistentWinding) || before.has(Category::invertedNormals);
    if (!degenerate && !winding) return mesh;

    Mesh repaired = mesh;
    if (degenerate) {
        Mesh cleaned = withoutDegenerateFaces(repaired, world);
        // Dropping a sliver between distinct vertices opens the surface around it; such faces stay.
        if (brokenEdges(cleaned) <= brokenEdges(repaired)) repaired = std::move(cleaned);
    }
    if (winding) {
        repaired = recalculateNormals(repaired);
        if (repaired.signedVolume() < 0) repaired = flipNormals(repaired);
    }
    // modifiers and the world matrix (a mirror) have the last word on which side is outside
    const PrintabilityReport after = checkFlat(worldMesh(repaired, modifiers, world, applyModifiers));
    if (after.volumeMm3 < 0 && !after.has(Category::notWatertight)) repaired = flipNormals(repaired);
    return repaired;
}

}  // namespace

PrintFixPlanner::Plan PrintFixPlanner::plan(const Scene& scene, const ExportRequest& request) {
    std::unordered_set<ObjectID, ObjectIDHash> listed;
    if (request.objects) listed.insert(request.objects->begin(), request.objects->end());
    SceneLookup lookup(scene);
    Plan plan;
    ObjectIDSet chosen;
    BoundingBox box;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        if (request.objects ? !listed.contains(object.id) : !object.isVisible) continue;
        if (object.mesh.faceCount() == 0) continue;
        chosen.insert(object.id);
        const Mat4 world = lookup.worldMatrix(i);
        const FlatMesh flat = worldMesh(object.mesh, object.modifiers, world, request.applyModifiers);
        if (!flat.triangles.empty())
            for (Vec3 p : flat.positions) box.include(p);

        Mesh repaired = repair(object.mesh, object.modifiers, world, request.applyModifiers, checkFlat(flat));
        // a mesh the scene would refuse (a broken face the repair could not mend) is left as it is, so
        // the plan applies whole
        if (!(repaired == object.mesh) && repaired.validate().empty()) {
            plan.commands.push_back(command::SetMesh{object.id, std::move(repaired)});
            ++plan.repairedObjects;
        }
    }
    if (!box.isEmpty() && box.min.z < -0.01f) {
        command::Translate lift;
        for (size_t i : lookup.topLevelMembers(chosen)) lift.ids.push_back(scene.objects[i].id);
        lift.by = {0, 0, -box.min.z};
        plan.commands.push_back(std::move(lift));
        plan.movedToPlate = true;
    }
    return plan;
}

}  // namespace glyptane
