// The boolean scene command, applied through the document.
#include <gtest/gtest.h>

#include "core/document/tests/DocumentTestUtil.h"
#include "geometry/boolean/MeshRepair.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace command;
using testing::addCube;
using testing::applyOk;
using testing::errorText;
using testing::near;
using testing::object;
using testing::refusal;
using testing::worldPosition;

ObjectID addPrimitive(Document& document, PrimitiveSpec shape, Vec3 position) {
    auto ids = applyOk(document, AddPrimitive{shape, position, std::nullopt, std::nullopt});
    return ids.empty() ? ObjectID{} : ids[0];
}

TEST(BooleanCommand, DifferenceReplacesTheTargetsMeshAndHidesTheTool) {
    // cubes over [-10, 10]^2 x [0, 20] and [0, 20]^2 x [10, 30]: they share a 10 mm cube
    Document document;
    const ObjectID target = addCube(document, {0, 0, 10});
    const ObjectID tool = addCube(document, {10, 10, 20});
    const SceneObject toolBefore = object(document, tool);
    const Selection selection = document.selection();

    EXPECT_TRUE(applyOk(document, Boolean{BooleanOp::difference, target, tool, false}).empty());
    const SceneObject& result = object(document, target);
    EXPECT_TRUE(meshrepair::hasPairedEdges(result.mesh));
    EXPECT_NEAR(result.mesh.signedVolume(), 8000 - 1000, 1e-6);
    EXPECT_EQ(result.transform.position, (Vec3{0, 0, 10}));
    EXPECT_EQ(result.name, "Cube");

    SceneObject toolAfter = object(document, tool);
    EXPECT_FALSE(toolAfter.isVisible);
    toolAfter.isVisible = true;
    EXPECT_EQ(toolAfter, toolBefore) << "the tool is only hidden";
    EXPECT_EQ(document.scene().objects.size(), 2u);
    EXPECT_EQ(document.selection(), selection);
    EXPECT_EQ(document.undoStack().back().label, "Boolean Difference");
}

TEST(BooleanCommand, DeletingTheToolMovesItsChildrenUpKeepingTheirPlace) {
    Document document;
    const ObjectID target = addCube(document, {0, 0, 10});
    const ObjectID tool = addCube(document, {10, 0, 10});
    const ObjectID child = addCube(document, {40, 0, 10}, {4, 4, 4});
    applyOk(document, SetParent{child, tool});
    const Vec3 childWorld = worldPosition(document.scene(), child);

    applyOk(document, Boolean{BooleanOp::union_, target, tool, true});
    EXPECT_EQ(document.scene().find(tool), nullptr);
    EXPECT_FALSE(object(document, child).parent.has_value());
    EXPECT_TRUE(near(worldPosition(document.scene(), child), childWorld));
    EXPECT_NEAR(object(document, target).mesh.signedVolume(), 8000 + 8000 - 10 * 20 * 20, 1e-6);
    EXPECT_TRUE(meshrepair::hasPairedEdges(object(document, target).mesh));
    EXPECT_EQ(document.undoStack().back().label, "Boolean Union");

    // undo brings the tool and the target's old mesh back
    ASSERT_TRUE(document.undo());
    EXPECT_NE(document.scene().find(tool), nullptr);
    EXPECT_DOUBLE_EQ(object(document, target).mesh.signedVolume(), 8000.0);
}

TEST(BooleanCommand, TheToolIsBroughtIntoTheTargetsObjectSpace) {
    // the target is stretched to 40 mm along x: world x in [-20, 20]; the tool (turned a quarter about
    // z, which leaves a cube as it is) covers world x in [10, 30]; their intersection, x in [10, 20],
    // is x in [5, 10] in the target's own space, with half the world volume
    Document document;
    const ObjectID target = addCube(document, {0, 0, 10});
    const ObjectID tool = addCube(document, {20, 0, 10});
    applyOk(document, SetTransform{target, Transform{{0, 0, 10}, {}, {2, 1, 1}}});
    applyOk(document, SetTransform{tool, Transform{{20, 0, 10}, testing::aboutZ(90), {1, 1, 1}}});

    applyOk(document, Boolean{BooleanOp::intersect, target, tool, false});
    const Mesh& mesh = object(document, target).mesh;
    EXPECT_TRUE(meshrepair::hasPairedEdges(mesh));
    EXPECT_NEAR(mesh.signedVolume(), 10 * 20 * 20 / 2.0, 1e-3);
    EXPECT_TRUE(near(mesh.bounds().min, {5, -10, -10}));
    EXPECT_TRUE(near(mesh.bounds().max, {10, 10, 10}));
    EXPECT_EQ(document.undoStack().back().label, "Boolean Intersect");
}

TEST(BooleanCommand, WorksOnModifiedMeshesAndEmptiesTheTargetsModifiers) {
    // the target's array modifier adds a second cube at x in [20, 40]; the tool over x in [25, 45]
    // cuts 15 mm off it
    Document document;
    const ObjectID target = addCube(document, {0, 0, 10});
    const ObjectID tool = addCube(document, {35, 0, 10});
    ArraySettings array;
    array.count = 2;
    array.useRelative = false;
    array.constantOffset = {30, 0, 0};
    applyOk(document, AddModifier{target, array});
    ASSERT_EQ(object(document, target).modifiers.size(), 1u);

    applyOk(document, Boolean{BooleanOp::difference, target, tool, false});
    const SceneObject& result = object(document, target);
    EXPECT_TRUE(result.modifiers.empty());
    EXPECT_TRUE(meshrepair::hasPairedEdges(result.mesh));
    EXPECT_NEAR(result.mesh.signedVolume(), 8000 + 5 * 20 * 20, 1e-6);
}

TEST(BooleanCommand, RefusalsNameTheShapeWithHolesAndChangeNothing) {
    Document document;
    const ObjectID a = addCube(document, {0, 0, 10});
    const ObjectID b = addCube(document, {10, 0, 10});
    const ObjectID far = addCube(document, {100, 0, 10});
    const ObjectID missing = ObjectID::random();
    EXPECT_EQ(object(document, b).name, "Cube.001");

    EXPECT_EQ(refusal(document, Boolean{BooleanOp::union_, a, a, false}),
              "command.invalidParameter: Pick two different objects for a boolean.");
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::union_, a, missing, false}), "command.objectNotFound");
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::union_, missing, a, false}), "command.objectNotFound");
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::intersect, a, far, true}), "command.boolean.emptyResult");

    // a box without its top: the message names the object with the hole, the target first
    const Mesh cube = object(document, a).mesh;
    const Mesh open = cube.withFaces({{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    applyOk(document, SetMesh{b, open});
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::difference, a, b, false}), "command.boolean.notClosed: Cube.001");
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::difference, b, a, false}), "command.boolean.notClosed: Cube.001");
    applyOk(document, SetMesh{a, open});
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::difference, a, b, false}), "command.boolean.notClosed: Cube");

    // 2 x 300 x 100 = 60,000 sphere triangles and the cube's 12
    PrimitiveSpec sphere = defaultPrimitiveSpec(PrimitiveKind::sphere);
    sphere.segments = 300;
    sphere.rings = 101;
    const ObjectID dense = addPrimitive(document, sphere, {0, 0, 0});
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::union_, dense, far, false}), "command.boolean.tooComplex: 60012");
}

TEST(BooleanCommand, ReportsProgressToTheDocumentsControlAndStopsWhenItIsCancelled) {
    Document document;
    const ObjectID target = addCube(document, {0, 0, 10});
    const ObjectID tool = addPrimitive(document, defaultPrimitiveSpec(PrimitiveKind::sphere), {5, 5, 15});

    // cancelled before it starts: the kernel stops at its first report, nothing changes
    CommandControl cancelled;
    cancelled.cancel();
    document.setCommandControl(&cancelled);
    EXPECT_EQ(refusal(document, Boolean{BooleanOp::difference, target, tool, false}), "engine.cancelled");
    EXPECT_GT(cancelled.progress(), 0.0);
    EXPECT_LT(cancelled.progress(), 0.1);

    // a control nobody cancels sees the boolean through to the end
    CommandControl control;
    document.setCommandControl(&control);
    applyOk(document, Boolean{BooleanOp::difference, target, tool, false});
    EXPECT_DOUBLE_EQ(control.progress(), 1.0);
    EXPECT_TRUE(meshrepair::isSoundSolid(object(document, target).mesh));
}

}  // namespace
}  // namespace glyptane
