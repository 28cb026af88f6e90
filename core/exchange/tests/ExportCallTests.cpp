// exportFiles through the core's call interface, and exportScene over small scenes: file names, what is
// exported, how files are cut from the result bytes, and that the document stays as it was.
#include <gtest/gtest.h>

#include "core/engine/EngineDocument.h"
#include "core/exchange/Exporter.h"
#include "core/exchange/USDAWriter.h"
#include "core/exchange/tests/ExportTestUtil.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"

namespace glyptane {
namespace {

// A cube with 20 mm edges. The OBJ test below expects its first vertex at -10 -10 0, so it is
// centred in x and y and stands on z = 0.
constexpr char kAddCube[] = R"({"addPrimitive":{"_0":{"kind":"cube","size":[20,20,20],"segments":1,"rings":1}}})";

// The command travels as a JSON string inside the outer object, not as a nested object, so its own
// quotes have to be escaped.
std::string commandArgs(const std::string& command) {
    std::string args = "{\"command\":";
    json::appendString(args, command);
    return args + "}";
}

// The ids "a" and "b" give [{"rawValue":"a"},{"rawValue":"b"}]; a list still holding only "[" gets
// no comma. Ids are inserted without escaping.
std::string idList(const std::vector<std::string>& ids) {
    std::string list = "[";
    for (const std::string& id : ids) list += (list.size() > 1 ? ",{\"rawValue\":\"" : "{\"rawValue\":\"") + id + "\"}";
    return list + "]";
}

// Two parallel lists: bytes[i] is the content of the file names[i].
struct Files {
    std::vector<std::string> names;
    std::vector<std::string> bytes;
};

// The call's answer cut into files by "sizes", checking that the sizes add up to the bytes.
Files cut(const CallOutput& output) {
    Files files;
    rapidjson::Document answer;
    if (!json::parse(output.json, answer) || !answer.IsObject() || !answer.HasMember("names")) {
        // An error answer has no "names", so it fails the test with its JSON shown and yields no
        // files; callers assert the count before they index.
        ADD_FAILURE() << output.json;
        return files;
    }
    // Files lie back to back in the order of the names: sizes 100 and 40 are cut at 0 and at 100,
    // and the end position must then be 140.
    size_t at = 0;
    for (rapidjson::SizeType i = 0; i < answer["names"].Size(); ++i) {
        files.names.emplace_back(answer["names"][i].GetString());
        const size_t size = answer["sizes"][i].GetUint64();
        files.bytes.emplace_back(reinterpret_cast<const char*>(output.bytes.data()) + at, size);
        at += size;
    }
    EXPECT_EQ(at, output.bytes.size());
    return files;
}

// Each test gets its own fixture object and therefore a fresh Core, so objects added in one test
// are not seen by another.
class ExportCall : public ::testing::Test {
protected:
    // Returns the new object's id by reading the last object of the scene, which relies on the
    // command appending it there.
    std::string add(const char* command = kAddCube) {
        core.call("apply", commandArgs(command));
        return document().scene().objects.back().id.text();
    }
    CallOutput exportFiles(const std::string& request) { return core.call("exportFiles", commandArgs(request)); }
    // Refers to the live document, so a state to be compared later has to be copied.
    const Document& document() { return core.engineDocument()->document; }

    Core core;
};

TEST_F(ExportCall, AnswersNamesAndSizesAndLeavesTheDocumentAlone) {
    add();
    // Copies taken after the cube is added but before the export, so that a difference at the end
    // can only come from the export.
    const Scene before = document().scene();
    const int64_t revision = document().revision();
    const size_t undoEntries = document().undoStack().size();

    // The outer blanks and the leading dot are expected to go and the colon to become "-", giving
    // "my-model"; the fallback name stays unused.
    const CallOutput output = exportFiles(R"({"format":"obj","objects":null,"applyModifiers":true,)"
                                          R"("fileName":"  .my:model  ","fallbackFileName":"Model"})");
    const Files files = cut(output);
    EXPECT_EQ(files.names, (std::vector<std::string>{"my-model.obj", "my-model.mtl"}));
    ASSERT_EQ(files.bytes.size(), 2u);
    // The whole answer is compared as text, which also fixes the order of its keys.
    EXPECT_EQ(output.json, "{\"names\":[\"my-model.obj\",\"my-model.mtl\"],\"ok\":true,\"sizes\":[" +
                               std::to_string(files.bytes[0].size()) + "," + std::to_string(files.bytes[1].size()) + "]}");
    // The three escaped bytes are an em dash in UTF-8. The second line must name the material file
    // exactly as the answer does.
    const std::string objStart = "# Glyptane OBJ export \xE2\x80\x94 units: millimetres, Z up\n"
                                 "mtllib my-model.mtl\n"
                                 "o Cube\n"
                                 "v -10 -10 0\n";
    EXPECT_EQ(files.bytes[0].substr(0, objStart.size()), objStart);
    // The colour is 233, 201 and 168 divided by 255, rounded to five decimals.
    const std::string mtlStart = "# Glyptane MTL export\n\nnewmtl Clay\nKd 0.91373 0.78824 0.65882\n";
    EXPECT_EQ(files.bytes[1].substr(0, mtlStart.size()), mtlStart);

    EXPECT_EQ(document().scene(), before);
    EXPECT_EQ(document().revision(), revision);
    EXPECT_EQ(document().undoStack().size(), undoEntries);
}

TEST_F(ExportCall, NamesTheFilesOfEveryFormat) {
    add();
    struct Case {
        const char* request;
        std::vector<std::string> names;
    };
    // A missing name, or one of dots alone, falls back to "Model", an empty one to the given
    // fallback, and "/" becomes "-". OBJ alone yields two files.
    const Case cases[] = {
        {R"({"format":"stl"})", {"Model.stl"}},
        {R"({"format":"obj","fileName":"Mug"})", {"Mug.obj", "Mug.mtl"}},
        {R"({"format":"3mf","fileName":"..."})", {"Model.3mf"}},
        {R"({"format":"glb","fileName":"","fallbackFileName":"Untitled"})", {"Untitled.glb"}},
        {R"({"format":"usdz","fileName":"a/b"})", {"a-b.usdz"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cut(exportFiles(c.request)).names, c.names) << c.request;
}

TEST_F(ExportCall, STLMergesEveryObjectUnderOneHeader) {
    add();
    add();
    add();
    const Files files = cut(exportFiles(R"({"format":"stl"})"));
    ASSERT_EQ(files.bytes.size(), 1u);
    const std::string& stl = files.bytes[0];
    // Binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle. Three cubes of
    // 12 triangles make 36, so the file has 84 + 1800 = 1884 bytes.
    ASSERT_EQ(stl.size(), 84u + 50u * 36u);
    // The title takes 17 bytes, and 63 zeros fill the header up to 80.
    EXPECT_EQ(stl.substr(0, 80), std::string("Glyptane STL (mm)") + std::string(63, '\0'));
    EXPECT_EQ(testing::read32(stl, 80), 36u);
}

TEST_F(ExportCall, HiddenObjectsAreExportedOnlyWhenListed) {
    const std::string cube = add();
    core.call("apply", commandArgs(R"({"setVisibility":{"_0":)" + idList({cube}) + R"(,"_1":false}})"));
    // Without a list only visible objects count, and the single cube is hidden. A null list
    // behaves the same, while an empty list selects nothing rather than everything.
    EXPECT_EQ(exportFiles(R"({"format":"3mf"})").json, R"({"error":{"args":[],"key":"export.nothingToExport"},"ok":false})");
    EXPECT_EQ(exportFiles(R"({"format":"3mf","objects":null})").bytes.size(), 0u);
    EXPECT_EQ(exportFiles(R"({"format":"3mf","objects":[]})").json,
              R"({"error":{"args":[],"key":"export.nothingToExport"},"ok":false})");

    // Naming the hidden cube's id is enough to export it. The ids here are plain strings, unlike
    // the wrapped ones that setVisibility takes.
    const Files listed = cut(exportFiles(R"({"format":"3mf","objects":[")" + cube + R"("]})"));
    EXPECT_EQ(listed.names, std::vector<std::string>{"Model.3mf"});
    const auto members = testing::readZip(listed.bytes.at(0));
    ASSERT_EQ(members.size(), 3u);
    EXPECT_NE(members[2].data.find("name=\"Cube\""), std::string::npos);
}

TEST_F(ExportCall, RefusesRequestsThatDoNotDecode) {
    // With a cube in the scene there is something to export, so the refusals come from the
    // requests themselves.
    add();
    // In turn: no command at all, an unknown format, an array in place of the request object, and
    // an object in place of the id list.
    for (const std::string& args : {std::string("{}"), commandArgs(R"({"format":"fbx"})"), commandArgs("[1]"),
                                    commandArgs(R"({"format":"obj","objects":{}})")}) {
        const CallOutput output = core.call("exportFiles", args);
        // Matches only the end of the answer, which leaves the error's arguments out of the
        // comparison.
        EXPECT_NE(output.json.find(R"("key":"engine.badJSON"},"ok":false})"), std::string::npos) << args;
        EXPECT_TRUE(output.bytes.empty());
    }
}

TEST_F(ExportCall, MergeJoinsObjectsIntoOneNamedAfterTheFile) {
    add();
    add();
    const Files files = cut(exportFiles(R"({"format":"obj","merge":true,"fileName":"Pair"})"));
    ASSERT_EQ(files.bytes.size(), 2u);
    const std::string& obj = files.bytes[0];
    // The leading line feed ties the match to the start of a line. The next search stops at
    // "Cube", so it also covers a numbered name such as "Cube.001".
    EXPECT_NE(obj.find("\no Pair\n"), std::string::npos);
    EXPECT_EQ(obj.find("\no Cube"), std::string::npos);
    EXPECT_NE(obj.find("\nf 9//13 "), std::string::npos);  // the second cube's first triangle, re-based
}

TEST_F(ExportCall, MergeNamesEvenASingleVisibleMeshAfterTheFile) {
    const std::string first = add();
    add();
    const std::string third = add();
    // Hides the first and third cubes, leaving the one named "Cube.001" as the only visible mesh.
    core.call("apply", commandArgs(R"({"setVisibility":{"_0":)" + idList({first, third}) + R"(,"_1":false}})"));
    const Files obj = cut(exportFiles(R"({"format":"obj","merge":true,"fileName":"Single"})"));
    ASSERT_EQ(obj.bytes.size(), 2u);
    EXPECT_NE(obj.bytes[0].find("\no Single\n"), std::string::npos);
    EXPECT_EQ(obj.bytes[0].find("\no Cube"), std::string::npos);
    // without merge the object keeps its own name
    const Files apart = cut(exportFiles(R"({"format":"obj","fileName":"Single"})"));
    ASSERT_EQ(apart.bytes.size(), 2u);
    EXPECT_NE(apart.bytes[0].find("\no Cube.001\n"), std::string::npos);
    const Files usdz = cut(exportFiles(R"({"format":"usdz","merge":true,"fileName":"Single"})"));
    ASSERT_EQ(usdz.bytes.size(), 1u);
    // The names can be searched in the raw package because its member is stored uncompressed.
    EXPECT_NE(usdz.bytes[0].find("Single"), std::string::npos);
    EXPECT_EQ(usdz.bytes[0].find("Cube"), std::string::npos);
}

TEST(ExportScene, MaterialsOfTheSameNameStayApart) {
    Material otherRed = testing::redMaterial();
    // Same name, different colour: the exporters must compare materials by more than their names.
    otherRed.baseColor = {0.5f, 0, 0, 1};
    Scene scene;
    scene.objects.push_back(testing::sceneObject("A", testing::cubeMesh(), {0, 0, 1}));
    scene.objects.push_back(testing::sceneObject("B", testing::cubeMesh(), {5, 0, 1}, otherRed));
    scene.objects.push_back(testing::sceneObject("C", testing::cubeMesh(), {10, 0, 1}));

    ExportRequest request;
    request.format = ExportFormat::obj;
    auto obj = exportScene(scene, request, DosDateTime{});
    ASSERT_TRUE(obj.ok());
    ASSERT_EQ(obj->size(), 2u);
    const std::string& mtl = (*obj)[1].bytes;
    // The first and the last match coincide, so the entry is not repeated for C.
    EXPECT_EQ(mtl.find("newmtl Red\n"), mtl.rfind("newmtl Red\n"));  // A and C share one entry
    // The second OBJ material gets the suffix _2, whereas the USD text below starts counting at
    // _1.
    EXPECT_NE(mtl.find("newmtl Red_2\nKd 0.5 0 0\n"), std::string::npos);

    request.format = ExportFormat::usdz;
    auto usdz = exportScene(scene, request, DosDateTime{});
    ASSERT_TRUE(usdz.ok());
    const auto members = testing::readZip((*usdz)[0].bytes);
    ASSERT_EQ(members.size(), 1u);
    // Checks the offset at which the data really starts in the finished archive, not the computed
    // padding.
    EXPECT_EQ(members[0].dataOffset % 64, 0u);
    const std::string& usda = members[0].data;
    EXPECT_NE(usda.find("def Material \"Red\""), std::string::npos);
    EXPECT_NE(usda.find("def Material \"Red_1\""), std::string::npos);
    EXPECT_EQ(usda.find("def Material \"Red_2\""), std::string::npos);
    // The cube reaches 1 to each side of (5, 0, 1) with z up. Turning it y up maps (x, y, z) to
    // (x, z, -y), so x stays 4..6, y becomes 0..2 and z becomes -1..1.
    EXPECT_NE(usda.find("def Mesh \"B\" (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n    )\n    {\n"
                        "        float3[] extent = [(4, 0, -1), (6, 2, 1)]"),
              std::string::npos);
    // Opacity is written only for an alpha below 1, and these materials are opaque.
    EXPECT_EQ(usda.find("opacity"), std::string::npos);
}

}  // namespace
}  // namespace glyptane
