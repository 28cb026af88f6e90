#pragma once
// PrintFixPlanner: the scene commands that repair what the print check can repair by itself.
//
// plan takes the scene and the export request (its "objects" and "applyModifiers") and, for each
// chosen object with faces (the listed ones, or every visible one), checks its own evaluated world mesh.
// When that shows degenerate faces, mixed-up winding or an inside-out solid, the object's own mesh is
// repaired: degenerate faces removed and vertices closer than 0.001 mm merged (skipped when that would
// leave more open or tangled edges than before: a sliver inside a closed surface keeps it closed), then
// every connected patch wound consistently and outward, flipped whole when the mesh's volume, or that
// of its evaluated world mesh, is still negative. A changed mesh gives one setMesh command. When the
// chosen objects' world box dips more than 0.01 mm below the plate, one translate lifts every chosen
// object that has no chosen ancestor. Holes, tangled edges, thin walls, oversize and tiny models give
// no command. The scene is only read.
#include <vector>

#include "core/document/Scene.h"
#include "core/document/SceneCommand.h"
#include "core/exchange/ExportRequest.h"

namespace glyptane {

struct PrintFixPlanner {
    struct Plan {
        std::vector<SceneCommand> commands;  // the setMesh commands in object order, then the translate
        int repairedObjects = 0;
        bool movedToPlate = false;
    };

    static Plan plan(const Scene& scene, const ExportRequest& request);
    // The mesh repair on its own, for an object placed by world and evaluated through modifiers.
    static Mesh repairedMesh(const Mesh& mesh, std::span<const ModifierEntry> modifiers, const Mat4& world,
                             bool applyModifiers);
};

}  // namespace glyptane
