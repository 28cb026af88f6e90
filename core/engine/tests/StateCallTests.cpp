// The state and render outputs: state key by key, geometry revisions, Euler angles, the display scene
// under previews, render buffers and their cache, bounds, the evaluated mesh text, the edit overlay,
// the render project and the summary.
#include <gtest/gtest.h>

#include <cmath>

#include "core/document/ProjectFile.h"
#include "core/engine/StateCalls.h"
#include "core/engine/tests/EngineTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// The tests build small scenes in a fresh core and compare the answers of the output calls, either
// as exact JSON text or as arrays read back from raw bytes. Commands go straight to the document,
// while the engine keeps a cache per object with render buffers and a geometry revision. That
// cache catches up when an output is asked for, so the tests make such a call before reading it,
// and the order of calls decides which revision numbers appear. Previews alter what the viewers
// are shown without touching the committed scene.
TEST(StateCalls, ANewSceneAnswersEmptyOutputs) {
    TestCore t;
    // With no active object the activeInfo key is left out altogether, while active, pivot and the
    // two labels stay as null.
    EXPECT_EQ(t.call("state"),
              R"({"active":null,"canRedo":false,"canUndo":false,"editMode":"object","objects":[],"pivot":null,)"
              R"("redoLabel":null,"revision":0,"selection":[],"undoLabel":null})");
    EXPECT_EQ(t.call("renderList"), R"({"bounds":null,"objects":[]})");
    // The raw string needs the delimiter j because the text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    EXPECT_EQ(t.call("summary"),
              R"j({"objects":0,"selectedName":null,"selectedObjects":0,"size":null,"text":"(empty scene)",)j"
              R"("triangles":0,"visibleObjects":0})");
    EXPECT_EQ(t.call("bounds", R"({"elements":true})"), "null");
    // A well-formed id that names no object and a text that is no id both answer null, not an
    // error.
    const std::string unknown = R"({"id":"00000000-0000-4000-8000-000000000001"})";
    for (const char* name : {"mesh", "evaluatedMesh"}) {
        EXPECT_EQ(t.call(name, unknown), "null") << name;
        EXPECT_EQ(t.call(name, R"({"id":"cube"})"), "null") << name;
    }
    EXPECT_EQ(t.call("overlay"), "null");
}

TEST(StateCalls, StateOfASelectedCubeKeyByKey) {
    TestCore t;
    const ObjectID id = t.cube({0, 0, 10});
    t.apply(command::AddModifier{id, SubdivisionSettings{1}});
    ASSERT_EQ(t.call("setSelection", idsArgs({id})), R"({"ok":true})");
    // The modifier's id is created with the modifier, so it is read back to be put into the
    // expected text.
    const std::string entry = t.document().scene().objects[0].modifiers[0].id.text();
    // The triangle count is that of the evaluated mesh: one subdivision level turns 6 quads into
    // 24, with two triangles each, so 48. The document revision is 2 for the two commands, and
    // selecting does not raise it. The geometry revision is still 1, although the modifier came
    // after the cube, because this is the first output that needed the geometry.
    EXPECT_EQ(t.call("state"),
              R"({"active":")" + id.text() +
                  R"(","activeInfo":{"dimensions":[20,20,20],"triangles":48},"canRedo":false,"canUndo":true,)"
                  R"("editMode":"object","objects":[{"geometryRevision":1,"id":")" +
                  id.text() +
                  R"(","kind":"cube","locked":false,"material":{"color":[0.9137255,0.7882353,0.65882355,1],)"
                  R"("metallic":0,"name":"Clay","roughness":0.6},"modifiers":[{"id":")" +
                  entry +
                  R"(","isEnabled":true,"modifier":{"subdivision":{"_0":{"levels":1}}}}],"name":"Cube",)"
                  R"("parent":null,"position":[0,0,10],"rotation":[0,0,0],"scale":[1,1,1],"smooth":false,)"
                  R"("visible":true}],"pivot":[0,0,10],"redoLabel":null,"revision":2,"selection":[")" +
                  id.text() + R"("],"undoLabel":"Add Subdivision Surface"})");
}

using Revisions = std::pair<int64_t, int64_t>;

// The geometry revision of every object after each change: only the base mesh and the modifier list
// count, and the counter is shared, so a revision never repeats.
TEST(StateCalls, GeometryRevisionsFollowGeometryOnly) {
    TestCore t;
    const ObjectID a = t.cube();
    const ObjectID b = t.cube({30, 0, 10});
    // Asks for state first, so the cache takes in the latest change before its numbers are read.
    auto revisions = [&] {
        t.call("state");
        return std::pair(t.engine().cache.at(a).geometryRevision, t.engine().cache.at(b).geometryRevision);
    };
    // Both objects draw from one counter, in scene order.
    EXPECT_EQ(revisions(), Revisions(1, 2));
    struct Case {
        SceneCommand command;
        Revisions expected;
    };
    // The changes add up from row to row. The mirror takes the next free number, 3, for the second
    // cube, and the shading change then takes 4 for the first. Shading counts as geometry because
    // it is stored in the mesh; material, transform, name and visibility are not.
    const Case cases[] = {
        {command::SetMaterial{{a, b}, Material{"Red", {1, 0, 0, 1}, 0, 0.5f}}, {1, 2}},
        {command::Translate{{a}, {1, 0, 0}}, {1, 2}},
        {command::RenameObject{a, "Lid"}, {1, 2}},
        {command::SetVisibility{{b}, false}, {1, 2}},
        {command::AddModifier{b, MirrorSettings{}}, {1, 3}},
        {command::SetSmoothShading{{a}, true}, {4, 3}},
    };
    for (const Case& c : cases) {
        t.apply(c.command);
        EXPECT_EQ(revisions(), c.expected) << commandCaseName(c.command);
    }
    // undo brings the flat mesh back as a new revision; state reports it
    ASSERT_TRUE(t.document().undo());
    // The old shape is back but not its old number 1: the counter moves on to 5, so a number
    // stands for one build and not for a certain shape.
    EXPECT_EQ(revisions(), Revisions(5, 3));
    EXPECT_NE(t.call("state").find("\"geometryRevision\":5"), std::string::npos);

    // reset empties the cache but keeps counting; new starts over
    t.call("reset");
    EXPECT_TRUE(t.engine().cache.empty());
    const ObjectID c = t.cube();
    t.call("state");
    EXPECT_EQ(t.engine().cache.at(c).geometryRevision, 6);
    t.call("new");
    const ObjectID d = t.cube();
    t.call("state");
    EXPECT_EQ(t.engine().cache.at(d).geometryRevision, 1);
}

TEST(StateCalls, EulerAnglesInvertTheFrontEndsRotationOrder) {
    // Makes the quaternion of a turn about a unit axis. Degrees times pi over 360 is the half
    // angle in radians: 90 degrees give pi/4, so sine and cosine are both 0.7071.
    auto about = [](Vec3d axis, double degrees) {
        const double half = degrees * 3.14159265358979323846 / 360.0;
        return Quaternion{float(axis.x * std::sin(half)), float(axis.y * std::sin(half)),
                          float(axis.z * std::sin(half)), float(std::cos(half))};
    };
    // exact where the front end shows whole degrees
    EXPECT_EQ(eulerDegrees(about({0, 0, 1}, 90)), Vec3(0, 0, 90));
    EXPECT_EQ(eulerDegrees(Quaternion{}), Vec3(0, 0, 0));
    struct Case {
        Quaternion rotation;
        Vec3 expected;
    };
    // The row with 10, 20 and 30 degrees is the one that pins the order of the three turns; a turn
    // about a single axis reads the same in any order. At 90 degrees about y the x and z turns act
    // about the same axis, so only their combination is known and z is set to 0. The last
    // quaternion has length 2.83 and means a 90 degree turn once normalised.
    const Case cases[] = {
        {about({0, 1, 0}, 90), {0, 90, 0}},    // gimbal lock: rz is 0
        {about({0, 1, 0}, -90), {0, -90, 0}},
        {about({1, 0, 0}, 30), {30, 0, 0}},
        {about({1, 0, 0}, 10) * about({0, 1, 0}, 20) * about({0, 0, 1}, 30), {10, 20, 30}},
        {about({0, 0, 1}, 180), {0, 0, 180}},
        {Quaternion{0, 0, 2, 2}, {0, 0, 90}},  // normalised first
    };
    // The quaternions are stored as floats, so the angles are compared within a thousandth of a
    // degree.
    for (const Case& c : cases) EXPECT_TRUE(near(eulerDegrees(c.rotation), c.expected, 1e-3f));

    TestCore t;
    const ObjectID id = t.cube();
    t.apply(command::Rotate{{id}, about({0, 0, 1}, 90), {0, 0, 0}});
    // Depends on the exact result checked above: an angle slightly off 90 would be written with
    // decimals and not be found.
    EXPECT_NE(t.call("state").find("\"rotation\":[0,0,90]"), std::string::npos);
}

TEST(StateCalls, HiddenObjectsStayInStateButLeaveTheViewers) {
    TestCore t;
    const ObjectID shown = t.cube();
    const ObjectID hidden = t.cube({100, 0, 10});
    t.apply(command::SetVisibility{{hidden}, false});
    // The hidden cube is selected as well, so the summary below can show that it counts as
    // selected without being described.
    t.select({shown, hidden}, shown);

    const std::string state = t.call("state");
    EXPECT_NE(state.find("\"visible\":false"), std::string::npos);
    EXPECT_NE(state.find(hidden.text()), std::string::npos);
    const std::string list = t.call("renderList");
    EXPECT_EQ(list.find(hidden.text()), std::string::npos);
    // Compares just the start of the list, up to the objects key. The box is that of the visible
    // cube alone; with the hidden one it would reach x = 110.
    EXPECT_EQ(list.substr(0, 50), R"({"bounds":{"max":[10,10,20],"min":[-10,-10,0]},"ob)");
    EXPECT_EQ(t.call("bounds"), R"({"max":[10,10,20],"min":[-10,-10,0]})");
    // listed ids count whether visible or not; ids that name nothing are ignored
    EXPECT_EQ(t.call("bounds", R"({"ids":[")" + hidden.text() + R"(","nonsense","00000000-0000-4000-8000-000000000009"]})"),
              R"({"max":[110,10,20],"min":[90,-10,0]})");
    // Both cubes count as objects and as selected, but size, text and triangles cover the visible
    // one alone. With two objects selected there is no single name to give, so selectedName is
    // null.
    EXPECT_EQ(t.call("summary"),
              R"({"objects":2,"selectedName":null,"selectedObjects":2,"size":[20,20,20],)"
              R"j("text":"Cube (cube, 20×20×20 mm at 0, 0, 10)","triangles":12,"visibleObjects":1})j");
}

TEST(StateCalls, PreviewsChangeTheViewersButNotTheDocument) {
    TestCore t;
    const ObjectID a = t.cube();
    const ObjectID b = t.cube({40, 0, 10});
    // Both cubes are selected so that the pivot depends on the one that is moved as well as on the
    // one that stays.
    t.select({a, b}, a);
    const std::string stateBefore = t.call("state");
    const std::string listBefore = t.call("renderList");
    auto translate = [&](const ObjectID& id, int dx) {
        return R"({"translate":{"_0":[{"rawValue":")" + id.text() + R"("}],"by":[)" + std::to_string(dx) + ",0,0]}}";
    };

    ASSERT_EQ(t.callWithCommand("preview", translate(a, 5)), R"({"ok":true})");
    const std::string moved = t.call("renderList");
    // The matrix is written column by column, so the translation sits in the elements before the
    // last: x is now 5 and z is still 10.
    EXPECT_NE(moved.find(R"("matrix":[1,0,0,0,0,1,0,0,0,0,1,0,5,0,10,1])"), std::string::npos) << moved;
    // state keeps the committed transforms, revision and history; only the pivot, the centre of the
    // displayed boxes, follows the preview
    std::string expected = stateBefore;
    // The displayed boxes first span x from -10 to 50, with centre 20. Moving the first cube by 5
    // makes that -5 to 50, with centre 22.5. The 17 is the length of the replaced text.
    expected.replace(expected.find(R"("pivot":[20,0,10])"), 17, R"("pivot":[22.5,0,10])");
    EXPECT_EQ(t.call("state"), expected);

    // a refused preview keeps the last one
    EXPECT_EQ(t.callWithCommand("preview", R"({"translate":{"_0":[],"by":[1,0,0]}})"),
              R"({"error":{"args":[],"key":"command.invalidSelection"},"ok":false})");
    EXPECT_EQ(t.callWithCommand("preview", "{"),
              R"({"error":{"args":["The command is not JSON: Missing a name for object member. at offset 1"],)"
              R"("key":"engine.badJSON"},"ok":false})");
    // Neither an empty id list nor text that is not JSON disturbs the preview already showing.
    EXPECT_EQ(t.call("renderList"), moved);

    // commands that create, delete or restyle show nothing
    const std::string kinds[] = {
        R"({"duplicateObjects":{"_0":[{"rawValue":")" + a.text() + R"("}],"offset":[5,0,0]}})",
        R"({"deleteObjects":{"_0":[{"rawValue":")" + b.text() + R"("}]}})",
        R"({"setMaterial":{"_0":[{"rawValue":")" + b.text() +
            R"("}],"_1":{"name":"Red","baseColor":{"r":1,"g":0,"b":0,"a":1},"metallic":0,"roughness":0.5}}})",
    };
    for (const std::string& command : kinds) {
        ASSERT_EQ(t.callWithCommand("preview", command), R"({"ok":true})") << command;
        // The list equals the one from before the first preview, not the moved one: a new preview
        // takes the place of the last even when it shows nothing itself.
        EXPECT_EQ(t.call("renderList"), listBefore) << command;
    }
    EXPECT_EQ(t.call("state"), stateBefore);

    // applying drops the preview: the list shows the committed scene
    t.callWithCommand("preview", translate(a, 5));
    // The applied command moves the other cube, so the preview is dropped whichever object is
    // changed.
    t.callWithCommand("apply", translate(b, 1));
    // This matrix with x = 0 can only be the first cube's, back at its committed place, since the
    // second now stands at x = 41.
    EXPECT_NE(t.call("renderList").find(R"("matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,10,1])"), std::string::npos);
    EXPECT_TRUE(t.document().previewTransforms().empty());
}

TEST(StateCalls, APreviewedMeshGetsItsOwnGeometryRevision) {
    TestCore t;
    const ObjectID id = t.mesh(triangle(), "Tri");
    t.call("renderList");
    EXPECT_EQ(t.engine().cache.at(id).geometryRevision, 1);
    // The same triangle raised to z = 3 within its own mesh, so the preview changes geometry and
    // not a transform.
    const std::string lifted = R"({"setMesh":{"_0":{"rawValue":")" + id.text() +
                               R"("},"_1":{"positions":[0,0,3,10,0,3,0,10,3],"faces":[[0,1,2]]}}})";
    ASSERT_EQ(t.callWithCommand("preview", lifted), R"({"ok":true})");
    EXPECT_NE(t.call("renderList").find("\"geometryRevision\":2"), std::string::npos);
    EXPECT_EQ(t.call("evaluatedMesh", idArgs(id)),
              R"({"positions":[0,0,3,10,0,3,0,10,3],"faces":[[0,1,2]],"smoothShading":false})");
    t.call("clearPreview");
    // Clearing brings back the committed shape but not revision 1, since the shape shown has
    // changed once more.
    EXPECT_NE(t.call("renderList").find("\"geometryRevision\":3"), std::string::npos);
    EXPECT_EQ(t.call("evaluatedMesh", idArgs(id)),
              R"({"positions":[0,0,0,10,0,0,0,10,0],"faces":[[0,1,2]],"smoothShading":false})");
}

// A 20 mm cube: 8 vertices, 6 quads, 12 fan triangles.
TEST(StateCalls, MeshBuffersOfFlatAndSmoothCubesAndTheirCache) {
    TestCore t;
    const ObjectID id = t.cube();
    CallOutput flat = t.output("mesh", idArgs(id));
    // The counts are render vertices, render indices, hull vertices and hull indices. Flat shading
    // gives every triangle three vertices of its own, so that faces do not share normals: 12 times
    // 3 is 36. The hull keeps the 8 shared corners.
    ASSERT_EQ(flat.json, R"({"counts":[36, 36, 8, 36]})");
    // Every value takes 4 bytes. Positions and normals need three floats each per vertex and every
    // index is one integer: 216 + 36 + 48 + 36 = 336 values, or 1344 bytes.
    ASSERT_EQ(flat.bytes.size(), 4u * (36 * 3 * 2 + 36 + 8 * 3 * 2 + 36));
    // The offset is moved on by every read, so the arrays have to be read in the order in which
    // they are stored.
    size_t at = 0;
    const auto positions = readArray<float>(flat.bytes, at, 108);
    const auto normals = readArray<float>(flat.bytes, at, 108);
    const auto indices = readArray<uint32_t>(flat.bytes, at, 36);
    const auto hullPositions = readArray<float>(flat.bytes, at, 24);
    const auto hullNormals = readArray<float>(flat.bytes, at, 24);
    const auto hullIndices = readArray<uint32_t>(flat.bytes, at, 36);
    // No vertex is shared in the flat buffers, so the indices simply count up.
    for (uint32_t i = 0; i < 36; ++i) EXPECT_EQ(indices[i], i);
    const Mesh& cube = t.document().scene().objects[0].mesh;
    const auto fan = cube.fanTriangles();
    for (size_t k = 0; k < fan.size(); ++k) {
        const Vec3 normal = cube.faceNormal(k / 2);  // two fan triangles per quad
        for (int corner = 0; corner < 3; ++corner) {
            const size_t v = 3 * k + size_t(corner);
            const Vec3 p = cube.positions()[size_t(fan[k][size_t(corner)])];
            EXPECT_EQ(Vec3(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]), p);
            EXPECT_TRUE(near(Vec3(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]), normal, 1e-6f));
            // The hull's indices point at the mesh's own vertices, unlike the render indices
            // above.
            EXPECT_EQ(hullIndices[3 * k + size_t(corner)], uint32_t(fan[k][size_t(corner)]));
        }
    }
    const auto vertexNormals = cube.vertexNormals();
    for (size_t v = 0; v < 8; ++v) {
        EXPECT_EQ(Vec3(hullPositions[3 * v], hullPositions[3 * v + 1], hullPositions[3 * v + 2]), cube.positions()[v]);
        EXPECT_EQ(Vec3(hullNormals[3 * v], hullNormals[3 * v + 1], hullNormals[3 * v + 2]), vertexNormals[v]);
    }

    // a second call reuses the buffers; a change of shading builds new ones
    const RenderMesh* built = t.engine().cache.at(id).render.get();
    EXPECT_EQ(t.output("mesh", idArgs(id)).bytes, flat.bytes);
    EXPECT_EQ(t.engine().cache.at(id).render.get(), built);
    t.apply(command::SetSmoothShading{{id}, true});
    CallOutput smooth = t.output("mesh", idArgs(id));
    // With smooth shading a corner has one normal for all its faces, so the 8 vertices can be
    // shared.
    EXPECT_EQ(smooth.json, R"({"counts":[8, 36, 8, 36]})");
    // smooth: the render buffers are the hull's
    const size_t half = 4 * (8 * 3 * 2 + 36);
    ASSERT_EQ(smooth.bytes.size(), 2 * half);
    EXPECT_TRUE(std::equal(smooth.bytes.begin(), smooth.bytes.begin() + std::ptrdiff_t(half),
                           smooth.bytes.begin() + std::ptrdiff_t(half)));
}

TEST(StateCalls, BoundsOfSelectedElementsOrOfObjects) {
    TestCore t;
    const ObjectID id = t.cube();  // spans (-10, -10, 0) .. (10, 10, 20)
    // Scaling about the origin widens x to -20..20 and leaves y and z as they were, so a box
    // computed without the object's transform would not match.
    t.apply(command::Scale{{id}, {2, 1, 1}, {0, 0, 0}});
    t.select({id});
    const std::string objectBox = R"({"max":[20,10,20],"min":[-20,-10,0]})";
    EXPECT_EQ(t.call("bounds", R"({"elements":true})"), objectBox);  // object mode
    t.call("setEditMode", R"({"mode":"vertex"})");
    EXPECT_EQ(t.call("bounds", R"({"elements":true})"), objectBox);  // nothing selected
    Selection selection = t.document().selection();
    selection.elements.vertices = {0, 6};  // two opposite corners of the cube
    t.document().setSelection(selection);
    // Confirms that vertex 0 is the lowest corner in world space, since the expected boxes below
    // rely on it.
    const Vec3 p0 = t.document().scene().worldMatrix(id).transformPoint(Vec3d(t.document().scene().objects[0].mesh.positions()[0])).toFloat();
    ASSERT_EQ(p0, Vec3(-20, -10, 0));
    EXPECT_EQ(t.call("bounds", R"({"elements":true})"), R"({"max":[20,10,20],"min":[-20,-10,0]})");
    // A single vertex gives a box of no size, which cannot be mistaken for the object's box; the
    // two opposite corners above span the same box as the whole cube.
    selection.elements.vertices = {0};
    t.document().setSelection(selection);
    EXPECT_EQ(t.call("bounds", R"({"elements":true})"), R"({"max":[-20,-10,0],"min":[-20,-10,0]})");
    EXPECT_EQ(t.call("bounds", R"({"elements":false})"), objectBox);
    // In an edit mode the pivot follows the selected elements, here the one vertex, and not the
    // object.
    EXPECT_NE(t.call("state").find(R"("pivot":[-20,-10,0])"), std::string::npos);
}

TEST(StateCalls, EvaluatedMeshIsWrittenWithShortestFloats) {
    TestCore t;
    // The values test the number format: 0.1 and one third have no exact float, and each is
    // written with the fewest digits that read back as the same float. The last constructor
    // argument turns smooth shading on.
    const ObjectID id = t.mesh(Mesh({{0.1f, 0, 0}, {1e-7f, -2.5f, 0}, {0, 3, 1.0f / 3.0f}}, FaceList{{0, 1, 2}}, true),
                               "Shard", std::nullopt);
    EXPECT_EQ(t.call("evaluatedMesh", idArgs(id)),
              R"({"positions":[0.1,0,0,1e-07,-2.5,0,0,3,0.33333334],"faces":[[0,1,2]],"smoothShading":true})");
    // the modifiers apply: a mirror across x doubles the vertices
    t.apply(command::AddModifier{id, MirrorSettings{0, false, 0}});
    // The copy negates x and numbers its vertices from 3, so 0, 1, 2 become 3, 4, 5. Its face is
    // listed backwards as 5, 4, 3, because mirroring would otherwise turn it inside out. The
    // vertex at x = 0 is still doubled, and its negated zero is written as plain 0.
    EXPECT_EQ(t.call("evaluatedMesh", idArgs(id)),
              R"({"positions":[0.1,0,0,1e-07,-2.5,0,0,3,0.33333334,-0.1,0,0,-1e-07,-2.5,0,0,3,0.33333334],)"
              R"("faces":[[0,1,2],[5,4,3]],"smoothShading":true})");
}

// The overlay's three groups, lines, dots and face fills, each with positions, colours and indices
// of its own.
struct OverlayBuffers {
    std::vector<float> linePositions, lineColors, dotPositions, dotColors, facePositions, faceColors;
    std::vector<uint32_t> lineIndices, dotIndices, faceIndices;
};

// Splits the bytes in their stored order. The counts come in pairs of vertices and indices for
// lines, dots and faces; a vertex has three position floats and four colour floats. The final
// check that all bytes were used catches a layout with anything extra at its end.
OverlayBuffers readOverlay(const CallOutput& out, const std::array<size_t, 6>& counts) {
    OverlayBuffers b;
    size_t at = 0;
    b.linePositions = readArray<float>(out.bytes, at, 3 * counts[0]);
    b.lineColors = readArray<float>(out.bytes, at, 4 * counts[0]);
    b.lineIndices = readArray<uint32_t>(out.bytes, at, counts[1]);
    b.dotPositions = readArray<float>(out.bytes, at, 3 * counts[2]);
    b.dotColors = readArray<float>(out.bytes, at, 4 * counts[2]);
    b.dotIndices = readArray<uint32_t>(out.bytes, at, counts[3]);
    b.facePositions = readArray<float>(out.bytes, at, 3 * counts[4]);
    b.faceColors = readArray<float>(out.bytes, at, 4 * counts[4]);
    b.faceIndices = readArray<uint32_t>(out.bytes, at, counts[5]);
    EXPECT_EQ(at, out.bytes.size());
    return b;
}

// Four floats per vertex, red, green, blue and opacity. The vertex must be within the array, as
// the range is not checked.
std::vector<float> colorAt(const std::vector<float>& colors, size_t vertex) {
    return {colors.begin() + std::ptrdiff_t(4 * vertex), colors.begin() + std::ptrdiff_t(4 * vertex + 4)};
}

// The lone triangle (EngineTestUtil.h) at (0, 0, 5), vertices 0 and 1 selected, 0 tapped last. Topology
// edges in first-seen order: (0,1), (1,2), (0,2); every vertex normal is (0, 0, 1).
TEST(StateCalls, OverlayOfATriangleInVertexMode) {
    TestCore t;
    const ObjectID id = t.mesh(triangle(), "Tri", Vec3{0, 0, 5});
    t.select({id});
    EXPECT_EQ(t.call("overlay"), "null");  // object mode
    t.call("setEditMode", R"({"mode":"vertex"})");
    Selection selection = t.document().selection();
    selection.elements.vertices = {0, 1};
    t.document().setSelection(selection);
    // Stands in for a tap. Vertex 0 is then both selected and last picked, which gives its dot a
    // colour of its own.
    t.engine().lastPickedVertex = 0;

    CallOutput light = t.output("overlay", R"({"dotRadius":1,"dark":false})");
    // Three edges become prisms of 8 vertices and 24 indices, which makes 24 and 72. Three dots
    // have 6 vertices and 8 triangles each, which makes 18 and 72. There is no face fill in vertex
    // mode.
    EXPECT_EQ(light.json, R"({"revision":1,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,5,1],"counts":[24, 72, 18, 72, 0, 0]})");
    OverlayBuffers b = readOverlay(light, {24, 72, 18, 72, 0, 0});
    const std::vector<float> selected{1.0f, 0.4196f, 0.3765f, 1}, wireLight{0.1647f, 0.1647f, 0.1647f, 0.85f};
    // edge (0,1) has both ends selected; (1,2) and (0,2) do not
    for (size_t v = 0; v < 24; ++v) EXPECT_EQ(colorAt(b.lineColors, v), v < 8 ? selected : wireLight) << v;
    // its first prism corners: A +- U, A +- V with A = (0, 0, 0.18), U = (0, 0.28, 0), V = (0, 0, 0.28)
    const Vec3 expectedCorners[4] = {{0, 0.28f, 0.18f}, {0, 0, 0.46f}, {0, -0.28f, 0.18f}, {0, 0, -0.1f}};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_TRUE(near(Vec3(b.linePositions[3 * k], b.linePositions[3 * k + 1], b.linePositions[3 * k + 2]),
                         expectedCorners[k], 1e-6f));
    // Each prism uses 24 indices, so the second one starts at index 24. Corners 8 to 11 lie at one
    // end of the edge and 12 to 15 at the other; these six indices are the two triangles of one
    // side.
    EXPECT_EQ(std::vector<uint32_t>(b.lineIndices.begin() + 24, b.lineIndices.begin() + 30),
              (std::vector<uint32_t>{8, 9, 13, 8, 13, 12}));  // the second prism starts at vertex 8
    // dots: the tapped vertex, a selected one, a plain one
    EXPECT_EQ(colorAt(b.dotColors, 0), (std::vector<float>{1.0f, 0.6314f, 0.5922f, 1}));
    EXPECT_EQ(colorAt(b.dotColors, 6), selected);
    EXPECT_EQ(colorAt(b.dotColors, 12), (std::vector<float>{0.1882f, 0.1882f, 0.1882f, 1}));
    EXPECT_EQ(std::vector<float>(b.dotPositions.begin() + 36, b.dotPositions.begin() + 42),
              (std::vector<float>{1, 10, 0, -1, 10, 0}));  // vertex 2 +- (1, 0, 0)

    // the same key gives the same overlay; another background builds anew
    EXPECT_EQ(t.output("overlay", R"({"dotRadius":1,"dark":false})").json, light.json);
    CallOutput dark = t.output("overlay", R"({"dark":true})");
    EXPECT_EQ(dark.json.substr(0, 13), R"({"revision":2)");
    // Vertex 23 is the last of the third edge, which is not selected, so it has the plain wire
    // colour for a dark background.
    EXPECT_EQ(colorAt(readOverlay(dark, {24, 72, 18, 72, 0, 0}).lineColors, 23),
              (std::vector<float>{0.78f, 0.78f, 0.78f, 0.85f}));

    // all three corners select the face: its fill sits half a lift above the plane; no dots in face mode
    t.call("setEditMode", R"({"mode":"face"})");
    t.call("selectAll");
    CallOutput face = t.output("overlay", R"({"dark":true,"dotRadius":2})");
    EXPECT_EQ(face.json, R"({"revision":3,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,5,1],"counts":[24, 72, 0, 0, 3, 3]})");
    b = readOverlay(face, {24, 72, 0, 0, 3, 3});
    EXPECT_EQ(b.faceIndices, (std::vector<uint32_t>{0, 1, 2}));
    // The lift grows with the dot radius: at radius 1 the edges were raised by 0.18, so at radius
    // 2 the lift is 0.36 and half of it is 0.18 again.
    EXPECT_TRUE(near(Vec3(b.facePositions[3], b.facePositions[4], b.facePositions[5]), Vec3(10, 0, 0.18f), 1e-6f));
    EXPECT_EQ(colorAt(b.faceColors, 2), (std::vector<float>{1.0f, 0.4196f, 0.3765f, 0.28f}));

    t.apply(command::SetVisibility{{id}, false});
    // The object is still being edited, but a hidden one gets no overlay.
    EXPECT_EQ(t.call("overlay"), "null");
}

TEST(StateCalls, RenderProjectHoldsTheDisplayScenesEvaluatedMeshes) {
    TestCore t;
    const ObjectID id = t.cube();
    const ObjectID other = t.cube({50, 0, 10});
    t.apply(command::AddModifier{id, SubdivisionSettings{1}});
    t.select({other});
    // Moves the second cube in a preview only, so its position in the project shows which scene
    // was written.
    t.callWithCommand("preview", R"({"translate":{"_0":[{"rawValue":")" + other.text() + R"("}],"by":[0,5,0]}})");
    CallOutput out = t.output("renderProject");
    ASSERT_EQ(out.json, R"({"ok":true})");
    auto project = readProject(std::string_view(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size()));
    // The project below may be read only if parsing succeeded, so the test stops here otherwise.
    ASSERT_TRUE(project.ok());
    ASSERT_EQ(project->scene.objects.size(), 2u);
    // The modifier's result is already in the mesh, with 24 faces in place of 6. Keeping the
    // modifier as well would subdivide a second time when the project is evaluated.
    EXPECT_TRUE(project->scene.objects[0].modifiers.empty());
    EXPECT_EQ(project->scene.objects[0].mesh.faceCount(), 24u);
    // The y of 5 comes from the preview; the committed cube is still at y = 0.
    EXPECT_EQ(project->scene.objects[1].transform.position, Vec3(50, 5, 10));
    EXPECT_EQ(project->selection.objects, std::set<ObjectID>{other});
    EXPECT_FALSE(project->cameraState);
    EXPECT_EQ(project->createdAt, project->modifiedAt);
}

TEST(StateCalls, SummaryDescribesTheVisibleObjects) {
    TestCore t;
    const ObjectID a = t.cube({0, 0, 10}, {20, 10, 5});
    t.mesh(triangle(), "Tri", Vec3{-2.5f, 0.25f, 1});
    t.select({a});
    // The size is that of both boxes together. In y the cube spans -5..5 and the triangle
    // 0.25..10.25, so 15.25; in z from the triangle at 1 to the cube's top at 12.5, so 11.5. The
    // text gives the centre of each box, not the object's position: the triangle's y centre of
    // 5.25 is written as 5.3, while the size key is not rounded. Twelve triangles and one make 13.
    EXPECT_EQ(t.call("summary"),
              R"({"objects":2,"selectedName":"Cube","selectedObjects":1,"size":[20,15.25,11.5],)"
              R"j("text":"Cube (cube, 20×10×5 mm at 0, 0, 10)\nTri (mesh, 10×10×0 mm at 2.5, 5.3, 1)",)j"
              R"("triangles":13,"visibleObjects":2})");
    // One decimal at most, with halves rounded away from zero and a trailing .0 dropped, so
    // 1234.96 becomes 1235. A small negative value gives 0 without a minus sign, and a value that
    // is not a number also gives 0.
    const std::pair<double, const char*> numbers[] = {
        {20, "20"}, {2.5, "2.5"}, {-0.04, "0"}, {-1.26, "-1.3"}, {0.05, "0.1"}, {1234.96, "1235"}, {NAN, "0"},
    };
    for (const auto& [value, text] : numbers) EXPECT_EQ(summaryNumber(value), text) << value;
}

}  // namespace
}  // namespace glyptane
