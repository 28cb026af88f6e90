#pragma once
// Plane polygons: closed rings of 2D points (the last point connects back to the first), counter-clockwise
// when their signed area is positive. Points are stored as 32-bit floats in mm; every measure below runs
// in double precision.
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace glyptane {

using Point2 = std::array<float, 2>;
using Ring2 = std::vector<Point2>;

// Shoelace area, taken relative to the first point in double precision and halved; positive for a
// counter-clockwise ring, 0 for fewer than 3 points.
float signedArea(std::span<const Point2> ring);

// The area centroid, sums taken relative to the first point; when twice the area is below 1e-12 in
// magnitude, the average of the points. (0, 0) for an empty ring.
std::array<double, 2> areaCentroid(std::span<const Point2> ring);

// The ring without near-duplicate and collinear points: a point is kept only when it is farther than
// 0.0001 mm from the last kept one, trailing points within 0.0001 mm of the first are dropped, then, while
// at least 4 points remain, passes remove every point whose neighbours make it collinear (a = p - previous,
// b = next - p: |a||b| <= 1e-12 and |a x b| <= 1e-17, or |a x b| <= |a||b| 1e-5) until a pass removes
// nothing. Each pass decides on the ring as it was when the pass began.
Ring2 cleanedRing(std::span<const Point2> ring);

// Whether segments p0-p1 and q0-q1 cross or touch. With d1, d2 the segment vectors and
// s = max(|d1||d2|, 1e-12): when |d1 x d2| <= s 1e-7 they are parallel and cross only when collinear
// (|d1 x (q0 - p0)| <= s 1e-6) with overlapping extents along d1; otherwise both intersection parameters
// must lie within [-1e-6, 1 + 1e-6].
bool segmentsCross(Point2 p0, Point2 p1, Point2 q0, Point2 q1);

// Whether two edges of the ring that share no corner cross (segmentsCross). Rings of fewer than 4 points
// never cross themselves. Edges are swept along the axis of the larger spread, so a ring of n points
// costs far less than the n^2 / 2 pairs unless its edges all overlap along that axis.
bool ringCrossesItself(std::span<const Point2> ring);

// Every pair of rings (i <= j) with crossing or touching edges, in ascending order without repeats: (i, i)
// when ring i crosses itself (as ringCrossesItself), (i, j) when an edge of ring i meets one of ring j.
std::vector<std::pair<size_t, size_t>> crossingRings(const std::vector<std::span<const Point2>>& rings);

// Whether p lies inside the ring (even-odd rule; a point exactly on an edge may count either way).
bool ringContains(std::span<const Point2> ring, Point2 p);

}  // namespace glyptane
