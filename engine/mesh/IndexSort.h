#pragma once
// Sorting lists of vertex, triangle or node indices ascending, as the brush and the hierarchy need them
// every dab: a least-significant-digit radix sort in passes of 11 bits (two passes below 2^22 indices),
// linear in the list's length, with std::sort for short lists. `scratch` is a buffer reused between calls.
#include <cstdint>
#include <vector>

namespace glyptane::engine {

void sortIndices(std::vector<uint32_t>& values, std::vector<uint32_t>& scratch);

}  // namespace glyptane::engine
