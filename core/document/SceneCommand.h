#pragma once
// SceneCommand: every change of the scene, as a value naming the change and carrying its arguments.
//
// The cases, in declaration order (the order of the variant): 0 addPrimitive, 1 addMesh, 2 deleteObjects,
// 3 duplicateObjects, 4 renameObject, 5 setVisibility, 6 setLocked, 7 setParent, 8 reorder,
// 9 joinObjects, 10 setTransform, 11 translate, 12 rotate, 13 scale, 14 setDimensions, 15 applyTransform,
// 16 setMaterial, 17 setSmoothShading, 18 addModifier, 19 updateModifier, 20 setModifierEnabled,
// 21 removeModifier, 22 moveModifier, 23 applyModifiers, 24 boolean, 25 setMesh, 26 moveElements,
// 27 transformElements, 28 extrude, 29 inset, 30 bevel, 31 loopCut, 32 subdivide, 33 deleteElements,
// 34 mergeVertices, 35 flipNormals, 36 recalculateNormals, 37 triangulate, 38 addSketchExtrusion,
// 39 addSketchRevolution.
//
// The JSON form (SceneCommandJSON.h) is an object whose one key is the case name; unlabelled fields are
// "_0", "_1", "_2", labelled ones their label (noted beside each field below).
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/document/Material.h"
#include "core/document/ObjectID.h"
#include "core/document/SketchTypes.h"
#include "core/document/Transform.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSelection.h"
#include "geometry/Modifier.h"
#include "geometry/Primitives.h"

namespace glyptane {

namespace command {

enum class MergeMode { atCenter, atFirst, byDistance };
enum class BooleanOp { union_, difference, intersect };

using IDs = std::vector<ObjectID>;
using IndexSet = std::set<int32_t>;

struct AddPrimitive {
    PrimitiveSpec spec;                // _0
    std::optional<Vec3> position;      // position
    std::optional<std::string> name;   // name
    std::optional<Material> material;  // material
    friend bool operator==(const AddPrimitive& a, const AddPrimitive& b);
};
struct AddMesh {
    Mesh mesh;                         // _0
    std::string name;                  // name
    std::optional<Vec3> position;      // position
    std::optional<Material> material;  // material
    // Set only by a caller that made the mesh itself and checked every position and face as it went (the
    // STL welder): the command then skips Mesh::validate, a pass over every vertex and corner. Not part of
    // the JSON form, so a mesh from outside is always checked.
    bool knownSound = false;
    friend bool operator==(const AddMesh&, const AddMesh&) = default;
};
struct DeleteObjects {
    IDs ids;  // _0
    friend bool operator==(const DeleteObjects&, const DeleteObjects&) = default;
};
struct DuplicateObjects {
    IDs ids;      // _0
    Vec3 offset;  // offset
    friend bool operator==(const DuplicateObjects&, const DuplicateObjects&) = default;
};
struct RenameObject {
    ObjectID id;       // _0
    std::string name;  // _1
    friend bool operator==(const RenameObject&, const RenameObject&) = default;
};
struct SetVisibility {
    IDs ids;               // _0
    bool visible = false;  // _1
    friend bool operator==(const SetVisibility&, const SetVisibility&) = default;
};
struct SetLocked {
    IDs ids;              // _0
    bool locked = false;  // _1
    friend bool operator==(const SetLocked&, const SetLocked&) = default;
};
struct SetParent {
    ObjectID id;                     // _0
    std::optional<ObjectID> parent;  // parent
    friend bool operator==(const SetParent&, const SetParent&) = default;
};
struct Reorder {
    ObjectID id;          // _0
    int64_t toIndex = 0;  // toIndex
    friend bool operator==(const Reorder&, const Reorder&) = default;
};
struct JoinObjects {
    IDs ids;  // _0
    friend bool operator==(const JoinObjects&, const JoinObjects&) = default;
};
struct SetTransform {
    ObjectID id;          // _0
    Transform transform;  // _1
    friend bool operator==(const SetTransform&, const SetTransform&) = default;
};
struct Translate {
    IDs ids;  // _0
    Vec3 by;  // by
    friend bool operator==(const Translate&, const Translate&) = default;
};
struct Rotate {
    IDs ids;        // _0
    Quaternion by;  // by
    Vec3 pivot;     // pivot
    friend bool operator==(const Rotate&, const Rotate&) = default;
};
struct Scale {
    IDs ids;     // _0
    Vec3 by;     // by
    Vec3 pivot;  // pivot
    friend bool operator==(const Scale&, const Scale&) = default;
};
struct SetDimensions {
    ObjectID id;  // _0
    Vec3 size;    // _1
    friend bool operator==(const SetDimensions&, const SetDimensions&) = default;
};
struct ApplyTransform {
    ObjectID id;  // _0
    friend bool operator==(const ApplyTransform&, const ApplyTransform&) = default;
};
struct SetMaterial {
    IDs ids;            // _0
    Material material;  // _1
    friend bool operator==(const SetMaterial&, const SetMaterial&) = default;
};
struct SetSmoothShading {
    IDs ids;              // _0
    bool smooth = false;  // _1
    friend bool operator==(const SetSmoothShading&, const SetSmoothShading&) = default;
};
struct AddModifier {
    ObjectID id;        // _0
    Modifier modifier;  // _1
    friend bool operator==(const AddModifier&, const AddModifier&) = default;
};
struct UpdateModifier {
    ObjectID id;        // _0
    Uuid entryID;       // entryID
    Modifier modifier;  // _2
    friend bool operator==(const UpdateModifier&, const UpdateModifier&) = default;
};
struct SetModifierEnabled {
    ObjectID id;           // _0
    Uuid entryID;          // entryID
    bool enabled = false;  // _2
    friend bool operator==(const SetModifierEnabled&, const SetModifierEnabled&) = default;
};
struct RemoveModifier {
    ObjectID id;   // _0
    Uuid entryID;  // entryID
    friend bool operator==(const RemoveModifier&, const RemoveModifier&) = default;
};
struct MoveModifier {
    ObjectID id;          // _0
    Uuid entryID;         // entryID
    int64_t toIndex = 0;  // toIndex
    friend bool operator==(const MoveModifier&, const MoveModifier&) = default;
};
struct ApplyModifiers {
    ObjectID id;  // _0
    friend bool operator==(const ApplyModifiers&, const ApplyModifiers&) = default;
};
struct Boolean {
    BooleanOp op = BooleanOp::union_;  // _0
    ObjectID target;                   // target
    ObjectID tool;                     // tool
    bool deleteTool = false;           // deleteTool
    friend bool operator==(const Boolean&, const Boolean&) = default;
};
struct SetMesh {
    ObjectID id;  // _0
    Mesh mesh;    // _1
    friend bool operator==(const SetMesh&, const SetMesh&) = default;
};
struct MoveElements {
    ObjectID id;              // _0
    MeshSelection selection;  // _1
    Vec3 by;                  // by
    friend bool operator==(const MoveElements&, const MoveElements&) = default;
};
struct TransformElements {
    ObjectID id;              // _0
    MeshSelection selection;  // _1
    Mat4 by;                  // by: four columns of four floats
    friend bool operator==(const TransformElements&, const TransformElements&) = default;
};
struct Extrude {
    ObjectID id;                    // _0
    MeshSelection selection;        // _1
    ElementMode mode{};             // mode
    float offset = 0;               // offset
    std::optional<Vec3> direction;  // direction
    friend bool operator==(const Extrude&, const Extrude&) = default;
};
struct Inset {
    ObjectID id;              // _0
    IndexSet faces;           // faces
    float thickness = 0;      // thickness
    bool individual = false;  // individual
    friend bool operator==(const Inset&, const Inset&) = default;
};
struct Bevel {
    ObjectID id;              // _0
    MeshSelection selection;  // _1
    ElementMode mode{};       // mode
    float width = 0;          // width
    int64_t segments = 0;     // segments
    friend bool operator==(const Bevel&, const Bevel&) = default;
};
struct LoopCut {
    ObjectID id;       // _0
    EdgeKey edge;      // edge
    int64_t cuts = 0;  // cuts
    friend bool operator==(const LoopCut&, const LoopCut&) = default;
};
struct Subdivide {
    ObjectID id;                    // _0
    std::optional<IndexSet> faces;  // faces
    friend bool operator==(const Subdivide&, const Subdivide&) = default;
};
struct DeleteElements {
    ObjectID id;              // _0
    MeshSelection selection;  // _1
    ElementMode mode{};       // mode
    friend bool operator==(const DeleteElements&, const DeleteElements&) = default;
};
struct MergeVertices {
    ObjectID id;                         // _0
    std::set<VertexIndex> vertices;      // _1
    MergeMode mode = MergeMode::atCenter;  // mode
    float distance = 0;                  // distance
    friend bool operator==(const MergeVertices&, const MergeVertices&) = default;
};
struct FlipNormals {
    ObjectID id;                    // _0
    std::optional<IndexSet> faces;  // faces
    friend bool operator==(const FlipNormals&, const FlipNormals&) = default;
};
struct RecalculateNormals {
    ObjectID id;  // _0
    friend bool operator==(const RecalculateNormals&, const RecalculateNormals&) = default;
};
struct Triangulate {
    ObjectID id;  // _0
    friend bool operator==(const Triangulate&, const Triangulate&) = default;
};
struct AddSketchExtrusion {
    SketchExtrusion sketch;            // _0
    std::optional<std::string> name;   // name
    std::optional<Material> material;  // material
    friend bool operator==(const AddSketchExtrusion&, const AddSketchExtrusion&) = default;
};
struct AddSketchRevolution {
    SketchRevolution sketch;           // _0
    std::optional<std::string> name;   // name
    std::optional<Material> material;  // material
    friend bool operator==(const AddSketchRevolution&, const AddSketchRevolution&) = default;
};

std::string_view mergeModeName(MergeMode mode);  // "atCenter", "atFirst", "byDistance"
std::optional<MergeMode> mergeModeFromName(std::string_view name);
std::string_view booleanOpName(BooleanOp op);  // "union", "difference", "intersect"
std::optional<BooleanOp> booleanOpFromName(std::string_view name);

}  // namespace command

using SceneCommand =
    std::variant<command::AddPrimitive, command::AddMesh, command::DeleteObjects, command::DuplicateObjects,
                 command::RenameObject, command::SetVisibility, command::SetLocked, command::SetParent,
                 command::Reorder, command::JoinObjects, command::SetTransform, command::Translate, command::Rotate,
                 command::Scale, command::SetDimensions, command::ApplyTransform, command::SetMaterial,
                 command::SetSmoothShading, command::AddModifier, command::UpdateModifier,
                 command::SetModifierEnabled, command::RemoveModifier, command::MoveModifier,
                 command::ApplyModifiers, command::Boolean, command::SetMesh, command::MoveElements,
                 command::TransformElements, command::Extrude, command::Inset, command::Bevel, command::LoopCut,
                 command::Subdivide, command::DeleteElements, command::MergeVertices, command::FlipNormals,
                 command::RecalculateNormals, command::Triangulate, command::AddSketchExtrusion,
                 command::AddSketchRevolution>;

inline constexpr size_t kSceneCommandCaseCount = std::variant_size_v<SceneCommand>;

// "addPrimitive", ... the case names in declaration order.
std::string_view commandCaseName(size_t index);
std::string_view commandCaseName(const SceneCommand& command);

// The undo label recorded when the caller gives none ("Add Cube", "Move", "Hide", ...).
std::string defaultLabel(const SceneCommand& command);

}  // namespace glyptane
