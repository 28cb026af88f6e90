#pragma once
// CellSplitter: cuts one triangle of a soup along its intersections with the triangles of the other soup
// and tells on which side of the other solid each piece lies.
//
// split     takes the triangle and its candidates (triangles of the other soup whose boxes touch it).
//           A candidate crossing the triangle's plane gives a cut along its own plane, limited to the
//           stretch of the cut line the candidate covers; a candidate lying in the triangle's plane
//           (within 1e-5 mm, facing within 60 degrees) gives cuts along its three edges and is
//           remembered as coplanar. The triangle is split by the cuts that reach each piece; the pieces
//           are convex polygons appended to `pieces`. A triangle with a zero normal is one piece.
// classify  a piece inside one of the remembered coplanar triangles is sameFacing or oppositeFacing
//           by the two normals; any other piece is inside or outside by pointInSolid of its vertex
//           average against the other soup.
// The scratch arrays are kept from one triangle to the next.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/boolean/BooleanTypes.h"
#include "geometry/boolean/TriangleSoup.h"

namespace glyptane {

enum class Side : uint8_t { outside, inside, sameFacing, oppositeFacing };

// A cutting plane normal . p = offset, applying where the cut line (unit direction, in the triangle's
// plane) is within [s0, s1] measured as direction . p.
struct Cut {
    Vec3d normal;
    double offset = 0;
    Vec3d direction;
    double s0 = 0, s1 = 0;
};

// A triangle of the other soup lying in the triangle's plane: its normal and, per edge, the outward
// in-plane normal m and offset m . start.
struct Coplanar {
    Vec3d normal;
    std::array<Vec3d, 3> edgeNormals;
    std::array<double, 3> edgeOffsets{};
};

class CellSplitter {
public:
    void split(const TriangleSoup& soup, size_t triangle, const TriangleSoup& other,
               std::span<const int32_t> candidates, PolygonList& pieces);
    // The side of a piece of the triangle last split (its points, that triangle's normal).
    Side classify(std::span<const Vec3d> piece, Vec3d triangleNormal, const TriangleSoup& other) const;

    const std::vector<Cut>& cuts() const { return cuts_; }
    const std::vector<Coplanar>& coplanar() const { return coplanar_; }

private:
    struct Pending {
        uint32_t start, count;
        uint32_t nextCut;
    };
    std::vector<Cut> cuts_;
    std::vector<Coplanar> coplanar_;
    std::vector<Pending> stack_;
    std::vector<Vec3d> stackPoints_;
    std::vector<double> distances_;
    std::vector<Vec3d> polygon_, front_, back_;
};

}  // namespace glyptane
