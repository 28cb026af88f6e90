#pragma once
// FlatMap: an open-addressing hash map (linear probing, power-of-two table) for the boolean's many
// short-lived maps from edges, cells and points to indices. The standard unordered containers allocate
// one node per entry, which dominated the cost of a boolean of large meshes.
//
// Keys are compared with ==; Hash returns a 64-bit value (mixed here once more). No erase. Iteration
// order is the slot order: results must never depend on it.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace glyptane {

inline uint64_t mixBits(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

struct U64Hash {
    uint64_t operator()(uint64_t k) const { return k; }
};

// Two vertex indices as one key, first in the high half.
inline uint64_t pairKey(int32_t a, int32_t b) {
    return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

template <class Key, class Value, class Hash = U64Hash>
class FlatMap {
public:
    explicit FlatMap(size_t expected = 0) { reserve(expected); }

    void reserve(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        if (capacity > slots_.size()) rehash(capacity);
    }
    size_t size() const { return size_; }
    void clear() {
        for (Slot& s : slots_) s.used = false;
        size_ = 0;
    }

    Value* find(const Key& key) {
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    const Value* find(const Key& key) const { return const_cast<FlatMap*>(this)->find(key); }
    bool contains(const Key& key) const { return find(key) != nullptr; }

    // The entry for key, inserting `value` when the key is new; second is true when it was inserted.
    std::pair<Value*, bool> insert(const Key& key, const Value& value) {
        if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) {
                s.used = true;
                s.key = key;
                s.value = value;
                ++size_;
                return {&s.value, true};
            }
            if (s.key == key) return {&s.value, false};
        }
    }
    Value& operator[](const Key& key) { return *insert(key, Value{}).first; }

    template <class F>
    void forEach(F&& f) const {
        for (const Slot& s : slots_)
            if (s.used) f(s.key, s.value);
    }

private:
    // key, value and mark side by side: a probe reads one place in memory instead of three
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    size_t slot(const Key& key) const { return size_t(mixBits(uint64_t(Hash{}(key)))) & mask_; }
    void rehash(size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        size_ = 0;
        for (const Slot& s : old)
            if (s.used) insert(s.key, s.value);
    }

    std::vector<Slot> slots_;
    size_t size_ = 0;
    size_t mask_ = 0;
};

}  // namespace glyptane
