#include "geometry/Blob.h"

#include <cmath>

#include "geometry/Extrude.h"
#include "geometry/Inset.h"
#include "geometry/MeshSplit.h"
#include "geometry/Primitives.h"

namespace glyptane {

namespace {

// The faces, in face order, whose centroid and unit normal pass the test.
template <class Test>
std::set<int32_t> facesWhere(const Mesh& mesh, Test test) {
    std::set<int32_t> faces;
    for (size_t f = 0; f < mesh.faceCount(); ++f)
        if (test(mesh.faceCentroid(f), mesh.faceNormal(f))) faces.insert(int32_t(f));
    return faces;
}

MeshSelection selectingFaces(std::set<int32_t> faces) {
    MeshSelection selection;
    selection.faces = std::move(faces);
    return selection;
}

// The operations below only refuse an empty selection or a bad number, which the recipe never gives;
// a refusal leaves the working mesh as it was.
Mesh meshOf(Refusable<ElementEdit>&& edit, const Mesh& fallback, MeshSelection* left = nullptr) {
    if (!edit.ok()) return fallback;
    if (left) *left = edit.value().selection.value_or(MeshSelection{});
    return std::move(edit.value().mesh);
}

}  // namespace

Mesh buildBlob(Vec3 size) {
    // the rounded body
    Mesh mesh = subdivide(subdivide(buildPrimitive({PrimitiveKind::cube, {1, 1, 1}, 1, 1})));
    std::vector<Vec3> positions = mesh.positions();
    for (Vec3& p : positions) {
        const Vec3d q(p);
        const double l = length(q);
        const Vec3d d = l > 1e-12 ? q / l : q;
        p = (q + (d * 0.5 - q) * 0.6).toFloat();
    }
    mesh = mesh.withPositions(std::move(positions));

    // the ears: the top faces either side of the middle, pulled up and narrowed at their tips
    const std::set<int32_t> earFaces = facesWhere(mesh, [](Vec3 c, Vec3 n) {
        return std::fabs(c.y) < 0.2f && n.z > 0.6f && std::fabs(c.x) > 0.2f;
    });
    if (!earFaces.empty()) {
        MeshSelection tips;
        mesh = meshOf(extrudeElements(mesh, selectingFaces(earFaces), ElementMode::face, 0.22f, std::nullopt), mesh, &tips);
        std::set<VertexIndex> tipVertices;
        for (int32_t f : tips.faces)
            if (f >= 0 && size_t(f) < mesh.faceCount())
                for (VertexIndex v : mesh.face(size_t(f))) tipVertices.insert(v);
        for (const float side : {-1.0f, 1.0f}) {
            MeshSelection ear;
            Vec3d centre;
            for (VertexIndex v : tipVertices)
                if (side * mesh.positions()[size_t(v)].x > 0) {
                    ear.vertices.insert(v);
                    centre += Vec3d(mesh.positions()[size_t(v)]);
                }
            if (ear.vertices.empty()) continue;
            centre = centre / double(ear.vertices.size());
            const Mat4 narrow = Mat4::translation(centre) * Mat4::scaling({0.55, 0.55, 1.0}) * Mat4::translation(-centre);
            if (auto moved = transformElements(mesh, ear, narrow); moved.ok()) mesh = std::move(moved.value());
        }
    }

    // the face mark: the front faces just above the middle, inset one by one and pushed in
    const std::set<int32_t> markFaces = facesWhere(mesh, [](Vec3 c, Vec3 n) {
        return n.y < -0.6f && std::fabs(c.x) < 0.2f && c.z > 0.05f && c.z < 0.3f;
    });
    if (!markFaces.empty()) {
        MeshSelection inner;
        mesh = meshOf(insetFaces(mesh, markFaces, 0.03f, true), mesh, &inner);
        if (!inner.empty()) mesh = meshOf(extrudeElements(mesh, inner, ElementMode::face, -0.05f, std::nullopt), mesh);
    }

    // fitted to the requested size, centred on the origin
    const BoundingBox box = mesh.bounds();
    const Vec3d lo(box.min), hi(box.max), centre = (lo + hi) * 0.5, extent = hi - lo;
    const Vec3d want(size);
    const Vec3d factor{extent.x > 0 ? want.x / extent.x : 1, extent.y > 0 ? want.y / extent.y : 1,
                       extent.z > 0 ? want.z / extent.z : 1};
    positions = mesh.positions();
    for (Vec3& p : positions) {
        const Vec3d q = Vec3d(p) - centre;
        p = Vec3d{q.x * factor.x, q.y * factor.y, q.z * factor.z}.toFloat();
    }
    return Mesh(std::move(positions), mesh.faces(), true);
}

}  // namespace glyptane
