#pragma once
// ImportLimits: how large a model this machine may import, from the memory the front end reports.
//
// The class of the machine (by physical memory) gives base values; the memory the import may use then
// lowers maxTriangles (about 450 bytes per triangle held while reading and adding) and simplifyCeiling
// (about 100 bytes per triangle passed straight to the decimator), never below the direct-import size.
#include <cstdint>
#include <string_view>

namespace glyptane {

enum class MemoryClass { compact, standard, large, xlarge };

// What the front end does with a model of t triangles: import it, ask whether to simplify it, always
// simplify it, or refuse it.
enum class ImportVerdict { importDirectly, ask, simplifyOnly, refuse };

std::string_view verdictName(ImportVerdict verdict);

struct ImportLimits {
    static constexpr int64_t kDefaultPhysicalMemory = 4294967296;   // 4 GiB
    static constexpr int64_t kDefaultAvailableMemory = 2147483648;  // 2 GiB

    MemoryClass memoryClass = MemoryClass::compact;
    int64_t warnTriangles = 500000;
    int64_t maxTriangles = 0;
    int64_t simplifyCeiling = 0;
    int64_t simplifyTarget = 250000;
    int64_t maxFileBytes = 0;
    int64_t undoBudgetBytes = 0;

    // Negative memory figures count as 0; availableMemory 0 leaves the class's base values.
    static ImportLimits compute(int64_t physicalMemory, int64_t availableMemory);

    ImportVerdict verdict(int64_t triangles) const;
    // The simplification target offered for a model of t triangles: min(simplifyTarget, t / 2), and 4
    // for the smallest models (t <= 7), where halving would leave almost nothing.
    int64_t offeredTarget(int64_t triangles) const;
};

}  // namespace glyptane
