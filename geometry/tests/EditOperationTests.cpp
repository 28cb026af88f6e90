// Extrude, inset, bevel, loop cut and the element edits on small hand-built meshes: exact counts and
// positions for the named cases, and the invariants every building operation keeps on a closed,
// consistently wound mesh (still closed and consistently wound, no face without area).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/Bevel.h"
#include "geometry/ElementEdit.h"
#include "geometry/Extrude.h"
#include "geometry/Inset.h"
#include "geometry/LoopCut.h"
#include "geometry/MeshSplit.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using ::testing::ElementsAre;
using testing::box;
using testing::hasNoDegenerateFace;
using testing::isClosedAndOriented;

std::vector<VertexIndex> corners(Face face) { return {face.begin(), face.end()}; }

MeshSelection faces(std::set<int32_t> f) {
    MeshSelection s;
    s.faces = std::move(f);
    return s;
}
MeshSelection edges(std::set<EdgeKey> e) {
    MeshSelection s;
    s.edges = std::move(e);
    return s;
}

::testing::AssertionResult sound(const Mesh& mesh) {
    auto closed = isClosedAndOriented(mesh);
    if (!closed) return closed;
    return hasNoDegenerateFace(mesh);
}

template <class T>
const T& ok(const Refusable<T>& result) {
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.refusal().message);
    static const T none{};
    return result.ok() ? result.value() : none;
}

// The box's top face [4, 5, 6, 7] split into four 10 mm quads: 1 (corner 4), 6 (corner 5), 7 (corner 6)
// and 8 (corner 7); 1 and 6 share an edge, 1 and 7 touch only at the centre.
Mesh boxWithSplitTop() { return subdivide(box(), {1}).mesh; }

TEST(Extrude, TopFaceOfTheCubeRisesWithFourWalls) {
    const Mesh cube = box();
    const ElementEdit result = ok(extrudeElements(cube, faces({1}), ElementMode::face, 10, std::nullopt));
    const Mesh& m = result.mesh;
    ASSERT_EQ(m.vertexCount(), 12u);
    ASSERT_EQ(m.faceCount(), 10u);
    EXPECT_THAT(corners(m.face(1)), ElementsAre(8, 9, 10, 11));
    for (VertexIndex v = 0; v < 4; ++v) EXPECT_EQ(m.positions()[size_t(8 + v)], cube.positions()[size_t(4 + v)] + Vec3(0, 0, 10));
    EXPECT_EQ(corners(m.face(6)), (std::vector<VertexIndex>{4, 5, 9, 8}));
    EXPECT_EQ(corners(m.face(9)), (std::vector<VertexIndex>{7, 4, 8, 11}));
    EXPECT_DOUBLE_EQ(m.signedVolume(), 12000);
    EXPECT_TRUE(sound(m));
    EXPECT_EQ(result.selection, faces({1}));

    // with a direction, the cap is carried along it instead of the normal
    const ElementEdit slanted = ok(extrudeElements(cube, faces({1}), ElementMode::face, 10, Vec3(0, 0, -2)));
    EXPECT_EQ(slanted.mesh.positions()[8], cube.positions()[4] - Vec3(0, 0, 10));
    // a zero offset still builds the (flat) walls
    EXPECT_EQ(ok(extrudeElements(cube, faces({1}), ElementMode::face, 0, std::nullopt)).mesh.faceCount(), 10u);
}

TEST(Extrude, AdjacentFacesFormOneRegionAndCornerTouchingFacesTwo) {
    const Mesh top = boxWithSplitTop();  // 9 faces, top at z = 10
    const Mesh joined = ok(extrudeElements(top, faces({1, 6}), ElementMode::face, 10, std::nullopt)).mesh;
    EXPECT_EQ(joined.faceCount(), top.faceCount() + 6);  // one shared wall fewer than two apart (8)
    EXPECT_EQ(joined.vertexCount(), top.vertexCount() + 6);
    EXPECT_TRUE(sound(joined));
    EXPECT_DOUBLE_EQ(joined.signedVolume(), 8000 + 200 * 10);

    const Mesh apart = ok(extrudeElements(top, faces({1, 7}), ElementMode::face, 10, std::nullopt)).mesh;
    EXPECT_EQ(apart.faceCount(), top.faceCount() + 8);
    EXPECT_EQ(apart.vertexCount(), top.vertexCount() + 8);  // the shared centre is copied for each region
    EXPECT_TRUE(sound(apart));
    EXPECT_DOUBLE_EQ(apart.signedVolume(), 8000 + 200 * 10);

    // every face of a closed mesh: the whole mesh moves, nothing is added
    const Mesh cube = box();
    const Mesh all = ok(extrudeElements(cube, faces({0, 1, 2, 3, 4, 5}), ElementMode::face, 3, std::nullopt)).mesh;
    EXPECT_EQ(all.faces(), cube.faces());
}

TEST(Extrude, EdgesFollowTheirDirectionAndVerticesMakeLooseCopies) {
    const Mesh cube = box();
    const ElementEdit up = ok(extrudeElements(cube, edges({{4, 5}}), ElementMode::edge, 5, Vec3(1, 0, 0)));
    ASSERT_EQ(up.mesh.vertexCount(), 10u);
    EXPECT_EQ(up.mesh.positions()[8], cube.positions()[4] + Vec3(5, 0, 0));
    EXPECT_EQ(up.mesh.positions()[9], cube.positions()[5] + Vec3(5, 0, 0));
    // both directions of the edge are used (a closed mesh), so the quad runs a -> b
    EXPECT_THAT(corners(up.mesh.face(6)), ElementsAre(4, 5, 9, 8));
    // an edge only one face runs a -> b: the quad runs b -> a, against that face
    const Mesh quad({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    EXPECT_THAT(corners(ok(extrudeElements(quad, edges({{0, 1}}), ElementMode::edge, 1, Vec3(0, -1, 0))).mesh.face(1)),
                ElementsAre(1, 0, 4, 5));
    EXPECT_EQ(up.selection, edges({{8, 9}}));

    // without a direction: the two faces' normals, (0, -1, 1) normalised
    const ElementEdit out = ok(extrudeElements(cube, edges({{4, 5}}), ElementMode::edge, std::sqrt(2.0f), std::nullopt));
    EXPECT_NEAR(out.mesh.positions()[8].y, -11, 1e-5);
    EXPECT_NEAR(out.mesh.positions()[8].z, 11, 1e-5);

    MeshSelection two;
    two.vertices = {0, 6};
    const ElementEdit loose = ok(extrudeElements(cube, two, ElementMode::vertex, 2, Vec3(0, 0, 1)));
    EXPECT_EQ(loose.mesh.faces(), cube.faces());
    ASSERT_EQ(loose.mesh.vertexCount(), 10u);
    EXPECT_EQ(loose.mesh.positions()[9], cube.positions()[6] + Vec3(0, 0, 2));
    EXPECT_EQ(loose.selection->vertices, (std::set<VertexIndex>{8, 9}));
}

TEST(Extrude, RefusesBadOffsetsAndEmptySelections) {
    const Mesh cube = box();
    EXPECT_EQ(extrudeElements(cube, faces({1}), ElementMode::face, NAN, std::nullopt).refusal().message,
              "That distance isn't a valid number.");
    for (ElementMode mode : {ElementMode::vertex, ElementMode::edge, ElementMode::face})
        EXPECT_TRUE(extrudeElements(cube, faces({99}), mode, 1, std::nullopt).refusal().nothingSelected);
}

TEST(Inset, QuadShrinksAlongTheBisectorsWithARing) {
    const Mesh cube = box();
    const ElementEdit result = ok(insetFaces(cube, {1}, 2, false));
    const Mesh& m = result.mesh;
    ASSERT_EQ(m.vertexCount(), 12u);
    ASSERT_EQ(m.faceCount(), 10u);
    EXPECT_THAT(corners(m.face(1)), ElementsAre(8, 9, 10, 11));
    const Vec3 inner[] = {{-8, -8, 10}, {8, -8, 10}, {8, 8, 10}, {-8, 8, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.positions()[size_t(8 + i)].x, inner[i].x, 1e-5);
        EXPECT_NEAR(m.positions()[size_t(8 + i)].y, inner[i].y, 1e-5);
        EXPECT_EQ(m.positions()[size_t(8 + i)].z, 10);
    }
    EXPECT_THAT(corners(m.face(6)), ElementsAre(4, 5, 9, 8));
    EXPECT_TRUE(sound(m));
    EXPECT_NEAR(m.signedVolume(), 8000, 1e-9);
    EXPECT_EQ(result.selection, faces({1}));

    // 15 would pass the centre: capped at 0.95 of the corner-to-centre distance
    const Mesh capped = ok(insetFaces(cube, {1}, 15, false)).mesh;
    EXPECT_NEAR(capped.positions()[8].x, -0.5, 1e-5);
    EXPECT_NEAR(capped.positions()[10].y, 0.5, 1e-5);
    EXPECT_TRUE(sound(capped));
}

TEST(Inset, IndividualFacesGetARingEachAndARegionOneRing) {
    const Mesh top = boxWithSplitTop();
    const Mesh region = ok(insetFaces(top, {1, 6}, 1, false)).mesh;
    const Mesh individual = ok(insetFaces(top, {1, 6}, 1, true)).mesh;
    EXPECT_EQ(region.faceCount(), top.faceCount() + 6);
    EXPECT_EQ(individual.faceCount(), top.faceCount() + 8);
    EXPECT_TRUE(sound(region));
    EXPECT_TRUE(sound(individual));

    EXPECT_EQ(insetFaces(top, {1}, 0, false).refusal().message, "Inset thickness must be bigger than zero.");
    EXPECT_EQ(insetFaces(top, {1}, INFINITY, false).refusal().message, "Inset thickness must be bigger than zero.");
    EXPECT_TRUE(insetFaces(top, {-1, 40}, 1, false).refusal().nothingSelected);
}

TEST(Bevel, OneCubeEdgeBecomesAFlatOrRoundedStrip) {
    const Mesh cube = box();
    const Mesh flat = ok(bevelElements(cube, edges({{4, 5}}), ElementMode::edge, 1, 1)).mesh;
    EXPECT_EQ(flat.vertexCount(), 10u);
    EXPECT_EQ(flat.faceCount(), 7u);
    EXPECT_TRUE(sound(flat));
    EXPECT_NEAR(flat.signedVolume(), 8000 - 0.5 * 20, 1e-3);
    // the top face now ends 1 mm short of the front (y = -10)
    for (VertexIndex v : flat.face(1)) EXPECT_GE(flat.positions()[size_t(v)].y, -9.0f - 1e-5f) << v;
    for (VertexIndex v : flat.face(1)) EXPECT_EQ(flat.positions()[size_t(v)].z, 10);

    const ElementEdit round = ok(bevelElements(cube, edges({{4, 5}}), ElementMode::edge, 1, 3));
    EXPECT_EQ(round.mesh.faceCount(), 9u);
    EXPECT_EQ(round.mesh.vertexCount(), 14u);
    EXPECT_TRUE(sound(round.mesh));
    // a quadratic profile keeps more than the flat cut and less than the sharp edge
    EXPECT_GT(round.mesh.signedVolume(), 7990 + 1e-3);
    EXPECT_LT(round.mesh.signedVolume(), 8000 - 1e-3);
    EXPECT_EQ(round.selection, MeshSelection{});
    // the intermediate points lie on the curve with the old corner as control point:
    // C(2/3) = 1/9 (y = -9, z = 10) + 4/9 (y = -10, z = 10) + 4/9 (y = -10, z = 9): the top face's point, the
    // old corner, the front face's point
    bool found = false;
    for (Vec3 p : round.mesh.positions())
        found = found || (std::fabs(p.x + 10) < 1e-5f && std::fabs(p.y - (-10 + 1.0f / 9)) < 1e-5f &&
                          std::fabs(p.z - (10 - 4.0f / 9)) < 1e-5f);
    EXPECT_TRUE(found);
}

// Two square pyramids, one above and one below, touching only at their shared apex 0: every edge has two
// faces and the faces around the apex form two separate fans.
Mesh pyramidsTouchingAtTheApex() {
    return Mesh({{0, 0, 0}, {-5, -5, 10}, {5, -5, 10}, {5, 5, 10}, {-5, 5, 10}, {-5, -5, -10}, {5, -5, -10}, {5, 5, -10},
                 {-5, 5, -10}},
                {{1, 4, 3, 2}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                 {5, 6, 7, 8}, {0, 6, 5}, {0, 7, 6}, {0, 8, 7}, {0, 5, 8}});
}

TEST(Bevel, EachFanAtAVertexGetsItsOwnCapAndATwoFaceVertexNarrowsTheStrip) {
    // beveling the apex cuts both pyramids' tips off, each with its own square cap
    const Mesh pyramids = pyramidsTouchingAtTheApex();
    ASSERT_TRUE(isClosedAndOriented(pyramids));
    MeshSelection apex;
    apex.vertices = {0};
    const Mesh tipless = ok(bevelElements(pyramids, apex, ElementMode::vertex, 1, 1)).mesh;
    EXPECT_TRUE(sound(tipless));
    EXPECT_EQ(tipless.faceCount(), 12u);
    // the same through an edge bevel at the apex
    EXPECT_TRUE(sound(ok(bevelElements(pyramids, edges({{0, 1}}), ElementMode::edge, 1, 2)).mesh));

    // the box with a point 8 on its top front edge: 8 has only the top and front faces, which both put
    // the strip's end at the same point when the edge 4-8 is beveled
    const Mesh cube = box();
    std::vector<Vec3> positions = cube.positions();
    positions.push_back({0, -10, 10});
    const Mesh notched(positions, {{0, 3, 2, 1}, {4, 8, 5, 6, 7}, {0, 1, 5, 8, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    ASSERT_TRUE(isClosedAndOriented(notched));
    for (int segments : {1, 3}) {
        const Mesh beveled = ok(bevelElements(notched, edges({{4, 8}}), ElementMode::edge, 1, segments)).mesh;
        EXPECT_TRUE(sound(beveled)) << segments;
        EXPECT_LT(beveled.signedVolume(), 8000 - 1e-3) << segments;
    }
}

TEST(Bevel, CornersFacesAndRefusals) {
    const Mesh cube = box();
    // a whole face: its four edges; neighbouring strips share their curved rows at the corners
    const Mesh top = ok(bevelElements(cube, faces({1}), ElementMode::face, 1, 2)).mesh;
    EXPECT_TRUE(sound(top));
    EXPECT_EQ(top.faceCount(), 6u + 4 * 2);
    // three edges at one corner: a triangular cap
    const Mesh corner = ok(bevelElements(cube, edges({{5, 6}, {6, 7}, {2, 6}}), ElementMode::edge, 1, 1)).mesh;
    EXPECT_TRUE(sound(corner));
    // a vertex bevel cuts the corner off with a triangle
    MeshSelection one;
    one.vertices = {6};
    const Mesh cut = ok(bevelElements(cube, one, ElementMode::vertex, 2, 5)).mesh;
    EXPECT_EQ(cut.vertexCount(), 10u);
    EXPECT_EQ(cut.faceCount(), 7u);
    EXPECT_TRUE(sound(cut));
    EXPECT_NEAR(cut.signedVolume(), 8000 - 8.0 / 6, 1e-3);

    const Mesh quad({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    EXPECT_EQ(bevelElements(quad, edges({{0, 1}}), ElementMode::edge, 0.1f, 1).refusal().message,
              "Nothing to bevel there. Bevel works on edges shared by two faces.");
    EXPECT_EQ(bevelElements(cube, edges({{4, 5}}), ElementMode::edge, 0, 1).refusal().message,
              "Bevel width must be bigger than zero.");
    EXPECT_TRUE(bevelElements(cube, MeshSelection{}, ElementMode::edge, 1, 1).refusal().nothingSelected);
}

TEST(LoopCut, ClosedRingAroundTheCubeWithOneAndTwoCuts) {
    const Mesh cube = box();
    const ElementEdit one = ok(loopCut(cube, {0, 4}, 1));
    ASSERT_EQ(one.mesh.vertexCount(), 12u);
    EXPECT_EQ(one.mesh.faceCount(), 10u);
    for (size_t v = 8; v < 12; ++v) EXPECT_EQ(one.mesh.positions()[v].z, 0);
    EXPECT_TRUE(sound(one.mesh));
    EXPECT_DOUBLE_EQ(one.mesh.signedVolume(), 8000);
    EXPECT_EQ(one.selection->edges.size(), 4u);
    for (EdgeKey e : one.selection->edges) EXPECT_GE(e.a, 8);

    const ElementEdit two = ok(loopCut(cube, {0, 4}, 2));
    ASSERT_EQ(two.mesh.vertexCount(), 16u);
    EXPECT_EQ(two.mesh.faceCount(), 14u);
    EXPECT_NEAR(two.mesh.positions()[8].z, -10 + 20.0 / 3, 1e-5);
    EXPECT_NEAR(two.mesh.positions()[9].z, -10 + 40.0 / 3, 1e-5);
    EXPECT_TRUE(sound(two.mesh));
    EXPECT_EQ(two.selection->edges.size(), 8u);
    // above 64 cuts count as 64
    EXPECT_EQ(ok(loopCut(cube, {0, 4}, 1000)).mesh.vertexCount(), 8u + 4 * 64);
}

TEST(LoopCut, OpenRingStopsAtATriangleAndSplitsIt) {
    // the box with its back face [2, 3, 7, 6] as two triangles
    const Mesh cube = box();
    const Mesh mesh(cube.positions(), {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4, 7}});
    const ElementEdit cut = ok(loopCut(mesh, {0, 4}, 1));
    EXPECT_EQ(cut.mesh.vertexCount(), 12u);
    EXPECT_EQ(cut.mesh.faceCount(), 10u);
    EXPECT_EQ(cut.mesh.face(4).size(), 4u);  // each triangle takes the point of its rung
    EXPECT_EQ(cut.mesh.face(5).size(), 4u);
    EXPECT_EQ(cut.selection->edges.size(), 3u);
    EXPECT_TRUE(sound(cut.mesh));
}

TEST(LoopCut, ARingRunningIntoItselfEndsThereAndStaysClosed) {
    // the seven-sided cone split once: the ring from the bottom centre walks out through the bottom and
    // up the side quads around the apex, and comes back into one of its own quads through that quad's side
    const Mesh cone = subdivide(buildPrimitive({PrimitiveKind::cone, {20, 20, 20}, 7, 1}));
    ASSERT_TRUE(isClosedAndOriented(cone));
    for (int cuts : {1, 2}) {
        const ElementEdit cut = ok(loopCut(cone, {8, 13}, cuts));
        EXPECT_TRUE(sound(cut.mesh)) << cuts;
        EXPECT_NEAR(cut.mesh.signedVolume(), cone.signedVolume(), 1e-3) << cuts;
    }
}

TEST(LoopCut, Refusals) {
    const Mesh cube = box();
    const char* noRing = "Loop cuts need a ring of four-sided faces. Try another edge.";
    EXPECT_EQ(loopCut(cube, {0, 4}, 0).refusal().message, "Add at least one cut.");
    EXPECT_EQ(loopCut(cube, {0, 6}, 1).refusal().message, noRing);  // not an edge
    EXPECT_EQ(loopCut(cube, {-1, 4}, 1).refusal().message, noRing);
    EXPECT_EQ(loopCut(cube, {4, 4}, 1).refusal().message, noRing);
    EXPECT_EQ(loopCut(cube, {0, 40}, 1).refusal().message, noRing);
    const Mesh triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_EQ(loopCut(triangle, {0, 1}, 1).refusal().message, noRing);
}

TEST(ElementEdits, MoveTransformAndDelete) {
    const Mesh cube = box();
    MeshSelection two;
    two.vertices = {0, 1};
    const Mesh moved = ok(moveElements(cube, two, {0, 0, -5}));
    EXPECT_EQ(moved.positions()[0], cube.positions()[0] + Vec3(0, 0, -5));
    EXPECT_EQ(moved.positions()[2], cube.positions()[2]);
    EXPECT_EQ(moveElements(cube, two, {NAN, 0, 0}).refusal().message, "That distance isn't a valid number.");
    EXPECT_TRUE(moveElements(cube, MeshSelection{}, {1, 0, 0}).refusal().nothingSelected);

    Mat4 m = Mat4::scaling({2, 2, 2});
    const Mesh scaled = ok(transformElements(cube, faces({1}), m));
    EXPECT_EQ(scaled.positions()[6], (Vec3{20, 20, 20}));
    EXPECT_EQ(scaled.positions()[0], cube.positions()[0]);
    Mat4 projective;
    projective(3, 0) = 1;  // w = x + 1: 0 at x = -1 (no division), 2 at x = 1
    const Mesh cube2 = box(2, 2, 2);
    const Mesh projected = ok(transformElements(cube2, faces({1}), projective));
    EXPECT_EQ(projected.positions()[4], cube2.positions()[4]);
    EXPECT_EQ(projected.positions()[5], (Vec3{0.5f, -0.5f, 0.5f}));
    // a result beyond float keeps the old position
    EXPECT_EQ(ok(transformElements(cube, faces({1}), Mat4::scaling({1e300, 1, 1}))), cube);

    MeshSelection vertex;
    vertex.vertices = {6};
    const Mesh noVertex = ok(deleteElements(cube, vertex, ElementMode::vertex));
    EXPECT_EQ(noVertex.vertexCount(), 7u);
    EXPECT_EQ(noVertex.faceCount(), 3u);
    EXPECT_TRUE(noVertex.validate().empty());
    const Mesh noEdge = ok(deleteElements(cube, edges({{4, 5}}), ElementMode::edge));
    EXPECT_EQ(noEdge.vertexCount(), 8u);
    EXPECT_EQ(noEdge.faceCount(), 4u);
    const Mesh noTop = ok(deleteElements(cube, faces({1}), ElementMode::face));
    EXPECT_EQ(noTop.vertexCount(), 8u);
    EXPECT_EQ(noTop.faceCount(), 5u);
    // loose vertices that never had a face stay; those that lose their last face go
    const Mesh withLoose(cube.positions(), {{0, 3, 2, 1}, {4, 5, 6, 7}});
    const Mesh noTopFace = ok(deleteElements(Mesh([&] {
                                                   auto p = cube.positions();
                                                   p.push_back({0, 0, 50});
                                                   return p;
                                               }(),
                                               withLoose.faces()),
                                          faces({1}), ElementMode::face));
    EXPECT_EQ(noTopFace.vertexCount(), 5u);
    EXPECT_EQ(noTopFace.positions()[4], (Vec3{0, 0, 50}));
    EXPECT_TRUE(deleteElements(cube, faces({7}), ElementMode::face).refusal().nothingSelected);
}

}  // namespace
}  // namespace glyptane
