// MeshFlattener: which objects are exported, where their vertices land, the triangulation, the vertex
// normals and merging.
#include <gtest/gtest.h>

#include <cmath>

#include "core/document/tests/DocumentTestUtil.h"
#include "core/exchange/MeshFlattener.h"
#include "core/exchange/tests/ExportTestUtil.h"

namespace glyptane {
namespace {

using testing::flatCube;
using testing::near;
using testing::sceneObject;

std::vector<std::string> names(const std::vector<FlatMesh>& meshes) {
    std::vector<std::string> result;
    for (const FlatMesh& mesh : meshes) result.push_back(mesh.name);
    return result;
}

Mesh triangle() { return Mesh::fromTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }

TEST(MeshFlattener, PicksVisibleObjectsOrTheListedOnesInSceneOrder) {
    Scene scene;
    scene.objects.push_back(sceneObject("A", triangle()));
    scene.objects.push_back(sceneObject("B", triangle()));
    scene.objects.back().isVisible = false;
    scene.objects.push_back(sceneObject("Empty", Mesh()));
    scene.objects.push_back(sceneObject("D", triangle()));
    const ObjectID a = scene.objects[0].id, b = scene.objects[1].id, emptyId = scene.objects[2].id;

    struct Case {
        std::optional<std::vector<ObjectID>> objects;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, {"A", "D"}},
        {std::vector<ObjectID>{b, a}, {"A", "B"}},  // scene order, the hidden one included
        {std::vector<ObjectID>{emptyId}, {}},        // no faces, nothing to write
        {std::vector<ObjectID>{ObjectID::random()}, {}},
        {std::vector<ObjectID>{}, {}},
    };
    for (const Case& c : cases) {
        ExportRequest request;
        request.objects = c.objects;
        EXPECT_EQ(names(MeshFlattener::flatten(scene, request)), c.expected);
    }

    for (SceneObject& object : scene.objects) object.isVisible = false;
    EXPECT_TRUE(MeshFlattener::flatten(scene, ExportRequest{}).empty());
}

TEST(MeshFlattener, PlacesVerticesByTheWorldMatrixThenTurnsYUp) {
    // child scaled by 2 and moved by (1, 2, 3) under a parent moved by (10, 0, 0)
    Scene scene;
    scene.objects.push_back(sceneObject("Parent", triangle(), {10, 0, 0}));
    scene.objects.push_back(sceneObject("Child", triangle().withSmoothShading(true), {1, 2, 3}));
    scene.objects[1].transform.scale = {2, 2, 2};
    scene.objects[1].parent = scene.objects[0].id;

    ExportRequest request;
    request.format = ExportFormat::obj;
    auto zUp = MeshFlattener::flatten(scene, request);
    ASSERT_EQ(zUp.size(), 2u);
    EXPECT_EQ(zUp[1].positions, (std::vector<Vec3>{{11, 2, 3}, {13, 2, 3}, {11, 4, 3}}));

    request.format = ExportFormat::glb;  // (x, y, z) -> (x, z, -y)
    auto yUp = MeshFlattener::flatten(scene, request);
    ASSERT_EQ(yUp.size(), 2u);
    EXPECT_EQ(yUp[0].positions, (std::vector<Vec3>{{10, 0, 0}, {11, 0, 0}, {10, 0, -1}}));
    EXPECT_EQ(yUp[1].positions, (std::vector<Vec3>{{11, 3, -2}, {13, 3, -2}, {11, 3, -4}}));
    EXPECT_EQ(yUp[1].normals, (std::vector<Vec3>(3, Vec3{0, 1, 0})));  // the turned +z
    // vertex normals only where a writer reads them: smooth meshes of formats with normals
    EXPECT_TRUE(yUp[0].normals.empty());
    EXPECT_EQ(zUp[1].normals.size(), 3u);
    request.format = ExportFormat::threeMF;
    EXPECT_TRUE(MeshFlattener::flatten(scene, request)[1].normals.empty());

    // a quarter turn about z: (1, 0, 0) -> (0, 1, 0)
    scene.objects[0].transform.rotation = testing::aboutZ(90);
    request.format = ExportFormat::stl;
    auto turned = MeshFlattener::flatten(scene, request);
    EXPECT_TRUE(near(turned[0].positions[1], {10, 1, 0}));
}

TEST(MeshFlattener, TriangulatesByTheFanRuleAndDropsBrokenFaces) {
    // a pentagon, a quad, a two-corner face and a face using a vertex that does not exist
    //   4---3
    //  /     \      5---6
    // 0       2     |   |
    //  \_____/      8---7
    //     1
    const Mesh mesh({{0, 1, 0}, {1, 0, 0}, {2, 1, 0}, {1.5f, 2, 0}, {0.5f, 2, 0}, {3, 2, 0}, {4, 2, 0}, {4, 1, 0}, {3, 1, 0}},
                    {{0, 1, 2, 3, 4}, {8, 7, 6, 5}, {0, 1}, {0, 1, 42}});
    const FlatMesh flat = MeshFlattener::flattenMesh(mesh, Mat4::identity(), UpAxis::z, "Shapes", Material{});
    EXPECT_EQ(flat.triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {8, 7, 6}, {8, 6, 5}}));
    EXPECT_EQ(flat.positions.size(), 9u);
    EXPECT_EQ(flat.name, "Shapes");
}

TEST(MeshFlattener, VertexNormalsAreAreaWeightedOverTheTriangles) {
    const FlatMesh cube = flatCube();
    ASSERT_EQ(cube.normals.size(), 8u);
    // vertex 0 is in both bottom triangles, both front ones and one of the left ones:
    // 2 x (0,0,-1) + 2 x (0,-1,0) + 1 x (-1,0,0), each triangle of area 2 -> (-1,-2,-2)/3
    EXPECT_TRUE(near(cube.normals[0], {-1.0f / 3, -2.0f / 3, -2.0f / 3}, 1e-6f));
    // vertex 1 is in one bottom, one front and both right triangles -> (2, -1, -1)/sqrt(6)
    const float s = 1 / std::sqrt(6.0f);
    EXPECT_TRUE(near(cube.normals[1], {2 * s, -s, -s}, 1e-6f));

    // a triangle of zero area and a vertex no triangle uses have the zero normal
    const Mesh flat({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 5, 5}}, {{0, 1, 2}});
    const FlatMesh degenerate = MeshFlattener::flattenMesh(flat, Mat4::identity(), UpAxis::z, "Line", Material{});
    EXPECT_EQ(degenerate.normals, (std::vector<Vec3>(4, Vec3{})));
}

TEST(MeshFlattener, AMirroringMatrixKeepsTrianglesWoundOutward) {
    Scene scene;
    scene.objects.push_back(sceneObject("Cube", testing::cubeMesh(), {0, 0, 1}));
    scene.objects[0].transform.scale = {-1, 1, 1};
    auto meshes = MeshFlattener::flatten(scene, ExportRequest{});
    ASSERT_EQ(meshes.size(), 1u);
    // the bottom face [0,3,2,1] is reversed to [1,2,3,0] before the fan rule
    EXPECT_EQ(meshes[0].triangles[0], (Triangle{1, 2, 3}));
    EXPECT_EQ(meshes[0].triangles[1], (Triangle{1, 3, 0}));
    double volume = 0;
    for (const Triangle& t : meshes[0].triangles) {
        const Vec3d a(meshes[0].positions[t[0]]), b(meshes[0].positions[t[1]]), c(meshes[0].positions[t[2]]);
        volume += dot(a, cross(b, c)) / 6;
    }
    EXPECT_DOUBLE_EQ(volume, 8.0);
}

TEST(MeshFlattener, EvaluatesModifiersOnlyWhenAsked) {
    Scene scene;
    scene.objects.push_back(sceneObject("Row", testing::cubeMesh()));
    ArraySettings array;
    array.count = 3;
    scene.objects[0].modifiers.push_back(ModifierEntry{randomUuid(), array, true});
    scene.objects[0].modifiers.push_back(ModifierEntry{randomUuid(), SubdivisionSettings{1}, false});

    ExportRequest request;
    EXPECT_EQ(MeshFlattener::flatten(scene, request)[0].triangles.size(), 36u);
    request.applyModifiers = false;
    EXPECT_EQ(MeshFlattener::flatten(scene, request)[0].triangles.size(), 12u);
}

TEST(MeshFlattener, MergeJoinsInOrderWithTheFirstMaterial) {
    FlatMesh a = MeshFlattener::flattenMesh(triangle(), Mat4::identity(), UpAxis::z, "A", testing::redMaterial());
    a.smooth = true;
    FlatMesh b = MeshFlattener::flattenMesh(triangle(), Mat4::translation({0, 0, 5}), UpAxis::z, "B", Material{});
    b.smooth = true;
    const FlatMesh ab[] = {a, b};
    const FlatMesh merged = MeshFlattener::merge(ab, "Model");
    EXPECT_EQ(merged.name, "Model");
    EXPECT_EQ(merged.material, testing::redMaterial());
    EXPECT_TRUE(merged.smooth);
    EXPECT_EQ(merged.positions,
              (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}}));
    EXPECT_EQ(merged.normals.size(), 6u);
    EXPECT_EQ(merged.triangles, (std::vector<Triangle>{{0, 1, 2}, {3, 4, 5}}));

    b.smooth = false;  // smooth only when every part is
    const FlatMesh mixed[] = {a, b};
    EXPECT_FALSE(MeshFlattener::merge(mixed, "Model").smooth);
}

}  // namespace
}  // namespace glyptane
