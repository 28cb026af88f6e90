#pragma once
// EngineDocument: the document the core's calls work on, with the state that serves viewers: the
// per-object evaluation and render cache, the geometry revision counter, the element remembered by
// picking, the last edit overlay and an open plan build. One lives in the core's global slot; "new"
// replaces it whole.
#include <optional>
#include <utility>

#include "core/assistant/PlanBuild.h"
#include "core/document/Document.h"
#include "core/engine/EditOverlay.h"
#include "core/engine/RenderCache.h"

namespace glyptane {

struct EngineDocument {
    Document document;
    RenderCache cache;
    int64_t revisionCounter = 0;  // source of geometry revisions; never goes back within this engine document
    std::optional<int32_t> lastPickedVertex;
    std::optional<std::pair<OverlayKey, EditOverlay>> overlayCache;
    int64_t overlayRevision = 0;
    std::optional<PlanBuild> planBuild;  // a build plan being built step by step ("voiceDoc")

    // Puts a new document in place of the current one (reset, opening a project): it takes over the
    // current undo memory budget (and runs the budget pass) and its revision continues from the current
    // one; the object cache, the overlay and the picked vertex are dropped, while the revision counters
    // keep counting.
    void installDocument(Document next);

    // Drops state that an interrupted call may have left half-built (an open undo group and with it the
    // plan build, previews, the object cache and the overlay); the committed document stays.
    void recoverAfterInterruptedCall();

    // Brings the object cache up to date with the display scene.
    void syncCache(const Scene& displayScene);
};

}  // namespace glyptane
