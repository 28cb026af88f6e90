// The document's calls through the core's call interface: answers, error envelopes, and that a failed
// open leaves the document untouched.
#include <gtest/gtest.h>

#include "core/document/ProjectFile.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONValue.h"

namespace glyptane {
namespace {

// A command is an object with one key, the command's name. Arguments without a label go under _0,
// _1 and so on, and labelled ones under their label, as "by" in the translate commands below.
const char* kAddCube = R"({"addPrimitive":{"_0":{"kind":"cube","size":[20,20,20],"segments":1,"rings":1}}})";

std::string commandArgs(const std::string& command) {
    // The command travels as JSON text inside a JSON string, so its quotes must be escaped:
    // {"a":1} is sent as {"command":"{\"a\":1}"}.
    std::string args = "{\"command\":";
    json::appendString(args, command);
    return args + "}";
}

// The span doesn't own the bytes, so the text must outlive the call it is passed to. A temporary
// written inside the call expression lives long enough.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Looked up again for each check instead of being kept, since opening a project replaces the
// document.
const Document& documentOf(Core& core) { return core.engineDocument()->document; }

TEST(DocumentCalls, ApplyAnswersCreatedIdsOrTheErrorEnvelope) {
    Core core;
    CallOutput added = core.call("apply", commandArgs(kAddCube));
    // Ids are made at run time, so the expected answers are built from the id the document holds.
    // at(0) throws if the cube is missing, where an index would read past the end.
    const std::string id = documentOf(core).scene().objects.at(0).id.text();
    EXPECT_EQ(added.json, "{\"created\":[\"" + id + "\"],\"ok\":true}");
    const std::string move = R"({"translate":{"_0":[{"rawValue":")" + id + R"("}],"by":[1,0,0]}})";
    EXPECT_EQ(core.call("apply", commandArgs(move)).json, "{\"created\":[],\"ok\":true}");

    struct Case {
        std::string args;
        std::string expected;
    };
    // In order: no command argument, which is read as empty text; an unknown command; a blank
    // name; an empty id list; and a well-formed id that belongs to no object. Comparing the whole
    // text also fixes the order of the keys.
    const Case cases[] = {
        {"{}", R"({"error":{"args":["The command is not JSON: The document is empty. at offset 0"],"key":"engine.badJSON"},"ok":false})"},
        {commandArgs(R"({"teleport":{}})"), R"({"error":{"args":["Unknown command \"teleport\""],"key":"engine.badJSON"},"ok":false})"},
        {commandArgs(R"({"renameObject":{"_0":{"rawValue":")" + id + R"("},"_1":" "}})"),
         R"({"error":{"args":["Names can't be empty."],"key":"command.invalidParameter"},"ok":false})"},
        {commandArgs(R"({"deleteObjects":{"_0":[]}})"), R"({"error":{"args":[],"key":"command.invalidSelection"},"ok":false})"},
        {commandArgs(R"({"applyModifiers":{"_0":{"rawValue":"00000000-0000-4000-8000-000000000000"}}})"),
         R"({"error":{"args":[],"key":"command.objectNotFound"},"ok":false})"},
    };
    for (const Case& c : cases) EXPECT_EQ(core.call("apply", c.args).json, c.expected) << c.args;
    // The add and the move each raised the revision by one from 0, and the five refusals left it
    // alone.
    EXPECT_EQ(documentOf(core).revision(), 2);
}

TEST(DocumentCalls, UndoRedoAndGroups) {
    Core core;
    // Having nothing to undo is not an error: the answer is ok false without an error envelope.
    EXPECT_EQ(core.call("undo", "").json, "{\"ok\":false}");
    core.call("apply", commandArgs(kAddCube));
    const std::string id = documentOf(core).scene().objects.at(0).id.text();
    const std::string move = R"({"translate":{"_0":[{"rawValue":")" + id + R"("}],"by":[1,0,0]}})";
    const std::string group = R"({"label":"Nudge","commands":[)" + move + "," + move + "," + kAddCube + "]}";
    CallOutput grouped = core.call("applyGroup", commandArgs(group));
    // An ASSERT, because the next line indexes the second object.
    ASSERT_EQ(documentOf(core).scene().objects.size(), 2u);
    // The first cube existed before the group, so the answer lists just the one the group added.
    EXPECT_EQ(grouped.json, "{\"created\":[\"" + documentOf(core).scene().objects[1].id.text() + "\"],\"ok\":true}");
    EXPECT_EQ(documentOf(core).undoStack().back().label, "Nudge");
    EXPECT_EQ(core.call("undo", "").json, "{\"ok\":true}");
    // One undo takes back the group's three commands together, leaving the cube from before it.
    EXPECT_EQ(documentOf(core).scene().objects.size(), 1u);
    EXPECT_EQ(core.call("redo", "").json, "{\"ok\":true}");
    EXPECT_EQ(core.call("redo", "").json, "{\"ok\":false}");

    // Revision 0 was the empty document, so a group prepared against it must be refused instead of
    // being applied to a scene that has changed since.
    const std::string stale = R"({"label":"Fix","commands":[)" + move + R"(],"ifRevision":0})";
    EXPECT_EQ(core.call("applyGroup", commandArgs(stale)).json,
              R"({"error":{"args":[],"key":"engine.changedMeanwhile"},"ok":false})");
    EXPECT_EQ(core.call("applyGroup", commandArgs(R"({"label":"Empty","commands":[]})")).json,
              R"({"created":[],"ok":true})");
    // A missing label, an unknown command, a missing command list, and a revision given as text
    // instead of a number.
    for (const char* bad : {R"({"commands":[]})", R"({"label":"X","commands":[{"nope":{}}]})", R"({"label":"X"})",
                            R"({"label":"X","commands":[],"ifRevision":"3"})"}) {
        EXPECT_NE(core.call("applyGroup", commandArgs(bad)).json.find("\"key\":\"engine.badJSON\""), std::string::npos)
            << bad;
    }
}

TEST(DocumentCalls, BudgetAndReset) {
    Core core;
    // A budget given as text is answered with ok, and the budget afterwards is 268435456 bytes
    // (256 x 1024 x 1024), the same value a new document starts with at the end of this test.
    EXPECT_EQ(core.call("setUndoMemoryBudget", R"({"bytes":"256"})").json, "{\"ok\":true}");
    EXPECT_EQ(documentOf(core).undoMemoryBudget(), 268435456);
    EXPECT_EQ(core.call("setUndoMemoryBudget", R"({"bytes":0})").json, "{\"ok\":true}");
    EXPECT_EQ(core.call("setUndoMemoryBudget", R"({"bytes":4096})").json, "{\"ok\":true}");
    EXPECT_EQ(documentOf(core).undoMemoryBudget(), 4096);
    // Gives reset an object and an undo entry to clear, so the two empty checks below mean
    // something.
    core.call("apply", commandArgs(kAddCube));
    EXPECT_EQ(core.call("reset", "").json, "{\"ok\":true}");
    EXPECT_TRUE(documentOf(core).scene().objects.empty());
    EXPECT_TRUE(documentOf(core).undoStack().empty());
    EXPECT_EQ(documentOf(core).undoMemoryBudget(), 4096) << "reset keeps the budget";
    core.call("new", "");
    EXPECT_EQ(documentOf(core).undoMemoryBudget(), 268435456) << "new starts with the default";
}

TEST(DocumentCalls, ProjectRoundTripAndAFailedOpenChangesNothing) {
    Core core;
    core.call("apply", commandArgs(kAddCube));
    core.call("apply", commandArgs(kAddCube));
    // The camera is an opaque string to the call. It happens to hold JSON here, so its quotes are
    // escaped once more.
    CallOutput saved = core.call("projectData", R"({"camera":"{\"distance\":80}"})");
    EXPECT_EQ(saved.json, "{\"ok\":true}");
    const std::string file(saved.bytes.begin(), saved.bytes.end());
    const Scene scene = documentOf(core).scene();

    Core other;
    // The second core gets its own budget and its own cube, so the checks can tell what the open
    // replaced (scene, selection, undo history) from what it kept (the budget).
    other.call("setUndoMemoryBudget", R"({"bytes":12345})");
    other.call("apply", commandArgs(kAddCube));
    EXPECT_EQ(other.call("openProjectData", "", bytesOf(file)).json,
              R"({"camera":"{\"distance\":80}","objects":2,"ok":true})");
    EXPECT_EQ(documentOf(other).scene(), scene);
    EXPECT_EQ(documentOf(other).selection(), documentOf(core).selection());
    EXPECT_TRUE(documentOf(other).undoStack().empty());
    EXPECT_EQ(documentOf(other).undoMemoryBudget(), 12345) << "the budget carries over";
    // the revision follows on from the replaced document's, so nothing taken from it (a print fix plan's
    // revision) can match the opened one
    EXPECT_EQ(documentOf(other).revision(), 2);

    // saving without a camera argument stores the camera the document was opened with
    CallOutput again = other.call("projectData", "{}");
    auto reread = readProject(std::string(again.bytes.begin(), again.bytes.end()));
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(std::string(reread->cameraState->begin(), reread->cameraState->end()), "{\"distance\":80}");

    // The eight bytes that begin a PNG file, as an example of binary data that is not a project.
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case failures[] = {
        {png, R"({"error":{"args":[],"key":"project.notAProject"},"ok":false})"},
        {"", R"({"error":{"args":[],"key":"project.notAProject"},"ok":false})"},
        {R"({"formatVersion":2})", R"({"error":{"args":["2"],"key":"project.newerVersion"},"ok":false})"},
        {R"({"formatVersion":0})", R"({"error":{"args":["0"],"key":"project.unsupportedVersion"},"ok":false})"},
    };
    // Both calls must refuse the same bytes with the same answer. The scene compared is the one
    // opened above, so a partial load would show.
    for (const Case& c : failures) {
        EXPECT_EQ(other.call("openProjectData", "", bytesOf(c.bytes)).json, c.expected);
        EXPECT_EQ(other.call("reencodeProject", "", bytesOf(c.bytes)).json, c.expected);
        EXPECT_EQ(documentOf(other).scene(), scene) << "a failed open leaves the document untouched";
    }
}

TEST(DocumentCalls, OpenAnswersTheCameraOnlyWhenItIsText) {
    Core core;
    // Writes an empty project with the given camera bytes and opens it in the same core, so each
    // answer differs by the camera alone.
    auto open = [&](const std::optional<std::vector<uint8_t>>& camera) {
        return core.call("openProjectData", "", bytesOf(writeProject({}, {}, Date{0}, Date{0}, camera))).json;
    };
    EXPECT_EQ(open(std::nullopt), R"({"objects":0,"ok":true})");
    // 0xFF can't occur in UTF-8. The camera is then left out of the answer, but the project still
    // opens.
    EXPECT_EQ(open(std::vector<uint8_t>{0xFF, 0xFE}), R"({"objects":0,"ok":true})") << "not UTF-8";
    EXPECT_EQ(open(std::vector<uint8_t>{'o', 'k'}), R"({"camera":"ok","objects":0,"ok":true})");
}

TEST(DocumentCalls, ReencodeNormalisesWithoutTouchingTheDocument) {
    // The clock is fixed because re-encoding stamps modifiedAt with the current time, which the
    // exact comparison below needs to know.
    setClockForTesting(*parseISODate("2030-01-02T03:04:05Z"));
    Core core;
    core.call("apply", commandArgs(kAddCube));
    const Scene scene = documentOf(core).scene();
    // Uneven spacing, a numeric date, a fraction of a second, missing element lists and an unknown
    // key, each of which the output below settles into one form.
    const std::string messy = R"({ "formatVersion" : 1, "appVersion" : "0.0.9", "createdAt" : 0,
        "modifiedAt" : "2020-01-01T00:00:00.5Z", "scene" : { "objects" : [] },
        "selection" : { "objects" : [], "elements" : { } }, "extra" : [1, 2] })";
    CallOutput out = core.call("reencodeProject", "", bytesOf(messy));
    setClockForTesting(std::nullopt);
    EXPECT_EQ(out.json, "{\"ok\":true}");
    // Keys come out sorted, the unknown key is gone and the empty element lists are written out.
    // The numeric date 0 reads as the start of 2001, and modifiedAt and appVersion are replaced
    // instead of copied.
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()),
              "{\n"
              "  \"appVersion\" : \"0.1.0\",\n"
              "  \"createdAt\" : \"2001-01-01T00:00:00Z\",\n"
              "  \"formatVersion\" : 1,\n"
              "  \"modifiedAt\" : \"2030-01-02T03:04:05Z\",\n"
              "  \"scene\" : {\n"
              "    \"objects\" : []\n"
              "  },\n"
              "  \"selection\" : {\n"
              "    \"elements\" : {\n"
              "      \"edges\" : [],\n"
              "      \"faces\" : [],\n"
              "      \"vertices\" : []\n"
              "    },\n"
              "    \"objects\" : []\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(documentOf(core).scene(), scene);
}

}  // namespace
}  // namespace glyptane
