/*
 * Gives scene commands their texts: the case names that the JSON form uses as keys, the names of
 * the merge modes and boolean operations, and the default undo labels. Case names come from a
 * table indexed by the position of the command's type in the SceneCommand variant, while labels
 * come from a visitor with one overload per type. A new command therefore needs an entry in the
 * table, at the matching place, and an overload in the visitor.
 */
#include "core/document/SceneCommand.h"

#include "core/document/Scene.h"

namespace glyptane {

namespace command {

// Written out field by field, unlike the defaulted comparisons of the other commands, so a field
// added to AddPrimitive or PrimitiveSpec takes part only once it is added here.
bool operator==(const AddPrimitive& a, const AddPrimitive& b) {
    return a.spec.kind == b.spec.kind && a.spec.size == b.spec.size && a.spec.segments == b.spec.segments &&
           a.spec.rings == b.spec.rings && a.position == b.position && a.name == b.name && a.material == b.material;
}

// The spelling must match mergeModeFromName, because the JSON form is written with one and read
// with the other.
std::string_view mergeModeName(MergeMode mode) {
    switch (mode) {
        case MergeMode::atCenter: return "atCenter";
        case MergeMode::atFirst: return "atFirst";
        case MergeMode::byDistance: return "byDistance";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "atCenter";
}

// The match is exact and case-sensitive: "atcenter" gives nullopt, which the JSON decoder turns
// into an error.
std::optional<MergeMode> mergeModeFromName(std::string_view name) {
    if (name == "atCenter") return MergeMode::atCenter;
    if (name == "atFirst") return MergeMode::atFirst;
    if (name == "byDistance") return MergeMode::byDistance;
    return std::nullopt;
}

// The enumerator is union_ because union is a C++ keyword; the text carries no underscore. These
// names serve both the JSON form and the undo label.
std::string_view booleanOpName(BooleanOp op) {
    switch (op) {
        case BooleanOp::union_: return "union";
        case BooleanOp::difference: return "difference";
        case BooleanOp::intersect: return "intersect";
    }
    return "union";
}

// Inverse of booleanOpName for the three operations; other text gives nullopt and not a default
// operation.
std::optional<BooleanOp> booleanOpFromName(std::string_view name) {
    if (name == "union") return BooleanOp::union_;
    if (name == "difference") return BooleanOp::difference;
    if (name == "intersect") return BooleanOp::intersect;
    return std::nullopt;
}

}  // namespace command

namespace {

// Entry i names alternative i of the SceneCommand variant, so deleteObjects at index 2 belongs to
// command::DeleteObjects. The JSON decoder table follows the same order.
constexpr std::string_view kCaseNames[] = {
    "addPrimitive",  "addMesh",         "deleteObjects",  "duplicateObjects", "renameObject",
    "setVisibility", "setLocked",       "setParent",      "reorder",          "joinObjects",
    "setTransform",  "translate",       "rotate",         "scale",            "setDimensions",
    "applyTransform", "setMaterial",    "setSmoothShading", "addModifier",    "updateModifier",
    "setModifierEnabled", "removeModifier", "moveModifier", "applyModifiers", "boolean",
    "setMesh",       "moveElements",    "transformElements", "extrude",       "inset",
    "bevel",         "loopCut",         "subdivide",      "deleteElements",   "mergeVertices",
    "flipNormals",   "recalculateNormals", "triangulate", "addSketchExtrusion", "addSketchRevolution",
};
// Catches a missing or surplus name but not two swapped ones: the order has to be kept by hand.
static_assert(std::size(kCaseNames) == kSceneCommandCaseCount);

using namespace command;

// std::visit needs an overload for each alternative, so a command added to the variant without a
// label here does not compile. Labels are not unique ("Move" stands for both Translate and
// MoveElements) and cannot serve to identify a command.
struct LabelVisitor {
    std::string operator()(const AddPrimitive& c) const {
        // A name of nothing but white space trims to empty and is treated like no name, so the
        // label falls back to the kind of primitive and never ends in a bare "Add ".
        std::string name = c.name ? trimName(*c.name) : std::string();
        if (!name.empty()) return "Add " + name;
        return "Add " + std::string(primitiveDisplayName(c.spec.kind));
    }
    std::string operator()(const AddMesh& c) const { return "Add " + c.name; }
    std::string operator()(const DeleteObjects&) const { return "Delete"; }
    std::string operator()(const DuplicateObjects&) const { return "Duplicate"; }
    std::string operator()(const RenameObject&) const { return "Rename"; }
    std::string operator()(const SetVisibility& c) const { return c.visible ? "Show" : "Hide"; }
    std::string operator()(const SetLocked& c) const { return c.locked ? "Lock" : "Unlock"; }
    // A command without a parent moves the object to the top level, hence the second label.
    std::string operator()(const SetParent& c) const { return c.parent ? "Set Parent" : "Clear Parent"; }
    std::string operator()(const Reorder&) const { return "Reorder"; }
    std::string operator()(const JoinObjects&) const { return "Join"; }
    std::string operator()(const SetTransform&) const { return "Transform"; }
    std::string operator()(const Translate&) const { return "Move"; }
    std::string operator()(const Rotate&) const { return "Rotate"; }
    std::string operator()(const Scale&) const { return "Scale"; }
    std::string operator()(const SetDimensions&) const { return "Set Dimensions"; }
    std::string operator()(const ApplyTransform&) const { return "Apply Transform"; }
    std::string operator()(const SetMaterial&) const { return "Material"; }
    std::string operator()(const SetSmoothShading& c) const { return c.smooth ? "Shade Smooth" : "Shade Flat"; }
    std::string operator()(const AddModifier& c) const { return "Add " + std::string(modifierDisplayName(c.modifier)); }
    std::string operator()(const UpdateModifier&) const { return "Edit Modifier"; }
    std::string operator()(const SetModifierEnabled& c) const {
        return c.enabled ? "Enable Modifier" : "Disable Modifier";
    }
    std::string operator()(const RemoveModifier&) const { return "Remove Modifier"; }
    std::string operator()(const MoveModifier&) const { return "Reorder Modifier"; }
    std::string operator()(const ApplyModifiers&) const { return "Apply Modifiers"; }
    std::string operator()(const Boolean& c) const {
        std::string op(booleanOpName(c.op));
        // Raises the first letter by ASCII arithmetic: for "difference", 'd' - 'a' + 'A' is 100 -
        // 97 + 65 = 68, 'D'. This relies on booleanOpName returning non-empty text that starts
        // with a lower-case letter.
        op[0] = char(op[0] - 'a' + 'A');
        return "Boolean " + op;
    }
    std::string operator()(const SetMesh&) const { return "Edit Mesh"; }
    std::string operator()(const MoveElements&) const { return "Move"; }
    std::string operator()(const TransformElements&) const { return "Transform"; }
    std::string operator()(const Extrude&) const { return "Extrude"; }
    std::string operator()(const Inset&) const { return "Inset"; }
    std::string operator()(const Bevel&) const { return "Bevel"; }
    std::string operator()(const LoopCut&) const { return "Loop Cut"; }
    std::string operator()(const Subdivide&) const { return "Subdivide"; }
    std::string operator()(const DeleteElements&) const { return "Delete"; }
    std::string operator()(const MergeVertices&) const { return "Merge"; }
    std::string operator()(const FlipNormals&) const { return "Flip Normals"; }
    std::string operator()(const RecalculateNormals&) const { return "Recalculate Normals"; }
    std::string operator()(const Triangulate&) const { return "Triangulate"; }
    std::string operator()(const AddSketchExtrusion&) const { return "Draw Shape"; }
    std::string operator()(const AddSketchRevolution&) const { return "Spin Shape"; }
};

}  // namespace

// An index past the last case gives an empty view, so a caller can pass a number without checking
// it first.
std::string_view commandCaseName(size_t index) { return index < kSceneCommandCaseCount ? kCaseNames[index] : ""; }

// No range check is needed here: index() of a variant that holds a value is below the case count.
std::string_view commandCaseName(const SceneCommand& command) { return kCaseNames[command.index()]; }

// The label depends only on the command's own fields; the scene is not consulted, so object names
// behind ids do not appear in it.
std::string defaultLabel(const SceneCommand& command) { return std::visit(LabelVisitor{}, command); }

}  // namespace glyptane
