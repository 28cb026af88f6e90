/*
 * Sorts index lists in place, by comparison when they are short and otherwise by counting passes
 * that bounce the data between the list and the scratch buffer.
 */
#include "engine/mesh/IndexSort.h"

#include <algorithm>
#include <bit>

namespace glyptane::engine {

void sortIndices(std::vector<uint32_t>& values, std::vector<uint32_t>& scratch) {
    const size_t n = values.size();
    // below this a comparison sort is as fast as the passes' counting over 2048 buckets
    if (n < 256) {
        std::sort(values.begin(), values.end());
        return;
    }
    uint32_t largest = 0;
    for (uint32_t v : values) largest = std::max(largest, v);
    constexpr int kBits = 11;
    constexpr uint32_t kBuckets = 1u << kBits;
    // Rounded up to whole digits of the largest value: 5000 has 13 bits, so (13 + 10) / 11 gives 2
    // passes. A list of zeros needs none.
    const int passes = (std::bit_width(largest) + kBits - 1) / kBits;
    scratch.resize(n);
    uint32_t* from = values.data();
    uint32_t* to = scratch.data();
    uint32_t counts[kBuckets];
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * kBits;
        std::fill(counts, counts + kBuckets, 0u);
        for (size_t i = 0; i < n; ++i) ++counts[(from[i] >> shift) & (kBuckets - 1)];
        uint32_t sum = 0;
        // Turns each bucket's count into the position of its first element.
        for (uint32_t& c : counts) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        // Reading front to back keeps equal digits in their earlier order, which later passes rely
        // on.
        for (size_t i = 0; i < n; ++i) to[counts[(from[i] >> shift) & (kBuckets - 1)]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in scratch, so the buffers trade places.
    if (from != values.data()) values.swap(scratch);
}

}  // namespace glyptane::engine
