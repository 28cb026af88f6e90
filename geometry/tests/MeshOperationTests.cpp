#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "geometry/MeshOrientation.h"
#include "geometry/MeshSplit.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::box;
using testing::isClosedAndOriented;

std::vector<VertexIndex> corners(Face face) { return {face.begin(), face.end()}; }

TEST(FlipNormals, ReversesAllFacesOrOnlyTheChosenOnes) {
    const Mesh cube = box();
    const Mesh all = flipNormals(cube);
    EXPECT_EQ(all.faces(), (FaceList{{1, 2, 3, 0}, {7, 6, 5, 4}, {4, 5, 1, 0}, {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}}));
    EXPECT_EQ(all.signedVolume(), -cube.signedVolume());
    EXPECT_EQ(all.positionBufferIdentity(), cube.positionBufferIdentity());

    EXPECT_EQ(flipNormals(cube, {}), cube);
    EXPECT_EQ(flipNormals(cube, {-1, 6, 99}), cube);
    const Mesh one = flipNormals(cube, {1, 42});
    for (size_t f = 0; f < 6; ++f)
        EXPECT_EQ(corners(one.face(f)), f == 1 ? corners(all.face(f)) : corners(cube.face(f))) << "face " << f;

    // faces too short to have an orientation stay as they are
    const Mesh stubs({{0, 0, 0}, {1, 0, 0}}, {{0}, {0, 1}});
    EXPECT_EQ(flipNormals(stubs).faces(), (FaceList{{0}, {1, 0}}));
}

TEST(RecalculateNormals, TurnsEveryCubeFaceOutward) {
    const Mesh cube = box();
    const std::set<int32_t> wrongFaces[] = {{}, {1, 3}, {0}, {0, 1, 2, 3, 4, 5}, {2, 4, 5}};
    for (const auto& wrong : wrongFaces) {
        const Mesh broken = flipNormals(cube, wrong);
        EXPECT_EQ(recalculateNormals(broken), cube) << wrong.size() << " faces reversed";
    }
}

TEST(RecalculateNormals, FixesEachComponentOnItsOwn) {
    // a cube next to an inside-out cube: each component is turned outward by its own volume
    const Mesh inward = flipNormals(box(2, 2, 2).transformed(Mat4::translation({10, 0, 0})));
    std::vector<Vec3> positions = box().positions();
    positions.insert(positions.end(), inward.positions().begin(), inward.positions().end());
    FaceList faces = box().faces();
    for (Face face : inward.faces()) {
        std::vector<VertexIndex> shifted = corners(face);
        for (auto& v : shifted) v += 8;
        faces.push_back(Face(shifted));
    }
    const Mesh fixed = recalculateNormals(Mesh(positions, faces));
    EXPECT_TRUE(isClosedAndOriented(fixed));
    EXPECT_NEAR(fixed.signedVolume(), 8000 + 8, 1e-9);

    // an open strip: the second quad follows the first, and no volume decides anything
    //   3 --- 4 --- 5
    //   |     |     |
    //   0 --- 1 --- 2
    const Mesh strip({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {4, 5, 2, 1}});
    EXPECT_EQ(recalculateNormals(strip).faces(), (FaceList{{0, 1, 4, 3}, {1, 2, 5, 4}}));
}

TEST(Triangulate, ReplacesEachFaceByItsFanInPlace) {
    const Mesh cube = box();
    const Mesh triangles = triangulate(cube);
    EXPECT_EQ(triangles.faceCount(), 12u);
    EXPECT_EQ(triangles.faces(), (FaceList{{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                           {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}}));
    EXPECT_EQ(triangles.positionBufferIdentity(), cube.positionBufferIdentity());
    EXPECT_TRUE(isClosedAndOriented(triangles));

    const Mesh mixed({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}}, {{0, 1}, {0, 1, 2, 3, 4}, {2, 3, 4}});
    EXPECT_EQ(triangulate(mixed).faces(), (FaceList{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {2, 3, 4}}));
}

TEST(Subdivide, SplitsEveryFaceAtItsCentroidAndSharedMidpoints) {
    const Mesh cube = box();
    const Mesh split = subdivide(cube);
    // per face: its centroid, then the midpoints its edges meet first: 8 + 6 + 12 vertices
    EXPECT_EQ(split.vertexCount(), 26u);
    EXPECT_EQ(split.faceCount(), 24u);
    EXPECT_TRUE(isClosedAndOriented(split));
    EXPECT_EQ(split.signedVolume(), 8000.0);
    // face 0 [0, 3, 2, 1]: centroid 8, midpoints 9 (0-3), 10 (3-2), 11 (2-1), 12 (1-0)
    EXPECT_EQ(split.positions()[8], Vec3(0, 0, -10));
    EXPECT_EQ(split.positions()[9], Vec3(-10, 0, -10));
    EXPECT_EQ(corners(split.face(0)), (std::vector<VertexIndex>{0, 9, 8, 12}));
    EXPECT_EQ(corners(split.face(6)), (std::vector<VertexIndex>{3, 10, 8, 9}));  // appended after the 6 faces
    for (size_t v = 0; v < 8; ++v) EXPECT_EQ(split.positions()[v], cube.positions()[v]);
}

// The top face [4, 5, 6, 7] of the 20 mm cube alone: centroid 8, midpoints 9 (4-5), 10 (5-6), 11 (6-7),
// 12 (7-4). The four side faces each gain the midpoint of their top edge and become pentagons.
TEST(Subdivide, SplittingOneFaceTurnsItsNeighboursIntoPentagons) {
    const Mesh cube = box();
    const SubdivideResult result = subdivide(cube, {1});
    const Mesh& mesh = result.mesh;
    EXPECT_EQ(mesh.faces(), (FaceList{{0, 3, 2, 1},
                                      {4, 9, 8, 12},
                                      {0, 1, 5, 9, 4},
                                      {1, 2, 6, 10, 5},
                                      {2, 3, 7, 11, 6},
                                      {3, 0, 4, 12, 7},
                                      {5, 10, 8, 9},
                                      {6, 11, 8, 10},
                                      {7, 12, 8, 11}}));
    EXPECT_EQ(std::vector<Vec3>(mesh.positions().begin() + 8, mesh.positions().end()),
              (std::vector<Vec3>{{0, 0, 10}, {0, -10, 10}, {10, 0, 10}, {0, 10, 10}, {-10, 0, 10}}));
    EXPECT_THAT(result.faces, ElementsAre(1, 6, 7, 8));
    EXPECT_TRUE(isClosedAndOriented(mesh));
    EXPECT_EQ(mesh.signedVolume(), 8000.0);

    // no face, or none in range: nothing changes
    for (const std::set<int32_t>& none : {std::set<int32_t>{}, std::set<int32_t>{-2, 6}}) {
        const SubdivideResult same = subdivide(cube, none);
        EXPECT_EQ(same.mesh.faceBufferIdentity(), cube.faceBufferIdentity());
        EXPECT_TRUE(same.faces.empty());
    }
}

TEST(Subdivide, RotatesANeighbourThatWouldFanFromAStraightEdge) {
    // the front face wound from corner 5: after the split its fan from 5 would hold the flat triangle
    // 5-9-4, so it is rotated to the first start whose thinnest triangle is widest (from midpoint 9)
    const Mesh cube = box();
    Mesh rewound = cube.withFaces(FaceList{{0, 3, 2, 1}, {4, 5, 6, 7}, {5, 4, 0, 1}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    const SubdivideResult result = subdivide(rewound, {1});
    EXPECT_EQ(corners(result.mesh.face(2)), (std::vector<VertexIndex>{9, 4, 0, 1, 5}));
}

TEST(FanQualityRotation, StartsWhereTheThinnestFanTriangleIsWidest) {
    // a square with one midpoint on each of two sides, in the plane z = 0
    //   3 ------- 2
    //   |         5
    //   0 -- 4 -- 1
    const std::vector<Vec3> p = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 0, 0}, {2, 1, 0}};
    struct Case {
        std::vector<VertexIndex> face, rotated;
    };
    const Case cases[] = {
        {{4, 1, 2, 3, 0}, {4, 1, 2, 3, 0}},     // from the midpoint nothing is flat: the first start stays
        {{0, 4, 1, 2, 3}, {4, 1, 2, 3, 0}},     // from 0 the triangle 0-4-1 is flat
        {{1, 2, 3, 0, 4}, {2, 3, 0, 4, 1}},     // from 1 the last triangle 1-0-4 is flat; 2 ties with 4 and 3
        {{4, 1, 5, 2, 3, 0}, {3, 0, 4, 1, 5, 2}},
        {{0, 1, 2, 3}, {0, 1, 2, 3}},           // a square: every start ties, the first stays
        {{4, 1, 2}, {4, 1, 2}},                 // triangles are never rotated
        {{0, 1, 2, 9}, {0, 1, 2, 9}},           // a corner outside the positions: left alone
    };
    for (const Case& c : cases)
        EXPECT_THAT(fanQualityRotation(Face(c.face), p), ElementsAreArray(c.rotated)) << c.face[0] << c.face[1];
}

}  // namespace
}  // namespace glyptane

namespace glyptane {
namespace {

TEST(FaceList, UniformAndAppend) {
    EXPECT_EQ(FaceList::uniform({0, 1, 2, 2, 3, 0, 9}, 3), (FaceList{{0, 1, 2}, {2, 3, 0}}));
    EXPECT_EQ(FaceList::uniform({}, 4), FaceList{});
    FaceList list{{0, 1, 2, 3}};
    list.append(FaceList{{0, 1, 2}, {4, 5, 6, 7, 8}}, 10);
    list.append(FaceList{{0, 1, 2}, {3, 4}}, 1, true);
    list.append(FaceList{});
    EXPECT_EQ(list, (FaceList{{0, 1, 2, 3}, {10, 11, 12}, {14, 15, 16, 17, 18}, {3, 2, 1}, {5, 4}}));
}

}  // namespace
}  // namespace glyptane
