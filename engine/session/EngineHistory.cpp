/*
 * Maintains a list of strokes in which position_ counts the entries in effect: those below it can
 * be undone, those from it upwards redone, while bytes_ follows each push and pop.
 */
#include "engine/session/EngineHistory.h"

namespace glyptane::engine {

uint64_t EngineHistory::meshBytes(const Mesh& mesh) {
    return uint64_t(mesh.vertexCount()) * sizeof(Vec3) + uint64_t(mesh.faces().cornerCount()) * sizeof(VertexIndex) +
           uint64_t(mesh.faceCount() + 1) * sizeof(uint32_t);
}

void EngineHistory::record(HistoryEntry entry) {
    while (entries_.size() > position_) {
        bytes_ -= entryBytes(entries_.back());
        entries_.pop_back();
    }
    bytes_ += entryBytes(entry);
    entries_.push_back(std::move(entry));
    while (entries_.size() > 1 && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
        bytes_ -= entryBytes(entries_.front());
        entries_.pop_front();
    }
    position_ = entries_.size();
}

const HistoryEntry* EngineHistory::stepBack() {
    if (position_ == 0) return nullptr;
    // Decrements first: from position 3 this returns entry 2, and stepForward then returns entry 2
    // again.
    return &entries_[--position_];
}

const HistoryEntry* EngineHistory::stepForward() {
    if (position_ == entries_.size()) return nullptr;
    return &entries_[position_++];
}

}  // namespace glyptane::engine
