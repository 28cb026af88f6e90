// Requests too large for memory: each is refused with a message before the work starts, through the
// call interface, and leaves the document exactly as it was; the requests just inside the limits are
// accepted. In the wasm build the module's memory must not grow for a refusal beyond what reading the
// request itself takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/engine/tests/EngineTestUtil.h"
#include "geometry/MeshBudget.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// WebAssembly memory is counted in pages of 65,536 bytes and can grow but not shrink, so the
// difference between two readings is the growth between them. In a native build both readings are
// 0, so a growth check built on them passes trivially.
size_t memoryBytes() {
#ifdef __wasm__
    return __builtin_wasm_memory_size(0) * 65536;
#else
    return 0;  // natively the sanitizers watch every allocation instead
#endif
}

// The grid of segments x rings quads gives 2 x segments x rings triangles: 200 x 100 makes 40,000
// and 1000 x 1200 makes 2,400,000. A failed add is recorded by applyOk and answers an empty id
// instead of indexing an empty list.
ObjectID addTorus(TestCore& core, int64_t segments, int64_t rings) {
    PrimitiveSpec shape;
    shape.kind = PrimitiveKind::torus;
    shape.size = {60, 60, 10};
    shape.segments = segments;
    shape.rings = rings;
    auto ids = applyOk(core.document(), command::AddPrimitive{shape, Vec3{0, 0, 5}, std::nullopt, std::nullopt});
    return ids.empty() ? ObjectID{} : ids[0];
}

std::string rawID(const ObjectID& id) {
    return R"({"rawValue":")" + id.text() + R"("})";
}

// The modifier is spliced in unescaped, so it must already be one complete JSON value, as arrayOf
// and kSolidify are.
std::string addModifier(const ObjectID& id, const std::string& modifier) {
    return R"({"addModifier":{"_0":)" + rawID(id) + R"(,"_1":)" + modifier + "}}";
}

// The count includes the original: 100 on a 40,000-triangle mesh comes to 4,000,000 triangles.
std::string arrayOf(int64_t count) {
    return R"({"array":{"_0":{"constantOffset":[80,0,0],"count":)" + std::to_string(count) +
           R"(,"relativeOffset":[1.1,0,0],"useRelative":false}}})";
}

// Thickening a closed mesh adds a second shell, so it doubles the triangles, including those of an
// array placed before it.
const char* const kSolidify = R"({"solidify":{"_0":{"offset":-1,"thickness":2}}})";

// The command travels as a JSON string inside the arguments, not as a nested object, so its quotes
// must be escaped: {"a":1} becomes {"command":"{\"a\":1}"}.
std::string applyArgs(const std::string& command) {
    std::string args = R"({"command":)";
    json::appendString(args, command);
    return args + "}";
}

// Answers are compared as exact text, so the key order (args, key, ok) and the lack of spaces
// matter here. The args are escaped, while the key is pasted in as it is.
std::string error(const std::string& key, const std::vector<std::string>& args) {
    std::string out = R"({"error":{"args":[)";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ",";
        json::appendString(out, args[i]);
    }
    return out + R"(],"key":")" + key + R"("},"ok":false})";
}

std::string tooDetailed(const std::string& name) {
    return error(
        "command.invalidParameter",
        {"That would make " + name +
         " too detailed to hold in memory (more than 8,000,000 triangles). Use fewer levels, copies or segments."});
}

const std::string kSceneTooDetailed =
    error("command.invalidParameter", {"That would make the scene too detailed to hold in memory (more than 12,000,000 "
                                       "triangles in all). Remove or simplify something first."});
const std::string kEditTooDetailed = error("command.invalidParameter", {kTooDetailedMessage});
const std::string kProjectTooLarge = error("project.tooLarge", {});

// A project file of the document with each "modifiers" list replaced by the entry given.
std::string projectWithModifiers(TestCore& core, const std::string& modifier) {
    const CallOutput saved = core.output("projectData");
    std::string text(saved.bytes.begin(), saved.bytes.end());
    // This must match the spacing of the saved project exactly. With no match nothing would be
    // replaced, and the project would open without the modifiers that make it too large.
    const std::string empty = "\"modifiers\" : []";
    const std::string entry =
        R"("modifiers" : [{"id":"00000000-0000-4000-8000-000000000001","isEnabled":true,"modifier":)" + modifier + "}]";
    // The search resumes after the inserted entry, so new text is not scanned again. Every object
    // receives the same entry, including the same modifier id.
    for (size_t at = text.find(empty); at != std::string::npos; at = text.find(empty, at + entry.size()))
        text.replace(at, empty.size(), entry);
    return text;
}

struct Request {
    std::string name;
    // sets up the document, answering the call that is asked (name, argument text, input bytes)
    std::function<void(TestCore&, std::string& call, std::string& args, std::string& bytes)> setUp;
    std::string answer;
    // That is 16,777,216 bytes. Input built by setUp is not counted, because the first reading is
    // taken after it.
    size_t maxGrowth = 16 << 20;  // bytes the module's memory may grow by for a refusal
};

TEST(MemoryLimits, RequestsTooLargeForMemoryAreRefusedWithAMessageAndChangeNothing) {
    // torus sizes: segments x rings vertices and twice as many triangles
    const Request requests[] = {
        {"subdivision on a large mesh (2,400,000 triangles, 9,600,000 after one level)",
         [](TestCore& c, std::string& call, std::string& args, std::string&) {
             const ObjectID big = addTorus(c, 1000, 1200);
             call = "apply";
             args = applyArgs(addModifier(big, R"({"subdivision":{"_0":{"levels":1}}})"));
         },
         tooDetailed("Torus")},
        {"the Subdivide tool on the same mesh",
         [](TestCore& c, std::string& call, std::string& args, std::string&) {
             const ObjectID big = addTorus(c, 1000, 1200);
             call = "apply";
             // No faces are named, so the whole mesh is subdivided. The refusal is the general
             // edit message, whereas the subdivision modifier's names the object.
             args = applyArgs(R"({"subdivide":{"_0":)" + rawID(big) + "}}");
         },
         kEditTooDetailed},
        {"64 loop cuts across a ring of 65,000 quads",
         [](TestCore& c, std::string& call, std::string& args, std::string&) {
             // The mesh starts with 65,000 x 3 quads, or 390,000 triangles. Each cut across the
             // ring adds 65,000 quads, so 64 cuts add 8,320,000 triangles and the total is
             // 8,710,000.
             const ObjectID ring = addTorus(c, 65000, 3);
             call = "apply";
             args = applyArgs(R"({"loopCut":{"_0":)" + rawID(ring) + R"(,"cuts":64,"edge":{"a":0,"b":1}}})");
         },
         kEditTooDetailed},
        {"an array of 250 copies of a large mesh",
         [](TestCore& c, std::string& call, std::string& args, std::string&) {
             const ObjectID big = addTorus(c, 1000, 1200);
             call = "apply";
             args = applyArgs(addModifier(big, arrayOf(250)));
         },
         tooDetailed("Torus")},
        {"a sixth copy of a large mesh as an object of its own (6 x 2,400,000 triangles)",
         [](TestCore& c, std::string& call, std::string& args, std::string&) {
             const ObjectID big = addTorus(c, 1000, 1200);
             // Four duplicates bring the scene to exactly 12,000,000 triangles, which is still
             // allowed. The next one would make 14,400,000, although no single mesh is over its
             // own limit.
             for (int i = 0; i < 4; ++i) c.apply(command::DuplicateObjects{{big}, {80, 0, 0}});
             call = "apply";
             args = applyArgs(R"({"duplicateObjects":{"_0":[)" + rawID(big) + R"(],"offset":[80,0,0]}})");
         },
         kSceneTooDetailed},
        {"solidify just past the limit (101 copies of 40,000 triangles, doubled)",
         [](TestCore& c, std::string& call, std::string& args, std::string&) {
             const ObjectID small = addTorus(c, 200, 100);
             // The array has to go in first and be accepted, at 4,040,000 triangles. Only the
             // solidify asked for afterwards doubles that to 8,080,000.
             c.call("apply", applyArgs(addModifier(small, arrayOf(101))));
             call = "apply";
             args = applyArgs(addModifier(small, kSolidify));
         },
         tooDetailed("Torus")},
        {"a boolean of shapes too detailed for one",
         [](TestCore& c, std::string& call, std::string& args, std::string&) {
             // The refusal reports the sum of both operands, hence the 64000 in the expected
             // answer.
             const ObjectID a = addTorus(c, 200, 100), b = addTorus(c, 120, 100);  // 40,000 + 24,000 triangles
             call = "apply";
             args = applyArgs(R"({"boolean":{"_0":"union","deleteTool":true,"target":)" + rawID(a) + R"(,"tool":)" +
                              rawID(b) + "}}");
         },
         error("command.boolean.tooComplex", {"64000"})},
        {"a project whose modifiers make 10,000,000 triangles of one mesh",
         [](TestCore& c, std::string& call, std::string&, std::string& bytes) {
             addTorus(c, 200, 100);
             bytes = projectWithModifiers(c, arrayOf(250));
             // The project text is taken while the torus exists. The document is then replaced, so
             // the state compared around the refused open is that of a new one.
             c.call("new");
             call = "openProjectData";
         },
         kProjectTooLarge},
        {"a project of four meshes that come to 16,000,000 triangles together",
         [](TestCore& c, std::string& call, std::string&, std::string& bytes) {
             for (int i = 0; i < 4; ++i) addTorus(c, 200, 100);
             // Each mesh comes to 4,000,000 triangles, within the limit for one mesh, so it is the
             // total for the scene that refuses this project.
             bytes = projectWithModifiers(c, arrayOf(100));
             c.call("new");
             call = "openProjectData";
         },
         kProjectTooLarge},
        {"a project whose mesh lists 8,000,001 vertices",
         [](TestCore& c, std::string& call, std::string&, std::string& bytes) {
             const ObjectID cube = c.cube();
             const CallOutput saved = c.output("projectData");
             bytes.assign(saved.bytes.begin(), saved.bytes.end());
             // 15 is the length of the searched text, so the range runs from just after the
             // opening bracket up to the closing one. Coordinates form one flat list, so the first
             // closing bracket ends it.
             const size_t from = bytes.find("\"positions\" : [") + 15, to = bytes.find(']', from);
             std::string positions;
             // Each vertex has three coordinates of two characters each, a comma and a zero, which
             // makes 6 bytes per vertex. The very first coordinate has no comma.
             positions.reserve(size_t(6 * (kMaxMeshVertices + 1)));
             for (int64_t i = 0; i < 3 * (kMaxMeshVertices + 1); ++i) positions += i ? ",0" : "0";
             bytes.replace(from, to - from, positions);
             c.apply(command::DeleteObjects{{cube}});
             call = "openProjectData";
         },
         kProjectTooLarge},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.name);
        // A new core for each request keeps meshes and undo steps of one case out of the next.
        TestCore core;
        std::string call, args = "{}", bytes;
        request.setUp(core, call, args, bytes);
        // The state is read before the memory so that building its text is not charged to the
        // refused call.
        const std::string state = core.call("state");
        const size_t undoCount = core.document().undoStack().size();
        const size_t memory = memoryBytes();
        // The span only views the bytes, so the string must outlive the call.
        const CallOutput answer =
            core.core.call(call, args, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_EQ(answer.json, request.answer);
        EXPECT_LE(memoryBytes() - memory, request.maxGrowth);
        EXPECT_EQ(core.call("state"), state);
        EXPECT_EQ(core.document().undoStack().size(), undoCount);
    }
}

TEST(MemoryLimits, RequestsJustInsideTheLimitsAreAccepted) {
    TestCore core;
    // 100 copies of a closed 40,000-triangle torus, thickened: 8,000,000 triangles exactly
    const ObjectID small = addTorus(core, 200, 100);
    EXPECT_EQ(core.call("apply", applyArgs(addModifier(small, arrayOf(100)))), R"({"created":[],"ok":true})");
    EXPECT_EQ(core.call("apply", applyArgs(addModifier(small, kSolidify))), R"({"created":[],"ok":true})");
    // five copies of a 2,400,000-triangle mesh: 12,000,000 triangles in the scene
    TestCore copies;
    const ObjectID big = addTorus(copies, 1000, 1200);
    // The new ids are random, so only the 12 characters before them are compared. A refusal would
    // begin with "error" instead.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            copies.call("apply", applyArgs(R"({"duplicateObjects":{"_0":[)" + rawID(big) + R"(],"offset":[80,0,0]}})"))
                .substr(0, 12),
            R"({"created":[)");
    EXPECT_EQ(copies.document().scene().objects.size(), 5u);
}

TEST(MemoryLimits, AScenePastTheLimitStillMovesAndShrinksButDoesNotGrow) {
    // six copies of a 2,400,000-triangle mesh, as a document made elsewhere might hold them
    TestCore core;
    const ObjectID big = addTorus(core, 1000, 1200);
    // Commands can't build this scene, since the sixth copy would be refused, so it is assembled
    // by hand and installed as an opened document. The first object keeps its id, so big still
    // names it afterwards.
    Scene scene = core.document().scene();
    for (int i = 0; i < 5; ++i) {
        SceneObject copy = scene.objects[0];
        // Ids identify objects in lookups, so each copy needs its own.
        copy.id = ObjectID::random();
        copy.name = "Torus " + std::to_string(i + 2);
        scene.objects.push_back(std::move(copy));
    }
    core.engine().installDocument(Document::opened(scene, Selection{}, currentDate(), std::nullopt));
    const std::string ok = R"({"created":[],"ok":true})";
    // Moving leaves the total at 14,400,000 triangles, which is over the limit but no worse than
    // before. Duplicating would raise it to 16,800,000. The delete comes last because the other
    // requests need the object, and it leaves 12,000,000.
    EXPECT_EQ(core.call("apply", applyArgs(R"({"translate":{"_0":[)" + rawID(big) + R"(],"by":[1,0,0]}})")), ok);
    EXPECT_EQ(core.call("apply", applyArgs(R"({"duplicateObjects":{"_0":[)" + rawID(big) + R"(],"offset":[80,0,0]}})")),
              kSceneTooDetailed);
    EXPECT_EQ(core.call("apply", applyArgs(R"({"deleteObjects":{"_0":[)" + rawID(big) + "]}}")), ok);
}

}  // namespace
}  // namespace glyptane
