#include "core/engine/EngineDocument.h"

namespace glyptane {

void EngineDocument::installDocument(Document next) {
    next.setUndoMemoryBudget(document.undoMemoryBudget());
    document = std::move(next);
    cache.clear();
    overlayCache.reset();
    lastPickedVertex.reset();
}

void EngineDocument::recoverAfterInterruptedCall() { document.recoverAfterInterruptedCall(); }

void EngineDocument::syncCache(const Scene& displayScene) { glyptane::syncCache(cache, revisionCounter, displayScene); }

}  // namespace glyptane
