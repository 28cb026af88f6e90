#pragma once
// The boolean's second method for small shapes: a BSP-tree boolean over convex polygons, run only when
// the arrangement result is not watertight. Its cost grows quickly with size, so the caller limits it to
// small inputs and every call runs under a budget of polygon visits.
//
// bspBoolean takes two meshes (closed, repaired), returns the welded, cleaned and triangulated result,
// or MeshBooleanError tooComplex (carrying `triangleCount`) when the budget runs out, emptyResult when
// nothing with volume is left, or BooleanCancelled.
//
// The tree: a node splits space by its plane (points within 1e-5 mm of it lie on it); polygons lying
// in the plane stay with the node, the others go to the front or back subtree. Polygons carry their own
// plane, which is not recomputed when they are split.
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/boolean/BooleanTypes.h"

namespace glyptane {

struct CSGPlane {
    Vec3d normal;  // unit length
    double w = 0;  // the plane is normal . p = w
};

struct CSGPolygon {
    std::vector<Vec3d> vertices;  // convex, planar
    CSGPlane plane;
};

// Counts polygon visits; running past the limit stops the boolean.
struct CSGBudget {
    long long limit = 120'000'000;
    long long used = 0;
};

class CSGTree {
public:
    enum class Status { ok, exceeded, cancelled };

    CSGTree(CSGBudget& budget, ProgressRange& progress) : budget_(budget), progress_(progress) {}

    Status build(std::vector<CSGPolygon> polygons);
    // The parts of `polygons` outside this tree's solid (front of every plane), in walk order.
    Status clipPolygons(std::vector<CSGPolygon> polygons, std::vector<CSGPolygon>& result);
    // Every node keeps only what lies outside `other`.
    Status clipTo(CSGTree& other);
    void invert();
    // Node by node, depth first, each node's back subtree before its front subtree.
    std::vector<CSGPolygon> allPolygons() const;

private:
    struct Node {
        std::optional<CSGPlane> plane;
        int32_t front = -1, back = -1;
        std::vector<CSGPolygon> polygons;
    };
    Status take(size_t count);  // charges the budget for a list taken up for splitting

    std::vector<Node> nodes_{Node{}};
    CSGBudget& budget_;
    ProgressRange& progress_;
    uint32_t sinceCheck_ = 0;
};

// Fan triangles of every face as CSG polygons, skipping triangles whose cross product is 1e-12 or less.
std::vector<CSGPolygon> csgPolygonsOf(const Mesh& mesh);

BooleanOutcome bspBoolean(BooleanOp op, const Mesh& first, const Mesh& second, long long triangleCount,
                          ProgressRange progress, long long budgetLimit = CSGBudget{}.limit);

}  // namespace glyptane
