#pragma once
// The calls that change and save the document: apply, applyGroup, undo, redo, setUndoMemoryBudget,
// reset, projectData, openProjectData and reencodeProject.
#include "core/interface/CallTable.h"

namespace glyptane {

// apply: command = SceneCommand JSON text -> {"created":[ids],"ok":true}
CallResult applyCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// applyGroup: command = {"label":...,"commands":[...],"ifRevision":n?} -> {"created":[ids],"ok":true}
CallResult applyGroupCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// undo, redo: {"ok":true} when an entry moved, {"ok":false} when the stack was empty
CallResult undoCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
CallResult redoCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// setUndoMemoryBudget: bytes > 0 becomes the budget; {"ok":true} in every case
CallResult setUndoMemoryBudgetCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// reset: an empty document in place of the current one, keeping the undo memory budget
CallResult resetCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// projectData: camera = JSON text (optional) -> {"ok":true} with the project file as bytes
CallResult projectDataCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// openProjectData: project bytes -> {"camera":"...","objects":n,"ok":true}; a failure changes nothing
CallResult openProjectDataCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);
// reencodeProject: project bytes -> {"ok":true} with the file as the current writer writes it
CallResult reencodeProjectCall(EngineDocument* engine, const Args& args, std::span<const uint8_t> bytes);

}  // namespace glyptane
