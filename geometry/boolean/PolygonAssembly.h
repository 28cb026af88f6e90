#pragma once
// assemblePolygons: turns the kept pieces of the arrangement boolean (convex polygons in double
// precision, outward wound) into one triangle mesh, at one weld tolerance `tol` (mm).
//
// 1. weld: points within tol of an earlier point become that point (grid of cell 16 tol); polygons with
//    a non-finite coordinate are skipped;
// 2. clean: repeated corners and spikes removed, loops touching themselves cut in two, loops thinner
//    than tol dropped;
// 3. T-junctions: a vertex lying within tol on an edge that has no partner edge is inserted into every
//    loop using that edge (at most 4 passes);
// 4. ear clipping of every loop of more than three corners;
// 5. slivers (area below 2e-6 mm^2 or an edge below 1e-4 mm) removed by edge collapses and flips;
// 6. positions rounded to Float32, unused vertices dropped.
// The result may still be open: the caller tests it. Returns nullopt only when `progress` asked to stop.
#include <optional>

#include "geometry/boolean/BooleanTypes.h"

namespace glyptane {

std::optional<Mesh> assemblePolygons(const PolygonList& polygons, double tol, bool smoothShading,
                                     ProgressRange& progress);

}  // namespace glyptane
