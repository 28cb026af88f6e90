#include "core/interface/CallTable.h"

#include "core/document/DocumentCalls.h"
#include "core/exchange/ExportCalls.h"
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
    {"preview", nullptr, true},
    {"clearPreview", nullptr, true},
    {"setSelection", nullptr, true},
    {"selectObject", nullptr, true},
    {"selectAll", nullptr, true},
    {"deselectAll", nullptr, true},
    {"setEditMode", nullptr, true},
    {"canDrag", nullptr, true},
    {"gizmoCommand", nullptr, true},
    {"state", nullptr, true},
    {"renderList", nullptr, true},
    {"summary", nullptr, true},
    {"bounds", nullptr, true},
    {"mesh", nullptr, true},
    {"evaluatedMesh", nullptr, true},
    {"overlay", nullptr, true},
    {"renderProject", nullptr, true},
    {"projectData", projectDataCall, true},
    {"openProjectData", openProjectDataCall, true},
    {"reencodeProject", reencodeProjectCall, false},
    {"pick", nullptr, true},
    {"tapElement", nullptr, true},
    {"boxSelect", nullptr, true},
    {"selectLinked", nullptr, true},
    {"selectNoElements", nullptr, true},
    {"runTool", nullptr, true},
    {"exportFiles", exportFilesCall, true},
    {"importVerdict", nullptr, true},
    {"importFile", nullptr, true},
    {"printCheck", nullptr, true},
    {"fixPlan", nullptr, true},
    {"voice", nullptr, false},
    {"voiceDoc", nullptr, true},
};

}  // namespace

const CallEntry* findCall(std::string_view name) {
    for (const CallEntry& entry : kCalls) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace glyptane
