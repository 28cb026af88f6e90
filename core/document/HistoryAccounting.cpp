/*
 * Estimates the memory that the undo history keeps alive beyond the current scene, and decides how
 * many old entries to drop. Snapshots can share mesh buffers, so budgetPass charges each buffer
 * once, to the first snapshot that presents it. The visiting order therefore sets the costs:
 * current scene, redo, then undo from newest to oldest.
 */
#include "core/document/HistoryAccounting.h"

#include <vector>

namespace glyptane {

int64_t estimatedPositionBytes(const Mesh& mesh) { return 16 * int64_t(mesh.positionCapacity()); }

int64_t estimatedFaceBytes(const Mesh& mesh) {
    const std::vector<uint32_t>& offsets = mesh.faces().offsets();
    int64_t bytes = 4 * int64_t(offsets.capacity() - 1);
    for (size_t f = 0; f + 1 < offsets.size(); ++f) {
        // Rounds each face up to a multiple of 16: a triangle gives 32 + 24 = 56, counted as 64,
        // and a pentagon 72, counted as 80.
        const int64_t perFace = 32 + 8 * int64_t(offsets[f + 1] - offsets[f]);
        bytes += (perFace + 15) / 16 * 16;
    }
    return bytes;
}

namespace {

// An open-addressing set of buffer keys: the pass asks it twice per object of every snapshot, so it
// avoids the node allocations of a general hash set.
class SeenBuffers {
public:
    explicit SeenBuffers(size_t expected) {
        // The capacity stays a power of two so that the mask in insert works: 64 expected keys
        // give 128 slots.
        size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        slots_.resize(capacity);
        used_.assign(capacity, false);
    }
    // True when the key was not in the set.
    bool insert(const BufferKey& key) {
        // Keeps the table at most half full, so probing always meets a free slot and ends. With
        // 128 slots, the 65th key doubles it.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        size_t mask = slots_.size() - 1;
        for (size_t i = BufferKeyHash{}(key) & mask;; i = (i + 1) & mask) {
            if (!used_[i]) {
                used_[i] = true;
                slots_[i] = key;
                ++count_;
                return true;
            }
            if (slots_[i] == key) return false;
        }
    }

private:
    void grow() {
        std::vector<BufferKey> old;
        old.reserve(count_);
        for (size_t i = 0; i < slots_.size(); ++i)
            if (used_[i]) old.push_back(slots_[i]);
        slots_.assign(slots_.size() * 2, BufferKey{});
        used_.assign(slots_.size(), false);
        count_ = 0;
        for (const BufferKey& k : old) insert(k);
    }
    std::vector<BufferKey> slots_;
    std::vector<bool> used_;
    size_t count_ = 0;
};

BufferKey positionKey(const Mesh& m) { return {uintptr_t(m.positionBufferIdentity()), m.vertexCount(), 0}; }
BufferKey faceKey(const Mesh& m) { return {uintptr_t(m.faceBufferIdentity()), m.faceCount(), 1}; }

int64_t cachedBytes(BufferByteCache& cache, const BufferKey& key, const Mesh& mesh) {
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    int64_t bytes = key.kind == 0 ? estimatedPositionBytes(mesh) : estimatedFaceBytes(mesh);
    cache.emplace(key, bytes);
    return bytes;
}

int64_t snapshotCost(const Scene& scene, SeenBuffers& seen, BufferByteCache& cache) {
    int64_t cost = kSnapshotObjectBytes * int64_t(scene.objects.size());
    for (const SceneObject& o : scene.objects) {
        BufferKey positions = positionKey(o.mesh), faces = faceKey(o.mesh);
        if (seen.insert(positions)) cost += cachedBytes(cache, positions, o.mesh);
        if (seen.insert(faces)) cost += cachedBytes(cache, faces, o.mesh);
    }
    return cost;
}

}  // namespace

BudgetOutcome budgetPass(const Scene& current, const UndoStack& undo, const UndoStack& redo, int64_t budget,
                         BufferByteCache& cache) {
    SeenBuffers seen(2 * current.objects.size() + 64);
    for (const SceneObject& o : current.objects) {
        // Marks the current scene's buffers as seen without charging them, since dropping history
        // would not free them.
        seen.insert(positionKey(o.mesh));
        seen.insert(faceKey(o.mesh));
    }
    int64_t total = 0;
    for (const UndoEntry& entry : redo) total += snapshotCost(entry.scene, seen, cache);
    std::vector<int64_t> undoCost(undo.size());
    // Going from newest to oldest charges a shared buffer to the newest undo entry holding it, so
    // an older entry's cost is what its removal frees.
    for (size_t k = undo.size(); k-- > 0;) {
        undoCost[k] = snapshotCost(undo[k].scene, seen, cache);
        total += undoCost[k];
    }

    BudgetOutcome outcome{0, total};
    int64_t running = total;
    for (size_t considered = 0; running > budget && undo.size() - considered > 1; ++considered) {
        running -= undoCost[considered];
        const bool ownsMeshData = undoCost[considered] > kSnapshotObjectBytes * int64_t(undo[considered].scene.objects.size());
        // Entries without mesh data of their own go only if that reaches the budget or a later
        // removal takes them along. With costs 5 (no mesh data), 60 and 50 and a budget of 80, the
        // first step leaves 110 and removes nothing; the second leaves 50 and removes two. The
        // newest undo entry stays regardless.
        if (ownsMeshData || running <= budget) {
            outcome.removeOldest = considered + 1;
            outcome.historyBytes = running;
        }
    }
    if (cache.size() >= 4097) cache.clear();
    return outcome;
}

}  // namespace glyptane
