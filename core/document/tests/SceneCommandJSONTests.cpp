// The JSON form of every scene command case: decoding, encoding, and what refuses to decode.
#include <gtest/gtest.h>

#include "core/document/SceneCommandJSON.h"
#include "core/document/tests/DocumentTestUtil.h"

namespace glyptane {
namespace {

using namespace command;

// Checks the JSON codec for scene commands from three sides: a table pairs JSON texts with the
// commands they must decode to, exact strings pin the encoder's output, and a list of bad texts
// must be refused. Table rows are also encoded and decoded again, so a reader and a writer that
// disagree fail there. The macros below are raw string pieces that the compiler joins to the
// literals beside them. Each stands for a C++ value used on the expected side, so the two must be
// changed together.
#define ID_A R"({"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})"
// Written in lower case while kB is parsed from upper-case text, so the rows with this id pass
// only if hex digits are read without regard to case.
#define ID_B R"({"rawValue":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})"
// Unlike its neighbours this piece carries the key as well as the value, so it is pasted in as a
// whole member. The entry id is bare text, whereas an object id is a record with a rawValue.
#define ENTRY R"("entryID":"11111111-2222-4333-8444-555555555555")"
// The vertices are out of order and the edge has its larger end first; sampleSelection() holds {1,
// 2} and EdgeKey(0, 3), so decoding must not depend on the order in the text.
#define SEL R"({"vertices":[2,1],"edges":[{"a":3,"b":0}],"faces":[4]})"
// All the numbers here are exact as binary floats, so the decoded material can be compared with ==
// and no tolerance.
#define MAT R"({"name":"Red","baseColor":{"r":1,"g":0,"b":0,"a":1},"metallic":0.5,"roughness":0.25})"
#define POLY R"({"points":[[0,0],[10,0],[10,10]]})"
// The rotation is x, y, z, w, so this is the identity; the expected plane gets it from an empty
// initialiser instead.
#define PLANE R"({"origin":[0,0,5],"rotation":[0,0,0,1]})"

// These three are dereferenced without a check before any test runs, so their texts must stay
// well-formed UUIDs.
const ObjectID kA = *ObjectID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const ObjectID kB = *ObjectID::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const Uuid kEntry = *Uuid::parse("11111111-2222-4333-8444-555555555555");

MeshSelection sampleSelection() {
    MeshSelection s;
    s.vertices = {1, 2};
    s.edges = {EdgeKey(0, 3)};
    s.faces = {4};
    return s;
}

// Expected by two rows that spell the mesh differently: addMesh nests the positions and wraps each
// face in a record with indices, while setMesh gives nine flat numbers and a bare index list.
Mesh triangle() { return Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true); }

TEST(SceneCommandJSON, DecodesEveryCase) {
    const Material red{"Red", {1, 0, 0, 1}, 0.5f, 0.25f};
    // The first two rows write segments as 32 and as 32.0, and both must give this spec: a whole
    // number may carry a decimal point, though 1.5 is refused for an integer field further down.
    PrimitiveSpec torus{PrimitiveKind::torus, {32, 32, 8}, 32, 16};
    // In JSON this matrix is four columns of four, so the translation is the last inner array,
    // [1,2,3,1].
    Mat4 shift = Mat4::translation({1, 2, 3});
    Polygon2D poly{{{0, 0}, {10, 0}, {10, 10}}};
    SketchPlane plane{{0, 0, 5}, {}};
    struct Case {
        const char* json;
        SceneCommand expected;
    };
    // The rows also fix the lenient parts of the format. An optional field may be null or left
    // out, and an unknown key is ignored, as in the triangulate row. Face lists become sets, so
    // [3,1,3] equals {1, 3}, but object lists keep their order, as joinObjects shows with B before
    // A. A missing faces field means no value, which differs from the empty set that flipNormals
    // gets from [].
    const Case cases[] = {
        {R"({"addPrimitive":{"_0":{"kind":"torus","size":[32,32,8],"segments":32,"rings":16},"position":[1,2,3],"name":"Ring","material":)" MAT "}}",
         AddPrimitive{torus, Vec3{1, 2, 3}, "Ring", red}},
        {R"({"addPrimitive":{"_0":{"kind":"torus","size":[32,32,8],"segments":32.0,"rings":16},"position":null}})",
         AddPrimitive{torus, std::nullopt, std::nullopt, std::nullopt}},
        {R"({"addMesh":{"_0":{"positions":[[0,0,0],[1,0,0],[0,1,0]],"faces":[{"indices":[0,1,2]}],"smoothShading":true},"name":"T"}})",
         AddMesh{triangle(), "T", std::nullopt, std::nullopt}},
        {R"({"deleteObjects":{"_0":[)" ID_A "," ID_B "]}}", DeleteObjects{{kA, kB}}},
        {R"({"duplicateObjects":{"_0":[)" ID_A R"(],"offset":[10,10,0]}})", DuplicateObjects{{kA}, {10, 10, 0}}},
        {R"({"renameObject":{"_0":)" ID_A R"(,"_1":"Lid"}})", RenameObject{kA, "Lid"}},
        {R"({"setVisibility":{"_0":[],"_1":false}})", SetVisibility{{}, false}},
        {R"({"setLocked":{"_0":[)" ID_B R"(],"_1":true}})", SetLocked{{kB}, true}},
        {R"({"setParent":{"_0":)" ID_A R"(,"parent":)" ID_B "}}", SetParent{kA, kB}},
        {R"({"setParent":{"_0":)" ID_A "}}", SetParent{kA, std::nullopt}},
        {R"({"reorder":{"_0":)" ID_A R"(,"toIndex":-5}})", Reorder{kA, -5}},
        {R"({"joinObjects":{"_0":[)" ID_B "," ID_A "]}}", JoinObjects{{kB, kA}}},
        {R"({"setTransform":{"_0":)" ID_A R"(,"_1":{"position":[1,2,3],"rotation":[0,0,0,1],"scale":[2,2,2]}}})",
         SetTransform{kA, Transform{{1, 2, 3}, {}, {2, 2, 2}}}},
        {R"({"translate":{"_0":[)" ID_A R"(],"by":[0,0,1.5]}})", Translate{{kA}, {0, 0, 1.5f}}},
        {R"({"rotate":{"_0":[)" ID_A R"(],"by":[0,0,1,0],"pivot":[1,1,1]}})", Rotate{{kA}, {0, 0, 1, 0}, {1, 1, 1}}},
        {R"({"scale":{"_0":[)" ID_A R"(],"by":[2,1,1],"pivot":[0,0,0]}})", Scale{{kA}, {2, 1, 1}, {0, 0, 0}}},
        {R"({"setDimensions":{"_0":)" ID_A R"(,"_1":[40,40,5]}})", SetDimensions{kA, {40, 40, 5}}},
        {R"({"applyTransform":{"_0":)" ID_A "}}", ApplyTransform{kA}},
        {R"({"setMaterial":{"_0":[)" ID_A R"(],"_1":)" MAT "}}", SetMaterial{{kA}, red}},
        {R"({"setSmoothShading":{"_0":[)" ID_A R"(],"_1":true}})", SetSmoothShading{{kA}, true}},
        {R"({"addModifier":{"_0":)" ID_A R"(,"_1":{"mirror":{"_0":{"axis":2,"merge":false,"mergeDistance":0.5}}}}})",
         AddModifier{kA, MirrorSettings{2, false, 0.5f}}},
        {R"({"updateModifier":{"_0":)" ID_A "," ENTRY R"(,"_2":{"subdivision":{"_0":{"levels":2}}}}})",
         UpdateModifier{kA, kEntry, SubdivisionSettings{2}}},
        {R"({"setModifierEnabled":{"_0":)" ID_A "," ENTRY R"(,"_2":false}})", SetModifierEnabled{kA, kEntry, false}},
        {R"({"removeModifier":{"_0":)" ID_A "," ENTRY "}}", RemoveModifier{kA, kEntry}},
        {R"({"moveModifier":{"_0":)" ID_A "," ENTRY R"(,"toIndex":3}})", MoveModifier{kA, kEntry, 3}},
        {R"({"applyModifiers":{"_0":)" ID_A "}}", ApplyModifiers{kA}},
        {R"({"boolean":{"_0":"difference","target":)" ID_A R"(,"tool":)" ID_B R"(,"deleteTool":true}})",
         Boolean{BooleanOp::difference, kA, kB, true}},
        {R"({"setMesh":{"_0":)" ID_A R"(,"_1":{"positions":[0,0,0,1,0,0,0,1,0],"faces":[[0,1,2]],"smoothShading":true}}})",
         SetMesh{kA, triangle()}},
        // no vertices at all: decoding must not point into the empty position buffer
        {R"({"setMesh":{"_0":)" ID_A R"(,"_1":{"positions":[],"faces":[]}}})", SetMesh{kA, Mesh()}},
        {R"({"moveElements":{"_0":)" ID_A R"(,"_1":)" SEL R"(,"by":[1,0,0]}})", MoveElements{kA, sampleSelection(), {1, 0, 0}}},
        {R"({"transformElements":{"_0":)" ID_A R"(,"_1":)" SEL R"(,"by":[[1,0,0,0],[0,1,0,0],[0,0,1,0],[1,2,3,1]]}})",
         TransformElements{kA, sampleSelection(), shift}},
        {R"({"extrude":{"_0":)" ID_A R"(,"_1":)" SEL R"(,"mode":"face","offset":2,"direction":[0,0,1]}})",
         Extrude{kA, sampleSelection(), ElementMode::face, 2, Vec3{0, 0, 1}}},
        {R"({"inset":{"_0":)" ID_A R"(,"faces":[3,1,3],"thickness":0.5,"individual":true}})", Inset{kA, {1, 3}, 0.5f, true}},
        {R"({"bevel":{"_0":)" ID_A R"(,"_1":)" SEL R"(,"mode":"edge","width":1,"segments":3}})",
         Bevel{kA, sampleSelection(), ElementMode::edge, 1, 3}},
        {R"({"loopCut":{"_0":)" ID_A R"(,"edge":{"a":5,"b":2},"cuts":2}})", LoopCut{kA, EdgeKey(2, 5), 2}},
        {R"({"subdivide":{"_0":)" ID_A "}}", Subdivide{kA, std::nullopt}},
        {R"({"subdivide":{"_0":)" ID_A R"(,"faces":[0]}})", Subdivide{kA, IndexSet{0}}},
        {R"({"deleteElements":{"_0":)" ID_A R"(,"_1":{},"mode":"vertex"}})", DeleteElements{kA, {}, ElementMode::vertex}},
        {R"({"mergeVertices":{"_0":)" ID_A R"(,"_1":[1,0],"mode":"byDistance","distance":0.01}})",
         MergeVertices{kA, {0, 1}, MergeMode::byDistance, 0.01f}},
        {R"({"flipNormals":{"_0":)" ID_A R"(,"faces":[]}})", FlipNormals{kA, IndexSet{}}},
        {R"({"recalculateNormals":{"_0":)" ID_A "}}", RecalculateNormals{kA}},
        {R"({"triangulate":{"_0":)" ID_A R"(,"unknown":[1,2]}})", Triangulate{kA}},
        {R"({"addSketchExtrusion":{"_0":{"outline":)" POLY R"(,"holes":[)" POLY R"(],"height":-10,"plane":)" PLANE R"(},"name":"Tag"}})",
         AddSketchExtrusion{SketchExtrusion{poly, {poly}, -10, plane}, "Tag", std::nullopt}},
        {R"({"addSketchRevolution":{"_0":{"profile":)" POLY R"(,"segments":64,"plane":)" PLANE R"(},"material":)" MAT "}}",
         AddSketchRevolution{SketchRevolution{poly, 64, plane}, std::nullopt, red}},
    };
    // Holds variant indices rather than a row count, because cases such as setParent and subdivide
    // have more than one row.
    std::set<size_t> seen;
    for (const Case& c : cases) {
        auto decoded = decodeSceneCommand(c.json);
        // Fatal, because the next lines dereference the result.
        ASSERT_TRUE(decoded.ok()) << c.json << "\n" << testing::errorText(decoded);
        EXPECT_TRUE(*decoded == c.expected) << c.json;
        seen.insert(decoded->index());
        // encoding writes a form that decodes to the same command
        auto encoded = encodeSceneCommand(*decoded);
        ASSERT_TRUE(encoded.has_value()) << c.json;
        // The second result is compared as a command, not as text: the encoded form may rightly
        // differ from the row, for instance in the case of its ids.
        auto again = decodeSceneCommand(*encoded);
        ASSERT_TRUE(again.ok()) << *encoded << "\n" << testing::errorText(again);
        EXPECT_TRUE(*again == c.expected) << *encoded;
    }
    // A new command case that raises the count fails here until it gets a row above.
    EXPECT_EQ(seen.size(), kSceneCommandCaseCount) << "every case is in the table";
}

TEST(SceneCommandJSON, EncodesWithSortedKeysAndUpperCaseIds) {
    // kB is printed in upper case, and whole floats come out as 0 rather than 0.0. Comparing the
    // optional directly means a refusal to encode fails too.
    EXPECT_EQ(encodeSceneCommand(Translate{{kB}, {0, 0, 1.5f}}),
              R"({"translate":{"_0":[{"rawValue":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}],"by":[0,0,1.5]}})");
    // 0.5 and 0.75 are exact in binary, so the expected text does not hang on how a rounded float
    // is printed.
    EXPECT_EQ(encodeSceneCommand(Rotate{{kA}, {0, 0, 0.5f, 0.75f}, {1, 2, 3}}),
              R"({"rotate":{"_0":[{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}],"by":[0,0,0.5,0.75],"pivot":[1,2,3]}})");
    EXPECT_FALSE(encodeSceneCommand(Translate{{kA}, {0, std::numeric_limits<float>::infinity(), 0}}).has_value())
        << "JSON cannot carry a non-finite number";
    // The bad number sits inside a position buffer here, so the refusal has to reach up from
    // nested data as well as from a plain vector field.
    Mesh nanMesh({{std::numeric_limits<float>::quiet_NaN(), 0, 0}}, {});
    EXPECT_FALSE(encodeSceneCommand(SetMesh{kA, nanMesh}).has_value());
}

TEST(SceneCommandJSON, RefusesWhatDoesNotDecode) {
    // Most entries are one step away from a valid command, so each tests a single rule: eight flat
    // position numbers do not divide into triples, a matrix with three columns is short by one,
    // and a colour without its alpha is incomplete.
    const char* cases[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"translate":{"_0":[],"by":[0,0,0]},"rotate":{}})",  // two keys
        R"({"Translate":{"_0":[],"by":[0,0,0]}})",              // case names are exact
        R"({"teleport":{"_0":[]}})",
        R"({"translate":[]})",
        R"({"translate":{"_0":[]}})",                          // a missing field
        R"({"translate":{"_0":[],"by":[0,0]}})",
        R"({"translate":{"_0":[],"by":[0,0,"1"]}})",
        R"({"translate":{"_0":[{"rawValue":"not-a-uuid"}],"by":[0,0,0]}})",
        R"({"translate":{"_0":["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"],"by":[0,0,0]}})",  // bare text, not a record
        R"({"reorder":{"_0":)" ID_A R"(,"toIndex":1.5}})",
        R"({"renameObject":{"_0":)" ID_A R"(,"_1":null}})",
        R"({"addPrimitive":{"_0":{"kind":"pyramid","size":[1,1,1],"segments":1,"rings":1}}})",
        R"({"addPrimitive":{"_0":{"kind":"cube","size":[1,1,1],"segments":1}}})",
        R"({"addMesh":{"_0":{"positions":[0,0,0,1,0,0,0,1],"faces":[]},"name":"X"}})",
        R"({"addModifier":{"_0":)" ID_A R"(,"_1":{"twist":{"_0":{}}}}})",
        R"({"boolean":{"_0":"xor","target":)" ID_A R"(,"tool":)" ID_B R"(,"deleteTool":true}})",
        R"({"extrude":{"_0":)" ID_A R"(,"_1":{},"mode":"object","offset":1}})",
        R"({"transformElements":{"_0":)" ID_A R"(,"_1":{},"by":[[1,0,0,0],[0,1,0,0],[0,0,1,0]]}})",
        R"({"setMaterial":{"_0":[],"_1":{"name":"X","baseColor":{"r":1,"g":1,"b":1},"metallic":0,"roughness":0}}})",
        R"({"translate":{"_0":[],"by":[NaN,0,0]}})",
    };
    for (const char* text : cases) {
        auto decoded = decodeSceneCommand(text);
        ASSERT_FALSE(decoded.ok()) << text;
        // Broken syntax and well-formed JSON of the wrong shape must both map to the same message
        // key.
        EXPECT_EQ(mapFailure(decoded.failure()).key, "engine.badJSON") << text;
    }
    // Pins the whole message: the command name, then the field, then what was expected there, so
    // that the sender can find the mistake.
    auto described = decodeSceneCommand(R"({"translate":{"_0":[],"by":[0,0]}})");
    EXPECT_EQ(testing::errorText(described), "engine.badJSON: translate: \"by\": expected an array of 3 numbers");
}

}  // namespace
}  // namespace glyptane
