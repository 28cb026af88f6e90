#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/ModifierEvaluator.h"
#include "geometry/Primitives.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using testing::box;
using testing::isClosedAndOriented;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ModifierEntry entry(Modifier modifier, bool enabled = true) { return ModifierEntry{Uuid{}, modifier, enabled}; }

FaceList facesOf(std::initializer_list<std::initializer_list<VertexIndex>> faces) { return FaceList(faces); }

// Positions compared whole, each coordinate within tolerance.
void expectPositions(const Mesh& mesh, const std::vector<Vec3>& expected, float tolerance = 1e-6f) {
    ASSERT_EQ(mesh.vertexCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(mesh.positions()[i][a], expected[i][a], tolerance) << "vertex " << i << " axis " << a;
}

bool sharesBuffers(const Mesh& a, const Mesh& b) {
    return a.positionBufferIdentity() == b.positionBufferIdentity() && a.faceBufferIdentity() == b.faceBufferIdentity();
}

TEST(ModifierEvaluator, SkipsDisabledEntriesAndMeshesWithoutFaces) {
    const Mesh cube = box();
    const ModifierEntry disabled[] = {entry(SubdivisionSettings{2}, false)};
    EXPECT_TRUE(sharesBuffers(evaluateModifiers(cube, disabled), cube));
    EXPECT_TRUE(sharesBuffers(evaluateModifiers(cube, {}), cube));

    // a point cloud: every modifier is skipped, even the ones that would add geometry
    const Mesh points({{1, 2, 3}, {-1, 0, 0}}, {});
    const ModifierEntry all[] = {entry(MirrorSettings{0, false, 0}), entry(ArraySettings{}),
                                 entry(SolidifySettings{}), entry(SubdivisionSettings{1})};
    EXPECT_TRUE(sharesBuffers(evaluateModifiers(points, all), points));

    // a disabled entry between two enabled ones drops out of the order
    const ModifierEntry mixed[] = {entry(ArraySettings{2, {0, 0, 0}, {30, 0, 0}, false}),
                                   entry(MirrorSettings{0, false, 0}, false),
                                   entry(ArraySettings{2, {0, 0, 0}, {0, 0, 30}, false})};
    const Mesh result = evaluateModifiers(cube, mixed);
    EXPECT_EQ(result.vertexCount(), 32u);
    EXPECT_EQ(result.bounds(), (BoundingBox{{-10, -10, -10}, {40, 10, 40}}));
}

TEST(ModifierEvaluator, JoinAppendsTheSecondMeshWithShiftedIndicesAndKeepsTheFirstShading) {
    const Mesh first({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, facesOf({{0, 1, 2}}), true);
    const Mesh second({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}}, facesOf({{0, 1, 3, 2}, {2, 3, 1}}), false);
    const Mesh joined = joinMeshes(first, second);
    EXPECT_EQ(joined, Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}},
                           facesOf({{0, 1, 2}, {3, 4, 6, 5}, {5, 6, 4}}), true));
}

// Catmull-Clark on the 2 mm cube: corners move to 5/9 of the way out, edge points average their edge
// and its two face points, face points are the face centres. Edge order is first-seen: e0 = (0,3),
// e1 = (2,3), e2 = (1,2), e3 = (0,1), e4 = (4,5), e5 = (5,6), e6 = (6,7), e7 = (4,7), e8 = (1,5),
// e9 = (0,4), e10 = (2,6), e11 = (3,7); edge point k is vertex 8 + k, face point f is vertex 20 + f.
TEST(ModifierEvaluator, SubdividesTheCubeOnceExactly) {
    const ModifierEntry stack[] = {entry(SubdivisionSettings{1})};
    const Mesh result = evaluateModifiers(box(2, 2, 2), stack);
    const float s = 5.0f / 9.0f, e = 0.75f;
    expectPositions(result, {
                                {-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},  // vertex points
                                {-s, -s, s},  {s, -s, s},  {s, s, s},  {-s, s, s},
                                {-e, 0, -e},  {0, e, -e},  {e, 0, -e}, {0, -e, -e},  // edge points e0..e3
                                {0, -e, e},   {e, 0, e},   {0, e, e},  {-e, 0, e},   // e4..e7
                                {e, -e, 0},   {-e, -e, 0}, {e, e, 0},  {-e, e, 0},   // e8..e11
                                {0, 0, -1},   {0, 0, 1},   {0, -1, 0}, {1, 0, 0},  {0, 1, 0}, {-1, 0, 0},  // faces
                            });
    EXPECT_EQ(result.faces(), facesOf({{0, 8, 20, 11},  {3, 9, 20, 8},   {2, 10, 20, 9},  {1, 11, 20, 10},
                                       {4, 12, 21, 15}, {5, 13, 21, 12}, {6, 14, 21, 13}, {7, 15, 21, 14},
                                       {0, 11, 22, 17}, {1, 16, 22, 11}, {5, 12, 22, 16}, {4, 17, 22, 12},
                                       {1, 10, 23, 16}, {2, 18, 23, 10}, {6, 13, 23, 18}, {5, 16, 23, 13},
                                       {2, 9, 24, 18},  {3, 19, 24, 9},  {7, 14, 24, 19}, {6, 18, 24, 14},
                                       {3, 8, 25, 19},  {0, 17, 25, 8},  {4, 15, 25, 17}, {7, 19, 25, 15}}));
    EXPECT_TRUE(isClosedAndOriented(result));
    EXPECT_FALSE(result.smoothShading());
}

TEST(ModifierEvaluator, SubdividesTheCubeTwiceAndMovesEveryVertex) {
    const Mesh cube = box();
    const ModifierEntry once[] = {entry(SubdivisionSettings{1})};
    const ModifierEntry twice[] = {entry(SubdivisionSettings{2})};
    const Mesh level1 = evaluateModifiers(cube, once);
    const Mesh level2 = evaluateModifiers(cube, twice);
    EXPECT_EQ(level1.vertexCount(), 26u);
    EXPECT_EQ(level1.faceCount(), 24u);
    EXPECT_EQ(level2.vertexCount(), 98u);
    EXPECT_EQ(level2.faceCount(), 96u);
    for (const Mesh* mesh : {&level1, &level2}) {
        EXPECT_TRUE(isClosedAndOriented(*mesh));
        for (Face face : mesh->faces()) EXPECT_EQ(face.size(), 4u);
        EXPECT_GT(mesh->signedVolume(), 0);
    }
    // no vertex of the closed cube is on a boundary: every one of them moves at every level
    for (size_t v = 0; v < level1.vertexCount(); ++v)
        EXPECT_NE(level2.positions()[v], level1.positions()[v]) << "vertex " << v;
    // the smoothed cube shrinks inside the original and stays symmetric about the origin
    const BoundingBox bounds = level2.bounds();
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(bounds.min[a], -bounds.max[a], 1e-5);
        EXPECT_LT(bounds.max[a], 10.0f);
        EXPECT_GT(bounds.max[a], 7.0f);
    }
}

TEST(ModifierEvaluator, SubdivisionClampsItsLevels) {
    const Mesh plane = buildPrimitive({PrimitiveKind::plane, {4, 4, 0}, 1, 1});
    struct Case {
        int64_t levels;
        size_t faces;
    };
    for (Case c : {Case{-3, 4}, Case{0, 4}, Case{1, 4}, Case{3, 64}, Case{4, 64}, Case{1000000, 64}}) {
        const Mesh result = applySubdivision(plane, SubdivisionSettings{c.levels});
        EXPECT_EQ(result.faceCount(), c.faces) << "levels " << c.levels;
    }
}

// The plane 4 x 4, one quad [0, 1, 2, 3] with four boundary edges:
//   3 ---- 2
//   |      |      corners have two boundary edges each: 0.75 P + 0.125 (b1 + b2)
//   0 ---- 1      edge points of boundary edges are midpoints
TEST(ModifierEvaluator, SubdividedPlaneCornersFollowTheBoundaryRule) {
    const ModifierEntry stack[] = {entry(SubdivisionSettings{1})};
    const Mesh result = evaluateModifiers(buildPrimitive({PrimitiveKind::plane, {4, 4, 0}, 1, 1}), stack);
    expectPositions(result, {{-1.5f, -1.5f, 0},
                             {1.5f, -1.5f, 0},
                             {1.5f, 1.5f, 0},
                             {-1.5f, 1.5f, 0},
                             {0, -2, 0},
                             {2, 0, 0},
                             {0, 2, 0},
                             {-2, 0, 0},
                             {0, 0, 0}},
                    0);
    EXPECT_EQ(result.faces(), facesOf({{0, 4, 8, 7}, {1, 5, 8, 4}, {2, 6, 8, 5}, {3, 7, 8, 6}}));
}

// Vertices that Catmull-Clark leaves where they are.
TEST(ModifierEvaluator, SubdivisionKeepsVerticesOnNonManifoldEdgesFewFacesAndBowties) {
    struct Case {
        const char* name;
        Mesh mesh;
        std::vector<VertexIndex> fixed;
    };
    const Case cases[] = {
        // two triangles back to back: every edge has two faces but each vertex only two faces
        {"pillow", Mesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, facesOf({{0, 1, 2}, {0, 2, 1}})), {0, 1, 2}},
        // three quads on the edge 0-1 (a fin): its ends touch an edge with three faces
        {"fin",
         Mesh({{0, 0, 0}, {0, 0, 4}, {4, 0, 0}, {4, 0, 4}, {-4, 0, 0}, {-4, 0, 4}, {0, 4, 0}, {0, 4, 4}},
              facesOf({{0, 2, 3, 1}, {1, 5, 4, 0}, {0, 1, 7, 6}})),
         {0, 1}},
        // two triangles meeting at vertex 0: four boundary edges there
        {"bowtie", Mesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {-4, 0, 0}, {-4, -4, 0}}, facesOf({{0, 1, 2}, {0, 3, 4}})),
         {0}},
    };
    for (const Case& c : cases) {
        const Mesh result = catmullClarkPass(c.mesh);
        for (VertexIndex v : c.fixed) EXPECT_EQ(result.positions()[v], c.mesh.positions()[v]) << c.name << " " << v;
    }
    // the fin's outer corners have two boundary edges each and do move
    const Mesh fin = catmullClarkPass(cases[1].mesh);
    EXPECT_EQ(fin.positions()[2], Vec3(3.5f, 0, 0.5f));  // 0.75 (4,0,0) + 0.125 ((0,0,0) + (4,0,4))
}

// The right half of a 2 mm cube, its cut face (left, [3, 0, 4, 7]) on x = 0; vertex 4 sits 0.005 off the
// plane, inside the default merge distance:
//
//      7-------6        z
//     /|      /|        |  y
//    4-------5 |        | /
//    | 3-----|-2        |/
//    |/      |/         o----x
//    0-------1          x: 0 .. 1, y and z: -1 .. 1
Mesh halfCube() {
    return Mesh({{0, -1, -1}, {1, -1, -1}, {1, 1, -1}, {0, 1, -1}, {0.005f, -1, 1}, {1, -1, 1}, {1, 1, 1}, {0, 1, 1}},
                facesOf({{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}));
}

TEST(ModifierEvaluator, MirrorWithMergeWeldsThePlaneAndCancelsTheCutFaces) {
    const ModifierEntry stack[] = {entry(MirrorSettings{0, true, 0.01f})};
    const Mesh result = evaluateModifiers(halfCube(), stack);
    // the copies of 0, 3, 4, 7 are welded to them; the copies of 1, 2, 5, 6 follow as 8 .. 11
    const Mesh expected({{0, -1, -1}, {1, -1, -1}, {1, 1, -1}, {0, 1, -1}, {0, -1, 1}, {1, -1, 1}, {1, 1, 1},
                         {0, 1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1}},
                        facesOf({{0, 3, 2, 1},
                                 {4, 5, 6, 7},
                                 {0, 1, 5, 4},
                                 {1, 2, 6, 5},
                                 {2, 3, 7, 6},
                                 {8, 9, 3, 0},
                                 {7, 11, 10, 4},
                                 {4, 10, 8, 0},
                                 {10, 11, 9, 8},
                                 {11, 7, 3, 9}}));
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(isClosedAndOriented(result));
    EXPECT_DOUBLE_EQ(result.signedVolume(), 8.0);
}

TEST(ModifierEvaluator, MirrorWithoutMergeKeepsTwoSeparateHalves) {
    const Mesh half = halfCube();
    const ModifierEntry stack[] = {entry(MirrorSettings{0, false, 0.01f})};
    const Mesh result = evaluateModifiers(half, stack);
    std::vector<Vec3> positions = half.positions();
    for (Vec3 p : half.positions()) positions.push_back({-p.x, p.y, p.z});
    const Mesh expected(positions, facesOf({{0, 3, 2, 1},
                                            {4, 5, 6, 7},
                                            {0, 1, 5, 4},
                                            {1, 2, 6, 5},
                                            {2, 3, 7, 6},
                                            {3, 0, 4, 7},
                                            {9, 10, 11, 8},
                                            {15, 14, 13, 12},
                                            {12, 13, 9, 8},
                                            {13, 14, 10, 9},
                                            {14, 15, 11, 10},
                                            {15, 12, 8, 11}}));
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(isClosedAndOriented(result));  // two closed halves, each outward
    // (not exactly twice the half's volume: the off-plane vertex bends the cut face, and the reversed copy
    // fans that face from another corner)
    EXPECT_NEAR(result.signedVolume(), 2 * half.signedVolume(), 0.01);

    // with merge but nothing near the plane (mirroring across y = 0), the join is the result
    const Mesh acrossY = applyMirror(half, MirrorSettings{1, true, 0.01f});
    EXPECT_EQ(acrossY.vertexCount(), 16u);
    EXPECT_EQ(acrossY.faceCount(), 12u);
    // a negative, NaN or infinite distance merges only what lies exactly on the plane (vertex 4 stays off)
    for (float distance : {-1.0f, kNaN, kInf}) {
        const Mesh exact = applyMirror(half, MirrorSettings{0, true, distance});
        EXPECT_EQ(exact.vertexCount(), 13u) << distance;
        EXPECT_EQ(exact.positions()[4].x, 0.005f) << distance;
    }
}

TEST(ModifierEvaluator, ArrayPlacesCopiesAtMultiplesOfTheOffset) {
    const Mesh cube = box();
    const ModifierEntry stack[] = {entry(ArraySettings{3, {1.1f, 0, 0}, {0, 0, 99}, true})};
    const Mesh result = evaluateModifiers(cube, stack);
    ASSERT_EQ(result.vertexCount(), 24u);
    ASSERT_EQ(result.faceCount(), 18u);
    for (size_t k = 0; k < 3; ++k) {
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(result.positions()[k * 8 + i], cube.positions()[i] + Vec3(22.0f * float(k), 0, 0));
        for (size_t f = 0; f < 6; ++f) {
            std::vector<VertexIndex> shifted(cube.face(f).begin(), cube.face(f).end());
            for (auto& v : shifted) v += VertexIndex(8 * k);
            EXPECT_THAT(std::vector<VertexIndex>(result.face(k * 6 + f).begin(), result.face(k * 6 + f).end()),
                        ::testing::ElementsAreArray(shifted));
        }
    }

    // constant offsets in mm when useRelative is off
    const Mesh constant = applyArray(cube, ArraySettings{2, {1.1f, 0, 0}, {0, 2.5f, -30}, false});
    EXPECT_EQ(constant.bounds(), (BoundingBox{{-10, -10, -40}, {10, 12.5f, 10}}));
}

TEST(ModifierEvaluator, ArrayGuardsItsCountAndOffset) {
    const Mesh cube = box();
    const Mesh flat = buildPrimitive({PrimitiveKind::plane, {20, 20, 0}, 1, 1});
    struct Case {
        const char* name;
        const Mesh& mesh;
        ArraySettings settings;
        size_t vertices;  // 0: the mesh comes back unchanged
    };
    const Case cases[] = {
        {"count 1", cube, {1, {1.1f, 0, 0}, {0, 0, 0}, true}, 0},
        {"count 0", cube, {0, {1.1f, 0, 0}, {0, 0, 0}, true}, 0},
        {"count -7", cube, {-7, {1.1f, 0, 0}, {0, 0, 0}, true}, 0},
        {"count 1000", cube, {1000, {1.1f, 0, 0}, {0, 0, 0}, true}, 8 * 250},
        {"NaN relative", cube, {3, {kNaN, 0, 0}, {0, 0, 0}, true}, 0},
        {"infinite constant", cube, {3, {1, 0, 0}, {0, kInf, 0}, false}, 0},
        {"unused non-finite constant", cube, {3, {1, 0, 0}, {0, kInf, 0}, true}, 24},
        {"infinite times a flat size", flat, {3, {0, 0, kInf}, {0, 0, 0}, true}, 0},  // inf * 0 is NaN
    };
    for (const Case& c : cases) {
        const Mesh result = applyArray(c.mesh, c.settings);
        if (c.vertices == 0) {
            EXPECT_TRUE(sharesBuffers(result, c.mesh)) << c.name;
        } else {
            EXPECT_EQ(result.vertexCount(), c.vertices) << c.name;
        }
    }
}

// Solidify of the 20 mm plane (normal +z), thickness 2: the plane's four vertices, then four more lying
// 2 mm below; the top, the bottom reversed, and one rim quad per boundary edge.
TEST(ModifierEvaluator, SolidifiesAPlaneIntoAClosedSlab) {
    const Mesh plane = buildPrimitive({PrimitiveKind::plane, {20, 20, 0}, 1, 1});
    const ModifierEntry stack[] = {entry(SolidifySettings{2, -1})};
    const Mesh result = evaluateModifiers(plane, stack);
    const Mesh expected({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}, {-10, -10, -2}, {10, -10, -2},
                         {10, 10, -2}, {-10, 10, -2}},
                        facesOf({{0, 1, 2, 3}, {7, 6, 5, 4}, {1, 0, 4, 5}, {2, 1, 5, 6}, {3, 2, 6, 7}, {0, 3, 7, 4}}));
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(isClosedAndOriented(result));
    EXPECT_DOUBLE_EQ(result.signedVolume(), 800.0);

    // the offset places the shell: 1 grows it outward, 0 centres it on the surface
    struct Case {
        float offset;
        float outerZ, innerZ;
    };
    for (Case c : {Case{1, 2, 0}, Case{0, 1, -1}, Case{-1, 0, -2}, Case{kNaN, 0, -2}, Case{7, 2, 0}}) {
        const Mesh slab = applySolidify(plane, SolidifySettings{2, c.offset});
        EXPECT_EQ(slab.positions()[0].z, c.outerZ) << "offset " << c.offset;
        EXPECT_EQ(slab.positions()[4].z, c.innerZ) << "offset " << c.offset;
    }
    // zero or non-finite thickness changes nothing
    for (float thickness : {0.0f, kNaN, kInf, -kInf})
        EXPECT_TRUE(sharesBuffers(applySolidify(plane, SolidifySettings{thickness, -1}), plane)) << thickness;
}

// On a closed cube the corner normal is (1, 1, 1) / sqrt 3 and meets each face at 1 / sqrt 3: dividing by
// that factor moves the inner corner by exactly the thickness along each axis, so the walls keep their
// full thickness.
TEST(ModifierEvaluator, SolidifyKeepsCornerWallsAtFullThickness) {
    const Mesh result = applySolidify(box(), SolidifySettings{2, -1});
    ASSERT_EQ(result.vertexCount(), 16u);
    EXPECT_EQ(result.faceCount(), 12u);  // closed: no rims
    for (size_t i = 0; i < 8; ++i) {
        const Vec3 outer = result.positions()[i], inner = result.positions()[i + 8];
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(inner[a], outer[a] * 0.8f, 1e-5) << "vertex " << i;
    }
    EXPECT_TRUE(isClosedAndOriented(result));
    EXPECT_NEAR(result.signedVolume(), 8000.0 - 4096.0, 0.05);
}

TEST(ModifierEvaluator, EveryStepCarriesSmoothShading) {
    const ModifierEntry stack[] = {entry(MirrorSettings{2, true, 0.01f}), entry(SubdivisionSettings{1}),
                                   entry(ArraySettings{2, {1.1f, 0, 0}, {0, 0, 0}, true}),
                                   entry(SolidifySettings{1, 0})};
    const Mesh sphere = buildPrimitive({PrimitiveKind::sphere, {20, 20, 20}, 8, 4});
    const Mesh cube = buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1});
    EXPECT_TRUE(evaluateModifiers(sphere, stack).smoothShading());
    EXPECT_FALSE(evaluateModifiers(cube, stack).smoothShading());
}

TEST(ModifierEvaluator, ModifiersDropFacesThatNameMissingVertices) {
    // face 1 names vertex 9 of a four-vertex mesh
    const Mesh broken({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, facesOf({{0, 1, 2, 3}, {0, 9, 2}, {3, -1, 0}}));
    const Modifier modifiers[] = {MirrorSettings{0, false, 0}, SubdivisionSettings{1},
                                  ArraySettings{2, {1, 0, 0}, {0, 0, 0}, true}, SolidifySettings{1, -1}};
    for (const Modifier& modifier : modifiers) {
        const Mesh result = applyModifier(broken, modifier);
        EXPECT_TRUE(result.validate().empty()) << modifierCaseName(modifier);
    }
}

TEST(Modifier, SanitisingClampsEverySetting) {
    struct Case {
        const char* name;
        Modifier given, stored;
    };
    const Case cases[] = {
        {"array count 1000", ArraySettings{1000, {1, 2, 3}, {4, 5, 6}, false},
         ArraySettings{250, {1, 2, 3}, {4, 5, 6}, false}},
        {"array count 0", ArraySettings{0, {1, 0, 0}, {0, 0, 0}, true}, ArraySettings{1, {1, 0, 0}, {0, 0, 0}, true}},
        {"array offsets", ArraySettings{2, {kNaN, 0, 0}, {0, -kInf, 0}, true},
         ArraySettings{2, {1.1f, 0, 0}, {0, 0, 0}, true}},
        {"levels 0", SubdivisionSettings{0}, SubdivisionSettings{1}},
        {"levels 9", SubdivisionSettings{9}, SubdivisionSettings{3}},
        {"levels 2", SubdivisionSettings{2}, SubdivisionSettings{2}},
        {"merge distance 20", MirrorSettings{2, false, 20}, MirrorSettings{2, false, 10}},
        {"merge distance -1", MirrorSettings{1, true, -1}, MirrorSettings{1, true, 0}},
        {"merge distance NaN", MirrorSettings{0, true, kNaN}, MirrorSettings{0, true, 0}},
        {"merge distance infinite", MirrorSettings{0, true, kInf}, MirrorSettings{0, true, 0.01f}},
        {"thickness huge", SolidifySettings{5000, 0.5f}, SolidifySettings{1000, 0.5f}},
        {"thickness very negative", SolidifySettings{-5000, -3}, SolidifySettings{-1000, -1}},
        {"thickness infinite", SolidifySettings{kInf, kNaN}, SolidifySettings{2, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize(c.given), c.stored) << c.name;
}

TEST(Modifier, NamesOfEveryCase) {
    const Modifier modifiers[] = {MirrorSettings{}, SubdivisionSettings{}, ArraySettings{}, SolidifySettings{}};
    const char* cases[] = {"mirror", "subdivision", "array", "solidify"};
    const char* display[] = {"Mirror", "Subdivision Surface", "Array", "Solidify"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(modifierCaseName(modifiers[i]), cases[i]);
        EXPECT_EQ(modifierDisplayName(modifiers[i]), display[i]);
    }
}

}  // namespace
}  // namespace glyptane
