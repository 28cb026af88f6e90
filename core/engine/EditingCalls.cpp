/*
 * Handles the engine calls that change the selection and the edit mode, and those that carry a
 * gizmo drag. canDragCall tells whether a drag has anything to act on, gizmoCommandCall turns a
 * drag delta into an encoded command, and previewCall runs a command on the scene and shows the
 * outcome as overrides. No call here applies a command to the document, so none of them records an
 * undo entry. Element selections index into the active object's mesh, so calls that change the
 * active object reset them.
 */
#include "core/engine/EditingCalls.h"

#include <cmath>
#include <type_traits>

#include "core/document/CommandRunner.h"
#include "core/document/JSONFields.h"
#include "core/document/SceneCommandJSON.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/JSONReader.h"

namespace glyptane {

namespace {

EngineError error(std::string key, std::vector<std::string> args = {}) { return EngineError{std::move(key), std::move(args)}; }

// Null both when nothing is active and when the active id is no longer in the scene; callers treat
// the two alike.
const SceneObject* activeObject(const Document& document) {
    const auto& active = document.selection().active;
    return active ? document.scene().find(*active) : nullptr;
}

// The selection of the edit modes standing for a vertex set in a mode.
MeshSelection selectionFromVertices(const std::set<VertexIndex>& vertices, ElementMode mode, const Mesh& mesh) {
    return MeshSelection::fromVertices(vertices, mode, mesh);
}

// The error of a drag that nothing can follow in object mode: the one locked selected object by name,
// "many" for several, "nothing" when none is locked.
EngineError lockReason(const Scene& scene, const Selection& selection) {
    // Visibility plays no part here: a hidden locked object is counted too, while a selection of
    // hidden unlocked objects ends in "nothing".
    std::vector<const SceneObject*> locked;
    for (const SceneObject& object : scene.objects)
        if (object.isLocked && selection.objects.contains(object.id)) locked.push_back(&object);
    if (locked.size() == 1) return error("gizmo.locked", {locked[0]->name});
    if (locked.size() > 1) return error("gizmo.lockedMany");
    return error("gizmo.nothing");
}

// The edit-mode checks of canDrag and gizmoCommand: an active, unlocked object with affected vertices.
Expected<const SceneObject*> editDragTarget(const Document& document) {
    const SceneObject* object = activeObject(document);
    if (!object) return error("gizmo.nothing");
    // The lock is tested before the elements, so a locked object is named even when none of its
    // elements are selected.
    if (object->isLocked) return error("gizmo.locked", {object->name});
    if (document.selection().elements.affectedVertices(object->mesh).empty()) return error("gizmo.nothing");
    return object;
}

// One drag step as sent by the caller, in world space. Only the pivot is required; a rotation
// needs both the axis and the radians. When several kinds are present, translate is looked at
// first, then rotation, then scale.
struct Delta {
    Vec3d pivot;
    std::optional<Vec3d> translate;
    std::optional<Vec3d> rotateAxis;
    std::optional<double> radians;
    std::optional<Vec3d> scale;
};

std::optional<Vec3d> vector3(const rapidjson::Value& value) {
    if (!value.IsArray() || value.Size() != 3) return std::nullopt;
    Vec3d v;
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        if (!value[i].IsNumber()) return std::nullopt;
        v[int(i)] = value[i].GetDouble();
    }
    return v;
}

// A Delta from its JSON text; none when the text is not a JSON object with a pivot of exactly 3 numbers.
// Optional vectors count only when they hold exactly 3 numbers.
std::optional<Delta> decodeDelta(std::string_view text) {
    rapidjson::Document document;
    if (!json::parse(text, document) || !document.IsObject()) return std::nullopt;
    const auto* pivot = presentMember(document, "pivot");
    if (!pivot) return std::nullopt;
    Delta delta;
    auto p = vector3(*pivot);
    if (!p) return std::nullopt;
    delta.pivot = *p;
    // A malformed optional vector leaves its field empty and doesn't reject the text: with
    // "translate": [1, 2] the delta goes on to its rotation or scale. A malformed pivot does
    // reject it.
    if (const auto* v = presentMember(document, "translate")) delta.translate = vector3(*v);
    if (const auto* v = presentMember(document, "rotateAxis")) delta.rotateAxis = vector3(*v);
    if (const auto* v = presentMember(document, "scale")) delta.scale = vector3(*v);
    if (const auto* v = presentMember(document, "radians"); v && v->IsNumber()) delta.radians = v->GetDouble();
    return delta;
}

Vec3 toFloat(Vec3d v) { return v.toFloat(); }

// The unit quaternion of a rotation by radians about the axis; NaN components for a zero axis, so the
// command carrying it cannot be encoded and no command comes back.
Quaternion axisAngle(Vec3d axis, double radians) {
    // The axis may have any length. For (0, 0, 2) and a quarter turn the unit axis is (0, 0, 1)
    // and the result about (0, 0, 0.707, 0.707), with the cosine part last.
    const Vec3d unit = axis / length(axis);
    const double s = std::sin(radians / 2);
    return {float(unit.x * s), float(unit.y * s), float(unit.z * s), float(std::cos(radians / 2))};
}

bool exceeds(Vec3d v, double limit) { return length(v) > limit; }

// Smallest change worth a command: the length of a translation, the radians of a rotation, or the
// distance of a scale from (1, 1, 1).
constexpr double kNoChange = 1e-6;

// Builds the command for whole objects. The first kind of change present decides: a translation
// below the limit ends in no command, even if a rotation or scale came with it.
std::optional<SceneCommand> objectModeCommand(const Delta& delta, const std::vector<ObjectID>& ids) {
    const Vec3 pivot = toFloat(delta.pivot);
    if (delta.translate) {
        if (!exceeds(*delta.translate, kNoChange)) return std::nullopt;
        return command::Translate{ids, toFloat(*delta.translate)};
    }
    if (delta.rotateAxis && delta.radians) {
        if (!(std::fabs(*delta.radians) > kNoChange)) return std::nullopt;
        return command::Rotate{ids, axisAngle(*delta.rotateAxis, *delta.radians), pivot};
    }
    if (delta.scale) {
        // Scale is neutral at 1, not 0, so the difference is measured: (1, 1, 1.0000005) is off by
        // 5e-7 and gives no command.
        if (!exceeds(*delta.scale - Vec3d{1, 1, 1}, kNoChange)) return std::nullopt;
        return command::Scale{ids, toFloat(*delta.scale), pivot};
    }
    return std::nullopt;
}

// The delta is in world space but mesh elements are stored in object space, so each change is
// carried over with the inverse of the object's world matrix.
std::optional<SceneCommand> editModeCommand(const Delta& delta, const SceneObject& object, const Scene& scene,
                                            const MeshSelection& selection) {
    const Mat4 world = scene.worldMatrix(object.id);
    const Mat4 inverse = world.inverse();
    auto about = [&](const Mat4& linear) {
        // Read from right to left: object space to world, pivot to the origin, the change itself,
        // pivot back, and world to object space again. Without the two pivot shifts the elements
        // would turn or scale about the world origin.
        return inverse * Mat4::translation(delta.pivot) * linear * Mat4::translation(-delta.pivot) * world;
    };
    if (delta.translate) {
        if (!exceeds(*delta.translate, kNoChange)) return std::nullopt;
        // A direction ignores the object's position. For an object scaled by 2 without rotation, a
        // world drag of 4 along x becomes 2 in object space.
        return command::MoveElements{object.id, selection, inverse.transformDirection(*delta.translate).toFloat()};
    }
    // A negligible rotation goes on to the scale test here, whereas objectModeCommand stops at it.
    if (delta.rotateAxis && delta.radians && std::fabs(*delta.radians) > kNoChange)
        return command::TransformElements{object.id, selection,
                                          about(rawRotationMatrix(axisAngle(*delta.rotateAxis, *delta.radians)))};
    if (delta.scale) {
        if (!exceeds(*delta.scale - Vec3d{1, 1, 1}, kNoChange)) return std::nullopt;
        return command::TransformElements{object.id, selection, about(Mat4::scaling(*delta.scale))};
    }
    return std::nullopt;
}

}  // namespace

// Indices into scene.objects, in scene order, of the selected objects a drag moves directly. They
// hold only as long as the object list stays unchanged.
std::vector<size_t> movableObjects(const Scene& scene, const Selection& selection) {
    SceneLookup lookup(scene);
    ObjectIDSet selected(selection.objects.begin(), selection.objects.end());
    std::vector<size_t> out;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        if (!selected.contains(object.id) || !object.isVisible || object.isLocked) continue;
        // A child follows its selected ancestor. If both were moved by 5, the child would end up
        // 10 away. The test uses the whole selection, so a child is also left out when that
        // ancestor is locked or hidden.
        if (lookup.hasAncestorIn(i, selected)) continue;
        out.push_back(i);
    }
    return out;
}

// Lists the existing objects a command refers to, which previewCall then compares before and
// after. The branches are chosen at compile time, by type first and then by the members a command
// has.
std::vector<ObjectID> namedObjects(const SceneCommand& command) {
    return std::visit(
        [](const auto& c) -> std::vector<ObjectID> {
            using C = std::decay_t<decltype(c)>;
            // Has to come before the general test for c.id, which would also match and leave out
            // the parent.
            if constexpr (std::is_same_v<C, command::SetParent>) {
                std::vector<ObjectID> ids{c.id};
                if (c.parent) ids.push_back(*c.parent);
                return ids;
            } else if constexpr (std::is_same_v<C, command::Boolean>) {
                return {c.target, c.tool};
            } else if constexpr (requires { c.ids; }) {
                return c.ids;
            } else if constexpr (requires { c.id; }) {
                return {c.id};
            } else {
                return {};  // the cases that add objects
            }
        },
        command);
}

// Replaces the whole selection, including the elements, which start out empty. Ids that don't
// parse or aren't in the scene are dropped without an error, so an empty or missing list clears
// the selection.
CallResult setSelectionCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    Document& document = engine->document;
    std::vector<ObjectID> kept;
    for (const std::string& text : args.ids.value_or(std::vector<std::string>{}))
        if (auto id = ObjectID::parse(text); id && document.scene().find(*id)) kept.push_back(*id);
    Selection selection;
    selection.objects.insert(kept.begin(), kept.end());
    const std::optional<ObjectID> active = args.active ? ObjectID::parse(*args.active) : std::nullopt;
    // An active id outside the kept objects is ignored. With ids a and b and active c, b becomes
    // active as the last one kept.
    if (active && selection.objects.contains(*active)) selection.active = active;
    else if (!kept.empty()) selection.active = kept.back();
    document.setSelection(std::move(selection));
    return Reply::ok();
}

// Selects one object, or toggles it when extend is set. An unknown id is answered with ok and
// changes nothing.
CallResult selectObjectCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    Document& document = engine->document;
    const std::optional<ObjectID> id = args.id ? ObjectID::parse(*args.id) : std::nullopt;
    const SceneObject* object = id ? document.scene().find(*id) : nullptr;
    if (!object) return Reply::ok();
    Selection selection = document.selection();

    if (!document.editMode().isObject() && selection.active != *id) {
        // picking another object while editing: it becomes the edited object alone
        document.setSelection(Selection{{*id}, *id, {}});
        // A locked object can't be edited, as in setEditModeCall, so picking one leaves the
        // element mode.
        if (object->isLocked) document.setEditMode(EditMode::object());
        engine->lastPickedVertex.reset();
        return Reply::ok();
    }
    if (args.extend.value_or(false)) {
        // erase returns how many ids it removed, so this line both tests for the object and takes
        // it out; zero means it wasn't selected and gets added instead.
        if (selection.objects.erase(*id)) {
            if (selection.active == *id) {
                // another selected object becomes active: the last remaining one in scene order
                selection.active.reset();
                // The loop doesn't stop at the first match, so later objects overwrite earlier
                // ones. With a, b and c selected and c taken out, b becomes active; with none
                // left, active stays empty.
                for (const SceneObject& o : document.scene().objects)
                    if (selection.objects.contains(o.id)) selection.active = o.id;
                selection.elements = {};
            }
        } else {
            selection.objects.insert(*id);
            if (selection.active != *id) {
                selection.active = *id;
                selection.elements = {};
            }
        }
    } else {
        selection.objects = {*id};
        // Picking the object that is already active keeps its selected elements.
        if (selection.active != *id) {
            selection.active = *id;
            selection.elements = {};
        }
    }
    document.setSelection(std::move(selection));
    return Reply::ok();
}

// In an element mode this covers the active mesh and leaves the object selection alone. In object
// mode, or without an active object, it selects the visible, unlocked objects.
CallResult selectAllCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    Document& document = engine->document;
    Selection selection = document.selection();
    const SceneObject* active = activeObject(document);
    if (!document.editMode().isObject() && active) {
        std::set<VertexIndex> all;
        // The vertices arrive in ascending order, so the end hint makes each insertion cheap.
        for (VertexIndex v = 0; size_t(v) < active->mesh.vertexCount(); ++v) all.insert(all.end(), v);
        selection.elements = selectionFromVertices(all, *document.editMode().element, active->mesh);
        document.setSelection(std::move(selection));
        return Reply::ok();
    }
    std::optional<ObjectID> last;
    selection.objects.clear();
    for (const SceneObject& object : document.scene().objects) {
        if (!object.isVisible || object.isLocked) continue;
        selection.objects.insert(object.id);
        last = object.id;
    }
    // The active object is kept if it is still selected, otherwise the last one in scene order
    // takes over. When nothing can be selected, last is empty and so is active.
    if (!selection.active || !selection.objects.contains(*selection.active)) selection.active = last;
    selection.elements = {};
    document.setSelection(std::move(selection));
    return Reply::ok();
}

// In an element mode the objects and the active one stay selected, so editing can go on; only the
// elements are cleared.
CallResult deselectAllCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    Document& document = engine->document;
    Selection selection = document.selection();
    if (document.editMode().isObject()) selection = {};
    else selection.elements = {};
    document.setSelection(std::move(selection));
    engine->lastPickedVertex.reset();
    return Reply::ok();
}

// A missing mode means object mode. Entering an element mode needs an active, unlocked object, and
// a refusal returns before the selection, mode or picked vertex has changed.
CallResult setEditModeCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    Document& document = engine->document;
    const std::string text = args.mode.value_or("object");
    if (text == "object") {
        if (!document.editMode().isObject()) {
            Selection selection = document.selection();
            selection.elements = {};
            document.setSelection(std::move(selection));
        }
        document.setEditMode(EditMode::object());
        engine->lastPickedVertex.reset();
        return Reply::ok();
    }
    const std::optional<ElementMode> mode = elementModeFromName(text);
    if (!mode) return error("engine.badJSON", {text});
    const SceneObject* active = activeObject(document);
    if (!active) return error("edit.selectFirst");
    if (active->isLocked) return error("edit.locked", {active->name});
    // Asking for the current mode again returns early and so keeps the selected elements and the
    // last picked vertex.
    if (document.editMode() == EditMode::edit(*mode)) return Reply::ok();

    Selection selection = document.selection();
    if (document.editMode().isObject() || selection.elements.empty()) {
        selection.elements = {};
    } else {
        // Between element modes the selection is carried over through its vertices: the old
        // elements are reduced to the vertices they affect, and the new mode's elements are built
        // from that set.
        selection.elements =
            selectionFromVertices(selection.elements.affectedVertices(active->mesh), *mode, active->mesh);
    }
    document.setSelection(std::move(selection));
    engine->lastPickedVertex.reset();
    document.setEditMode(EditMode::edit(*mode));
    return Reply::ok();
}

// Changes nothing and answers with ok or the reason against a drag. In object mode one visible,
// unlocked object is enough, even if others in the selection are locked.
CallResult canDragCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    const Document& document = engine->document;
    if (!document.editMode().isObject()) {
        auto target = editDragTarget(document);
        if (!target) return std::move(target).failure();
        return Reply::ok();
    }
    for (const SceneObject& object : document.scene().objects)
        if (object.isVisible && !object.isLocked && document.selection().objects.contains(object.id))
            return Reply::ok();
    return lockReason(document.scene(), document.selection());
}

// Returns the command and its label without running it. An ok reply without these fields means
// that the drag amounts to no change or that its command can't be encoded.
CallResult gizmoCommandCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    const Document& document = engine->document;
    // A missing command is read as "{}", which has no pivot and so ends in engine.badJSON.
    const std::optional<Delta> delta = decodeDelta(args.command.value_or("{}"));
    if (!delta) return error("engine.badJSON");

    std::optional<SceneCommand> command;
    if (document.editMode().isObject()) {
        const std::vector<size_t> movable = movableObjects(document.scene(), document.selection());
        if (movable.empty()) return lockReason(document.scene(), document.selection());
        std::vector<ObjectID> ids;
        for (size_t i : movable) ids.push_back(document.scene().objects[i].id);
        command = objectModeCommand(*delta, ids);
    } else {
        auto target = editDragTarget(document);
        if (!target) return std::move(target).failure();
        command = editModeCommand(*delta, **target, document.scene(), document.selection().elements);
    }
    if (!command) return Reply::ok();
    std::optional<std::string> encoded = encodeSceneCommand(*command);
    if (!encoded) return Reply::ok();
    JSONValue fields = JSONValue::object();
    // The text is JSON already and goes in as it is; set as a string it would be quoted and
    // escaped.
    fields.set("command", JSONValue::raw(std::move(*encoded)));
    fields.set("label", defaultLabel(*command));
    return Reply::ok(std::move(fields));
}

// Runs the command against the current scene and keeps the outcome apart from it. Only objects the
// command names and the scene already has are compared, so newly added objects get no preview.
CallResult previewCall(EngineDocument* engine, const Args& args, std::span<const uint8_t>) {
    Document& document = engine->document;
    auto command = decodeSceneCommand(args.command.value_or(""));
    if (!command) return std::move(command).failure();
    auto outcome = runCommand(document.scene(), *command);
    if (!outcome) return std::move(outcome).failure();
    // Dropped only once the command has succeeded: a failing one leaves the earlier preview in
    // place. Without this, an object named by the last command but not by this one would keep its
    // override.
    document.dropPreviews();
    const Scene& current = document.scene();
    const Scene& result = outcome->scene;
    const SceneLookup currentIndex(current);
    // Built on first need only, since looking at the same index usually finds the object.
    std::optional<SceneLookup> resultIndex;
    for (const ObjectID& id : namedObjects(*command)) {
        const std::optional<size_t> i = currentIndex.indexOf(id);
        if (!i) continue;
        const SceneObject& before = current.objects[*i];
        // most commands keep the object list as it was; look at the same index first
        const SceneObject* after = nullptr;
        // The bounds test matters for commands that shorten the object list.
        if (*i < result.objects.size() && result.objects[*i].id == id) {
            after = &result.objects[*i];
        } else {
            if (!resultIndex) resultIndex.emplace(result);
            if (auto j = resultIndex->indexOf(id)) after = &result.objects[*j];
        }
        // The command removed the object, so there is nothing to show for it.
        if (!after) continue;
        // Transform and mesh are compared separately, so a plain move doesn't set a mesh override.
        if (!(after->transform == before.transform)) document.setPreviewTransform(id, after->transform);
        if (!(after->mesh == before.mesh)) document.setPreviewMesh(id, after->mesh);
    }
    return Reply::ok();
}

// The scene was not touched by previewCall, so dropping the overrides is all it takes to end a
// preview.
CallResult clearPreviewCall(EngineDocument* engine, const Args&, std::span<const uint8_t>) {
    engine->document.dropPreviews();
    return Reply::ok();
}

}  // namespace glyptane
