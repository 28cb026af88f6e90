#pragma once
// EngineDocument: the document the core's calls work on, with the caches that serve viewers.
// One lives in the core's global slot; "new" replaces it.

namespace glyptane {

struct EngineDocument {
    // Drops state that an interrupted call may have left half-built (caches, previews); the committed
    // document stays.
    void recoverAfterInterruptedCall() {}
};

}  // namespace glyptane
