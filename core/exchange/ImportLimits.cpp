/*
 * Fits an import to the machine: physical memory picks a row of the class table, available memory
 * then lowers its two triangle limits, and the verdict and the offered target are read off the
 * result. What compute returns keeps warnTriangles <= maxTriangles <= simplifyCeiling.
 */
#include "core/exchange/ImportLimits.h"

#include <algorithm>

namespace glyptane {

namespace {

struct ClassBase {
    MemoryClass memoryClass;
    double upToGiB;  // the class holds machines up to this much physical memory
    int64_t maxFileBytes, maxTriangles, simplifyCeiling, undoBudgetBytes;
};

// Rows must stay in ascending order, as the first match wins, with xlarge last: compute takes
// index 3 as its fallback and ignores that row's 0 bound.
constexpr ClassBase kClasses[] = {
    {MemoryClass::compact, 4.5, 262144000, 1500000, 4000000, 100663296},
    {MemoryClass::standard, 6.5, 419430400, 2500000, 6000000, 201326592},
    {MemoryClass::large, 8.5, 629145600, 4000000, 10000000, 335544320},
    {MemoryClass::xlarge, 0, 1073741824, 6000000, 16000000, 536870912},
};

}  // namespace

std::string_view verdictName(ImportVerdict verdict) {
    switch (verdict) {
        case ImportVerdict::importDirectly: return "importDirectly";
        case ImportVerdict::ask: return "ask";
        case ImportVerdict::simplifyOnly: return "simplifyOnly";
        case ImportVerdict::refuse: return "refuse";
    }
    return "refuse";
}

ImportLimits ImportLimits::compute(int64_t physicalMemory, int64_t availableMemory) {
    const double gib = double(std::max<int64_t>(physicalMemory, 0)) / 1073741824.0;
    const ClassBase* base = &kClasses[3];
    for (const ClassBase& c : kClasses) {
        if (c.memoryClass != MemoryClass::xlarge && gib <= c.upToGiB) {
            base = &c;
            break;
        }
    }
    ImportLimits limits;
    limits.memoryClass = base->memoryClass;
    limits.maxFileBytes = base->maxFileBytes;
    limits.maxTriangles = base->maxTriangles;
    limits.simplifyCeiling = base->simplifyCeiling;
    limits.undoBudgetBytes = base->undoBudgetBytes;
    const double available = double(std::max<int64_t>(availableMemory, 0));
    if (available > 0) {
        // With 1 GiB available a compact machine gets 954437 here and keeps its ceiling of
        // 4000000. With 256 MiB the quotient is 238609, so warnTriangles lifts it to 500000.
        limits.maxTriangles = std::max<int64_t>(limits.warnTriangles,
                                                std::min(base->maxTriangles, int64_t(available * 0.4 / 450)));
        // Must follow the line above, since the lowered maxTriangles is the floor.
        limits.simplifyCeiling = std::max<int64_t>(limits.maxTriangles,
                                                   std::min(base->simplifyCeiling, int64_t(available * 0.6 / 100)));
    }
    return limits;
}

ImportVerdict ImportLimits::verdict(int64_t triangles) const {
    // The bounds are inclusive: 500000 triangles import directly, 500001 ask.
    if (triangles <= warnTriangles) return ImportVerdict::importDirectly;
    if (triangles <= maxTriangles) return ImportVerdict::ask;
    if (triangles <= simplifyCeiling) return ImportVerdict::simplifyOnly;
    return ImportVerdict::refuse;
}

int64_t ImportLimits::offeredTarget(int64_t triangles) const {
    // For example 7 gives 4, 8 gives 4, 9000 gives 4500 and 900000 gives 250000.
    return std::min(simplifyTarget, triangles <= 7 ? int64_t(4) : triangles / 2);
}

}  // namespace glyptane
