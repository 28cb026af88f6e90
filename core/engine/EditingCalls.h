#pragma once
// The calls that drive interactive editing without being scene commands: choosing objects
// (setSelection, selectObject, selectAll, deselectAll), the element edit modes (setEditMode) and the
// gizmo path (canDrag, gizmoCommand, preview, clearPreview). None records an undo entry or changes the
// document's revision; selection calls never fail (ids that do not parse or name no object are ignored).
#include <optional>
#include <vector>

#include "core/document/Scene.h"
#include "core/document/SceneCommand.h"
#include "core/document/Selection.h"
#include "core/interface/CallTable.h"

namespace glyptane {

// setSelection: ids, active -> ok
CallResult setSelectionCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// selectObject: id, extend -> ok
CallResult selectObjectCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// selectAll -> ok: every element of the edited mesh in an edit mode, else every visible unlocked object
CallResult selectAllCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// deselectAll -> ok: the elements in an edit mode, else the whole selection
CallResult deselectAllCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// setEditMode: mode ("object", "vertex", "edge", "face") -> ok, or engine.badJSON / edit.selectFirst /
// edit.locked
CallResult setEditModeCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// canDrag -> ok, or gizmo.locked / gizmo.lockedMany / gizmo.nothing
CallResult canDragCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// gizmoCommand: command = Delta JSON -> {"command":{...},"label":"...","ok":true}, or ok without a
// command when the drag changes nothing
CallResult gizmoCommandCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// preview: command = SceneCommand JSON -> ok; shows the command's moved and reshaped objects
CallResult previewCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// clearPreview -> ok
CallResult clearPreviewCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

// The objects the object-mode gizmo moves: the selected objects, in scene order, that are visible,
// unlocked and have no selected ancestor.
std::vector<size_t> movableObjects(const Scene& scene, const Selection& selection);

// The ids a command names, whose transforms and meshes a preview may show: none for the cases that
// add objects; "_0" for the list cases; "_0" then "parent" for setParent; target then tool for boolean;
// the one id of "_0" for every other case.
std::vector<ObjectID> namedObjects(const SceneCommand& command);

}  // namespace glyptane
