#include "core/engine/EngineDocument.h"

namespace glyptane {

void EngineDocument::installDocument(Document next) {
    next.setUndoMemoryBudget(document.undoMemoryBudget());
    document = std::move(next);
}

void EngineDocument::recoverAfterInterruptedCall() { document.recoverAfterInterruptedCall(); }

}  // namespace glyptane
