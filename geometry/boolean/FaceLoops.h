#pragma once
// FaceLoops: the kept part of one triangle of a boolean's shape, from the directed edges around it, as
// triangles.
//
// triangulate  takes the kept region's boundary as directed edges between vertex numbers (the region on
//              their left seen from the side `normal` points to), each vertex starting at most one edge
//              and ending at most one. The edges close into loops without any geometry; a loop that uses
//              part of the triangle's own boundary (`boundary` true) is an outer loop, any other loop is
//              an outer loop (an island) or a hole by the sign of its area in the triangle's plane. Holes
//              are joined to the outer loop around them by a bridge edge, and every loop is cut into
//              triangles by ear clipping in the plane. Appends the triangles to `out`; false when the
//              edges do not close into loops (nothing appended).
// Every triangle uses three different vertices, and an edge between two loop vertices is used once in
// each direction inside the region, so regions that share their boundary edges stay paired.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/Math.h"

namespace glyptane {

struct LoopEdge {
    int32_t from, to;
    bool boundary;  // part of the triangle's own boundary
};

class FaceLoops {
public:
    bool triangulate(std::span<const LoopEdge> edges, const std::vector<Vec3d>& points, Vec3d normal,
                     std::vector<std::array<int32_t, 3>>& out);

private:
    struct Point2 {
        double x, y;
    };
    void clipEars(std::vector<int32_t>& loop, std::vector<std::array<int32_t, 3>>& out);
    void bridge(std::vector<int32_t>& outer, const std::vector<int32_t>& hole,
                const std::vector<const std::vector<int32_t>*>& others);
    Point2 at(int32_t v) const;

    std::vector<LoopEdge> sorted_;
    std::vector<uint8_t> used_;
    std::vector<std::vector<int32_t>> loops_;
    const std::vector<Vec3d>* points_ = nullptr;
    int axisX_ = 0, axisY_ = 1;
};

}  // namespace glyptane
