/*
 * Keeps an editing session's scene, selection and history in step. Commands, undo and redo all
 * change the scene through install, which bumps the revision, reruns the memory budget and drops
 * previews. apply stores the old state for undo before installing, while restoreFrom swaps the
 * current state with a stored one. The selection is sanitised once the new scene is in place, and
 * the edit mode guard follows, because it reads both.
 */
#include "core/document/Document.h"

namespace glyptane {

Document::Document() : createdAt_(currentDate()) {}

Document Document::opened(Scene scene, const Selection& selection, Date createdAt,
                          std::optional<std::vector<uint8_t>> cameraState) {
    Document document;
    document.scene_ = std::move(scene);
    // Needs document.scene_ already filled: the selection is checked against it, and the scene
    // parameter has been moved from.
    document.selection_ = sanitized(selection, document.scene_);
    document.createdAt_ = createdAt;
    document.cameraState_ = std::move(cameraState);
    return document;
}

Expected<CommandResult> Document::apply(const SceneCommand& command, std::optional<std::string_view> label) {
    Expected<CommandOutcome> outcome = runCommand(scene_, command, control_);
    if (!outcome) {
        lastError_ = toCommandError(outcome.failure());
        return outcome.failure();
    }
    // Must come before install, because the entry copies scene_ and selection_ while they still
    // hold the state from before the command.
    recordUndoEntry(label ? std::string(*label) : defaultLabel(command));
    CommandResult result = std::move(outcome->result);
    install(std::move(outcome->scene));

    // Created objects replace the whole selection, the last one becoming active; otherwise
    // newSelection replaces the elements alone and the selected objects stay.
    if (!result.createdObjects.empty()) {
        selection_ = Selection{};
        selection_.objects.insert(result.createdObjects.begin(), result.createdObjects.end());
        selection_.active = result.createdObjects.back();
    } else if (result.newSelection) {
        selection_.elements = *result.newSelection;
    }
    selection_ = sanitized(std::move(selection_), scene_);
    applyEditModeGuard();
    lastError_.reset();
    return result;
}

Expected<std::vector<ObjectID>> Document::applyGroup(std::string_view label, std::span<const SceneCommand> commands,
                                                     std::optional<int64_t> ifRevision) {
    if (ifRevision && *ifRevision != revision_) return EngineError{"engine.changedMeanwhile", {}};
    std::vector<ObjectID> created;
    if (commands.empty()) return created;
    beginGroup(label);
    for (const SceneCommand& command : commands) {
        auto result = apply(command, label);
        if (!result) {
            // Balances beginGroup on the failure path; without it groupDepth_ would stay above
            // zero and later commands would fold into this group's entry.
            endGroup();
            return result.failure();
        }
        created.insert(created.end(), result->createdObjects.begin(), result->createdObjects.end());
    }
    endGroup();
    return created;
}

void Document::beginGroup(std::string_view label) {
    // Only the outermost group sets the label and clears the flag, so nested groups share one undo
    // entry under the outer label.
    if (groupDepth_ == 0) {
        groupLabel_ = std::string(label);
        groupEntryPushed_ = false;
    }
    ++groupDepth_;
}

void Document::endGroup() {
    if (groupDepth_ == 0) return;
    if (--groupDepth_ == 0) groupEntryPushed_ = false;
}

void Document::recordUndoEntry(const std::string& label) {
    if (groupDepth_ > 0) {
        // The group's first change has already stored the state from before the group, so undoing
        // that one entry takes back the whole group.
        if (groupEntryPushed_) return;
        groupEntryPushed_ = true;
        pushUndo(groupLabel_);
        return;
    }
    pushUndo(label);
}

void Document::pushUndo(std::string label) {
    // The 201st entry pushes the oldest off the front. restoreFrom appends to its stack directly,
    // since coming through here would clear redo_.
    undo_.push_back(UndoEntry{std::move(label), scene_, selection_});
    while (undo_.size() > kMaxUndoEntries) undo_.pop_front();
    redo_.clear();
}

void Document::install(Scene scene) {
    scene_ = std::move(scene);
    ++revision_;
    runBudgetPass();
    dropPreviews();
}

void Document::runBudgetPass() {
    BudgetOutcome outcome = budgetPass(scene_, undo_, redo_, undoMemoryBudget_, bufferByteCache_);
    undo_.erase(undo_.begin(), undo_.begin() + std::ptrdiff_t(outcome.removeOldest));
    undoHistoryBytes_ = outcome.historyBytes;
}

bool Document::restoreFrom(UndoStack& from, UndoStack& to) {
    if (from.empty()) return false;
    UndoEntry entry = std::move(from.back());
    from.pop_back();
    to.push_back(UndoEntry{entry.label, scene_, selection_});
    // Both stacks are settled by now, so the budget pass inside install counts the history as it
    // will stand.
    install(std::move(entry.scene));
    selection_ = sanitized(std::move(entry.selection), scene_);
    applyEditModeGuard();
    lastError_.reset();
    return true;
}

bool Document::undo() {
    return restoreFrom(undo_, redo_);
}
bool Document::redo() {
    return restoreFrom(redo_, undo_);
}

void Document::setUndoMemoryBudget(int64_t bytes) {
    if (bytes <= 0) return;
    undoMemoryBudget_ = bytes;
    runBudgetPass();
}

void Document::setSelection(Selection selection, std::optional<EdgeKey> foundEdge) {
    KnownEdges known;
    // The pointer leads into selection_, which stays unchanged until sanitized has returned and
    // its result is assigned.
    if (selection.active && selection.active == selection_.active) known.stored = &selection_.elements.edges;
    known.found = foundEdge;
    selection_ = sanitized(std::move(selection), scene_, known);
    applyEditModeGuard();
}

void Document::setEditMode(EditMode mode) {
    editMode_ = mode;
    applyEditModeGuard();
}

void Document::applyEditModeGuard() {
    if (editMode_.isObject()) return;
    if (!selection_.active || !scene_.find(*selection_.active)) editMode_ = EditMode::object();
}

void Document::setPreviewTransform(const ObjectID& id, const Transform& transform) {
    previewTransforms_[id] = transform;
    ++previewRevision_;
}

void Document::setPreviewMesh(const ObjectID& id, const Mesh& mesh) {
    previewMeshes_[id] = mesh;
    ++previewRevision_;
}

void Document::dropPreviews() {
    if (previewTransforms_.empty() && previewMeshes_.empty()) return;
    previewTransforms_.clear();
    previewMeshes_.clear();
    ++previewRevision_;
}

void Document::recoverAfterInterruptedCall() {
    // Zeroes the depth outright, since several nested groups may be open and endGroup closes one
    // level at a time.
    groupDepth_ = 0;
    groupEntryPushed_ = false;
    groupLabel_.clear();
    dropPreviews();
}

}  // namespace glyptane
