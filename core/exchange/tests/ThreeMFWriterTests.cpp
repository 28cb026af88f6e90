// XMLBuilder and the 3MF package: the exact parts for the test cube and the archive around them.
#include <gtest/gtest.h>

#include "core/exchange/ThreeMFWriter.h"
#include "core/exchange/XMLBuilder.h"
#include "core/exchange/tests/ExportTestUtil.h"

namespace glyptane {
namespace {

using testing::flatCube;
using testing::redMaterial;

// Checks the XML of a 3MF package from the bottom up: the builder's indentation and escaping, then
// the fixed parts, the model part, and the zip that holds all three. cubeModel and cubeObject
// assemble the expected model text, so a test states only the materials, names and indices it
// varies. The package test compares the stored members with what the same ThreeMFWriter functions
// return, leaving the exact text to the earlier tests.
TEST(XMLBuilder, IndentsNestsAndEscapes) {
    XMLBuilder xml;
    xml.open("a", {{"k", "1"}});
    xml.open("b");
    // Markup characters become entities and tab, line feed and carriage return pass through, while
    // U+0007, U+007F, U+0085 and U+FFFE are dropped without a substitute. The literal is split
    // because a hex escape takes in all hex digits that follow: \x07 joined to "del" would swallow
    // the d and e.
    xml.leaf("c", {{"x", "<&>\"'"}, {"y", "tab\tline\ncr\rbell\x07" "del\x7F" "c1\xC2\x85" "ff\xEF\xBF\xBE" "ok\xC3\xA9"}});
    xml.textElement("d", {}, "1 < 2 & 'q'");
    // Closes only b. The element a is still open after the last leaf, and finish() must write its
    // end tag.
    xml.close();
    xml.leaf("e", {});
    EXPECT_EQ(xml.finish(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<a k=\"1\">\n"
                            " <b>\n"
                            "  <c x=\"&lt;&amp;&gt;&quot;&apos;\" y=\"tab\tline\ncr\rbelldelc1ffok\xC3\xA9\"/>\n"
                            "  <d>1 &lt; 2 &amp; &apos;q&apos;</d>\n"
                            " </b>\n"
                            " <e/>\n"
                            "</a>\n");
}

TEST(ThreeMFWriter, WritesThePackagePartsExactly) {
    EXPECT_EQ(ThreeMFWriter::contentTypes(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
              " <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
              " <Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
              "</Types>\n");
    EXPECT_EQ(ThreeMFWriter::relationships(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
              " <Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
              "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
              "</Relationships>\n");
}

// Materials come out before objects although the parameters are in the other order. The pieces are
// inserted as they are, so they must bring their own indentation and closing newline.
std::string cubeModel(std::string_view objects, std::string_view materials, std::string_view items) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<model unit=\"millimeter\" xml:lang=\"en-US\" "
                       "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
                       "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\">\n"
                       " <metadata name=\"Application\">Glyptane</metadata>\n"
                       " <resources>\n"
                       "  <basematerials id=\"1\">\n") +
           std::string(materials) + "  </basematerials>\n" + std::string(objects) + " </resources>\n <build>\n" +
           std::string(items) + " </build>\n</model>\n";
}

// pindex counts from 0 within material list 1, and the vertex indices count from 0 within this
// object, whatever its id. The name is not escaped here, so pass it already escaped.
std::string cubeObject(int id, int pindex, std::string_view name) {
    return "  <object id=\"" + std::to_string(id) + "\" type=\"model\" pid=\"1\" pindex=\"" + std::to_string(pindex) +
           "\" name=\"" + std::string(name) +
           "\">\n"
           "   <mesh>\n"
           "    <vertices>\n"
           "     <vertex x=\"-1\" y=\"-1\" z=\"0\"/>\n"
           "     <vertex x=\"1\" y=\"-1\" z=\"0\"/>\n"
           "     <vertex x=\"1\" y=\"1\" z=\"0\"/>\n"
           "     <vertex x=\"-1\" y=\"1\" z=\"0\"/>\n"
           "     <vertex x=\"-1\" y=\"-1\" z=\"2\"/>\n"
           "     <vertex x=\"1\" y=\"-1\" z=\"2\"/>\n"
           "     <vertex x=\"1\" y=\"1\" z=\"2\"/>\n"
           "     <vertex x=\"-1\" y=\"1\" z=\"2\"/>\n"
           "    </vertices>\n"
           "    <triangles>\n"
           "     <triangle v1=\"0\" v2=\"3\" v3=\"2\"/>\n"
           "     <triangle v1=\"0\" v2=\"2\" v3=\"1\"/>\n"
           "     <triangle v1=\"4\" v2=\"5\" v3=\"6\"/>\n"
           "     <triangle v1=\"4\" v2=\"6\" v3=\"7\"/>\n"
           "     <triangle v1=\"0\" v2=\"1\" v3=\"5\"/>\n"
           "     <triangle v1=\"0\" v2=\"5\" v3=\"4\"/>\n"
           "     <triangle v1=\"1\" v2=\"2\" v3=\"6\"/>\n"
           "     <triangle v1=\"1\" v2=\"6\" v3=\"5\"/>\n"
           "     <triangle v1=\"2\" v2=\"3\" v3=\"7\"/>\n"
           "     <triangle v1=\"2\" v2=\"7\" v3=\"6\"/>\n"
           "     <triangle v1=\"3\" v2=\"0\" v3=\"4\"/>\n"
           "     <triangle v1=\"3\" v2=\"4\" v3=\"7\"/>\n"
           "    </triangles>\n"
           "   </mesh>\n"
           "  </object>\n";
}

TEST(ThreeMFWriter, WritesTheCubeModelExactly) {
    const FlatMesh cube[] = {flatCube()};
    EXPECT_EQ(ThreeMFWriter::model(cube), cubeModel(cubeObject(2, 0, "Cube"),
                                                     "   <base name=\"Red\" displaycolor=\"#FF0000FF\"/>\n",
                                                     "  <item objectid=\"2\"/>\n"));
}

TEST(ThreeMFWriter, ListsEachMaterialOnceAndNumbersObjectsFromTwo) {
    Material clay;  // the default material
    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, or 33, 66 and 99 in hex; alpha 0.5 gives
    // 127.5, which rounds up to 128, or 80.
    Material glass{"", {0.2f, 0.4f, 0.6f, 0.5f}, 0, 0.1f};
    const FlatMesh meshes[] = {flatCube(UpAxis::z, "Mug & \"Lid\"", clay), flatCube(UpAxis::z, "B", redMaterial()),
                               flatCube(UpAxis::z, "C", clay), flatCube(UpAxis::z, "D", glass)};
    // The material list already holds id 1, so the four meshes get 2 to 5. The first and third use
    // the same clay and both point at entry 0, while glass, seen last, becomes entry 2 and has its
    // empty name written as "Material".
    EXPECT_EQ(ThreeMFWriter::model(meshes),
              cubeModel(cubeObject(2, 0, "Mug &amp; &quot;Lid&quot;") + cubeObject(3, 1, "B") + cubeObject(4, 0, "C") +
                            cubeObject(5, 2, "D"),
                        "   <base name=\"Clay\" displaycolor=\"#E9C9A8FF\"/>\n"
                        "   <base name=\"Red\" displaycolor=\"#FF0000FF\"/>\n"
                        "   <base name=\"Material\" displaycolor=\"#33669980\"/>\n",
                        "  <item objectid=\"2\"/>\n  <item objectid=\"3\"/>\n  <item objectid=\"4\"/>\n"
                        "  <item objectid=\"5\"/>\n"));
}

TEST(ThreeMFWriter, DisplayColourClampsAndRounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ThreeMFWriter::displayColor({0, 0.5f, 1, 1}), "#0080FFFF");
    // Below 0 clamps to 00, above 1 to FF, and NaN counts as 0. Alpha 0.25 is 63.75, rounded to
    // 64, hex 40.
    EXPECT_EQ(ThreeMFWriter::displayColor({-1, 2, nan, 0.25f}), "#00FF0040");
    // Truncation would fail here: 254.6 must give FF, 0.996 * 255 = 253.98 gives FE and 0.002 *
    // 255 = 0.51 gives 01.
    EXPECT_EQ(ThreeMFWriter::displayColor({1.0f / 255, 254.6f / 255, 0.996f, 0.002f}), "#01FFFE01");
}

TEST(ThreeMFWriter, PackagesThePartsInOrder) {
    const FlatMesh cube[] = {flatCube()};
    auto package = ThreeMFWriter::write(cube, DosDateTime::from(2026, 3, 14, 15, 9, 26));
    ASSERT_TRUE(package.ok());
    const auto members = testing::readZip(*package);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "[Content_Types].xml");
    EXPECT_EQ(members[0].data, ThreeMFWriter::contentTypes());
    EXPECT_EQ(members[1].name, "_rels/.rels");
    EXPECT_EQ(members[1].data, ThreeMFWriter::relationships());
    EXPECT_EQ(members[2].name, "3D/3dmodel.model");
    EXPECT_EQ(members[2].data, ThreeMFWriter::model(cube));
    for (const auto& member : members) {
        EXPECT_EQ(member.localExtraLength, 0) << "no alignment padding in 3MF";
        EXPECT_EQ(member.flags, 0);
        // Seconds are stored in steps of two, so 26 becomes 13; the date below counts years from
        // 1980, which makes 2026 year 46.
        EXPECT_EQ(member.time, 15 * 2048 + 9 * 32 + 13);
        EXPECT_EQ(member.date, 46 * 512 + 3 * 32 + 14);
    }
    // A local header is 30 bytes and this name has 19 characters, so with no extra field the data
    // starts at 49.
    EXPECT_EQ(members[0].dataOffset, 30u + 19u);
}

}  // namespace
}  // namespace glyptane
