#pragma once
// PrintabilityChecker: whether a triangle mesh (world space, millimetres, z up) will print.
//
// check takes positions and triangles (every index below positions.size()) and the build plate and
// reports, in this order of detection (an issue's id is its index in that order):
//   bounds, signed volume (sum of a . (b x c) / 6, double) and surface area;
//   edge statistics over the undirected edges by vertex index: used by one triangle = open
//     (notWatertight), by more than two = non-manifold (nonManifoldEdges), by two running it the same
//     way = inconsistent (inconsistentWinding); an edge from a vertex to itself is no edge;
//   invertedNormals when those three counts are 0 and the volume is negative;
//   degenerateFaces: triangles with a repeated index or an area below 1e-6 mm²;
//   thinRegion: only without open edges, up to about 2000 rays cast inward from every k-th triangle
//     through the triangles' hierarchy; the smallest wall below 0.8 mm;
//   exceedsBuildPlate (more than 0.01 mm over), belowGround (lowest z below -0.01), tiny (largest
//     dimension below 2 mm), when there is any position.
// No triangle at all gives an empty report. The issues come back in detection order; sortedIssues
// orders them for showing (errors, warnings, infos; ties by id).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/MeshTypes.h"

namespace glyptane {

struct BuildPlate {
    Vec3 sizeMm{220, 220, 250};
};

struct PrintIssueKind {
    // In the order of the payload-free twin; the raw names are the JSON "kind" strings.
    enum class Category {
        notWatertight,
        nonManifoldEdges,
        inconsistentWinding,
        invertedNormals,
        degenerateFaces,
        thinRegion,
        exceedsBuildPlate,
        belowGround,
        tiny,
    };
    Category category = Category::notWatertight;
    int64_t count = 0;  // notWatertight (open edges), nonManifoldEdges, inconsistentWinding, degenerateFaces
    double mm = 0;      // thinRegion (smallest wall), belowGround (depth), tiny (largest dimension)
    Vec3 overBy{};      // exceedsBuildPlate
};

struct PrintIssue {
    enum class Severity { error, warning, info };

    int id = 0;
    PrintIssueKind kind;
    Severity severity = Severity::error;
    bool canAutoFix = false;
    BuildPlate buildPlate;
    double minThicknessMm = 0.8;

    std::string_view key() const;  // "print.notWatertight", ...
    // The message arguments: counts as integers, millimetres as message numbers (printMessageNumber).
    std::vector<std::string> args() const;
};

std::string_view categoryName(PrintIssueKind::Category category);  // "notWatertight", ...
std::string_view severityName(PrintIssue::Severity severity);      // "error", "warning", "info"
PrintIssue::Severity severityOf(PrintIssueKind::Category category);
bool canAutoFix(PrintIssueKind::Category category);

// A millimetre value as message text: no decimals when it is 10 or more or whole, two below 1, one
// otherwise; rounded to nearest, halves away from zero (0.456 -> "0.46", 0.8 -> "0.80", 3.5 -> "3.5",
// 12.7 -> "13", 5 -> "5").
std::string printMessageNumber(double value);

struct PrintabilityReport {
    std::vector<PrintIssue> issues;  // in detection order
    BoundingBox bounds;
    int64_t triangleCount = 0;
    double volumeMm3 = 0;
    double surfaceAreaMm2 = 0;

    bool printable() const;  // no issue of severity error
    std::vector<PrintIssue> sortedIssues() const;
    bool has(PrintIssueKind::Category category) const;
};

using PrintTriangle = std::array<uint32_t, 3>;

struct PrintabilityChecker {
    struct EdgeStats {
        int64_t openEdges = 0;
        int64_t nonManifoldEdges = 0;
        int64_t inconsistentEdges = 0;
    };

    static constexpr double kMinThicknessMm = 0.8;
    static constexpr double kDegenerateAreaMm2 = 1e-6;

    static PrintabilityReport check(std::span<const Vec3> positions, std::span<const PrintTriangle> triangles,
                                    const BuildPlate& plate = {});
    static EdgeStats edgeStats(size_t vertexCount, std::span<const PrintTriangle> triangles);
};

}  // namespace glyptane
