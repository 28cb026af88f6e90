#include "geometry/EdgeTable.h"

namespace glyptane {

namespace {

size_t slotCountFor(size_t edges) {
    size_t slots = 16;
    while (slots < edges * 2) slots *= 2;  // load factor at most one half
    return slots;
}

size_t hashOf(uint64_t packed) {
    packed ^= packed >> 33;
    packed *= 0xff51afd7ed558ccdULL;
    packed ^= packed >> 33;
    return size_t(packed);
}

}  // namespace

EdgeTable::EdgeTable(size_t expectedEdges) {
    const size_t slots = slotCountFor(expectedEdges);
    slotKeys_.assign(slots, 0);
    slotIds_.assign(slots, kNone);
    mask_ = slots - 1;
    keys_.reserve(expectedEdges);
}

uint32_t EdgeTable::insert(EdgeKey key, bool& isNew) {
    if ((keys_.size() + 1) * 2 > slotIds_.size()) grow();
    const uint64_t packed = pack(key);
    for (size_t slot = hashOf(packed) & mask_;; slot = (slot + 1) & mask_) {
        const uint32_t id = slotIds_[slot];
        if (id == kNone) {
            const auto fresh = uint32_t(keys_.size());
            slotKeys_[slot] = packed;
            slotIds_[slot] = fresh;
            keys_.push_back(key);
            isNew = true;
            return fresh;
        }
        if (slotKeys_[slot] == packed) {
            isNew = false;
            return id;
        }
    }
}

uint32_t EdgeTable::find(EdgeKey key) const {
    const uint64_t packed = pack(key);
    for (size_t slot = hashOf(packed) & mask_;; slot = (slot + 1) & mask_) {
        const uint32_t id = slotIds_[slot];
        if (id == kNone) return kNone;
        if (slotKeys_[slot] == packed) return id;
    }
}

void EdgeTable::grow() {
    const size_t slots = slotIds_.size() * 2;
    slotKeys_.assign(slots, 0);
    slotIds_.assign(slots, kNone);
    mask_ = slots - 1;
    for (uint32_t id = 0; id < keys_.size(); ++id) {
        const uint64_t packed = pack(keys_[id]);
        size_t slot = hashOf(packed) & mask_;
        while (slotIds_[slot] != kNone) slot = (slot + 1) & mask_;
        slotKeys_[slot] = packed;
        slotIds_[slot] = id;
    }
}

}  // namespace glyptane
