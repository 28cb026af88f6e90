#include "core/engine/EngineDocument.h"

namespace glyptane {

void EngineDocument::installDocument(Document next) {
    next.setUndoMemoryBudget(document.undoMemoryBudget());
    next.continueRevisionsAfter(document.revision());
    document = std::move(next);
    cache.clear();
    overlayCache.reset();
    lastPickedVertex.reset();
}

void EngineDocument::recoverAfterInterruptedCall() {
    document.recoverAfterInterruptedCall();
    planBuild.reset();  // its undo group has just been closed
    // a cache entry or overlay may be half-built: start them afresh (revisions keep counting)
    cache.clear();
    overlayCache.reset();
}

void EngineDocument::syncCache(const Scene& displayScene) { glyptane::syncCache(cache, revisionCounter, displayScene); }

}  // namespace glyptane
