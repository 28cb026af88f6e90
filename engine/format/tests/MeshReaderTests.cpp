// The evaluated-mesh record of setMeshJson: what it accepts and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/format/de/MeshReader.h"
#include "engine/format/json/ProjectWriter.h"

namespace glyptane::engine {
namespace {

TEST(EvaluatedMeshReader, ReadsTheCoresRecord) {
    auto mesh = readEvaluatedMesh(R"({"positions":[0,0,0,1,0,0,1,1,0,0,1,0],"faces":[[0,1,2,3]],"smoothShading":true})");
    ASSERT_TRUE(mesh.ok()) << mesh.message();
    EXPECT_EQ(mesh.value(), Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, FaceList{{0, 1, 2, 3}}, true));
}

TEST(EvaluatedMeshReader, AnEmptyMeshReadsAndWritesBack) {
    // nothing to point at in its position buffer when written (found by fuzzing the project reader)
    const char* empty = R"({"faces":[],"positions":[],"smoothShading":false})";
    auto mesh = readEvaluatedMesh(empty);
    ASSERT_TRUE(mesh.ok()) << mesh.message();
    EXPECT_EQ(mesh.value().vertexCount(), 0u);
    std::string written;
    appendMeshJson(written, mesh.value());
    EXPECT_EQ(written, empty);
}

TEST(EvaluatedMeshReader, ANumberWithHundredsOfZerosAfterThePointReadsAsZero) {
    // once read past the end of the parser's table of powers of ten (found by fuzzing the project reader)
    const std::string tiny = "0." + std::string(400, '0') + "123456789012345678901234567890";
    auto mesh = readEvaluatedMesh(R"({"faces":[[0,1,2]],"positions":[)" + tiny + ",0,0,1,0," + tiny + ",0,1,0.5e0]}");
    ASSERT_TRUE(mesh.ok()) << mesh.message();
    EXPECT_EQ(mesh.value().positions(), (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}}));
}

TEST(EvaluatedMeshReader, RefusesBadMeshesAndBadText) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,1]],"smoothShading":false})", "invalid mesh"},
        {R"({"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,1,3]],"smoothShading":false})", "invalid mesh"},
        {R"({"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,-1,2]],"smoothShading":false})", "invalid mesh"},
        {R"({"positions":[0,0,0,1,0,0,0,1],"faces":[],"smoothShading":false})", "invalid mesh"},
        {R"({"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,1,2]],"smoothShading":false)", "Missing a comma or '}' after an object member. (at offset 72)"},
        {R"({"positions":"none","faces":[]})", "a mesh needs a \"positions\" list"},
        {R"({"positions":[0,0,0],"faces":[[0,"a",0]]})", "face indices must be whole numbers"},
    };
    for (const auto& [text, message] : cases) {
        auto mesh = readEvaluatedMesh(text);
        ASSERT_FALSE(mesh.ok()) << text;
        EXPECT_EQ(mesh.message(), message) << text;
    }
}

}  // namespace
}  // namespace glyptane::engine
