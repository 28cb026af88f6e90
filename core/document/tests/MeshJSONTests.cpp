/*
 * Checks the JSON reading and writing of meshes and mesh selections as text against text. Literals
 * go through decodeMeshText, or json::parse and then decodeMeshSelection, and come out as a value
 * or as a failure whose description is compared word for word. Written output is compared as a
 * whole string, so key order and number formatting are part of what these tests hold fixed.
 */
#include <gtest/gtest.h>

#include <variant>

#include "core/document/MeshJSON.h"
#include "core/interface/JSONReader.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

// A failure other than a decoding one gives a fixed text that matches no expected description, so
// the comparison fails readably.
std::string failureText(const Failure& failure) {
    const auto* decode = std::get_if<JSONDecodeError>(&failure);
    return decode ? decode->description : "(not a decoding failure)";
}

TEST(MeshJSON, AcceptsBothPositionFormsAndBothFaceForms) {
    auto flat = decodeMeshText(R"({"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,1,2]]})");
    auto triples = decodeMeshText(R"({"positions":[[0,0,0],[1,0,0],[0,1,0]],"faces":[{"indices":[0,1,2]}],"smoothShading":true})");
    ASSERT_TRUE(flat.ok());
    ASSERT_TRUE(triples.ok());
    EXPECT_EQ(flat->positions(), triples->positions());
    EXPECT_EQ(flat->faces(), triples->faces());
    EXPECT_FALSE(flat->smoothShading());
    EXPECT_TRUE(triples->smoothShading());
}

TEST(MeshJSON, RefusesTextOfTheWrongShape) {
    struct Case {
        const char* text;
        const char* description;
    };
    const Case cases[] = {
        {R"({"positions":[0,0,0,1,0,0,0,1],"faces":[]})", "Position array length is not a multiple of 3"},
        {R"({"faces":[]})", "A mesh needs \"positions\""},
        {R"({"positions":[]})", "A mesh needs \"faces\""},
        {R"({"positions":[0,0,0],"faces":[[0,1.5,2]]})", "Face indices must be integers"},
        {R"({"positions":[[0,0],[1,0,0]],"faces":[]})", "A position must be [x, y, z]"},
    };
    for (const auto& c : cases) {
        auto mesh = decodeMeshText(c.text);
        ASSERT_FALSE(mesh.ok()) << c.text;
        EXPECT_EQ(failureText(mesh.failure()), c.description);
    }
}

TEST(MeshJSON, WritesSortedKeysBareFacesAndTheShadingFlag) {
    // The float 0.1f has to be written as 0.1, not with the longer digits it takes on when widened
    // to double.
    Mesh mesh({{0, 0, 0}, {1.5f, 0, 0}, {0, 0.1f, -2}}, {{0, 1, 2}});
    EXPECT_EQ(meshJSON(mesh), R"({"faces":[[0,1,2]],"positions":[0,0,0,1.5,0,0,0,0.1,-2],"smoothShading":false})");
    auto back = decodeMeshText(meshJSON(testing::box(2, 3, 4)));
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(*back == testing::box(2, 3, 4));
    // a mesh without vertices: its empty buffer has no element to point at (the sanitizers watch this)
    const std::string empty = R"({"faces":[],"positions":[],"smoothShading":false})";
    EXPECT_EQ(meshJSON(Mesh()), empty);
    auto none = decodeMeshText(empty);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->vertexCount(), 0u);
}

TEST(MeshJSON, SelectionRoundTrips) {
    rapidjson::Document document;
    // Indices and edge ends are out of order on purpose: 3,1 comes back as 1,3 and the edge from 5
    // to 2 as a 2, b 5.
    ASSERT_TRUE(json::parse(R"({"vertices":[3,1],"edges":[{"a":5,"b":2}],"faces":[0]})", document));
    auto selection = decodeMeshSelection(document);
    ASSERT_TRUE(selection.ok());
    EXPECT_EQ(meshSelectionJSON(*selection).write(), R"({"edges":[{"a":2,"b":5}],"faces":[0],"vertices":[1,3]})");
}

}  // namespace
}  // namespace glyptane
