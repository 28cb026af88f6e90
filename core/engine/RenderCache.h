#pragma once
// The per-object cache of the engine document and the display scene it is kept for.
//
// The display scene is the document's scene with the preview overrides applied: a preview transform
// replaces its object's transform, a preview mesh its object's base mesh (modifiers still apply).
//
// Each cache entry holds the base mesh and modifier list it was evaluated from, the evaluated mesh, its
// geometry revision and, built on first request, the render buffers. syncCache keeps an entry while its
// object's base mesh and modifier list are unchanged; otherwise it evaluates again under a new revision
// from the engine document's shared counter, so a revision never repeats within one engine document.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/document/Document.h"
#include "core/document/Scene.h"
#include "geometry/Mesh.h"
#include "geometry/Modifier.h"

namespace glyptane {

// Render buffers of an evaluated mesh (object space).
struct RenderMesh {
    std::vector<float> positions;  // 3 per render vertex
    std::vector<float> normals;    // 3 per render vertex
    std::vector<uint32_t> indices;  // 3 per triangle
    std::vector<float> hullPositions;  // 3 per mesh vertex
    std::vector<float> hullNormals;    // 3 per mesh vertex
    std::vector<uint32_t> hullIndices;  // the fan triangles
    Vec3 boundsMin;
    Vec3 boundsMax;
};

// Fan triangles of every face. Smooth shading: one render vertex per mesh vertex with the vertex
// normals. Flat shading: three render vertices per triangle carrying the triangle's unit normal
// ((0, 0, 1) for a degenerate one), indices 0, 1, 2, ... The hull is always one vertex per mesh vertex
// with the vertex normals and the fan triangles. Corners out of range are skipped with their triangle.
RenderMesh buildRenderMesh(const Mesh& evaluated);

struct Cached {
    Mesh mesh;               // the base mesh it was computed from
    ModifierStack modifiers;  // the modifier list it was computed from
    Mesh evaluated;
    int64_t geometryRevision = 0;
    std::shared_ptr<const RenderMesh> render;  // built on first request

    // Derived once per entry: the evaluated mesh's object-space box and fan triangle count.
    BoundingBox localBounds;
    size_t triangles = 0;
    // The world box for the last world matrix asked about (objects that do not move reuse it).
    std::optional<std::pair<Mat4, BoundingBox>> worldBox;

    // The world-space box of the evaluated mesh under the matrix (every vertex transformed).
    const BoundingBox& worldBounds(const Mat4& world);
};

using RenderCache = std::unordered_map<ObjectID, Cached, ObjectIDHash>;

// The document's scene with the preview overrides applied; refers to the document's scene when there
// are none, so it must not outlive the document's current scene.
class DisplayScene {
public:
    explicit DisplayScene(const Document& document);
    const Scene& scene() const { return *scene_; }
    bool hasOverrides() const { return owned_.has_value(); }

private:
    std::optional<Scene> owned_;
    const Scene* scene_;
};

// Brings the cache up to date with the scene (see above); revisionCounter is the engine document's.
void syncCache(RenderCache& cache, int64_t& revisionCounter, const Scene& scene);

// The render buffers of the entry, built when missing.
const RenderMesh& renderMeshOf(Cached& entry);

}  // namespace glyptane
