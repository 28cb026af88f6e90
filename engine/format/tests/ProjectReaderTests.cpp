// Reading the render project: versions, refusals and every repair.
#include <gtest/gtest.h>

#include "engine/format/de/ProjectReader.h"
#include "engine/format/tests/ProjectFixtures.h"

namespace glyptane::engine {
namespace {

using namespace fixtures;

// Each input must be refused with one exact sentence, since message() is the text the user sees. A
// whole-number version other than 1 gets a message that quotes it, and other damage shares a
// single message. A version given as the string "1" or as 1.5 counts as damage, not as an old or
// new format.
TEST(ProjectReader, RefusesWhatIsNotAVersionOneProjectWithTheUsersMessage) {
    const std::string notAProject = "This file isn't a Glyptane project, or it is damaged.";
    // Pairs of input text and expected message. The fixture's second argument is pasted in as the
    // format version, so "17" must come back inside the sentence.
    const std::pair<std::string, std::string> cases[] = {
        {projectJson({}, "2"), "This project was made with a newer version of Glyptane (format 2). Update the app to open it."},
        {projectJson({}, "17"), "This project was made with a newer version of Glyptane (format 17). Update the app to open it."},
        {projectJson({}, "0"), "This project uses an old format (0) that can't be opened."},
        {projectJson({}, "-3"), "This project uses an old format (-3) that can't be opened."},
        {"\x89PNG\r\n", notAProject},
        {"", notAProject},
        {R"({"formatVersion":"1"})", notAProject},
        {R"({"formatVersion":1.5})", notAProject},
        {"[1]", notAProject},
        {R"({"formatVersion":1,"appVersion":"0.1.0"})", notAProject},  // no scene
        {projectJson({}) + " x", notAProject},                           // trailing content
        // mixed position forms, a count that is not a multiple of 3, a wrong type
        {projectJson({{.mesh = R"({"faces":[],"positions":[[0,0,0],1,2,3],"smoothShading":false})"}}), notAProject},
        {projectJson({{.mesh = R"({"faces":[],"positions":[0,0,0,1],"smoothShading":false})"}}), notAProject},
        {projectJson({{.mesh = R"({"faces":[[0,1.5,2]],"positions":[],"smoothShading":false})"}}), notAProject},
        {projectJson({{.material = R"({"baseColor":{"a":1,"b":1,"g":1,"r":1},"metallic":"x","name":"M","roughness":0.5})"}}), notAProject},
        {projectJson({{.kind = "teapot"}}), notAProject},
    };
    for (const auto& [text, message] : cases) {
        auto project = readRenderProject(text);
        // ASSERT leaves the test at the first input that is wrongly accepted, because there would
        // be no refusal message to compare. The input is printed, as the loop gives no other hint
        // which case failed.
        ASSERT_FALSE(project.ok()) << text;
        EXPECT_EQ(project.message(), message) << text;
    }
}

TEST(ProjectReader, ReadsEveryField) {
    ObjectFixture a;
    a.kind = "sphere";
    // The numbers in this test are either exact in binary or written with a float's full digits,
    // so the checks below can compare with == and need no tolerance.
    a.transform = R"({"position":[1,2,3],"rotation":[0,0,0.70710677,0.70710677],"scale":[2,1,1]})";
    // The JSON lists the colour as a, b, g, r while ProjectMaterial takes r, g, b, a. Green and
    // blue differ here (0.5 and 0.25) so that swapped channels would show.
    a.material = R"({"baseColor":{"a":0.5,"b":0.25,"g":0.5,"r":1},"metallic":0.75,"name":"Gold","roughness":0.125})";
    a.modifiers = R"([{"id":"M1","isEnabled":false,"modifier":{"subdivision":{"_0":{"levels":2}}}}])";
    ObjectFixture b;
    b.id = "0a7e6b2c-1111-4a5a-9b7c-000000000002";  // lower case: read in either case
    b.parent = "0a7e6b2c-1111-4a5a-9b7c-000000000001";
    // The other spelling of a mesh: faces as objects with "indices", positions as nested triples,
    // and no "smoothShading", which must read as false. The repair test below uses plain index
    // lists and flat positions.
    b.mesh = R"({"faces":[{"indices":[0,1,2,3]}],"positions":[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]})";
    std::string text = projectJson({a, b});
    const std::string emptySelection = R"("objects":[]})";
    // The selection is patched into the finished text. If the fixture stopped writing exactly this
    // fragment, find would return npos and replace would throw std::out_of_range, so the test
    // can't pass by accident. "X" is the id of neither object, yet it is expected back unchanged.
    text.replace(text.find(emptySelection), emptySelection.size(), R"("active":{"rawValue":"X"},"objects":[{"rawValue":"X"}]})");
    auto project = readRenderProject(text);
    ASSERT_TRUE(project.ok()) << project.message();
    // The size is asserted before indexing, as reading past the end of the vector would be
    // undefined.
    ASSERT_EQ(project->objects.size(), 2u);
    const ProjectObject& first = project->objects[0];
    EXPECT_EQ(first.id, kIdA);
    EXPECT_EQ(first.primitiveKind, "sphere");
    EXPECT_EQ(first.transform, (ProjectTransform{{1, 2, 3}, {0, 0, 0.70710677f, 0.70710677f}, {2, 1, 1}}));
    EXPECT_EQ(first.material, (ProjectMaterial{"Gold", {1, 0.5f, 0.25f, 0.5f}, 0.75f, 0.125f}));
    ASSERT_EQ(first.modifiers.size(), 1u);
    EXPECT_EQ(first.modifiers[0], (ProjectModifierEntry{"M1", SubdivisionSettings{2}, false}));
    const ProjectObject& second = project->objects[1];
    EXPECT_EQ(second.id, kIdB);
    EXPECT_EQ(second.parent, kIdA);
    EXPECT_EQ(second.mesh, Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, FaceList{{0, 1, 2, 3}}, false));
    EXPECT_EQ(project->selection.active, "X");
    EXPECT_EQ(project->selection.objects, std::vector<std::string>{"X"});
    // std::get throws if createdAt holds another alternative, so this also checks that the date
    // was kept as a string.
    EXPECT_EQ(std::get<std::string>(project->createdAt), "2026-03-14T09:26:53Z");
    EXPECT_FALSE(project->cameraState.has_value());
}

// Unlike the refusals above, these faults must not cost the user the project: reading succeeds and
// the bad values are replaced. Finite numbers out of range go to the nearest limit, and non-finite
// ones to a fixed value that depends on the field.
TEST(ProjectReader, RepairsTransformsMaterialsMeshesModifiersAndParents) {
    ObjectFixture nanTransform;  // "nan" is how the core writes a non-finite float
    // One bad rotation part discards the whole transform: the valid position (5, 5, 5) is expected
    // to be reset as well.
    nanTransform.transform = R"({"position":[5,5,5],"rotation":[0,"nan",0,1],"scale":[1,1,1]})";
    nanTransform.material = R"({"baseColor":{"a":"inf","b":-1,"g":2,"r":"nan"},"metallic":3,"name":"M","roughness":7})";
    // The dropped faces each break one rule: a repeated corner, an index past the last vertex,
    // fewer than three corners, a negative index. 1e39 is a valid JSON number but exceeds the
    // largest float, about 3.4e38, so it counts as non-finite.
    nanTransform.mesh =
        R"({"faces":[[0,1,2],[0,0,1],[0,1,99],[0,1],[2,1,-1],[3,2,1]],"positions":[0,0,0,1,0,0,0,1,0,"inf",1e39,2],"smoothShading":true})";
    ObjectFixture self;
    self.id = kIdB;
    // An object that names itself as parent would be a cycle of length one, so the link has to go.
    self.parent = kIdB;
    self.material = R"({"baseColor":{"a":1,"b":1,"g":1,"r":1},"metallic":"nan","name":"N","roughness":"nan"})";
    self.modifiers =
        R"([{"id":"E","isEnabled":true,"modifier":{"array":{"_0":{"constantOffset":[0,"nan",0],"count":1000,"relativeOffset":["inf",0,0],"useRelative":true}}}},)"
        R"({"id":"F","isEnabled":true,"modifier":{"mirror":{"_0":{"axis":2,"merge":true,"mergeDistance":"inf"}}}},)"
        R"({"id":"G","isEnabled":true,"modifier":{"solidify":{"_0":{"offset":5,"thickness":-5000}}}}])";
    ObjectFixture orphan;
    orphan.id = kIdC;
    // A well-formed id that belongs to no object in this project.
    orphan.parent = "0A7E6B2C-1111-4A5A-9B7C-0000000000FF";
    auto project = readRenderProject(projectJson({nanTransform, self, orphan}));
    ASSERT_TRUE(project.ok()) << project.message();
    const auto& objects = project->objects;

    EXPECT_EQ(objects[0].transform, ProjectTransform{});
    // Red "nan" and alpha "inf" both become 0, so an infinite alpha isn't clamped to 1. Green 2
    // and blue -1 are clamped to 1 and 0, and metallic 3 and roughness 7 to 1.
    EXPECT_EQ(objects[0].material, (ProjectMaterial{"M", {0, 1, 0, 0}, 1, 1}));
    // a fourth vertex with non-finite parts becomes the origin; only [0,1,2] and [3,2,1] survive
    EXPECT_EQ(objects[0].mesh, Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, FaceList{{0, 1, 2}, {3, 2, 1}}, true));

    EXPECT_FALSE(objects[1].parent.has_value());
    // For "nan" the fallback differs by field: metallic becomes 0 but roughness 0.6.
    EXPECT_EQ(objects[1].material, (ProjectMaterial{"N", {1, 1, 1, 1}, 0, 0.6f}));
    ASSERT_EQ(objects[1].modifiers.size(), 3u);
    // The count of 1000 is cut to 250.
    EXPECT_EQ(objects[1].modifiers[0].modifier, Modifier(ArraySettings{250, {1.1f, 0, 0}, {0, 0, 0}, true}));
    EXPECT_EQ(objects[1].modifiers[1].modifier, Modifier(MirrorSettings{2, true, 0.01f}));
    // Thickness -5000 stops at -1000 and offset 5 at 1: the sign survives the clamping.
    EXPECT_EQ(objects[1].modifiers[2].modifier, Modifier(SolidifySettings{-1000, 1}));

    // Only the link is removed. The object itself stays in the list.
    EXPECT_FALSE(objects[2].parent.has_value());
}

}  // namespace
}  // namespace glyptane::engine
