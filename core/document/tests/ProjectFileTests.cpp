// The project file: the exact text the writer produces, reading it back, the repairs, the dates and
// the format errors.
#include <gtest/gtest.h>

#include <limits>

#include "core/document/ProjectFile.h"
#include "core/document/tests/DocumentTestUtil.h"

namespace glyptane {
namespace {

using testing::errorText;

// The number is printed as twelve upper-case hex digits, so id(0xAA) ends in 0000000000AA, just as
// it stands in kSampleText. The parse result is dereferenced without a check, so the fixed prefix
// must stay a form that ObjectID::parse accepts.
ObjectID id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012X", n);
    return *ObjectID::parse(text);
}

// Only for literals that are known to parse, since the result is dereferenced unchecked. Malformed
// dates go straight to parseISODate in ReadsDatesInEveryForm.
Date date(const char* iso) { return *parseISODate(iso); }

// Two objects: a plane (with a mirror modifier) and, parented to it, a hidden, locked triangle whose
// positions are not finite (the writer must still write them, as strings).
Scene sampleScene() {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Scene scene;
    SceneObject plane;
    plane.id = id(1);
    plane.name = "Plane";
    plane.mesh = Mesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}});
    plane.transform.position = {0, 0, 0.5f};
    // A modifier takes the raw value of an id, and the text shows it as a bare string, while
    // object ids are wrapped in a "rawValue" member.
    plane.modifiers.push_back(ModifierEntry{id(0xAA).rawValue, MirrorSettings{}, true});
    plane.primitiveKind = PrimitiveKind::plane;
    SceneObject tri;
    tri.id = id(2);
    // The quotes must come out escaped and the slash must not, which the expected text pins down.
    tri.name = "Tri \"quoted\" / slash";
    tri.mesh = Mesh({{inf, 0, 0}, {1, -inf, 0}, {0, 1, nan}}, {{0, 1, 2}}, true);
    tri.parent = id(1);
    tri.isLocked = true;
    tri.isVisible = false;
    // The order matters: kSampleText lists the plane first, and the read-back test patches
    // objects[1] as the triangle.
    scene.objects = {plane, tri};
    return scene;
}

Selection sampleSelection() {
    // The element indices all exist in the active triangle (vertex 1 of three, edge 0-1, its
    // single face 0), so the selection is still valid when the scene has been read back and can be
    // compared unchanged.
    Selection s{{id(1), id(2)}, id(2), {}};
    s.elements.vertices = {1};
    s.elements.edges = {EdgeKey(0, 1)};
    s.elements.faces = {0};
    return s;
}

// A macro rather than a constant, because only string literals can be joined by adjacency inside
// kSampleText. sampleScene() sets no material, so both objects carry this default, and a change to
// the default must be made here too. Numbers are expected in float precision: 0.6, not the longer
// 0.6000000238 of the same float widened to double.
#define CLAY_MATERIAL                    \
    "        \"material\" : {\n"         \
    "          \"baseColor\" : {\n"      \
    "            \"a\" : 1,\n"           \
    "            \"b\" : 0.65882355,\n"  \
    "            \"g\" : 0.7882353,\n"   \
    "            \"r\" : 0.9137255\n"    \
    "          },\n"                     \
    "          \"metallic\" : 0,\n"      \
    "          \"name\" : \"Clay\",\n"   \
    "          \"roughness\" : 0.6\n"    \
    "        },\n"

// Members are in alphabetical order at every level, with two-space indents and a space on both
// sides of each colon. Number lists such as positions and faces stay on one line, while lists of
// objects are spread out. Optional members that are unset are left out rather than written as
// null: the plane has no "parent", the triangle no "primitiveKind". The text ends in a newline.
const char* kSampleText =
    "{\n"
    "  \"appVersion\" : \"0.1.0\",\n"
    "  \"cameraState\" : \"e30=\",\n"
    "  \"createdAt\" : \"2026-03-14T09:26:53Z\",\n"
    "  \"formatVersion\" : 1,\n"
    "  \"modifiedAt\" : \"2026-03-15T00:00:00Z\",\n"
    "  \"scene\" : {\n"
    "    \"objects\" : [\n"
    "      {\n"
    "        \"id\" : {\n"
    "          \"rawValue\" : \"00000000-0000-4000-8000-000000000001\"\n"
    "        },\n"
    "        \"isLocked\" : false,\n"
    "        \"isVisible\" : true,\n"
    CLAY_MATERIAL
    "        \"mesh\" : {\n"
    "          \"faces\" : [[0,1,2,3]],\n"
    "          \"positions\" : [-1,-1,0,1,-1,0,1,1,0,-1,1,0],\n"
    "          \"smoothShading\" : false\n"
    "        },\n"
    "        \"modifiers\" : [\n"
    "          {\n"
    "            \"id\" : \"00000000-0000-4000-8000-0000000000AA\",\n"
    "            \"isEnabled\" : true,\n"
    "            \"modifier\" : {\n"
    "              \"mirror\" : {\n"
    "                \"_0\" : {\n"
    "                  \"axis\" : 0,\n"
    "                  \"merge\" : true,\n"
    "                  \"mergeDistance\" : 0.01\n"
    "                }\n"
    "              }\n"
    "            }\n"
    "          }\n"
    "        ],\n"
    "        \"name\" : \"Plane\",\n"
    "        \"primitiveKind\" : \"plane\",\n"
    "        \"transform\" : {\n"
    "          \"position\" : [0,0,0.5],\n"
    "          \"rotation\" : [0,0,0,1],\n"
    "          \"scale\" : [1,1,1]\n"
    "        }\n"
    "      },\n"
    "      {\n"
    "        \"id\" : {\n"
    "          \"rawValue\" : \"00000000-0000-4000-8000-000000000002\"\n"
    "        },\n"
    "        \"isLocked\" : true,\n"
    "        \"isVisible\" : false,\n"
    CLAY_MATERIAL
    "        \"mesh\" : {\n"
    "          \"faces\" : [[0,1,2]],\n"
    "          \"positions\" : [\"inf\",0,0,1,\"-inf\",0,0,1,\"nan\"],\n"
    "          \"smoothShading\" : true\n"
    "        },\n"
    "        \"modifiers\" : [],\n"
    "        \"name\" : \"Tri \\\"quoted\\\" / slash\",\n"
    "        \"parent\" : {\n"
    "          \"rawValue\" : \"00000000-0000-4000-8000-000000000001\"\n"
    "        },\n"
    "        \"transform\" : {\n"
    "          \"position\" : [0,0,0],\n"
    "          \"rotation\" : [0,0,0,1],\n"
    "          \"scale\" : [1,1,1]\n"
    "        }\n"
    "      }\n"
    "    ]\n"
    "  },\n"
    "  \"selection\" : {\n"
    "    \"active\" : {\n"
    "      \"rawValue\" : \"00000000-0000-4000-8000-000000000002\"\n"
    "    },\n"
    "    \"elements\" : {\n"
    "      \"edges\" : [\n"
    "        {\n"
    "          \"a\" : 0,\n"
    "          \"b\" : 1\n"
    "        }\n"
    "      ],\n"
    "      \"faces\" : [0],\n"
    "      \"vertices\" : [1]\n"
    "    },\n"
    "    \"objects\" : [\n"
    "      {\n"
    "        \"rawValue\" : \"00000000-0000-4000-8000-000000000001\"\n"
    "      },\n"
    "      {\n"
    "        \"rawValue\" : \"00000000-0000-4000-8000-000000000002\"\n"
    "      }\n"
    "    ]\n"
    "  }\n"
    "}\n";

TEST(ProjectWriter, WritesSortedPrettyJSON) {
    // These two bytes appear in the expected text as their base64 form, "e30=".
    const std::vector<uint8_t> camera{'{', '}'};
    std::string text = writeProject(sampleScene(), sampleSelection(), date("2026-03-14T09:26:53Z"),
                                    date("2026-03-15T00:00:00Z"), camera);
    EXPECT_EQ(text, kSampleText);
    // Without a camera the member must be missing altogether, so the search is for its name and
    // not for an empty value.
    std::string noCamera = writeProject({}, {}, Date{0}, Date{1}, std::nullopt);
    EXPECT_EQ(noCamera.find("cameraState"), std::string::npos);
}

// Reads the fixed text rather than fresh writer output, so the reader is held to the format itself
// and a matching mistake in the writer could not hide one here.
TEST(ProjectReader, ReadsTheWritersTextBackWithRepairs) {
    auto read = readProject(kSampleText);
    ASSERT_TRUE(read.ok()) << errorText(read);
    // One bad component costs the whole vertex: {1, -inf, 0} loses its 1 as well. The vertices are
    // reset and not removed, so the face indices 0, 1, 2 still point at something, even though all
    // three now coincide.
    Scene expected = sampleScene();
    // the non-finite positions fail validation and are set to the origin; the face is sound and stays
    expected.objects[1].mesh = Mesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}}, true);
    EXPECT_EQ(read->scene, expected);
    EXPECT_EQ(read->selection, sampleSelection());
    EXPECT_EQ(read->createdAt, date("2026-03-14T09:26:53Z"));
    EXPECT_EQ(read->modifiedAt, date("2026-03-15T00:00:00Z"));
    EXPECT_EQ(read->cameraState, (std::vector<uint8_t>{'{', '}'}));
    EXPECT_EQ(read->appVersion, "0.1.0");
}

TEST(ProjectWriter, SavingTwiceDiffersOnlyInModifiedAt) {
    Document document;
    testing::addCube(document, {1, 2, 3});
    testing::addCube(document);
    // Everything but the modification date comes from the unchanged document, so any other
    // difference between two saves would come from the writer itself, for instance from an
    // unstable order.
    auto save = [&](Date when) {
        return writeProject(document.scene(), document.selection(), document.createdAt(), when, std::nullopt);
    };
    std::string first = save(date("2026-01-01T00:00:00Z"));
    std::string second = save(date("2027-06-30T12:34:56Z"));
    ASSERT_NE(first, second);
    const std::string firstLine = "\"modifiedAt\" : \"2026-01-01T00:00:00Z\"";
    const std::string secondLine = "\"modifiedAt\" : \"2027-06-30T12:34:56Z\"";
    // Stops the test before replace(), which would throw if find() returned npos.
    ASSERT_NE(first.find(firstLine), std::string::npos);
    first.replace(first.find(firstLine), firstLine.size(), secondLine);
    EXPECT_EQ(first, second);

    auto read = readProject(second);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->scene, document.scene());
    EXPECT_EQ(read->selection, document.selection());
    EXPECT_EQ(read->createdAt, document.createdAt());
}

// One object of a project, with each part replaceable.
struct ObjectText {
    // Each field is a raw JSON fragment that json() pastes in without escaping or checking. That
    // lets a test supply a damaged value, another accepted form, or even broken JSON. Text values
    // therefore need their own quotes.
    std::string id = R"({"rawValue":"00000000-0000-4000-8000-000000000001"})";
    // Three vertices as a flat list, so the valid face indices are 0 to 2.
    std::string positions = "[0,0,0,1,0,0,0,1,0]";
    std::string faces = "[[0,1,2]]";
    std::string transform = R"({"position":[1,2,3],"rotation":[0,0,0,1],"scale":[1,1,1]})";
    std::string material = R"({"name":"M","baseColor":{"r":1,"g":1,"b":1,"a":1},"metallic":0,"roughness":0.5})";
    std::string modifiers = "[]";
    // Must begin with a comma, because it is pasted directly after the transform.
    std::string extra;  // more members, e.g. a parent

    // The result is compact and puts positions before faces and leaves out smoothShading, so the
    // tests built on it also show that the reader needs neither the writer's layout and order nor
    // that member.
    std::string json() const {
        return R"({"id":)" + id + R"(,"isLocked":false,"isVisible":true,"material":)" + material +
               R"(,"mesh":{"positions":)" + positions + R"(,"faces":)" + faces + R"(},"modifiers":)" + modifiers +
               R"(,"name":"T","transform":)" + transform + extra + "}";
    }
};

// The top argument goes inside the outermost object after the selection and, like extra, must
// begin with a comma. Both dates hold the same text with createdAt first, which
// ReadsDatesInEveryForm relies on when it replaces the first match.
std::string projectText(const std::vector<ObjectText>& objects, const std::string& top = "") {
    std::string list;
    for (const ObjectText& o : objects) list += (list.empty() ? "" : ",") + o.json();
    return R"({"appVersion":"0.1.0","createdAt":"2026-03-14T09:26:53Z","formatVersion":1,)"
           R"("modifiedAt":"2026-03-14T09:26:53Z","scene":{"objects":[)" + list +
           R"(]},"selection":{"objects":[],"elements":{"vertices":[],"edges":[],"faces":[]}})" + top + "}";
}

// Returns a reference into the given result, so the result must outlive its use: a temporary is
// fine within one EXPECT_EQ, but longer use needs a named variable. A failed read is reported and
// yields an empty static object. ASSERT_TRUE cannot be used here, as it returns from the function
// without a value.
const SceneObject& only(const Expected<ProjectContents>& read) {
    static const SceneObject none;
    EXPECT_TRUE(read.ok()) << errorText(read);
    if (!read.ok() || read->scene.objects.empty()) return none;
    return read->scene.objects[0];
}

TEST(ProjectReader, RepairsDamagedValues) {
    {
        ObjectText o;
        // A single non-finite component resets the entire transform, so the sound position 1, 2, 3
        // is lost too.
        o.transform = R"({"position":[1,2,3],"rotation":[0,0,"nan",1],"scale":[1,1,1]})";
        EXPECT_EQ(only(readProject(projectText({o}))).transform, Transform::identity());
    }
    {
        ObjectText o;
        // In turn: a repeated index, an index beyond the three vertices, a sound face, a face with
        // too few corners, and a negative index. Bad faces are dropped one by one and the sound
        // one survives.
        o.faces = "[[0,0,1],[0,1,99],[0,1,2],[0,1],[2,1,-1]]";
        EXPECT_EQ(only(readProject(projectText({o}))).mesh.faces(), (FaceList{{0, 1, 2}}));
    }
    {
        ObjectText o;
        // The nested forms of both lists: a triple for each vertex and an object with "indices"
        // for each face. As in the flat form, the damaged vertex goes to the origin as a whole and
        // keeps its place in the list.
        o.positions = R"([[0,0,0],[1,"-inf",0],[0,1,0]])";
        o.faces = R"([{"indices":[0,1,2]}])";
        EXPECT_EQ(only(readProject(projectText({o}))).mesh.positions(),
                  (std::vector<Vec3>{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}));
    }
    {
        ObjectText o;
        // The array count 1000 is cut to 250 and its offset with "nan" comes back as 1.1, 0, 0,
        // while the disabled flag is kept. For the second modifier, thickness "inf" becomes 2 and
        // offset -7 becomes -1.
        o.modifiers = R"([{"id":"00000000-0000-4000-8000-0000000000AA","isEnabled":false,"modifier":)"
                      R"({"array":{"_0":{"count":1000,"relativeOffset":["nan",0,0],"constantOffset":[0,0,0],"useRelative":true}}}},)"
                      R"({"id":"00000000-0000-4000-8000-0000000000AB","isEnabled":true,"modifier":)"
                      R"({"solidify":{"_0":{"thickness":"inf","offset":-7}}}}])";
        // Kept in a variable because the reference from only() is used over several statements.
        auto project = readProject(projectText({o}));
        const SceneObject& read = only(project);
        ASSERT_EQ(read.modifiers.size(), 2u);
        EXPECT_EQ(read.modifiers[0], (ModifierEntry{id(0xAA).rawValue, ArraySettings{250, {1.1f, 0, 0}, {0, 0, 0}, true}, false}));
        EXPECT_EQ(read.modifiers[1].modifier, Modifier(SolidifySettings{2, -1}));
    }
    {
        ObjectText o;
        // Out-of-range numbers are clamped: red 2 to 1, metallic -1 to 0. A "nan" has no nearest
        // limit, so green becomes 0 and roughness 0.6, the same roughness as in the default
        // material.
        o.material = R"({"name":"M","baseColor":{"r":2,"g":"nan","b":0.5,"a":1},"metallic":-1,"roughness":"nan"})";
        EXPECT_EQ(only(readProject(projectText({o}))).material, (Material{"M", {1, 0, 0.5f, 1}, 0, 0.6f}));
    }
}

TEST(ProjectReader, RepairsTheHierarchy) {
    ObjectText self;
    self.extra = R"(,"parent":{"rawValue":"00000000-0000-4000-8000-000000000001"})";
    EXPECT_FALSE(only(readProject(projectText({self}))).parent.has_value()) << "its own parent";
    ObjectText orphan;
    orphan.extra = R"(,"parent":{"rawValue":"00000000-0000-4000-8000-000000000009"})";
    EXPECT_FALSE(only(readProject(projectText({orphan}))).parent.has_value()) << "a parent not in the file";

    // 1 -> 2 -> 3 -> 2 (a loop of 2 and 3): the loop is cut at object 2, the first of it in scene order
    ObjectText a, b, c;
    b.id = R"({"rawValue":"00000000-0000-4000-8000-000000000002"})";
    c.id = R"({"rawValue":"00000000-0000-4000-8000-000000000003"})";
    a.extra = R"(,"parent":)" + b.id;
    b.extra = R"(,"parent":)" + c.id;
    c.extra = R"(,"parent":)" + b.id;
    // Object 1 comes first in the scene but only leads into the loop, so it keeps its parent 2.
    // Object 2 loses its parent 3, which leaves 1 and 3 both as children of 2.
    auto looped = readProject(projectText({a, b, c}));
    ASSERT_TRUE(looped.ok());
    EXPECT_EQ(looped->scene.objects[0].parent, id(2));
    EXPECT_FALSE(looped->scene.objects[1].parent.has_value());
    EXPECT_EQ(looped->scene.objects[2].parent, id(2));

    // the same id twice: the second use gets a fresh id
    auto twice = readProject(projectText({ObjectText{}, ObjectText{}}));
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(twice->scene.objects[0].id, id(1));
    // Only the difference is checked; the value of the fresh id is left open.
    EXPECT_NE(twice->scene.objects[1].id, id(1));
}

TEST(ProjectReader, ReadsDatesInEveryForm) {
    struct Case {
        const char* createdAt;
        const char* expected;
    };
    // Plain numbers count seconds from the start of 2001, and fractions round down rather than
    // towards zero: 1.75 gives second 1, but -0.5 gives the last second of 2000. In strings the
    // fraction is cut and the zone offset is taken off: 09:26:53+02:00 is 07:26:53 UTC, and
    // 23:59:59-0130 on 29 February gains an hour and a half and lands on 1 March.
    const Case cases[] = {
        {"0", "2001-01-01T00:00:00Z"},
        {"-978307200", "1970-01-01T00:00:00Z"},
        {"1.75", "2001-01-01T00:00:01Z"},
        {"-0.5", "2000-12-31T23:59:59Z"},
        {R"("2026-03-14T09:26:53.987Z")", "2026-03-14T09:26:53Z"},
        {R"("2026-03-14T09:26:53+02:00")", "2026-03-14T07:26:53Z"},
        {R"("2024-02-29T23:59:59-0130")", "2024-03-01T01:29:59Z"},
    };
    for (const Case& c : cases) {
        std::string text = projectText({});
        // The 22 characters are the twenty of the date plus its two quotes, so a case can put in a
        // bare number. The first match is createdAt.
        text.replace(text.find(R"("2026-03-14T09:26:53Z")"), 22, c.createdAt);
        auto read = readProject(text);
        ASSERT_TRUE(read.ok()) << c.createdAt;
        EXPECT_EQ(isoText(read->createdAt), c.expected) << c.createdAt;
    }
    // Days must exist in their month and year, hour 24 is refused, and the "T", the seconds and a
    // zone are required with nothing after them.
    for (const char* bad : {"2026-02-30T00:00:00Z", "2026-03-14 09:26Z", "2026-03-14T09:26:53", "2025-02-29T00:00:00Z",
                            "2026-03-14T24:00:00Z", "2026-03-14T09:26:53Zjunk", ""})
        EXPECT_FALSE(parseISODate(bad).has_value()) << bad;
    EXPECT_FALSE(dateFromSecondsSince2001(std::numeric_limits<double>::infinity()).has_value());
}

TEST(ProjectReader, ReportsTheThreeFormatErrors) {
    // The length is given explicitly because the bytes contain zeros, and a plain C string would
    // end at the first of them.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    struct Case {
        std::string text;
        std::string expected;
    };
    std::string missingScene = projectText({});
    // The 23 characters include the trailing comma, so what remains is sound JSON and the missing
    // scene is the only reason for the error.
    missingScene.replace(missingScene.find(R"("scene":{"objects":[]},)"), 23, "");
    std::string badKind = projectText({ObjectText{}});
    badKind.replace(badKind.find(R"("name":"T")"), 10, R"("name":"T","primitiveKind":"pyramid")");
    std::string fractional = projectText({ObjectText{}});
    // A fractional index is an error for the whole file, unlike an integer index out of range,
    // which only costs its face.
    fractional.replace(fractional.find(R"([[0,1,2]])"), 9, "[[0,1.5,2]]");
    const std::string good = projectText({ObjectText{}});
    std::string mixed = good;
    // Flat and nested positions are each accepted on their own, but not mixed within one list.
    mixed.replace(mixed.find("[0,0,0,1,0,0,0,1,0]"), 19, "[[0,0,0],1,0,0,0,1,0]");
    // The version is judged before the rest: format 2 is reported as newer even when the scene is
    // absent or has the wrong type. A version that is not an integer, such as "1" or 1.5, means
    // the text is not a project at all.
    const Case cases[] = {
        {good.substr(0, good.size() / 2), "project.notAProject"},  // cut short
        {good + " x", "project.notAProject"},                      // trailing content
        {mixed, "project.notAProject"},
        {R"({"formatVersion":2})", "project.newerVersion: 2"},
        {R"({"formatVersion":2,"scene":"anything"})", "project.newerVersion: 2"},
        {R"({"formatVersion":0})", "project.unsupportedVersion: 0"},
        {R"({"formatVersion":-3})", "project.unsupportedVersion: -3"},
        {png, "project.notAProject"},
        {"", "project.notAProject"},
        {"[]", "project.notAProject"},
        {R"({"formatVersion":"1"})", "project.notAProject"},
        {R"({"formatVersion":1.5})", "project.notAProject"},
        {missingScene, "project.notAProject"},
        {badKind, "project.notAProject"},
        {fractional, "project.notAProject"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorText(readProject(c.text)), c.expected) << c.text;
    EXPECT_EQ(projectFormatErrorDescription({ProjectFormatError::Kind::newerVersion, 2}),
              "This project was made with a newer version of Glyptane (format 2). Update the app to open it.");
}

TEST(ProjectReader, SkipsUnknownMembersAndAcceptsAnyWhitespace) {
    ObjectText o;
    // Brackets and an escaped quote inside strings catch a skipper that merely counts brackets or
    // stops at the first quote.
    o.extra = R"(, "future" : {"nested":[1,[2,{"x":"]}"}]],"s":"a\"b"}, "more": [true, null, -1.5e3])";
    o.positions = "[ 0 , 0 , 0 ,\n\t1,0,0 ,0,1,0 ]";
    std::string text = projectText({o}, R"(, "unknown\u0041" : [[], {}] )");
    auto read = readProject(text);
    ASSERT_TRUE(read.ok()) << errorText(read);
    EXPECT_EQ(read->scene.objects[0].mesh.positions(), (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(read->scene.objects[0].transform.position, (Vec3{1, 2, 3}));
}

TEST(ProjectReader, RefusesBrokenJSONInMembersItSkips) {
    std::string inScene = projectText({ObjectText{}});
    // Puts the broken member ahead of "objects", so it has to be skipped before the scene's real
    // content is reached.
    inScene.replace(inScene.find(R"("scene":{)"), 9, R"("scene":{"extra":[1,,2],)");
    ObjectText inMesh, inFace, inObject;
    // The fragment runs on past the faces and so adds a second member to the mesh.
    inMesh.faces = R"([[0,1,2]],"normals":{"a":})";
    inFace.faces = R"([{"indices":[0,1,2],"uv":[0 1]}])";
    inObject.extra = R"(,"future":nul)";
    // The broken members sit at every level (top, scene, mesh, face and object), since skipping a
    // value must still check its syntax. The cameraState case is a known member, refused because
    // its JSON is broken and not because of its content.
    const std::string cases[] = {
        projectText({}, R"(,"extra":tru)"),
        projectText({}, R"(,"extra":{"a":1,})"),
        projectText({}, R"(,"extra":01)"),
        projectText({}, R"(,"extra":[1.2.3])"),
        projectText({}, R"(,"cameraState":tru)"),
        inScene,
        projectText({inMesh}),
        projectText({inFace}),
        projectText({inObject}),
    };
    for (const std::string& text : cases) EXPECT_EQ(errorText(readProject(text)), "project.notAProject") << text;
    // the same members as sound JSON are skipped
    EXPECT_TRUE(readProject(projectText({}, R"(,"extra":true)")).ok());
    inMesh.faces = R"([[0,1,2]],"normals":{"a":null})";
    EXPECT_TRUE(readProject(projectText({inMesh})).ok());
}

// A sound JSON string that fails to decode loses only the camera, and the project still opens.
TEST(ProjectReader, DropsACameraRecordThatIsNotBase64) {
    auto read = readProject(projectText({}, R"(,"cameraState":"not base64!")"));
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->cameraState.has_value());
}

}  // namespace
}  // namespace glyptane
