/*
 * Checks the basic rules of meshes, their topology, affine matrices and element selections on
 * shapes small enough to work out by hand. A Mesh is built from positions and faces, then queried
 * directly, turned into a MeshTopology, or used to resolve a MeshSelection. The tests share no
 * state and can run in any order. Many expected values rely on the vertex and face numbering of
 * box(), so renumbering that helper breaks them even when the kernel is right.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/MeshSelection.h"
#include "geometry/MeshTopology.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::box;

TEST(Mesh, BoxIsClosedWithOutwardNormalsAndExactVolume) {
    Mesh cube = box(2, 3, 4);
    MeshTopology topology(cube);
    EXPECT_EQ(topology.edges.size(), 12u);
    for (const auto& [edge, faces] : topology.edgeFaces) EXPECT_EQ(faces.size(), 2u);
    EXPECT_TRUE(topology.isClosed());
    EXPECT_DOUBLE_EQ(cube.signedVolume(), 24.0);

    // Listed in the face order of box(): bottom, top, front, right, back, left.
    const Vec3 expected[] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(cube.faceNormal(f), expected[f]) << "face " << f;
        // the Newell normal's length is twice the face's area
        double area = f < 2 ? 2 * 3 : (f % 2 == 0 ? 2 * 4 : 3 * 4);
        // The sides 2, 3 and 4 all differ, so a mixed-up axis shows: bottom and top have area 6,
        // front and back 8, right and left 12.
        EXPECT_DOUBLE_EQ(length(cube.faceNewellNormal(f)), 2 * area) << "face " << f;
    }
    // The sum is weighted by area because Newell normals are added before normalising. Right, back
    // and top contribute 24, 16 and 12 along x, y and z; the common factor 2 cancels, which leaves
    // the 12, 8 and 6 used below.
    Vec3 corner = cube.vertexNormals()[6];  // (+x, +y, +z) corner: sum of top, right and back normals
    EXPECT_NEAR(corner.x, 12 / std::sqrt(12.0 * 12 + 8 * 8 + 6 * 6), 1e-6);
    EXPECT_NEAR(corner.z, 6 / std::sqrt(12.0 * 12 + 8 * 8 + 6 * 6), 1e-6);
    EXPECT_EQ(cube.faceCentroid(1), Vec3(0, 0, 2));
    EXPECT_EQ(cube.bounds(), (BoundingBox{{-1, -1.5f, -2}, {1, 1.5f, 2}}));
    EXPECT_EQ(cube.triangleCount(), 12u);
}

TEST(Mesh, EmptyMeshHasNoEdgesEmptyBoundsAndNoVolume) {
    Mesh empty;
    MeshTopology topology(empty);
    EXPECT_THAT(topology.edges, IsEmpty());
    // With no edges, no edge can lack a second face, yet an empty mesh must still not count as
    // closed.
    EXPECT_FALSE(topology.isClosed());
    EXPECT_TRUE(empty.bounds().isEmpty());
    // Size and centre fall back to zero, so callers get finite numbers without testing isEmpty()
    // first.
    EXPECT_EQ(empty.bounds().size(), Vec3());
    EXPECT_EQ(empty.bounds().center(), Vec3());
    EXPECT_EQ(empty.signedVolume(), 0.0);
}

TEST(Mesh, FanRuleTriangulatesEveryPolygonFromItsFirstCorner) {
    // a non-planar quad: the fan splits it along 0-2, whatever the shape
    Mesh quad({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2, 3}, {0, 1}, {4, 3, 2, 1, 0}});
    // A face of n corners gives n - 2 triangles and a two-corner face gives none: 2 + 0 + 3 = 5.
    EXPECT_EQ(quad.triangleCount(), 5u);
    using T = std::array<VertexIndex, 3>;
    EXPECT_THAT(quad.fanTriangles(), ElementsAre(T{0, 1, 2}, T{0, 2, 3}, T{4, 3, 2}, T{4, 2, 1}, T{4, 1, 0}));
    // the Newell normal of the non-planar quad averages its two triangles' directions
    Vec3d n = quad.faceNewellNormal(0);
    // Triangle 0-1-2 has the cross product (0, -1, 1) and 0-2-3 has (-1, 0, 1); their sum is (-1,
    // -1, 2), left unnormalised.
    EXPECT_DOUBLE_EQ(n.x, -1.0);
    EXPECT_DOUBLE_EQ(n.y, -1.0);
    EXPECT_DOUBLE_EQ(n.z, 2.0);
}

// Vertex problems come before face problems, and within a face the order is length, range,
// duplicates. The checks are independent, so one face can produce several lines, but two bad
// indices in the same face produce just one.
TEST(Mesh, ValidationReportsEachProblemInOrder) {
    const std::vector<Vec3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        std::vector<Vec3> positions;
        FaceList faces;
        std::vector<std::string> lines;
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const Case cases[] = {
        {three, {{0, 1, 2}}, {}},
        {three, {{0, 1, 1}}, {"Face 0 has duplicate indices"}},
        {three, {{0, 1}}, {"Face 0 has fewer than 3 vertices"}},
        {three, {{0, 1, 5}}, {"Face 0 has an out-of-range index"}},
        {three, {{0, -1, 2, 7}}, {"Face 0 has an out-of-range index"}},
        {three, {{}}, {"Face 0 has fewer than 3 vertices"}},
        {three, {{0, 0}}, {"Face 0 has fewer than 3 vertices", "Face 0 has duplicate indices"}},
        {three, {{9, 9}}, {"Face 0 has fewer than 3 vertices", "Face 0 has an out-of-range index", "Face 0 has duplicate indices"}},
        {{{0, 0, 0}, {1, nan, 0}, {0, 1, 0}, {0, 0, inf}}, {{0, 1, 2}, {2, 1, 0, 1}},
         {"Vertex 1 has a non-finite position", "Vertex 3 has a non-finite position", "Face 1 has duplicate indices"}},
        // long faces take the hash-set path
        {std::vector<Vec3>(12), {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3}}, {"Face 0 has duplicate indices"}},
        {std::vector<Vec3>(12), {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {}},
    };
    // An empty list means the mesh is valid. Only indices and finiteness count here: the last case
    // passes although its twelve vertices all lie at the same point.
    for (const auto& c : cases) {
        Mesh mesh(c.positions, c.faces);
        EXPECT_EQ(mesh.validate(), c.lines);
    }
}

TEST(Mesh, DerivedQuantitiesSkipOutOfRangeCorners) {
    Mesh broken({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 7}, {-3, 0, 1}});
    EXPECT_EQ(broken.vertexNormals().size(), 3u);
    // Vertex 2 belongs to face 0 alone, so its normal is that face's.
    EXPECT_EQ(broken.vertexNormals()[2], Vec3(0, 0, 1));
    // Face 0 lies in a plane through the origin and adds no volume; the two broken faces are left
    // out.
    EXPECT_DOUBLE_EQ(broken.signedVolume(), 0.0);
    // The average is over the corners that exist: (0 + 1) / 2, not a division by three.
    EXPECT_EQ(broken.faceCentroid(1), Vec3(0.5f, 0, 0));
    MeshTopology topology(broken);
    // Topology, unlike the geometric quantities, keeps broken faces, so its keys can hold indices
    // with no position behind them.
    EXPECT_EQ(topology.vertexFaces[0].size(), 3u);
    EXPECT_EQ(topology.edges.size(), 7u);  // 01 12 02 17 07 -30 -31
}

TEST(Mesh, TopologyListsEdgesInFirstSeenOrder) {
    Mesh twoTriangles({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    MeshTopology t(twoTriangles);
    // Edge keys ignore direction: face 0 runs 2 to 0 and face 1 runs 0 to 2, but the edge is
    // listed once, where face 0 met it.
    EXPECT_THAT(t.edges, ElementsAre(EdgeKey(0, 1), EdgeKey(1, 2), EdgeKey(2, 0), EdgeKey(2, 3), EdgeKey(3, 0)));
    EXPECT_THAT(t.facesOf(EdgeKey(2, 0)), ElementsAre(0u, 1u));
    EXPECT_THAT(t.vertexFaces[0], ElementsAre(0u, 1u));
    EXPECT_THAT(t.vertexEdges[0], ElementsAre(EdgeKey(0, 1), EdgeKey(0, 2), EdgeKey(0, 3)));
    EXPECT_FALSE(t.isClosed());
}

// A matrix with a negative determinant turns the surface inside out unless the winding is reversed
// too.
TEST(Mesh, MirroringTransformReversesFacesAndKeepsVolumePositive) {
    Mesh cube = box(2, 2, 2);
    Mat4 mirror = Mat4::scaling({-1, 1, 1});
    Mesh mirrored = cube.transformed(mirror);
    EXPECT_DOUBLE_EQ(mirrored.signedVolume(), 8.0);
    // The bottom face [0, 3, 2, 1] read backwards.
    EXPECT_THAT(std::vector<VertexIndex>(mirrored.face(0).begin(), mirrored.face(0).end()), ElementsAre(1, 2, 3, 0));
    // a proper transform keeps faces and shares the face buffer
    Mesh moved = cube.transformed(Mat4::translation({1, 2, 3}));
    EXPECT_EQ(moved.faceBufferIdentity(), cube.faceBufferIdentity());
    EXPECT_EQ(moved.positions()[0], Vec3(0, 1, 2));
    EXPECT_DOUBLE_EQ(moved.signedVolume(), 8.0);
}

TEST(Mesh, CopiesShareBuffersUntilChanged) {
    Mesh a = box();
    Mesh b = a;
    EXPECT_EQ(a.positionBufferIdentity(), b.positionBufferIdentity());
    Mesh c = b.withPositions(std::vector<Vec3>(8, Vec3{1, 1, 1}));
    EXPECT_NE(c.positionBufferIdentity(), a.positionBufferIdentity());
    EXPECT_EQ(c.faceBufferIdentity(), a.faceBufferIdentity());
    EXPECT_EQ(a.positions()[0], Vec3(-10, -10, -10));
    // Equality compares contents: this second box was built separately.
    EXPECT_TRUE(a == box());
    EXPECT_FALSE(a == c);
}

TEST(Mat4, InverseUndoesAnAffineMatrix) {
    Mat4 m = Mat4::translation({3, -2, 5}) * Mat4::scaling({2, 0.5, -4});
    // A shear term makes the inverse more than reciprocal scales and a negated offset. It sits
    // above the diagonal, so the determinant stays 2 * 0.5 * -4 = -4.
    m(0, 1) = 0.3;
    Mat4 product = m * m.inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-12);
    EXPECT_NEAR(m.determinant(), -4.0, 1e-12);
    // A singular matrix yields the identity, so a caller who must notice this has to check the
    // determinant.
    EXPECT_EQ(Mat4::scaling({0, 1, 1}).inverse(), Mat4::identity());
}

TEST(MeshSelection, TopFaceOfTheBox) {
    Mesh cube = box();
    MeshSelection top;
    top.faces = {1};
    std::set<VertexIndex> affected = top.affectedVertices(cube);
    EXPECT_THAT(affected, ElementsAre(4, 5, 6, 7));

    // An edge is taken when both its ends are in the set: 4-5 is, while the upright 0-4 is not.
    MeshSelection edges = MeshSelection::fromVertices(affected, ElementMode::edge, cube);
    EXPECT_THAT(edges.edges, ElementsAre(EdgeKey(4, 5), EdgeKey(4, 7), EdgeKey(5, 6), EdgeKey(6, 7)));
    EXPECT_THAT(edges.vertices, IsEmpty());
    MeshSelection faces = MeshSelection::fromVertices(affected, ElementMode::face, cube);
    EXPECT_THAT(faces.faces, ElementsAre(1));
    EXPECT_THAT(MeshSelection::fromVertices(affected, ElementMode::vertex, cube).vertices, ElementsAre(4, 5, 6, 7));

    EXPECT_THAT(top.selectedFaces(cube), ElementsAre(1));
    EXPECT_THAT(top.selectedEdges(cube), ElementsAre(EdgeKey(4, 5), EdgeKey(4, 7), EdgeKey(5, 6), EdgeKey(6, 7)));
    EXPECT_THAT(top.toolEdges(cube), ElementsAre(EdgeKey(4, 5), EdgeKey(4, 7), EdgeKey(5, 6), EdgeKey(6, 7)));
}

TEST(MeshSelection, DerivedSetsFilterByRangeAndDistinguishSelectedFromAffected) {
    Mesh cube = box();
    MeshSelection s;
    s.vertices = {0, 1, 99, -1};
    s.edges = {EdgeKey(2, 6), EdgeKey(3, 50)};
    s.faces = {42};
    // Vertex 3 comes from the edge 3-50: the end in range still counts although the edge itself is
    // invalid.
    EXPECT_THAT(s.affectedVertices(cube), ElementsAre(0, 1, 2, 3, 6));
    // the edge 2-3 joins two affected vertices but only 0-1 joins two *selected* ones
    EXPECT_THAT(s.selectedEdges(cube), ElementsAre(EdgeKey(0, 1), EdgeKey(2, 6)));
    // Tool edges are the mesh edges between any two affected vertices, a wider set than the
    // selected edges.
    EXPECT_THAT(s.toolEdges(cube),
                ElementsAre(EdgeKey(0, 1), EdgeKey(0, 3), EdgeKey(1, 2), EdgeKey(2, 3), EdgeKey(2, 6)));
    EXPECT_THAT(s.selectedFaces(cube), ElementsAre(0));  // the bottom: all four corners affected
    // Filtering drops 3-50 whole, so vertex 3 is no longer affected and the bottom face no longer
    // counts as selected. Filtering before deriving a set can therefore change the result.
    MeshSelection kept = s.filtered(cube);
    EXPECT_THAT(kept.vertices, ElementsAre(0, 1));
    EXPECT_THAT(kept.edges, ElementsAre(EdgeKey(2, 6)));
    EXPECT_THAT(kept.faces, IsEmpty());
    // a pair of vertices in range that no face joins is not an edge
    MeshSelection diagonal;
    // 0-6 runs through the inside of the box; 1-5 is the upright edge between front and right.
    diagonal.edges = {EdgeKey(0, 6), EdgeKey(1, 5)};
    EXPECT_THAT(diagonal.filtered(cube).edges, ElementsAre(EdgeKey(1, 5)));
}

}  // namespace
}  // namespace glyptane
