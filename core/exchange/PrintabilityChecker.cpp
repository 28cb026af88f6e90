#include "core/exchange/PrintabilityChecker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "core/exchange/ThicknessRayTree.h"

namespace glyptane {

using Category = PrintIssueKind::Category;

std::string_view categoryName(Category category) {
    switch (category) {
        case Category::notWatertight: return "notWatertight";
        case Category::nonManifoldEdges: return "nonManifoldEdges";
        case Category::inconsistentWinding: return "inconsistentWinding";
        case Category::invertedNormals: return "invertedNormals";
        case Category::degenerateFaces: return "degenerateFaces";
        case Category::thinRegion: return "thinRegion";
        case Category::exceedsBuildPlate: return "exceedsBuildPlate";
        case Category::belowGround: return "belowGround";
        case Category::tiny: return "tiny";
    }
    return "notWatertight";
}

std::string_view severityName(PrintIssue::Severity severity) {
    switch (severity) {
        case PrintIssue::Severity::error: return "error";
        case PrintIssue::Severity::warning: return "warning";
        case PrintIssue::Severity::info: return "info";
    }
    return "error";
}

PrintIssue::Severity severityOf(Category category) {
    switch (category) {
        case Category::notWatertight:
        case Category::nonManifoldEdges:
        case Category::inconsistentWinding:
        case Category::invertedNormals: return PrintIssue::Severity::error;
        case Category::thinRegion:
        case Category::exceedsBuildPlate: return PrintIssue::Severity::warning;
        case Category::degenerateFaces:
        case Category::belowGround:
        case Category::tiny: return PrintIssue::Severity::info;
    }
    return PrintIssue::Severity::error;
}

bool canAutoFix(Category category) {
    return category == Category::inconsistentWinding || category == Category::invertedNormals ||
           category == Category::degenerateFaces || category == Category::belowGround;
}

std::string_view PrintIssue::key() const {
    switch (kind.category) {
        case Category::notWatertight: return "print.notWatertight";
        case Category::nonManifoldEdges: return "print.nonManifoldEdges";
        case Category::inconsistentWinding: return "print.inconsistentWinding";
        case Category::invertedNormals: return "print.invertedNormals";
        case Category::degenerateFaces: return "print.degenerateFaces";
        case Category::thinRegion: return "print.thinRegion";
        case Category::exceedsBuildPlate: return "print.exceedsBuildPlate";
        case Category::belowGround: return "print.belowGround";
        case Category::tiny: return "print.tiny";
    }
    return "print.notWatertight";
}

std::vector<std::string> PrintIssue::args() const {
    switch (kind.category) {
        case Category::notWatertight:
        case Category::nonManifoldEdges:
        case Category::inconsistentWinding:
        case Category::degenerateFaces: return {std::to_string(kind.count)};
        case Category::thinRegion: return {printMessageNumber(kind.mm), printMessageNumber(minThicknessMm)};
        case Category::exceedsBuildPlate:
            return {printMessageNumber(buildPlate.sizeMm.x), printMessageNumber(buildPlate.sizeMm.y),
                    printMessageNumber(buildPlate.sizeMm.z), printMessageNumber(kind.overBy.x),
                    printMessageNumber(kind.overBy.y),       printMessageNumber(kind.overBy.z)};
        case Category::belowGround:
        case Category::tiny: return {printMessageNumber(kind.mm)};
        case Category::invertedNormals: return {};
    }
    return {};
}

std::string printMessageNumber(double value) {
    if (!std::isfinite(value)) return "0";
    const double magnitude = std::abs(value);
    const int decimals = (magnitude >= 10 || value == std::floor(value)) ? 0 : magnitude < 1 ? 2 : 1;
    const double scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
    // round half away from zero on the scaled value, then write the digits ourselves so both builds agree
    const double scaled = std::round(magnitude * scale);
    if (scaled >= 9e15) return std::to_string(int64_t(value));  // beyond exact integers: no decimals matter
    const auto units = uint64_t(scaled);
    std::string text = (value < 0 && units != 0) ? "-" : "";
    const uint64_t whole = units / uint64_t(scale);
    text += std::to_string(whole);
    if (decimals > 0) {
        std::string fraction = std::to_string(units % uint64_t(scale));
        fraction.insert(0, size_t(decimals) - fraction.size(), '0');
        text += "." + fraction;
    }
    return text;
}

bool PrintabilityReport::printable() const {
    return std::none_of(issues.begin(), issues.end(),
                        [](const PrintIssue& issue) { return issue.severity == PrintIssue::Severity::error; });
}

std::vector<PrintIssue> PrintabilityReport::sortedIssues() const {
    std::vector<PrintIssue> sorted = issues;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PrintIssue& a, const PrintIssue& b) {
        if (a.severity != b.severity) return int(a.severity) < int(b.severity);
        return a.id < b.id;
    });
    return sorted;
}

bool PrintabilityReport::has(Category category) const {
    return std::any_of(issues.begin(), issues.end(),
                       [category](const PrintIssue& issue) { return issue.kind.category == category; });
}

namespace {

// The edges leaving each vertex for a higher one, counted into start[lower + 1] (start holds one slot
// more than there are vertices).
inline void countEdges(const PrintTriangle& t, uint32_t* start) {
    for (int k = 0; k < 3; ++k) {
        const uint32_t a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
        if (a != b) ++start[std::min(a, b) + 1];
    }
}

// The edge statistics from the counts of countEdges over every triangle.
PrintabilityChecker::EdgeStats edgeStatsCounted(uint32_t n, std::span<const PrintTriangle> triangles,
                                                std::unique_ptr<uint32_t[]> start) {
    for (uint32_t v = 0; v < n; ++v) start[v + 1] += start[v];
    // (higher vertex << 1) | 1 when the triangle runs the edge from its lower to its higher vertex (a
    // mesh of 2^31 vertices or more could not be held in memory)
    auto entries = std::make_unique_for_overwrite<uint32_t[]>(start[n]);
    auto fill = std::make_unique_for_overwrite<uint32_t[]>(n);
    std::copy(start.get(), start.get() + n, fill.get());
    for (const PrintTriangle& t : triangles)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
            if (a == b) continue;
            entries[fill[std::min(a, b)]++] = std::max(a, b) << 1 | uint32_t(a < b);
        }
    fill.reset();

    struct Tally {
        uint32_t stamp;  // the bucket that last tallied this end, or none
        uint32_t uses;
        uint32_t forward;
    };
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    std::vector<Tally> tally(n, Tally{kNone, 0, 0});
    PrintabilityChecker::EdgeStats stats;
    for (uint32_t v = 0; v < n; ++v) {
        const uint32_t first = start[v], last = start[v + 1];
        for (uint32_t i = first; i < last; ++i) {
            Tally& t = tally[entries[i] >> 1];
            if (t.stamp != v) t = Tally{v, 0, 0};
            ++t.uses;
            t.forward += entries[i] & 1;
        }
        for (uint32_t i = first; i < last; ++i) {
            Tally& t = tally[entries[i] >> 1];
            if (t.stamp != v) continue;  // already classified
            t.stamp = kNone;
            if (t.uses == 1)
                ++stats.openEdges;
            else if (t.uses > 2)
                ++stats.nonManifoldEdges;
            else if (t.forward != 1)
                ++stats.inconsistentEdges;
        }
    }
    return stats;
}

}  // namespace

PrintabilityChecker::EdgeStats PrintabilityChecker::edgeStats(size_t vertexCount,
                                                              std::span<const PrintTriangle> triangles) {
    // Every edge is filed under its lower vertex (a counting sort), so each vertex's bucket holds the
    // few edges leaving it for higher vertices. A bucket is then tallied by its higher ends: the first
    // entry for an end w stamps w with the bucket's vertex and starts its tally, later ones add to it, and
    // a second walk classifies each end once. Two flat arrays and one pass over the triangles, where a
    // hash map of three million edges (or sorting every bucket) would dominate the check.
    const auto n = uint32_t(vertexCount);
    auto start = std::make_unique<uint32_t[]>(n + 1);  // zeroed
    for (const PrintTriangle& t : triangles) countEdges(t, start.get());
    return edgeStatsCounted(n, triangles, std::move(start));
}

namespace {

Vec3d corner(std::span<const Vec3> positions, uint32_t v) {
    return Vec3d(positions[v]);
}

}  // namespace

namespace {

// The smallest wall thickness seen by rays cast inward from every k-th triangle (about 2000 rays),
// or none when no ray met the far side. s is -1 for an inside-out solid, so "inward" follows it.
std::optional<double> thinnestWall(std::span<const Vec3> positions, std::span<const PrintTriangle> triangles,
                                   double s) {
    const ThicknessRayTree tree(positions, triangles);
    const size_t T = triangles.size();
    const size_t k = (T + 1999) / 2000;
    // a triangle faces along the ray when its unit normal (zero for no area), times s, has a positive dot
    // product with the direction
    auto facingAlong = [&](const Vec3d& direction) {
        return [&positions, &triangles, s, direction](uint32_t t) {
            const Vec3d a = corner(positions, triangles[t][0]), b = corner(positions, triangles[t][1]),
                        c = corner(positions, triangles[t][2]);
            Vec3d normal = cross(b - a, c - a);
            const double len = length(normal);
            normal = len > 1e-14 ? normal / len : Vec3d{};
            return dot(normal * s, direction) > 0;
        };
    };
    struct Ray {
        Vec3d origin, direction;
        uint64_t order = 0;
    };
    std::vector<Ray> rays;
    rays.reserve(T / k + 1);
    BoundingBox starts;
    for (size_t i = 0; i < T; i += k) {
        const Vec3d a = corner(positions, triangles[i][0]), b = corner(positions, triangles[i][1]),
                    c = corner(positions, triangles[i][2]);
        const Vec3d cr = cross(b - a, c - a);
        const double len = length(cr);
        if (!(len > 0) || !std::isfinite(len)) continue;  // no area, no direction
        const Vec3d n = cr * (s / len);
        rays.push_back({(a + b + c) * (1.0 / 3.0) - n * 0.001, n * -1.0});
        starts.include(rays.back().origin.toFloat());
    }
    // The rays are cast in the Morton order of their starts, so that rays that begin near each other walk
    // the same parts of the hierarchy one after another (the walk is bound by memory, not arithmetic);
    // the thinnest wall is the same in any order.
    const Vec3d low(starts.min), extent = Vec3d(starts.size());
    auto cell = [](double unit) { return unit > 0 ? uint64_t(std::min(unit, 1.0) * 1023) : 0u; };
    auto spread = [](uint64_t v) {
        uint64_t out = 0;
        for (int bit = 0; bit < 10; ++bit) out |= ((v >> bit) & 1u) << (3 * bit);
        return out;
    };
    for (Ray& ray : rays) {
        const Vec3d p = ray.origin - low;
        ray.order = spread(cell(extent.x > 0 ? p.x / extent.x : 0)) << 2 |
                    spread(cell(extent.y > 0 ? p.y / extent.y : 0)) << 1 |
                    spread(cell(extent.z > 0 ? p.z / extent.z : 0));
    }
    std::stable_sort(rays.begin(), rays.end(), [](const Ray& x, const Ray& y) { return x.order < y.order; });
    std::optional<double> smallest;
    for (const Ray& ray : rays) {
        auto hit = tree.nearest(ray.origin, ray.direction, 1e-5, facingAlong(ray.direction));
        if (!hit) continue;
        const double thickness = hit->t + 0.001;
        if (!smallest || thickness < *smallest) smallest = thickness;
    }
    return smallest;
}

}  // namespace

PrintabilityReport PrintabilityChecker::check(std::span<const Vec3> positions, std::span<const PrintTriangle> triangles,
                                              const BuildPlate& plate) {
    PrintabilityReport report;
    report.triangleCount = int64_t(triangles.size());
    if (triangles.empty()) return report;

    auto add = [&](PrintIssueKind kind) {
        PrintIssue issue;
        issue.id = int(report.issues.size());
        issue.kind = kind;
        issue.severity = severityOf(kind.category);
        issue.canAutoFix = glyptane::canAutoFix(kind.category);
        issue.buildPlate = plate;
        issue.minThicknessMm = kMinThicknessMm;
        report.issues.push_back(issue);
    };

    // 1. bounds, volume, area (and, in the same pass, the degenerate faces of step 4)
    // (BoundingBox::include written out, so that the pass makes no call a position)
    Vec3 lo = report.bounds.min, hi = report.bounds.max;
    for (const Vec3& p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    report.bounds.min = lo;
    report.bounds.max = hi;
    double volume = 0, area = 0;
    int64_t degenerate = 0;
    // the edge counting of step 2 rides along, so that the triangles are read once for both
    const auto vertexCount = uint32_t(positions.size());
    auto edgeStart = std::make_unique<uint32_t[]>(size_t(vertexCount) + 1);  // zeroed
    for (const PrintTriangle& t : triangles) {
        countEdges(t, edgeStart.get());
        const Vec3d a = corner(positions, t[0]), b = corner(positions, t[1]), c = corner(positions, t[2]);
        volume += dot(a, cross(b, c));
        const double twiceArea = length(cross(b - a, c - a));
        area += twiceArea;
        const bool repeated = t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
        if (repeated || !(0.5 * twiceArea >= kDegenerateAreaMm2)) ++degenerate;  // a non-finite area is none
    }
    report.volumeMm3 = volume / 6;
    report.surfaceAreaMm2 = area / 2;

    // 2. edges, 3. inside out
    const EdgeStats edges = edgeStatsCounted(vertexCount, triangles, std::move(edgeStart));
    if (edges.openEdges > 0) add({Category::notWatertight, edges.openEdges});
    if (edges.nonManifoldEdges > 0) add({Category::nonManifoldEdges, edges.nonManifoldEdges});
    if (edges.inconsistentEdges > 0) add({Category::inconsistentWinding, edges.inconsistentEdges});
    if (edges.openEdges == 0 && edges.nonManifoldEdges == 0 && edges.inconsistentEdges == 0 && report.volumeMm3 < 0)
        add({Category::invertedNormals});

    // 4. degenerate faces
    if (degenerate > 0) add({Category::degenerateFaces, degenerate});

    // 5. wall thickness (a surface with holes has no inside to measure)
    if (edges.openEdges == 0) {
        const double s = report.volumeMm3 < 0 ? -1 : 1;
        const std::optional<double> thinnest = thinnestWall(positions, triangles, s);
        if (thinnest && *thinnest < kMinThicknessMm) add({Category::thinRegion, 0, *thinnest});
    }

    // 6. the plate
    if (!report.bounds.isEmpty()) {
        const Vec3 size = report.bounds.size();
        const Vec3 overBy{std::max(size.x - plate.sizeMm.x, 0.0f), std::max(size.y - plate.sizeMm.y, 0.0f),
                          std::max(size.z - plate.sizeMm.z, 0.0f)};
        if (std::max({overBy.x, overBy.y, overBy.z}) > 0.01f) add({Category::exceedsBuildPlate, 0, 0, overBy});
        if (report.bounds.min.z < -0.01f) add({Category::belowGround, 0, -double(report.bounds.min.z)});
        const float largest = std::max({size.x, size.y, size.z});
        if (largest < 2.0f) add({Category::tiny, 0, double(largest)});
    }
    return report;
}

}  // namespace glyptane
