// importVerdict and importFile through the core's call interface: the verdict record, one undo step or
// a new document, and failures that leave the document as it was.
#include <gtest/gtest.h>

#include "core/engine/EngineDocument.h"
#include "core/exchange/tests/ImportTestUtil.h"
#include "core/interface/CoreCall.h"

namespace glyptane {
namespace {

using testing::binarySTL;
using testing::bytesOf;
using testing::tetrahedronCorners;

// Drives a Core with JSON arguments and model bytes, as a caller of the interface would, and
// checks both the JSON answer and the document behind it. Most tests first put a cube into the
// scene with kAddCube, so that an import has something to join, replace or leave alone. The
// answers are compared as text, whole where they are predictable and in part where they contain
// new object ids. kAddCube holds its command as JSON text inside a JSON string, which is why its
// inner quotes are escaped.
constexpr char kAddCube[] =
    R"({"command":"{\"addPrimitive\":{\"_0\":{\"kind\":\"cube\",\"size\":[20,20,20],\"segments\":1,\"rings\":1}}}"})";

// Two tetrahedra in two OBJ parts.
const char* kTwoParts =
    "o Left\nv 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\n"
    "o Right\nv 20 0 0\nv 30 0 0\nv 20 10 0\nv 20 0 10\nf -4 -2 -3\nf -4 -3 -1\nf -3 -2 -1\nf -4 -1 -2\n";

// Googletest builds a new fixture for each test, so every test starts with its own Core and no
// document carries over.
class ImportCall : public ::testing::Test {
protected:
    // Asks the core for its document on each call instead of keeping a reference across calls that
    // may replace it.
    Document& document() { return core.engineDocument()->document; }
    Core core;
};

TEST_F(ImportCall, VerdictReportsTheCountLimitsAndOfferedTarget) {
    const auto tetra = binarySTL(tetrahedronCorners());
    // Without memory figures in the arguments the lower limits apply. The simplify target is
    // capped by the model: for four triangles it is 4.
    EXPECT_EQ(core.call("importVerdict", R"({"fileName":"t.stl"})", tetra).json,
              R"({"fileName":"t.stl","maxTriangles":1500000,"simplifyCeiling":4000000,"simplifyTarget":4,)"
              R"("triangles":4,"verdict":"importDirectly"})");
    // a larger machine raises the limits
    EXPECT_EQ(core.call("importVerdict",
                        R"({"fileName":"t.stl","physicalMemory":17179869184,"availableMemory":8589934592})", tetra)
                  .json,
              R"({"fileName":"t.stl","maxTriangles":6000000,"simplifyCeiling":16000000,"simplifyTarget":4,)"
              R"("triangles":4,"verdict":"importDirectly"})");
    // The bytes are a good STL, so it is the file name's extension that decides the format and
    // refuses the file.
    EXPECT_EQ(core.call("importVerdict", R"({"fileName":"model.ply"})", tetra).json,
              R"({"error":{"args":["model.ply"],"key":"import.unsupported"},"ok":false})");
    // A binary STL needs an 80-byte header and a 4-byte count before any triangle; 83 bytes is one
    // short of that, and the text doesn't begin with "solid" either.
    EXPECT_EQ(core.call("importVerdict", R"({"fileName":"x.stl"})", std::vector<uint8_t>(83, 'x')).json,
              R"({"error":{"args":["x.stl"],"key":"import.unreadable"},"ok":false})");
}

TEST_F(ImportCall, AnImportIsOneUndoStep) {
    core.call("apply", kAddCube);
    const int64_t revision = document().revision();
    const auto result = core.call("importFile", R"({"fileName":"pair.obj","label":"Import Model"})", bytesOf(kTwoParts));
    ASSERT_NE(result.json.find(R"("notes":[["import.note.yUp"]],"ok":true)"), std::string::npos) << result.json;
    const Scene& scene = document().scene();
    // The cube keeps index 0 and the two parts are appended in file order.
    ASSERT_EQ(scene.objects.size(), 3u);
    EXPECT_EQ(scene.objects[1].name, "Left");
    EXPECT_EQ(scene.objects[2].name, "Right");
    // The ids are new on each run, so they are looked up in the answer and can't be part of a
    // fixed text.
    EXPECT_NE(result.json.find(scene.objects[1].id.text()), std::string::npos);
    EXPECT_NE(result.json.find(scene.objects[2].id.text()), std::string::npos);
    // Two objects arrive but the revision rises by one, which is what lets a single undo below
    // take both away and leave the cube.
    EXPECT_EQ(document().revision(), revision + 1);
    EXPECT_EQ(document().undoStack().back().label, "Import Model");
    EXPECT_EQ(core.call("undo", "{}").json, R"({"ok":true})");
    EXPECT_EQ(document().scene().objects.size(), 1u);
    EXPECT_EQ(core.call("redo", "{}").json, R"({"ok":true})");
    EXPECT_EQ(document().scene().objects.size(), 3u);
}

TEST_F(ImportCall, AsANewDocumentItReplacesTheSceneWithTheImportSelected) {
    core.call("apply", kAddCube);
    const auto result = core.call("importFile", R"({"fileName":"pair.obj","asNewDocument":true})", bytesOf(kTwoParts));
    ASSERT_NE(result.json.find(R"("ok":true)"), std::string::npos) << result.json;
    const Scene& scene = document().scene();
    ASSERT_EQ(scene.objects.size(), 2u);
    EXPECT_EQ(document().selection().objects.size(), 2u);
    EXPECT_EQ(document().selection().active, scene.objects[1].id);
    // The step that added the cube is gone as well: undo can't lead back into the replaced
    // document.
    EXPECT_TRUE(document().undoStack().empty());
}

TEST_F(ImportCall, AFailedImportChangesNothing) {
    core.call("apply", kAddCube);
    const int64_t revision = document().revision();
    // The saved project is compared byte for byte after each failure, which also catches changes
    // that don't raise the revision.
    const auto before = core.call("projectData", "{}").bytes;
    struct Case {
        const char* args;
        std::vector<uint8_t> bytes;
        const char* answer;
    };
    // In order: a face naming vertices 2 and 3 when only one exists; points without a face, asked
    // for as a new document, so the old one must survive; one byte over the limit of 250 * 1024 *
    // 1024 = 262144000; and arguments without a file name, so no extension tells the format.
    const Case cases[] = {
        {R"({"fileName":"bad.obj"})", bytesOf("v 0 0 0\nf 1 2 3\n"),
         R"({"error":{"args":["bad.obj"],"key":"import.unreadable"},"ok":false})"},
        {R"({"fileName":"points.obj","asNewDocument":true})", bytesOf("v 1 2 3\n"),
         R"({"error":{"args":["points.obj"],"key":"import.empty"},"ok":false})"},
        {R"({"fileName":"big.stl"})", std::vector<uint8_t>(262144001, 0),
         R"({"error":{"args":["big.stl","262144001","262144000"],"key":"import.fileTooLarge"},"ok":false})"},
        {R"({})", bytesOf(kTwoParts), R"({"error":{"args":[""],"key":"import.unsupported"},"ok":false})"},
    };
    // All cases run on the same document, so a change left by one would also show in those after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(core.call("importFile", c.args, c.bytes).json, c.answer);
        EXPECT_EQ(document().revision(), revision);
        EXPECT_EQ(core.call("projectData", "{}").bytes, before);
    }
}

TEST_F(ImportCall, SimplifyToDecimatesAndNotes) {
    const auto result =
        core.call("importFile", R"({"fileName":"spot.obj","simplifyTo":1000})", testing::modelBytes("spot.obj"));
    // The note gives the triangle count before simplifying, 5856, not the count reached.
    EXPECT_NE(result.json.find(R"("notes":[["import.note.yUp"],["import.note.simplified","5856"]],"ok":true)"),
              std::string::npos)
        << result.json;
    ASSERT_EQ(document().scene().objects.size(), 1u);
    EXPECT_LE(document().scene().objects[0].mesh.triangleCount(), 1000u);
    // The target is an upper bound that the decimator may undershoot; the lower limit catches a
    // mesh reduced far more than asked.
    EXPECT_GE(document().scene().objects[0].mesh.triangleCount(), 900u);
}

}  // namespace
}  // namespace glyptane
