// The engine's operations without a device: scene building, picking, strokes, camera, history.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/format/de/MeshReader.h"
#include "engine/format/de/ProjectReader.h"
#include "engine/format/tests/ProjectFixtures.h"
#include "engine/mesh/tests/TestMeshes.h"
#include "engine/session/EngineSession.h"

namespace glyptane::engine {
namespace {

using namespace fixtures;

// The plate of the stroke tests as a project mesh: 20 x 20 mm, 40 x 40 quads at z = 0.
std::string plateJson(int n = 40, float spacing = 0.5f) {
    const Mesh mesh = testing::gridMesh(n, spacing);
    std::string out = R"({"faces":[)";
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        Face face = mesh.face(f);
        out += (f ? ",[" : "[") + std::to_string(face[0]) + "," + std::to_string(face[1]) + "," +
               std::to_string(face[2]) + "," + std::to_string(face[3]) + "]";
    }
    out += R"(],"positions":[)";
    for (size_t v = 0; v < mesh.vertexCount(); ++v) {
        const Vec3 p = mesh.positions()[v];
        out += (v ? "," : "") + std::to_string(p.x) + "," + std::to_string(p.y) + ",0";
    }
    return out + R"(],"smoothShading":true})";
}

Ray down(float x, float y) { return {{x, y, 50}, {0, 0, -1}}; }

Vec3 translation(const Matrix4& m) { return {m[12], m[13], m[14]}; }

TEST(EngineSession, StartsWithTheBuiltInSphereThatPicksAtTheCentre) {
    EngineSession session(200, 200);
    ASSERT_EQ(session.objects().size(), 1u);
    const EngineObject& sphere = session.objects()[0];
    EXPECT_EQ(sphere.id, "SPHERE");
    EXPECT_EQ(sphere.mesh.vertexCount(), 2u + 256u * 127u);
    EXPECT_EQ(sphere.mesh.triangleCount(), 2u * 256u * 127u);
    EXPECT_EQ(sphere.render.indices.size(), 3u * 2u * 256u * 127u);
    EXPECT_EQ(sphere.material, ProjectMaterial{});
    EXPECT_NEAR(sphere.worldBounds.min.z, 0, 1e-5);
    EXPECT_NEAR(sphere.worldBounds.max.z, 40, 1e-5);
    EXPECT_EQ(session.pick(100, 100), std::optional<std::string>("SPHERE"));
    EXPECT_EQ(session.pick(0, 0), std::nullopt);
    EXPECT_FALSE(session.projectJson().has_value());
}

TEST(EngineSession, OpenProjectDrawsVisibleObjectsWithWorldMatricesThroughTheirParents) {
    // A at (10, 0, 0) turned 90 degrees about z; B, its child, 5 mm along A's y; C hidden, parent of D;
    // E names itself; F names a missing parent; G and H parent each other (a loop)
    const char* quarterTurn = R"({"position":[10,0,0],"rotation":[0,0,0.70710677,0.70710677],"scale":[1,1,1]})";
    const char* up5 = R"({"position":[0,5,0],"rotation":[0,0,0,1],"scale":[1,1,1]})";
    const char* nanTransform = R"({"position":[3,3,3],"rotation":["nan",0,0,1],"scale":[1,1,1]})";
    std::vector<ObjectFixture> objects(8);
    const char* ids[8] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (int i = 0; i < 8; ++i) objects[size_t(i)].id = ids[i];
    objects[0].transform = quarterTurn;
    objects[1] = {.id = "B", .transform = up5, .parent = "A"};
    objects[2] = {.id = "C", .transform = up5, .visible = false};
    objects[3] = {.id = "D", .transform = up5, .parent = "C"};
    objects[4] = {.id = "E", .transform = nanTransform, .parent = "E"};
    objects[5] = {.id = "F", .transform = up5, .parent = "nobody"};
    objects[6] = {.id = "G", .transform = up5, .parent = "H"};
    objects[7] = {.id = "H", .transform = up5, .parent = "G"};
    objects[0].material = R"({"baseColor":{"a":1,"b":1,"g":1,"r":1},"metallic":0,"name":"M","roughness":7})";

    EngineSession session(200, 100);
    const uint32_t generation = session.sceneGeneration();
    ASSERT_TRUE(session.openProject(projectJson(objects)).ok());
    EXPECT_NE(session.sceneGeneration(), generation);
    std::vector<std::string> drawn;
    for (const auto& o : session.objects()) drawn.push_back(o.id);
    EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B", "D", "E", "F", "G", "H"}));

    auto near = [](Vec3 a, Vec3 b) { return length(a - b) < 1e-5f; };
    EXPECT_TRUE(near(translation(session.objects()[1].world), {5, 0, 0}));    // A's y is the world's -x
    EXPECT_TRUE(near(translation(session.objects()[2].world), {0, 10, 0}));   // a hidden parent still counts
    EXPECT_EQ(session.objects()[3].world, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));  // NaN: identity
    EXPECT_TRUE(near(translation(session.objects()[4].world), {0, 5, 0}));    // missing parent: a root
    // the loop ends after one step more than there are objects: G's own transform and 9 of the pair's
    EXPECT_TRUE(near(translation(session.objects()[5].world), {0, 50, 0}));
    EXPECT_EQ(session.objects()[0].record.surface[1], 1.0f);  // roughness 7 reads as 1

    // B's triangle, turned with A, covers (-2, 1); nothing else does
    const auto hit = session.castRay(down(-2, 1));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(session.objects()[hit->object].id, "B");
    EXPECT_FALSE(session.castRay(down(100, 100)).has_value());
}

TEST(EngineSession, FailedOpenKeepsTheSceneAndFramingFollowsTheBounds) {
    EngineSession session(200, 100);
    const auto failed = session.openProject(projectJson({}, "2"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.message(), "This project was made with a newer version of Glyptane (format 2). Update the app to open it.");
    EXPECT_EQ(session.objects()[0].id, "SPHERE");

    ObjectFixture plate;
    plate.mesh = plateJson();
    ASSERT_TRUE(session.openProject(projectJson({plate})).ok());
    // box (-10,-10,0)..(10,10,0): half diagonal 14.142; aspect 2 leaves the vertical half angle (22.5
    // degrees) the smaller, so the distance is 14.142 x 1.15 / sin 22.5
    EXPECT_EQ(session.camera().target, Vec3(0, 0, 0));
    EXPECT_NEAR(session.camera().distance, 14.1421356 * 1.15 / 0.38268343, 1e-3);
    EXPECT_EQ(session.camera().yawDegrees, 35);
}

TEST(EngineSession, SetMeshJsonRefusesBadMeshesAndLeavesTheObjectAsItWas) {
    EngineSession session(100, 100);
    ASSERT_TRUE(session.openProject(projectJson({ObjectFixture{}})).ok());
    const Mesh before = session.objects()[0].mesh;
    for (const char* bad : {R"({"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,1]],"smoothShading":false})",
                            R"({"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,1,3]],"smoothShading":false})"}) {
        const auto result = session.setMeshJson(kIdA, bad);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.message(), "invalid mesh");
        EXPECT_EQ(session.objects()[0].mesh, before);
    }
    EXPECT_FALSE(session.setMeshJson(kIdA, "{").ok());
    // another id changes nothing and is no error; the object's own id (in either case) replaces its mesh
    EXPECT_TRUE(session.setMeshJson(kIdB, R"({"positions":[],"faces":[],"smoothShading":false})").ok());
    EXPECT_EQ(session.objects()[0].mesh, before);
    session.objects()[0].render.uploaded();
    const std::string lower = "0a7e6b2c-1111-4a5a-9b7c-000000000001";
    ASSERT_TRUE(session.setMeshJson(lower, R"({"positions":[0,0,0,5,0,0,5,5,0,0,5,0],"faces":[[0,1,2,3]],"smoothShading":false})").ok());
    EXPECT_EQ(session.objects()[0].mesh.vertexCount(), 4u);
    EXPECT_EQ(session.objects()[0].render.upload, Upload::whole);
    EXPECT_EQ(session.objects()[0].render.vertexCount(), 6u);  // flat: 2 triangles x 3
}

TEST(EngineSession, SetWorldMovesOneObjectWithoutReloadingItsMesh) {
    EngineSession session(100, 100);
    ObjectFixture plate;
    plate.mesh = plateJson();
    ASSERT_TRUE(session.openProject(projectJson({plate})).ok());
    EngineObject& object = session.objects()[0];
    object.render.uploaded();
    const uint32_t generation = session.sceneGeneration();
    const float* meshData = object.render.vertices.data();
    // a stroke left running on the object is cancelled: nothing of it may stay unseen by the core
    session.setBrush("draw", 4, 0.5f, 0);
    ASSERT_TRUE(session.sculptBeginRay(down(0, 0), 1));
    object.render.uploaded();
    const Mesh before = object.mesh;

    Matrix4 moved{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 30, 0, 5, 1};
    EXPECT_FALSE(session.setWorld("0A7E6B2C-1111-4A5A-9B7C-00000000FFFF", moved));
    ASSERT_TRUE(session.setWorld(kIdA, moved));
    EXPECT_FALSE(session.activeStroke().has_value());
    EXPECT_EQ(object.mesh, before);
    EXPECT_EQ(translation(object.world), Vec3(30, 0, 5));
    EXPECT_EQ(object.record.model, moved);
    EXPECT_NEAR(object.worldBounds.min.x, 20, 1e-4);
    EXPECT_NEAR(object.worldBounds.max.x, 40, 1e-4);
    EXPECT_NEAR(object.worldBounds.min.z, 5, 1e-4);
    // the cancelled stroke's vertices went back (a range), the new matrix rides with them
    EXPECT_EQ(object.render.upload, Upload::range);
    object.render.uploaded();
    ASSERT_TRUE(session.setWorld(kIdA, moved));
    EXPECT_EQ(object.render.upload, Upload::record);
    EXPECT_EQ(object.render.vertices.data(), meshData);
    EXPECT_EQ(session.sceneGeneration(), generation);
    // strokes and picks find it where it now is
    EXPECT_FALSE(session.sculptBeginRay(down(0, 0), 1));
    EXPECT_TRUE(session.sculptBeginRay(down(30, 0), 1));
    session.sculptCancel();
}

std::vector<std::string> drawnIds(const EngineSession& session) {
    std::vector<std::string> ids;
    for (const auto& o : session.objects()) ids.push_back(o.id);
    return ids;
}

TEST(EngineSession, ObjectsComeGoAndChangeOneAtATimeLeavingTheOthersAsTheyWere) {
    EngineSession session(100, 100);
    ObjectFixture plate{.id = kIdB};
    plate.mesh = plateJson();
    ASSERT_TRUE(session.openProject(projectJson({ObjectFixture{}, plate})).ok());
    for (auto& o : session.objects()) o.render.uploaded();
    const uint32_t serialA = session.objects()[0].serial, serialB = session.objects()[1].serial;
    const float* plateData = session.objects()[1].render.vertices.data();

    // C goes between A and B, 50 mm along x, with a material repaired as a project's would be
    const Matrix4 along{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 0, 0, 1};
    ProjectMaterial look;
    look.baseColor = {2, 0.5f, -1, 1};
    look.roughness = std::nanf("");
    uint32_t generation = session.sceneGeneration();
    ASSERT_TRUE(session.addObject("0a7e6b2c-1111-4a5a-9b7c-000000000003", 1, kTriangle, along, look).ok());
    EXPECT_EQ(drawnIds(session), (std::vector<std::string>{kIdA, kIdC, kIdB}));
    EXPECT_NE(session.sceneGeneration(), generation);
    const EngineObject& c = session.objects()[1];
    EXPECT_TRUE(c.serial != serialA && c.serial != serialB);
    EXPECT_EQ(c.render.upload, Upload::whole);
    EXPECT_EQ(c.material.baseColor, (std::array<float, 4>{1, 0.5f, 0, 1}));
    EXPECT_EQ(c.material.roughness, 0.6f);
    EXPECT_NEAR(c.worldBounds.min.x, 50, 1e-5);
    EXPECT_NEAR(c.worldBounds.max.x, 60, 1e-5);
    const auto hit = session.castRay(down(52, 2));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(session.objects()[hit->object].id, kIdC);
    // its mesh reads back as it was given
    const auto written = session.meshJson(kIdC);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(readEvaluatedMesh(*written).value(), c.mesh);
    EXPECT_EQ(session.meshJson("0A7E6B2C-1111-4A5A-9B7C-00000000FFFF"), std::nullopt);
    // the others were neither rebuilt nor re-uploaded
    EXPECT_EQ(session.objects()[0].render.upload, Upload::none);
    EXPECT_EQ(session.objects()[2].render.upload, Upload::none);
    EXPECT_EQ(session.objects()[2].render.vertices.data(), plateData);

    // refusals change nothing: an id drawn already, a bad mesh
    generation = session.sceneGeneration();
    const auto twice = session.addObject(kIdA, 0, kTriangle, along, look);
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.message(), std::string("object ") + kIdA + " is drawn already");
    const auto bad = session.addObject("0A7E6B2C-1111-4A5A-9B7C-000000000004", 0,
                                       R"({"positions":[0,0,0],"faces":[[0,1,2]]})", along, look);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "invalid mesh");
    EXPECT_EQ(drawnIds(session), (std::vector<std::string>{kIdA, kIdC, kIdB}));
    EXPECT_EQ(session.sceneGeneration(), generation);

    // a recolouring rewrites the object record only
    ProjectMaterial red;
    red.baseColor = {1, 0, 0, 1};
    red.metallic = 1;
    ASSERT_TRUE(session.setMaterial(kIdB, red));
    EXPECT_FALSE(session.setMaterial("0A7E6B2C-1111-4A5A-9B7C-00000000FFFF", red));
    EXPECT_EQ(session.objects()[2].render.upload, Upload::record);
    EXPECT_EQ(session.objects()[2].record.baseColor[0], 1.0f);
    EXPECT_EQ(session.objects()[2].record.baseColor[1], 0.0f);
    EXPECT_EQ(session.objects()[2].record.surface[0], 1.0f);
    EXPECT_EQ(session.objects()[2].render.vertices.data(), plateData);

    // a stroke on the plate (B) follows it through additions, removals and a new order in front of it
    session.setBrush("draw", 4, 0.5f, 0);
    ASSERT_TRUE(session.sculptBeginRay(down(-5, -5), 1));
    ASSERT_EQ(session.activeStroke(), std::optional<size_t>(2));
    ASSERT_TRUE(session.addObject("0A7E6B2C-1111-4A5A-9B7C-000000000004", 0, kTriangle, along, look).ok());
    EXPECT_EQ(session.activeStroke(), std::optional<size_t>(3));
    EXPECT_FALSE(session.removeObject("0A7E6B2C-1111-4A5A-9B7C-00000000FFFF"));
    ASSERT_TRUE(session.removeObject(kIdA));
    EXPECT_EQ(session.activeStroke(), std::optional<size_t>(2));
    session.orderObjects({kIdB, "nobody", kIdB, "0A7E6B2C-1111-4A5A-9B7C-000000000004"});
    EXPECT_EQ(drawnIds(session), (std::vector<std::string>{kIdB, "0A7E6B2C-1111-4A5A-9B7C-000000000004", kIdC}));
    EXPECT_EQ(session.activeStroke(), std::optional<size_t>(0));
    session.sculptMoveRay(down(-4, -5), 1);
    const auto command = session.sculptEnd();
    ASSERT_TRUE(command.has_value());
    EXPECT_NE(command->find(kIdB), std::string::npos);
    // taking the stroked object away drops its stroke without a result
    ASSERT_TRUE(session.sculptBeginRay(down(-5, -5), 1));
    ASSERT_TRUE(session.removeObject(kIdB));
    EXPECT_FALSE(session.activeStroke().has_value());
    EXPECT_EQ(session.sculptEnd(), std::nullopt);
    EXPECT_EQ(drawnIds(session), (std::vector<std::string>{"0A7E6B2C-1111-4A5A-9B7C-000000000004", kIdC}));
}

TEST(EngineSession, AStrokeAcrossAGapBridgesItAndEndsWithOneCommand) {
    EngineSession session(100, 100);
    ObjectFixture plate;
    plate.mesh = plateJson();
    ASSERT_TRUE(session.openProject(projectJson({plate})).ok());
    session.setBrush("draw", 4, 0.5f, 0);
    EXPECT_FALSE(session.sculptBeginRay(down(50, 50), 1));  // nothing under the pointer
    EXPECT_FALSE(session.sculptEnd().has_value());
    ASSERT_TRUE(session.sculptBeginRay(down(-5, 0), 1));
    session.sculptMoveRay(down(-4.5f, 30), 1);  // off the plate: no dab
    session.sculptMoveRay(down(0, 0), 1);       // back on, 5 mm from the last dab: 5 dabs along the line
    ASSERT_TRUE(session.objects()[0].sculpt);
    EXPECT_EQ(session.objects()[0].sculpt->dabCount(), 6u);
    EXPECT_EQ(session.objects()[0].render.upload, Upload::whole);  // never uploaded yet

    const auto command = session.sculptEnd();
    ASSERT_TRUE(command.has_value());
    EXPECT_FALSE(session.sculptEnd().has_value());
    const std::string head = std::string(R"({"setMesh":{"_0":{"rawValue":")") + kIdA + R"("},"_1":{"faces":[[0,1,42,41],)";
    EXPECT_EQ(command->substr(0, head.size()), head);
    const std::string tail = R"(],"smoothShading":true}}})";
    EXPECT_EQ(command->substr(command->size() - tail.size()), tail);
    // the mesh in it is the engine's new mesh, every number written back exactly
    const size_t meshStart = command->find(R"("_1":)") + 5;
    auto mesh = readEvaluatedMesh(command->substr(meshStart, command->size() - meshStart - 2));
    ASSERT_TRUE(mesh.ok()) << mesh.message();
    EXPECT_EQ(mesh.value(), session.objects()[0].mesh);
    EXPECT_GT(mesh->positions()[testing::gridIndex(40, 20, 20)].z, 0.19f);
    EXPECT_EQ(session.history().size(), 1u);
}

TEST(EngineSession, AStrokeOverTheSpheresPoleChangesItOnlyNearThePath) {
    // looking straight down in parallel projection at the built-in sphere: pixel (px, 128) of a 256 x 256
    // viewport sees x = (px / 128 - 1) k, k = 100 tan 22.5 degrees; the stroke crosses the pole
    EngineSession session(256, 256);
    ASSERT_TRUE(session.setCamera(R"({"target":[0,0,20],"distance":100,"yawDegrees":0,"pitchDegrees":90,"fovDegrees":45,"isOrthographic":true})").ok());
    session.setBrush("draw", 4, 0.6f, 1);
    const float k = 100 * std::tan(22.5f * 3.14159265f / 180);
    ASSERT_TRUE(session.sculptBegin((-8 / k + 1) * 128, 128, 1));
    for (float x = -7.5f; x <= 8; x += 0.5f) session.sculptMove((x / k + 1) * 128, 128, 1);
    ASSERT_TRUE(session.sculptEnd().has_value());
    size_t moved = 0;
    for (const Vec3& p : session.objects()[0].mesh.positions()) {
        if (std::fabs(length(p) - 20) < 1e-3f) continue;
        ++moved;
        // within the radius (and what the surface moved) of the path over the top
        float nearest = 1e9f;
        for (float x = -8; x <= 8; x += 0.05f) nearest = std::min(nearest, length(p - Vec3{x, 0, std::sqrt(400 - x * x)}));
        ASSERT_LT(nearest, 4.5f) << p.x << "," << p.y << "," << p.z;
    }
    EXPECT_GT(moved, 500u);
}

TEST(EngineSession, EngineUndoAndRedoRestoreTheStoredMeshes) {
    EngineSession session(100, 100);
    ObjectFixture plate;
    plate.mesh = plateJson(8, 1);
    ASSERT_TRUE(session.openProject(projectJson({plate})).ok());
    const Mesh original = session.objects()[0].mesh;
    ASSERT_TRUE(session.sculptBeginRay(down(0, 0), 1));
    ASSERT_TRUE(session.sculptEnd().has_value());
    const Mesh sculpted = session.objects()[0].mesh;
    ASSERT_NE(sculpted, original);
    EXPECT_TRUE(session.undo());
    EXPECT_EQ(session.objects()[0].mesh, original);
    EXPECT_FALSE(session.undo());
    EXPECT_TRUE(session.redo());
    EXPECT_EQ(session.objects()[0].mesh, sculpted);
    EXPECT_FALSE(session.redo());
    // the written-back project carries the sculpted mesh; everything else reads back as it was
    auto reread = readRenderProject(*session.projectJson());
    ASSERT_TRUE(reread.ok()) << reread.message();
    EXPECT_EQ(reread->objects[0].mesh, sculpted);
    EXPECT_EQ(reread->objects[0].name, "Thing");
    EXPECT_EQ(std::get<std::string>(reread->modifiedAt), "2026-03-14T09:30:00Z");
    // opening a project empties the history
    ASSERT_TRUE(session.openProject(projectJson({plate})).ok());
    EXPECT_FALSE(session.undo());
}

TEST(EngineHistory, DropsTheOldestBeyondItsLimitsButKeepsOne) {
    const Mesh small = testing::gridMesh(1, 1);                    // 4 vertices, 1 face
    const uint64_t bytes = 2 * EngineHistory::meshBytes(small);  // one entry
    EngineHistory history(3, 5 * bytes / 2);                     // room for 2 entries by bytes
    for (int i = 0; i < 4; ++i) history.record({"Sculpt", std::to_string(i), small, small});
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(history.entry(0).objectId, "2");
    EXPECT_EQ(history.position(), 2u);
    ASSERT_NE(history.stepBack(), nullptr);
    history.record({"Sculpt", "new", small, small});  // drops the undone entry "3"
    EXPECT_EQ(history.entry(1).objectId, "new");
    EngineHistory tiny(3, 1);  // a single entry larger than the budget still stays
    tiny.record({"Sculpt", "big", small, small});
    EXPECT_EQ(tiny.size(), 1u);
}

TEST(EngineSession, CameraOperationsFollowTheirRules) {
    EngineSession session(0, 0);
    EXPECT_EQ(session.width(), 1u);
    EXPECT_EQ(session.height(), 1u);
    session.resize(0, 7);
    EXPECT_EQ(session.width(), 1u);
    EXPECT_EQ(session.height(), 7u);

    EXPECT_EQ(session.cameraJson(),
              R"({"target":[0,0,10],"distance":120,"yawDegrees":35,"pitchDegrees":25,"fovDegrees":45,"isOrthographic":false})");
    const char* text = R"({"distance":2e4,"fovDegrees":200,"isOrthographic":true,"pitchDegrees":-95.5,"target":[1,2.5,-3],"yawDegrees":400})";
    ASSERT_TRUE(session.setCamera(text).ok());
    EXPECT_EQ(session.cameraJson(),
              R"({"target":[1,2.5,-3],"distance":20000,"yawDegrees":400,"pitchDegrees":-95.5,"fovDegrees":200,"isOrthographic":true})");
    const OrbitCamera kept = session.camera();
    for (const char* bad : {"{", R"({"distance":1})", R"({"target":[0,0],"distance":1,"yawDegrees":0,"pitchDegrees":0,"fovDegrees":45,"isOrthographic":false})",
                            R"({"target":[0,0,0],"distance":"1","yawDegrees":0,"pitchDegrees":0,"fovDegrees":45,"isOrthographic":false})",
                            R"({"target":[0,0,0],"distance":1,"yawDegrees":0,"pitchDegrees":0,"fovDegrees":45,"isOrthographic":0})"}) {
        EXPECT_FALSE(session.setCamera(bad).ok()) << bad;
        EXPECT_EQ(session.camera(), kept);
    }

    OrbitCamera camera;
    for (float factor : {0.0f, -2.0f, std::nanf("")}) {
        zoomCamera(camera, factor);
        EXPECT_EQ(camera.distance, 120);
    }
    zoomCamera(camera, 2);
    EXPECT_EQ(camera.distance, 60);
    zoomCamera(camera, 1000);
    EXPECT_EQ(camera.distance, 5);
    orbitCamera(camera, 100, 200);
    EXPECT_EQ(camera.yawDegrees, 355);  // 35 - 40, wrapped
    EXPECT_EQ(camera.pitchDegrees, 90);  // 25 + 80, clamped
}

}  // namespace
}  // namespace glyptane::engine
