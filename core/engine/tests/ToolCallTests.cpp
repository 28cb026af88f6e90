// runTool: the command each tool builds from the selection and the options, the refusals, the object-mode
// tools as one undo step, and that every tool leaves a closed box closed.
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/ToolCalls.h"
#include "core/engine/tests/EngineTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

constexpr const char* kOk = R"({"ok":true})";

// The options travel as a JSON string inside the JSON arguments, not as a nested object. Because
// appendString quotes them, even option text that isn't JSON leaves the outer call well formed,
// which the defaults test depends on.
std::string toolArgs(std::string_view tool, std::string_view options = "{}") {
    std::string args = "{\"tool\":";
    json::appendString(args, tool);
    args += ",\"options\":";
    json::appendString(args, options);
    return args + "}";
}

// The arguments are pasted in raw, so a caller passes them already quoted: R"("face")" gives
// "args":["face"], and the default gives an empty list. Tests compare the whole reply as text, so
// key order and spacing here must match the engine's output exactly.
std::string refusal(std::string_view key, std::string_view args = "") {
    std::string out = "{\"error\":{\"args\":[";
    out += args;
    out += "],\"key\":\"";
    out += key;
    out += "\"},\"ok\":false}";
    return out;
}

// The eight-vertex box of the kernel's tests (bottom face 0, top face 1) as the edited object, in a mode,
// with the given elements selected.
struct EditedBox {
    TestCore t;
    ObjectID id;

    // The object is selected before the mode is entered, and the elements are put straight into
    // the document's selection afterwards. The undo entries are counted last, so newSteps() leaves
    // out whatever the setup itself recorded.
    explicit EditedBox(std::string_view mode, MeshSelection elements = {}) {
        id = t.mesh(box(), "Box");
        t.select({id});
        EXPECT_EQ(t.call("setEditMode", std::string("{\"mode\":\"") + std::string(mode) + "\"}"), kOk);
        Selection selection = t.document().selection();
        selection.elements = std::move(elements);
        t.document().setSelection(selection);
        steps = t.document().undoStack().size();
    }
    size_t steps = 0;  // undo entries before the tool ran
    size_t newSteps() { return t.document().undoStack().size() - steps; }
    // Looks the object up again on each call and returns a reference into the document, so a test
    // that wants the mesh from before a tool has to copy it.
    const Mesh& mesh() { return object(t.document(), id).mesh; }
    std::string run(std::string_view tool, std::string_view options = "{}") { return t.call("runTool", toolArgs(tool, options)); }
};

// A MeshSelection is filled in the order vertices, edges, faces; these three helpers each set one
// of the sets and leave the others empty.
MeshSelection faces(std::set<int32_t> f) { return {{}, {}, std::move(f)}; }
MeshSelection vertices(std::set<VertexIndex> v) { return {std::move(v), {}, {}}; }
MeshSelection edges(std::set<EdgeKey> e) { return {{}, std::move(e), {}}; }

// Starts from minus infinity so that a mesh lying wholly below z = 0 still gives its true top; a
// mesh without positions gives minus infinity.
float topZ(const Mesh& mesh) {
    float z = -INFINITY;
    for (const Vec3& p : mesh.positions()) z = std::max(z, p.z);
    return z;
}

// Runs each tool on a fresh box, checks the label, the single undo entry and the element counts,
// then undoes and expects the very mesh it started from.
TEST(RunTool, EachToolBuildsItsCommandFromTheSelectionAsOneUndoStepAndKeepsTheBoxClosed) {
    struct Case {
        const char* name;
        const char* mode;
        MeshSelection selection;
        const char* tool;
        const char* options;
        const char* label;
        // Zero means the count isn't checked, not that the mesh should be empty.
        size_t vertices, faces;
        // False only skips the closedness checks; it doesn't assert that the result is open.
        bool closed;
    };
    // The counts follow from the box's 8 vertices, 12 edges and 6 faces. Extruding the top adds 4
    // vertices and 4 side faces: 12 and 10. Six individual insets add 4 vertices and 4 faces each:
    // 32 and 30. Two loop cuts add 4 and 4 per cut: 16 and 14. Subdividing everything gives 8 + 12
    // + 6 = 26 vertices and 6 * 4 = 24 faces. Deleting a vertex takes its three faces along,
    // deleting an edge its two.
    const Case cases[] = {
        {"extrude of the top by the default 10 mm", "face", faces({1}), "extrude", "{}", "Extrude", 12, 10, true},
        {"extrude in face mode takes the faces that selected vertices span", "face", vertices({4, 5, 6, 7}), "extrude", "{}", "Extrude", 12, 10, true},
        {"inset of the top", "face", faces({1}), "inset", R"({"insetThicknessMm":3})", "Inset", 12, 10, true},
        {"individual insets of the faces that two opposite faces span: all six", "face", faces({0, 1}), "inset", R"({"insetIndividual":true})", "Inset", 32, 30, true},
        {"bevel of the edges around the top, 2 segments", "edge", faces({1}), "bevel", R"({"bevelSegments":2})", "Bevel", 0, 0, true},
        {"bevel of one vertex", "vertex", vertices({6}), "bevel", R"({"bevelWidthMm":2})", "Bevel", 10, 7, true},
        {"loop cut across the smallest selected edge, 2 cuts", "edge", edges({EdgeKey(0, 1), EdgeKey(1, 2)}), "loopCut", R"({"loopCuts":2})", "Loop Cut", 16, 14, true},
        {"loop cut with 0 cuts makes one", "face", faces({1}), "loopCut", R"({"loopCuts":0})", "Loop Cut", 12, 10, true},
        {"subdivide of one face", "face", faces({1}), "subdivide", "{}", "Subdivide", 0, 0, true},
        {"subdivide of everything", "vertex", {}, "subdivide", "{}", "Subdivide", 26, 24, true},
        {"merge at the centre of the top", "vertex", vertices({4, 5, 6, 7}), "merge", "{}", "Merge", 5, 5, false},
        {"merge by distance with nothing selected", "vertex", {}, "merge", R"({"mergeMode":"byDistance","mergeDistanceMm":25})", "Merge", 0, 0, false},
        {"delete one vertex", "vertex", vertices({6}), "delete", "{}", "Delete", 7, 3, false},
        {"delete one edge", "edge", edges({EdgeKey(5, 6)}), "delete", "{}", "Delete", 8, 4, false},
        {"delete one face", "face", faces({1}), "delete", "{}", "Delete", 8, 5, false},
        {"flip normals of everything", "face", {}, "flipNormals", "{}", "Flip Normals", 8, 6, true},
        {"recalculate normals", "face", faces({1}), "recalcNormals", "{}", "Recalculate Normals", 8, 6, true},
        {"shade smooth", "edge", {}, "shadeSmooth", "{}", "Shade Smooth", 8, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedBox e(c.mode, c.selection);
        // A copy, since the tool replaces the geometry that mesh() refers to and the undo check
        // below needs the old one.
        const Mesh before = e.mesh();
        // A failed ASSERT leaves the whole test, so the cases after it don't run; the trace above
        // tells which one stopped it.
        ASSERT_EQ(e.run(c.tool, c.options), kOk);
        const Mesh& after = e.mesh();
        EXPECT_EQ(e.newSteps(), 1u);
        EXPECT_EQ(e.t.document().undoStack().back().label, c.label);
        if (c.vertices) {
            EXPECT_EQ(after.vertexCount(), c.vertices);
        }
        if (c.faces) {
            EXPECT_EQ(after.faceCount(), c.faces);
        }
        if (c.closed) {
            EXPECT_TRUE(isClosedAndOriented(after));
            EXPECT_TRUE(hasNoDegenerateFace(after));
        }
        EXPECT_TRUE(e.t.document().undo());
        EXPECT_EQ(e.mesh(), before);
    }
}

TEST(RunTool, OptionsThatAreNotJSONOrMistypedReadAsDefaults) {
    // In turn: text that doesn't parse, empty text, valid JSON that isn't an object, a value of
    // the wrong type, and null. All five must still extrude by the default distance.
    const char* options[] = {"not json", "", "[1,2]", R"({"extrudeDistanceMm":"far"})", R"({"extrudeDistanceMm":null})"};
    for (const char* text : options) {
        SCOPED_TRACE(text);
        EditedBox e("face", faces({1}));
        ASSERT_EQ(e.run("extrude", text), kOk);
        EXPECT_FLOAT_EQ(topZ(e.mesh()), 20.0f);  // the box's top at z = 10 pushed out by 10 mm
    }
    // Each field is decoded on its own: 3.0 counts as the integer 3, 2.5 falls back without
    // disturbing its neighbours, and the unknown key "extra" is ignored.
    EditToolOptions decoded = decodeEditToolOptions(
        R"({"extrudeDistanceMm":-4.5,"insetIndividual":true,"bevelSegments":3.0,"loopCuts":2.5,"mergeMode":"atFirst","mergeDistanceMm":0.5,"extra":1})");
    EXPECT_FLOAT_EQ(decoded.extrudeDistanceMm, -4.5f);
    EXPECT_TRUE(decoded.insetIndividual);
    EXPECT_EQ(decoded.bevelSegments, 3);
    EXPECT_EQ(decoded.loopCuts, 1);  // not an integer: the default
    EXPECT_EQ(decoded.mergeMode, command::MergeMode::atFirst);
    EXPECT_FLOAT_EQ(decoded.mergeDistanceMm, 0.5f);
}

// Compares the full reply for each refusal, then checks that mesh, selection and undo stack are as
// they were.
TEST(RunTool, RefusalsNameWhatIsMissingAndChangeNothing) {
    struct Case {
        const char* mode;
        MeshSelection selection;
        const char* tool;
        const char* options;
        std::string expected;
    };
    // Several cases do have a selection, but one that spans nothing the tool can use: vertices 0
    // and 1 span no face for the inset, and vertex 0 alone spans no edge for the bevel.
    const Case cases[] = {
        {"vertex", {}, "extrude", "{}", refusal("tool.extrude.empty", R"("vertex")")},
        {"face", {}, "delete", "{}", refusal("tool.delete.empty", R"("face")")},
        {"vertex", vertices({0, 1}), "inset", "{}", refusal("tool.inset.noFaces")},
        {"vertex", {}, "bevel", "{}", refusal("tool.bevel.noVertices")},
        {"edge", vertices({0}), "bevel", "{}", refusal("tool.bevel.noEdges")},
        {"edge", {}, "loopCut", "{}", refusal("tool.loopCut.tapEdge")},
        {"face", {}, "loopCut", "{}", refusal("tool.loopCut.needsEdge")},
        {"vertex", vertices({3}), "merge", "{}", refusal("tool.merge.needTwo")},
        {"vertex", vertices({3}), "merge", R"({"mergeMode":"atFirst"})", refusal("tool.merge.needTwo")},
        // by distance the command itself refuses a single vertex
        {"vertex", vertices({3}), "merge", R"({"mergeMode":"byDistance"})",
         refusal("command.invalidParameter", R"("Select two or more vertices to merge.")")},
        {"face", faces({1}), "inset", R"({"insetThicknessMm":0})",
         refusal("command.invalidParameter", R"("Inset thickness must be bigger than zero.")")},
        {"face", faces({1}), "frobnicate", "{}", refusal("engine.badJSON", R"("not a tool: frobnicate")")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " in " + c.mode);
        EditedBox e(c.mode, c.selection);
        const Mesh before = e.mesh();
        // Held by value, so that a refused tool that altered the selection would show up in the
        // comparison.
        const Selection selection = e.t.document().selection();
        EXPECT_EQ(e.run(c.tool, c.options), c.expected);
        EXPECT_EQ(e.mesh(), before);
        EXPECT_EQ(e.t.document().selection(), selection);
        EXPECT_EQ(e.newSteps(), 0u);
    }

    // The box is locked only after edit mode has been entered, so the refusal comes from running
    // the tool and not from the setup.
    EditedBox locked("face", faces({1}));
    locked.t.apply(command::SetLocked{{locked.id}, true});
    EXPECT_EQ(locked.run("extrude"), refusal("edit.locked", R"("Box")"));
}

// The tools run in sequence on the same document, so each block relies on the state left by the
// one before. Box C is never selected and shows that unselected objects stay untouched.
TEST(RunTool, InObjectModeTheNormalAndShadingToolsActOnEverySelectedObjectInOneStep) {
    TestCore t;
    const ObjectID a = t.mesh(box(), "A"), b = t.mesh(box(), "B", Vec3{40, 0, 0}), c = t.mesh(box(), "C", Vec3{80, 0, 0});
    t.select({});
    // Counted after the boxes exist; every later count is relative to this one.
    const size_t steps = t.document().undoStack().size();
    EXPECT_EQ(t.call("runTool", toolArgs("flipNormals")), refusal("tool.selectObject"));
    t.select({a, b});
    // Extrude works on mesh elements, so in object mode it is refused even though objects are
    // selected.
    EXPECT_EQ(t.call("runTool", toolArgs("extrude")), refusal("tool.needsEdit", R"("extrude")"));
    EXPECT_EQ(t.document().undoStack().size(), steps);

    ASSERT_EQ(t.call("runTool", toolArgs("flipNormals")), kOk);
    EXPECT_EQ(t.document().undoStack().size(), steps + 1);
    EXPECT_EQ(t.document().undoStack().back().label, "Flip Normals");
    // The signed volume is positive while the faces point outwards and turns negative when they
    // are flipped, so its sign shows the direction of the normals.
    EXPECT_LT(object(t.document(), a).mesh.signedVolume(), 0);
    EXPECT_LT(object(t.document(), b).mesh.signedVolume(), 0);
    EXPECT_GT(object(t.document(), c).mesh.signedVolume(), 0);

    // A and B are still inside out from the flip, which gives the recalculation something to put
    // right.
    ASSERT_EQ(t.call("runTool", toolArgs("recalcNormals")), kOk);
    EXPECT_EQ(t.document().undoStack().back().label, "Recalculate Normals");
    EXPECT_GT(object(t.document(), a).mesh.signedVolume(), 0);

    ASSERT_EQ(t.call("runTool", toolArgs("shadeSmooth")), kOk);
    // Three tools on two objects each make three entries; one entry per object would have made
    // six.
    EXPECT_EQ(t.document().undoStack().size(), steps + 3);
    EXPECT_EQ(t.document().undoStack().back().label, "Shade Smooth");
    EXPECT_TRUE(object(t.document(), a).mesh.smoothShading());
    EXPECT_TRUE(object(t.document(), b).mesh.smoothShading());
    EXPECT_FALSE(object(t.document(), c).mesh.smoothShading());

    // The first undo takes back the shading, the second the recalculation, which leaves A flipped
    // again.
    EXPECT_TRUE(t.document().undo());
    EXPECT_TRUE(t.document().undo());
    EXPECT_LT(object(t.document(), a).mesh.signedVolume(), 0);  // one undo took back both recalculations
}

}  // namespace
}  // namespace glyptane
