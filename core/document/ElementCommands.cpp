// The element-level scene commands (edit mode): they change the base mesh of one object. Each case
// checks its object; the edit tools themselves are not part of this core yet, so a command that names
// an existing object is refused with a clear message and changes nothing.
#include "core/document/CommandCases.h"

namespace glyptane::command {

namespace {

template <class C>
Run elementTool(const Scene& scene, const C& c) {
    auto i = requireObject(scene, c.id);
    if (!i) return std::move(i).failure();
    return notAvailable();
}

}  // namespace

Run run(Scene& scene, const MoveElements& c) { return elementTool(scene, c); }
Run run(Scene& scene, const TransformElements& c) { return elementTool(scene, c); }
Run run(Scene& scene, const Extrude& c) { return elementTool(scene, c); }
Run run(Scene& scene, const Inset& c) { return elementTool(scene, c); }
Run run(Scene& scene, const Bevel& c) { return elementTool(scene, c); }
Run run(Scene& scene, const LoopCut& c) { return elementTool(scene, c); }
Run run(Scene& scene, const Subdivide& c) { return elementTool(scene, c); }
Run run(Scene& scene, const DeleteElements& c) { return elementTool(scene, c); }
Run run(Scene& scene, const MergeVertices& c) { return elementTool(scene, c); }
Run run(Scene& scene, const FlipNormals& c) { return elementTool(scene, c); }
Run run(Scene& scene, const RecalculateNormals& c) { return elementTool(scene, c); }
Run run(Scene& scene, const Triangulate& c) { return elementTool(scene, c); }

}  // namespace glyptane::command
