#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "geometry/boolean/CellSplitter.h"
#include "geometry/boolean/tests/BooleanTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// The triangle T = (0,0,0), (10,0,0), (0,10,0) in the plane z = 0, facing +z.
Mesh triangleT() { return Mesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}}); }

Mesh cuboid(Vec3 lo, Vec3 hi) {
    return primitive(PrimitiveKind::cube, hi - lo).transformed(Mat4::translation(Vec3d((lo + hi) * 0.5f)));
}

std::vector<std::vector<Vec3d>> piecesOf(const PolygonList& list) {
    std::vector<std::vector<Vec3d>> out;
    for (size_t i = 0; i < list.size(); ++i)
        out.emplace_back(list.points.begin() + list.offsets[i], list.points.begin() + list.offsets[i + 1]);
    return out;
}

double areaOf(const std::vector<Vec3d>& polygon) {
    Vec3d sum;
    for (size_t i = 1; i + 1 < polygon.size(); ++i) sum += cross(polygon[i] - polygon[0], polygon[i + 1] - polygon[0]);
    return length(sum) / 2;
}

void expectPolygon(const std::vector<Vec3d>& actual, const std::vector<Vec3d>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_LT(length(actual[i] - expected[i]), 1e-12) << what << " corner " << i;
}

struct Split {
    std::vector<std::vector<Vec3d>> pieces;
    std::vector<Side> sides;
};

Split splitT(const Mesh& other) {
    TriangleSoup t = TriangleSoup::build(triangleT()), o = TriangleSoup::build(other);
    std::vector<int32_t> candidates;
    o.candidates(t.lower[0] - Vec3d{4e-5, 4e-5, 4e-5}, t.upper[0] + Vec3d{4e-5, 4e-5, 4e-5}, candidates);
    CellSplitter splitter;
    PolygonList pieces;
    splitter.split(t, 0, o, candidates, pieces);
    Split result{piecesOf(pieces), {}};
    for (const auto& p : result.pieces) result.sides.push_back(splitter.classify(p, t.normals[0], o));
    return result;
}

TEST(CellSplitter, CrossingFaceCutsTheTriangleAlongItsPlane) {
    // a box over x in [3, 13] whose face x = 3 (facing -x) crosses T:
    //   (0,10)
    //     |\          x > 3: (3,0) (10,0) (3,7)           behind the face, inside the box
    //     | \(3,7)    x < 3: (0,0) (3,0) (3,7) (0,10)     in front of it, outside
    //     |  |\       the piece behind is finished first (last in, first out)
    //   (0,0)-(3,0)-(10,0)
    Split s = splitT(cuboid({3, -5, -5}, {13, 15, 5}));
    ASSERT_EQ(s.pieces.size(), 2u);
    expectPolygon(s.pieces[0], {{3, 0, 0}, {10, 0, 0}, {3, 7, 0}}, "piece behind");
    expectPolygon(s.pieces[1], {{0, 0, 0}, {3, 0, 0}, {3, 7, 0}, {0, 10, 0}}, "piece in front");
    EXPECT_THAT(s.sides, ::testing::ElementsAre(Side::inside, Side::outside));
}

TEST(CellSplitter, CoplanarFacesDecideByFacing) {
    // boxes whose top (facing +z, like T) or bottom (facing -z) lies in z = 0 over the square
    // [0, 5] x [0, 5], which lies inside T (5 + 5 <= 10): that square's pieces face the same or the
    // opposite way, the rest of T is outside
    struct Case {
        const char* name;
        Mesh other;
        Side onFace;
    };
    const Case cases[] = {
        {"top face in T's plane", cuboid({0, 0, -10}, {5, 5, 0}), Side::sameFacing},
        {"bottom face in T's plane", cuboid({0, 0, 0}, {5, 5, 10}), Side::oppositeFacing},
    };
    for (const auto& c : cases) {
        Split s = splitT(c.other);
        double onFace = 0, outside = 0;
        for (size_t i = 0; i < s.pieces.size(); ++i) {
            if (s.sides[i] == c.onFace) {
                onFace += areaOf(s.pieces[i]);
            } else if (s.sides[i] == Side::outside) {
                outside += areaOf(s.pieces[i]);
            } else {
                ADD_FAILURE() << c.name << ": piece " << i << " classified " << int(s.sides[i]);
            }
        }
        EXPECT_NEAR(onFace, 25, 1e-9) << c.name;
        EXPECT_NEAR(outside, 25, 1e-9) << c.name;
    }
}

TEST(CellSplitter, UncutAndFlatTrianglesStayWhole) {
    // a box beside T touching nothing of it, and a flat (zero-normal) triangle
    Split far = splitT(cuboid({20, 20, -5}, {30, 30, 5}));
    ASSERT_EQ(far.pieces.size(), 1u);
    expectPolygon(far.pieces[0], {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, "uncut");

    TriangleSoup flat = TriangleSoup::build(Mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}));
    TriangleSoup box = TriangleSoup::build(cuboid({-5, -5, -5}, {5, 5, 5}));
    std::vector<int32_t> all;
    for (int32_t i = 0; i < int32_t(box.size()); ++i) all.push_back(i);
    CellSplitter splitter;
    PolygonList pieces;
    splitter.split(flat, 0, box, all, pieces);
    EXPECT_EQ(pieces.size(), 1u);
}

}  // namespace
}  // namespace glyptane
