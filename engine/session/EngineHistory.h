#pragma once
// The engine's own history of finished strokes (undo and redo inside the engine; the program's real
// undo goes through the core). Each entry keeps the object's mesh before and after; meshes share
// unchanged buffers, and the byte count is what the two snapshots hold.
//
// Recording drops the entries after the current position, appends, and then, while more than one entry
// remains and there are more than maxEntries or their snapshots exceed maxBytes, drops the oldest.
#include <cstdint>
#include <deque>
#include <string>

#include "geometry/Mesh.h"

namespace glyptane::engine {

struct HistoryEntry {
    std::string label;  // "Sculpt"
    std::string objectId;
    Mesh before, after;
};

class EngineHistory {
public:
    static constexpr size_t kDefaultMaxEntries = 200;
    static constexpr uint64_t kDefaultMaxBytes = 536870912;  // 512 MiB

    explicit EngineHistory(size_t maxEntries = kDefaultMaxEntries, uint64_t maxBytes = kDefaultMaxBytes)
        : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

    // Empty, with the default limits.
    void reset() { *this = EngineHistory(); }
    void record(HistoryEntry entry);
    // The entry to undo (position moves back), or nullptr.
    const HistoryEntry* stepBack();
    // The entry to redo (position moves forward), or nullptr.
    const HistoryEntry* stepForward();

    size_t size() const { return entries_.size(); }
    size_t position() const { return position_; }
    uint64_t bytes() const { return bytes_; }
    const HistoryEntry& entry(size_t i) const { return entries_[i]; }

    static uint64_t meshBytes(const Mesh& mesh);

private:
    static uint64_t entryBytes(const HistoryEntry& e) { return meshBytes(e.before) + meshBytes(e.after); }

    std::deque<HistoryEntry> entries_;
    size_t position_ = 0;
    uint64_t bytes_ = 0;
    size_t maxEntries_;
    uint64_t maxBytes_;
};

}  // namespace glyptane::engine
