#pragma once
// EngineScene: the engine's drawing copy of the scene. Every drawn (visible) object with its world matrix,
// mesh, material, vertex data for the renderer, world box and, once needed, its sculpt state. Next to it
// the last project read, kept whole (hidden objects too) so that it can be written back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/format/de/ProjectRecord.h"
#include "engine/render/FrameRecord.h"
#include "engine/render/RenderGeometry.h"
#include "engine/stroke/SculptState.h"

namespace glyptane::engine {

struct EngineObject {
    static constexpr size_t kNotInProject = size_t(-1);

    std::string id;
    // Names this object's device copy: unique within the session, never reused, so the renderer keeps the
    // buffers of objects that stay when others are added, removed or reordered.
    uint32_t serial = 0;
    Matrix4 world{};
    Mesh mesh;
    ProjectMaterial material;
    RenderGeometry render;
    ObjectRecord record{};
    BoundingBox worldBounds;
    std::unique_ptr<SculptState> sculpt;  // created on first pick or stroke
    size_t projectIndex = kNotInProject;

    // Rebuilds the vertex data, world box and record after the mesh was replaced (the sculpt state is
    // dropped: it is rebuilt from the new mesh when next needed).
    void meshReplaced();
    SculptState& sculptState();
};

// The matrix of a transform: translation x rotation (the normalised quaternion; identity when it has
// no length) x scale.
Matrix4 transformMatrix(const ProjectTransform& transform);

// World matrices of every object of the project: its transform multiplied on the left by its parents'
// (hidden ones too), walking up until a root, a parent that is not in the project, or one step more
// than there are objects (which ends a loop).
std::vector<Matrix4> worldMatrices(const RenderProject& project);

// The box of the mesh's positions carried into world space.
BoundingBox worldBox(const Mesh& mesh, const Matrix4& world);

// The object shown before any project: "SPHERE", radius 20 mm resting on the ground plane (256 segments,
// 128 rings), material "Clay".
EngineObject builtInSphere();

}  // namespace glyptane::engine
