#pragma once
// HistoryAccounting: what the undo history costs, estimated over the mesh buffers that only the history
// keeps alive. Snapshots share unchanged buffers with the current scene and with each other, so a
// buffer is counted once, for the newest snapshot that holds it and only when the current scene does
// not; a snapshot's cost is then what removing it would free.
//
// Fixed estimates, not measurements: 512 bytes per object of a snapshot; a position buffer 16 bytes per
// position of capacity; a face buffer 4 bytes per face of capacity plus, for every face,
// 32 + 8 x (its index count) rounded up to a multiple of 16.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "core/document/Scene.h"
#include "core/document/Selection.h"

namespace glyptane {

// One step of the history: the state before the change named by label.
struct UndoEntry {
    std::string label;
    Scene scene;
    Selection selection;
};

using UndoStack = std::deque<UndoEntry>;  // last element = next to undo (or redo)

// The identity of a shared buffer without comparing contents.
struct BufferKey {
    uintptr_t address = 0;  // the buffer's storage
    uint64_t count = 0;     // its element count
    uint8_t kind = 0;       // 0: a mesh's position buffer, 1: a mesh's face buffer
    friend bool operator==(const BufferKey&, const BufferKey&) = default;
};

struct BufferKeyHash {
    size_t operator()(const BufferKey& k) const {
        uint64_t h = uint64_t(k.address) * 0x9E3779B97F4A7C15ULL ^ (k.count + k.kind) * 0xC2B2AE3D27D4EB4FULL;
        return size_t(h ^ (h >> 29));
    }
};

// Estimated bytes per buffer, memoised; emptied once it holds more than 4096 keys.
using BufferByteCache = std::unordered_map<BufferKey, int64_t, BufferKeyHash>;

inline constexpr int64_t kSnapshotObjectBytes = 512;

int64_t estimatedPositionBytes(const Mesh& mesh);
int64_t estimatedFaceBytes(const Mesh& mesh);

struct BudgetOutcome {
    size_t removeOldest = 0;  // how many of the oldest undo entries to remove
    int64_t historyBytes = 0;  // the estimated total after that removal
};

// The budget pass: the cost of every snapshot (redo entries in stack order, then undo entries from the
// newest), then, from the oldest undo entry and while the total exceeds the budget with more than one
// undo entry left, removal of entries. An entry owning mesh data commits the removal of it and every
// older entry considered; an entry owning none commits only once the total is within the budget. Redo
// entries and the newest undo entry are never removed.
BudgetOutcome budgetPass(const Scene& current, const UndoStack& undo, const UndoStack& redo, int64_t budget,
                         BufferByteCache& cache);

}  // namespace glyptane
