#pragma once
// EngineDocument: the document the core's calls work on, with the state that serves viewers.
// One lives in the core's global slot; "new" replaces it whole.
#include "core/document/Document.h"

namespace glyptane {

struct EngineDocument {
    Document document;

    // Puts a new document in place of the current one (reset, opening a project): it takes over the
    // current undo memory budget (and runs the budget pass); per-document state of the engine is dropped.
    void installDocument(Document next);

    // Drops state that an interrupted call may have left half-built (an open undo group, previews); the
    // committed document stays.
    void recoverAfterInterruptedCall();
};

}  // namespace glyptane
