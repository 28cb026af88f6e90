/*
 * Resolves a call name to its handler and to a flag saying whether the handler needs the engine
 * document. findCall scans a constant table from the top and turns to the findExtraCall hook only
 * when nothing matches, so the hook can add names but not replace one listed here. Core::call
 * reads the flag to decide whether to create a document before running the handler.
 */
#include "core/interface/CallTable.h"

#include "core/assistant/EngineVoice.h"
#include "core/document/DocumentCalls.h"
#include "core/engine/EditingCalls.h"
#include "core/engine/PickingCalls.h"
#include "core/engine/StateCalls.h"
#include "core/engine/ToolCalls.h"
#include "core/exchange/ExportCalls.h"
#include "core/exchange/ImportCalls.h"
#include "core/exchange/PrintCalls.h"
#include "core/interface/InfoCall.h"

namespace glyptane {

namespace {

// Order matters: names are compared in this order and the first match runs. "new" is answered by the
// dispatcher itself (it replaces the engine document); it stays here so the order reads whole.
constexpr CallEntry kCalls[] = {
    {"info", infoCall, false},
    {"new", nullptr, true},
    {"reset", resetCall, true},
    {"apply", applyCall, true},
    {"applyGroup", applyGroupCall, true},
    {"undo", undoCall, true},
    {"redo", redoCall, true},
    {"setUndoMemoryBudget", setUndoMemoryBudgetCall, true},
    {"preview", previewCall, true},
    {"clearPreview", clearPreviewCall, true},
    {"setSelection", setSelectionCall, true},
    {"selectObject", selectObjectCall, true},
    {"selectAll", selectAllCall, true},
    {"deselectAll", deselectAllCall, true},
    {"setEditMode", setEditModeCall, true},
    {"canDrag", canDragCall, true},
    {"gizmoCommand", gizmoCommandCall, true},
    {"state", stateCall, true},
    {"renderList", renderListCall, true},
    {"summary", summaryCall, true},
    {"bounds", boundsCall, true},
    {"mesh", meshCall, true},
    {"evaluatedMesh", evaluatedMeshCall, true},
    {"overlay", overlayCall, true},
    {"renderProject", renderProjectCall, true},
    {"projectData", projectDataCall, true},
    {"openProjectData", openProjectDataCall, true},
    {"reencodeProject", reencodeProjectCall, false},
    {"pick", pickCall, true},
    {"tapElement", tapElementCall, true},
    {"boxSelect", boxSelectCall, true},
    {"selectLinked", selectLinkedCall, true},
    {"selectNoElements", selectNoElementsCall, true},
    {"runTool", runToolCall, true},
    {"exportFiles", exportFilesCall, true},
    {"importVerdict", importVerdictCall, true},
    {"importFile", importFileCall, true},
    {"printCheck", printCheckCall, true},
    {"fixPlan", fixPlanCall, true},
    {"voice", voiceCall, false},
    {"voiceDoc", voiceDocCall, true},
};

}  // namespace

// One pointer for the whole process, so it has to be set before the first call that relies on it.
const CallEntry* (*findExtraCall)(std::string_view name) = nullptr;

// A non-null result does not mean the call can run: "new" has an entry with a null handler, so
// callers must check handler before using it.
const CallEntry* findCall(std::string_view name) {
    for (const CallEntry& entry : kCalls) {
        // Points into the static table, so the pointer stays valid for the life of the program and
        // must not be freed.
        if (entry.name == name) return &entry;
    }
    // A hook must not pass an unknown name back to findCall, as the two would then call each other
    // without end.
    return findExtraCall ? findExtraCall(name) : nullptr;
}

}  // namespace glyptane
