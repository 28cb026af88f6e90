#pragma once
// Document: the editable document: the scene, the selection and edit mode, the undo history and the
// preview overrides, with the one road every change of the scene takes.
//
// apply runs a command on a copy of the scene; a refusal changes nothing but the last error. A success
// records an undo entry (inside an undo group only the group's first change records one, with the
// group's label), installs the new scene (revision + 1, the undo budget pass, preview overrides
// dropped), updates and sanitises the selection and applies the edit mode guard.
//
// History: at most 200 undo entries; an estimated memory budget (HistoryAccounting.h, 256 MiB unless
// set) over the buffers that only the history keeps alive. undo and redo move one entry between the
// stacks and install its scene like a command, so the revision only ever increases.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/document/CommandRunner.h"
#include "core/document/DateTime.h"
#include "core/document/HistoryAccounting.h"
#include "core/document/Scene.h"
#include "core/document/SceneCommand.h"
#include "core/document/Selection.h"
#include "core/interface/Expected.h"

namespace glyptane {

class Document {
public:
    static constexpr int64_t kDefaultUndoMemoryBudget = 268435456;  // 256 MiB
    static constexpr size_t kMaxUndoEntries = 200;

    // A new, empty document created now.
    Document();
    // A document opened from a project file: the scene, the selection (sanitised against it), the
    // creation date and the camera record from the file; empty history, object mode.
    static Document opened(Scene scene, const Selection& selection, Date createdAt,
                           std::optional<std::vector<uint8_t>> cameraState);

    const Scene& scene() const { return scene_; }
    int64_t revision() const { return revision_; }
    const Selection& selection() const { return selection_; }
    EditMode editMode() const { return editMode_; }
    const std::optional<CommandError>& lastError() const { return lastError_; }
    // The progress channel every applied command gets (none unless set; the document does not own it).
    void setCommandControl(CommandControl* control) { control_ = control; }
    Date createdAt() const { return createdAt_; }
    const std::optional<std::vector<uint8_t>>& cameraState() const { return cameraState_; }

    // --- commands and history ---

    // Applies a command with the caller's label, or the command's default label.
    Expected<CommandResult> apply(const SceneCommand& command, std::optional<std::string_view> label = std::nullopt);
    // Applies the commands in order inside one undo group labelled label, answering the created ids of
    // all of them. A stale ifRevision refuses with "engine.changedMeanwhile" and changes nothing; a
    // failing command ends the group (the commands before it stay applied, in the group's one entry)
    // and answers its error.
    Expected<std::vector<ObjectID>> applyGroup(std::string_view label, std::span<const SceneCommand> commands,
                                               std::optional<int64_t> ifRevision = std::nullopt);
    void beginGroup(std::string_view label);
    void endGroup();

    bool undo();  // false (nothing changes) when the undo stack is empty
    bool redo();
    const UndoStack& undoStack() const { return undo_; }
    const UndoStack& redoStack() const { return redo_; }

    int64_t undoMemoryBudget() const { return undoMemoryBudget_; }
    // A budget above 0 becomes the budget and the budget pass runs; 0 or less changes nothing.
    void setUndoMemoryBudget(int64_t bytes);
    int64_t undoHistoryBytes() const { return undoHistoryBytes_; }

    // --- selection and edit mode (no revision, no history) ---

    // Stores the selection sanitised against the scene, then applies the edit mode guard. The edges of
    // the stored selection, when the active object stays, and foundEdge (an edge the caller found in the
    // active object's mesh) are kept without a look-up, which walks the mesh's faces: a tap on one edge
    // of a large mesh does not pay for it.
    void setSelection(Selection selection, std::optional<EdgeKey> foundEdge = std::nullopt);
    // Stores the mode, then applies the edit mode guard (an element mode needs an existing active object).
    void setEditMode(EditMode mode);

    // --- preview overrides ---

    int64_t previewRevision() const { return previewRevision_; }
    const std::unordered_map<ObjectID, Transform, ObjectIDHash>& previewTransforms() const {
        return previewTransforms_;
    }
    const std::unordered_map<ObjectID, Mesh, ObjectIDHash>& previewMeshes() const { return previewMeshes_; }
    void setPreviewTransform(const ObjectID& id, const Transform& transform);  // previewRevision + 1
    void setPreviewMesh(const ObjectID& id, const Mesh& mesh);                 // previewRevision + 1
    // Drops every override; previewRevision + 1 when there were any.
    void dropPreviews();

    // The document's own copy of the camera record (stored with the project when saving gives none).
    void setCameraState(std::optional<std::vector<uint8_t>> camera) { cameraState_ = std::move(camera); }

    // Makes this document's revision follow on from another's (the document it replaces), so a revision
    // taken from the old document (a print fix plan's ifRevision) never matches the new one.
    void continueRevisionsAfter(int64_t previous) { revision_ = std::max(revision_, previous + 1); }

    // After a call that never returned: closes any undo group it left open and drops previews; the
    // committed scene, selection and history stay.
    void recoverAfterInterruptedCall();

private:
    void recordUndoEntry(const std::string& label);
    void pushUndo(std::string label);
    void install(Scene scene);
    void runBudgetPass();
    void applyEditModeGuard();
    bool restoreFrom(UndoStack& from, UndoStack& to);

    Scene scene_;
    int64_t revision_ = 0;
    UndoStack undo_;
    UndoStack redo_;
    std::optional<CommandError> lastError_;
    CommandControl* control_ = nullptr;
    Selection selection_;
    EditMode editMode_;
    int64_t previewRevision_ = 0;
    std::unordered_map<ObjectID, Transform, ObjectIDHash> previewTransforms_;
    std::unordered_map<ObjectID, Mesh, ObjectIDHash> previewMeshes_;
    int groupDepth_ = 0;
    std::string groupLabel_;
    bool groupEntryPushed_ = false;
    Date createdAt_;
    std::optional<std::vector<uint8_t>> cameraState_;
    int64_t undoMemoryBudget_ = kDefaultUndoMemoryBudget;
    int64_t undoHistoryBytes_ = 0;
    BufferByteCache bufferByteCache_;
};

}  // namespace glyptane
