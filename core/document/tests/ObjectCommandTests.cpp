// The object-level scene commands, applied through the document.
#include <gtest/gtest.h>

#include <limits>

#include "core/document/tests/DocumentTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace command;
using testing::addCube;
using testing::applyOk;
using testing::errorText;
using testing::near;
using testing::object;
using testing::worldPosition;

// Non-finite inputs for the validation tests. NaN compares false with everything, so a check
// written only as "value <= 0" would let it through.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The error a command is refused with, checking that the refusal changed nothing and was recorded.
std::string refusal(Document& document, const SceneCommand& command) {
    // The qualified call is needed: an unqualified one would find this function again and recurse.
    // The expectation below is non-fatal, so the text is still returned and the caller's own
    // comparison runs too.
    std::string text = testing::refusal(document, command);
    EXPECT_TRUE(document.lastError().has_value());
    return text;
}

// Parenting keeps the child's place in the world. Tests can therefore create objects at world
// positions first and link them afterwards without working out local coordinates.
void setParentOk(Document& document, const ObjectID& child, const ObjectID& parent) {
    applyOk(document, SetParent{child, parent});
}

TEST(AddPrimitive, RestsOnTheGroundNamesUniquelyAndSelectsTheNewObject) {
    Document document;
    PrimitiveSpec cube;  // 20 mm cube
    // The arguments after the spec are position, name and material; leaving them out asks for the
    // defaults checked below. With no position the cube is lifted by half its height, 20 / 2 = 10.
    auto first = applyOk(document, AddPrimitive{cube, std::nullopt, std::nullopt, std::nullopt});
    auto second = applyOk(document, AddPrimitive{cube, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_EQ(first.size(), 1u);
    const SceneObject& a = object(document, first[0]);
    EXPECT_EQ(a.name, "Cube");
    EXPECT_EQ(a.transform, (Transform{{0, 0, 10}, {}, {1, 1, 1}}));
    EXPECT_EQ(a.primitiveKind, PrimitiveKind::cube);
    EXPECT_EQ(a.material, Material::clay());
    EXPECT_EQ(object(document, second[0]).name, "Cube.001");
    // The second cube replaces the first in the selection and becomes the active object.
    EXPECT_EQ(document.selection(), (Selection{{second[0]}, second[0], {}}));
    EXPECT_EQ(document.undoStack().back().label, "Add Cube");

    PrimitiveSpec plane = defaultPrimitiveSpec(PrimitiveKind::plane);
    // The values are out of range on purpose. The name is trimmed, the colour component 2 and the
    // value 3 are both cut to 1, and NaN, which can't be clamped, is replaced by 0.6.
    auto p = applyOk(document, AddPrimitive{plane, std::nullopt, " Lid ", Material{"Odd", {2, 0, 0, 1}, 3, kNaN}});
    const SceneObject& lid = object(document, p[0]);
    EXPECT_EQ(lid.name, "Lid");
    EXPECT_EQ(lid.transform.position, (Vec3{0, 0, 0})) << "a plane lies on the ground";
    EXPECT_EQ(lid.material, (Material{"Odd", {1, 0, 0, 1}, 1, 0.6f}));
    EXPECT_EQ(document.undoStack().back().label, "Add Lid");

    // the blob is built centred and rests on the ground like every primitive
    auto blob = applyOk(document, AddPrimitive{defaultPrimitiveSpec(PrimitiveKind::blob), std::nullopt, {}, {}});
    const SceneObject& b = object(document, blob[0]);
    EXPECT_EQ(b.name, "Blob");
    EXPECT_NEAR(b.transform.position.z, 10, 1e-5);
    // The lowest point of the mesh plus the object's height has to be zero. This checks resting on
    // the ground against the real geometry and not just the expected position.
    EXPECT_NEAR(b.transform.position.z + b.mesh.bounds().min.z, 0, 1e-5);
    EXPECT_TRUE(b.mesh.smoothShading());
    EXPECT_GT(b.mesh.faceCount(), 6u) << "not the cube stand-in";

    // A given position is used as it stands, with no lift to the ground. "Cube" and "Cube.001" are
    // taken by now, so the fallback name becomes "Cube.002".
    auto placed = applyOk(document, AddPrimitive{cube, Vec3{5, 6, 7}, "", std::nullopt});
    EXPECT_EQ(object(document, placed[0]).transform.position, (Vec3{5, 6, 7}));
    EXPECT_EQ(object(document, placed[0]).name, "Cube.002") << "an empty name falls back to the display name";
    EXPECT_EQ(document.undoStack().back().label, "Add Cube");
}

TEST(AddPrimitive, RefusesBadSizesPositionsAndAbsurdSegmentCounts) {
    Document document;
    // Builds a spec with ordinary segment counts, so that a row needs to state only the value it
    // wants refused.
    auto spec = [](PrimitiveKind kind, Vec3 size, int64_t segments = 32, int64_t rings = 16) {
        PrimitiveSpec s;
        s.kind = kind;
        s.size = size;
        s.segments = segments;
        s.rings = rings;
        return s;
    };
    const std::string tooMany =
        "command.invalidParameter: That shape has too many segments. Use fewer segments or rings.";
    struct Case {
        AddPrimitive command;
        std::string expected;
    };
    // Multiplying two of these, or adding one to it, overflows int64_t, which is undefined for
    // signed integers. The segment limit has to catch such counts before plain arithmetic is done
    // on them.
    const int64_t huge = std::numeric_limits<int64_t>::max();
    // The refused torus has a tube as thick as the whole ring is wide, 10 against 10. The segment
    // rows come at the limit from several sides: one large count, two moderate ones whose product
    // is 9,000,000, and extreme values in either place.
    const Case cases[] = {
        {{spec(PrimitiveKind::cube, {20, 20, 0}), std::nullopt, {}, {}},
         "command.invalidParameter: Sizes need to be bigger than zero."},
        {{spec(PrimitiveKind::torus, {10, 10, 10}), std::nullopt, {}, {}},
         "command.invalidParameter: That tube is too thick for the ring. Make the ring wider or the tube thinner."},
        {{spec(PrimitiveKind::cube, {20, 20, 20}), Vec3{0, kInf, 0}, {}, {}},
         "command.invalidParameter: That position isn't a valid number."},
        // the size is checked before the position
        {{spec(PrimitiveKind::cube, {kNaN, 20, 20}), Vec3{0, kInf, 0}, {}, {}},
         "command.invalidParameter: Sizes need to be bigger than zero."},
        {{spec(PrimitiveKind::cone, {20, 20, 20}, 4'000'000), std::nullopt, {}, {}}, tooMany},
        {{spec(PrimitiveKind::cylinder, {20, 20, 20}, 2'000'001), std::nullopt, {}, {}}, tooMany},
        {{spec(PrimitiveKind::sphere, {20, 20, 20}, 3000, 3000), std::nullopt, {}, {}}, tooMany},
        {{spec(PrimitiveKind::sphere, {20, 20, 20}, huge, huge), std::nullopt, {}, {}}, tooMany},
        {{spec(PrimitiveKind::torus, {32, 32, 8}, huge, 3), std::nullopt, {}, {}}, tooMany},
        {{spec(PrimitiveKind::torus, {32, 32, 8}, 3, huge), std::nullopt, {}, {}}, tooMany},
    };
    // One document can serve all rows because a refusal leaves it unchanged.
    for (const Case& c : cases) EXPECT_EQ(refusal(document, c.command), c.expected);
    // segments are ignored by the cube and clamped up for the others
    applyOk(document, AddPrimitive{spec(PrimitiveKind::cube, {20, 20, 20}, huge, huge), std::nullopt, {}, {}});
    // Five vertices are what remains at the lowest resolution: two poles and a single ring of
    // three. Counts of -5 and 0 are thus raised to usable minimums and not refused.
    auto sphere = applyOk(document, AddPrimitive{spec(PrimitiveKind::sphere, {20, 20, 20}, -5, 0), std::nullopt, {}, {}});
    EXPECT_EQ(object(document, sphere[0]).mesh.vertexCount(), 5u);
}

TEST(AddMesh, ValidatesTheMeshAndPlacesIt) {
    Document document;
    auto ids = applyOk(document, AddMesh{testing::box(10, 10, 4), "Block", std::nullopt, std::nullopt});
    // The box is 4 high and centred on its origin, so its centre rests at z = 2.
    EXPECT_EQ(object(document, ids[0]).transform.position, (Vec3{0, 0, 2}));
    EXPECT_EQ(object(document, ids[0]).name, "Block");
    EXPECT_FALSE(object(document, ids[0]).primitiveKind.has_value());
    EXPECT_EQ(document.undoStack().back().label, "Add Block");

    const std::string damaged = "command.invalidParameter: That shape is empty or damaged, so it couldn't be added.";
    // The face refers to vertex 5 of a mesh that has only vertices 0 to 2.
    Mesh broken({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 5}});
    Mesh noFaces({{0, 0, 0}}, {});
    EXPECT_EQ(refusal(document, AddMesh{broken, "X", std::nullopt, std::nullopt}), damaged);
    EXPECT_EQ(refusal(document, AddMesh{noFaces, "X", std::nullopt, std::nullopt}), damaged);
    // Mesh and position are both bad here, and the position's message wins, which fixes the order
    // of the two checks.
    EXPECT_EQ(refusal(document, AddMesh{broken, "X", Vec3{kNaN, 0, 0}, std::nullopt}),
              "command.invalidParameter: That position isn't a valid number.");
}

TEST(DeleteObjects, ResolvesIdsAndKeepsChildrenInPlace) {
    Document document;
    const ObjectID missing = ObjectID::random();
    ObjectID a = addCube(document, {0, 0, 0});
    // A list whose ids all fail to resolve is told apart from an empty list. As soon as one id
    // resolves, as in the deletion below, the unknown ones are skipped.
    EXPECT_EQ(refusal(document, DeleteObjects{{missing}}), "command.objectNotFound");
    EXPECT_EQ(refusal(document, DeleteObjects{{}}), "command.invalidSelection");
    applyOk(document, DeleteObjects{{missing, a}});
    EXPECT_TRUE(document.scene().objects.empty());
    EXPECT_EQ(document.undoStack().back().label, "Delete");

    // grandparent G (rotated, scaled) <- parent P <- child C; deleting P moves C under G, deleting G moves
    // C to the top level, both without moving it in the world
    ObjectID g = addCube(document, {10, 0, 0});
    ObjectID p = addCube(document, {0, 20, 0});
    ObjectID c = addCube(document, {5, 5, 5});
    // The rotation and scale are set before the children are attached. The local transforms of P
    // and C then have to compensate for them, and a rebase that ignored the parent's matrix would
    // be noticed.
    applyOk(document, SetTransform{g, Transform{{10, 0, 0}, testing::aboutZ(90), {2, 2, 2}}});
    setParentOk(document, p, g);
    setParentOk(document, c, p);
    // Taken once the whole chain is linked, and compared after each deletion. Only the local
    // transform of C may change, as its parent goes from P to G and then to none.
    const Mat4 world = document.scene().worldMatrix(c);
    applyOk(document, DeleteObjects{{p}});
    EXPECT_EQ(object(document, c).parent, g);
    EXPECT_TRUE(near(document.scene().worldMatrix(c), world));
    applyOk(document, DeleteObjects{{g}});
    EXPECT_FALSE(object(document, c).parent.has_value());
    EXPECT_TRUE(near(document.scene().worldMatrix(c), world));
    // Ties the result to the position C was created at, in case the reference matrix itself had
    // drifted during parenting.
    EXPECT_TRUE(near(worldPosition(document.scene(), c), Vec3{5, 5, 5}));
}

TEST(DuplicateObjects, CopiesParentAndChildTogetherAndOffsetsOnlyTheTopCopy) {
    Document document;
    ObjectID parent = addCube(document, {0, 0, 10});
    ObjectID child = addCube(document, {30, 0, 10});
    // A turned and doubled parent makes local and world offsets differ, which the copy of the
    // child alone relies on further down.
    applyOk(document, SetTransform{parent, Transform{{0, 0, 10}, testing::aboutZ(90), {2, 2, 2}}});
    setParentOk(document, child, parent);
    applyOk(document, AddModifier{child, SubdivisionSettings{1}});
    const Transform childLocal = object(document, child).transform;

    // The child is named first on purpose: the returned ids follow scene order and not the order
    // of the request.
    auto copies = applyOk(document, DuplicateObjects{{child, parent}, {10, 10, 0}});
    ASSERT_EQ(copies.size(), 2u);
    const SceneObject& parentCopy = object(document, copies[0]);  // scene order: the parent comes first
    const SceneObject& childCopy = object(document, copies[1]);
    EXPECT_EQ(parentCopy.name, "Cube.002");
    EXPECT_EQ(childCopy.name, "Cube.003");
    // The offset is added once, (0,0,10) + (10,10,0). The child's copy keeps its local transform
    // and follows its new parent; offsetting it as well would move it twice.
    EXPECT_EQ(parentCopy.transform.position, (Vec3{10, 10, 10}));
    EXPECT_FALSE(parentCopy.parent.has_value());
    EXPECT_EQ(childCopy.parent, copies[0]);
    EXPECT_EQ(childCopy.transform, childLocal) << "the child moves with its parent's copy only";
    ASSERT_EQ(childCopy.modifiers.size(), 1u);
    // Modifier entries are addressed by id, so a copy needs ids of its own while its settings stay
    // equal.
    EXPECT_NE(childCopy.modifiers[0].id, object(document, child).modifiers[0].id);
    EXPECT_EQ(childCopy.modifiers[0].modifier, object(document, child).modifiers[0].modifier);
    EXPECT_EQ(document.selection().objects, (std::set<ObjectID>{copies[0], copies[1]}));
    EXPECT_EQ(document.selection().active, copies[1]);

    // the child alone: the world offset is taken into the (rotated, scaled) parent's space
    auto single = applyOk(document, DuplicateObjects{{child}, {10, 0, 0}});
    EXPECT_EQ(object(document, single[0]).parent, parent);
    EXPECT_TRUE(near(worldPosition(document.scene(), single[0]), worldPosition(document.scene(), child) + Vec3{10, 0, 0}));
    EXPECT_EQ(refusal(document, DuplicateObjects{{child}, {kNaN, 0, 0}}),
              "command.invalidParameter: That offset isn't a valid number.");
}

TEST(RenameObject, TrimsAndKeepsNamesUnique) {
    Document document;
    ObjectID a = addCube(document);
    ObjectID b = addCube(document);
    applyOk(document, RenameObject{a, " Lid "});
    EXPECT_EQ(object(document, a).name, "Lid");
    applyOk(document, RenameObject{b, "Lid"});
    EXPECT_EQ(object(document, b).name, "Lid.001");
    const size_t entries = document.undoStack().size();
    // The object's own name must be left out of the search for clashes; otherwise renaming it to
    // what it is already called would give it another number.
    applyOk(document, RenameObject{b, "Lid.001"});
    EXPECT_EQ(object(document, b).name, "Lid.001") << "the same name stays";
    EXPECT_EQ(document.undoStack().size(), entries + 1) << "and is still recorded";
    EXPECT_EQ(document.undoStack().back().label, "Rename");
    // Blank means empty after trimming, and line breaks are trimmed along with spaces.
    EXPECT_EQ(refusal(document, RenameObject{a, " \n "}), "command.invalidParameter: Names can't be empty.");
    EXPECT_EQ(refusal(document, RenameObject{ObjectID::random(), ""}), "command.objectNotFound")
        << "the object is looked up before the name is checked";
}

TEST(FlagCommands, SetFlagsMaterialsAndShadingWithTheirLabels) {
    Document document;
    ObjectID a = addCube(document);
    ObjectID b = addCube(document);
    struct Case {
        SceneCommand command;
        std::string label;
    };
    // The rows run in order on the same two objects, and the checks after the loop depend on it:
    // both are hidden and then only a is shown, and b is locked and then unlocked. The NaN in the
    // material is replaced by 0.6 as in AddPrimitive.
    const Case cases[] = {
        {SetVisibility{{a, b}, false}, "Hide"}, {SetVisibility{{a}, true}, "Show"},
        {SetLocked{{b}, true}, "Lock"},         {SetLocked{{b}, false}, "Unlock"},
        {SetSmoothShading{{a}, true}, "Shade Smooth"}, {SetSmoothShading{{a}, false}, "Shade Flat"},
        {SetMaterial{{a, b}, Material{"Red", {1, 0, 0, 1}, 0, kNaN}}, "Material"},
    };
    for (const Case& c : cases) {
        applyOk(document, c.command);
        EXPECT_EQ(document.undoStack().back().label, c.label);
    }
    EXPECT_TRUE(object(document, a).isVisible);
    EXPECT_FALSE(object(document, b).isVisible);
    EXPECT_FALSE(object(document, b).isLocked);
    EXPECT_EQ(object(document, b).material, (Material{"Red", {1, 0, 0, 1}, 0, 0.6f}));
    // The address is taken before the shading changes. Finding it again afterwards shows that only
    // the flag was replaced and the vertex data was not copied.
    const void* positions = object(document, a).mesh.positionBufferIdentity();
    applyOk(document, SetSmoothShading{{a}, true});
    EXPECT_TRUE(object(document, a).mesh.smoothShading());
    EXPECT_EQ(object(document, a).mesh.positionBufferIdentity(), positions) << "the buffers stay shared";
}

TEST(SetParent, RefusesCyclesAndKeepsWorldPlacement) {
    Document document;
    ObjectID a = addCube(document, {0, 0, 0});
    ObjectID b = addCube(document, {10, 0, 0});
    ObjectID c = addCube(document, {20, 0, 0});
    // A parent that is turned and scaled makes a wrongly computed local transform visible as a
    // shifted world position.
    applyOk(document, SetTransform{a, Transform{{0, 0, 0}, testing::aboutZ(45), {2, 2, 2}}});
    setParentOk(document, b, a);
    EXPECT_EQ(document.undoStack().back().label, "Set Parent");
    setParentOk(document, c, b);
    EXPECT_TRUE(near(worldPosition(document.scene(), c), Vec3{20, 0, 0}));
    // At this point a holds b and b holds c. Putting a under c would close the loop, so the check
    // has to walk the whole chain of ancestors and not just look at the direct parent.
    EXPECT_EQ(refusal(document, SetParent{a, c}), "command.cycle") << "its own grandchild";
    EXPECT_EQ(refusal(document, SetParent{a, a}), "command.cycle");
    EXPECT_EQ(refusal(document, SetParent{a, ObjectID::random()}), "command.objectNotFound");
    EXPECT_EQ(refusal(document, SetParent{ObjectID::random(), a}), "command.objectNotFound");
    // Without a parent the local transform is the world transform, so the position can be read
    // straight from the object afterwards.
    applyOk(document, SetParent{c, std::nullopt});
    EXPECT_EQ(document.undoStack().back().label, "Clear Parent");
    EXPECT_FALSE(object(document, c).parent.has_value());
    EXPECT_TRUE(near(object(document, c).transform.position, Vec3{20, 0, 0}));
    EXPECT_EQ(document.scene().objects[2].id, c) << "scene order does not change";
}

TEST(Reorder, ClampsTheIndex) {
    Document document;
    // Declarators in one declaration are initialised from left to right, so the scene order starts
    // as a, b, c.
    ObjectID a = addCube(document), b = addCube(document), c = addCube(document);
    // Reads the ids from the scene anew at each call, so it can be used after each command.
    auto order = [&] {
        std::vector<ObjectID> ids;
        for (const auto& o : document.scene().objects) ids.push_back(o.id);
        return ids;
    };
    applyOk(document, Reorder{c, -5});
    EXPECT_EQ(order(), (std::vector<ObjectID>{c, a, b}));
    applyOk(document, Reorder{c, 1000});
    EXPECT_EQ(order(), (std::vector<ObjectID>{a, b, c}));
    // The index counts positions after the object has been taken out: a leaves b, c and is put
    // back at 1, which gives b, a, c.
    applyOk(document, Reorder{a, 1});
    EXPECT_EQ(order(), (std::vector<ObjectID>{b, a, c}));
    EXPECT_EQ(document.undoStack().back().label, "Reorder");
}

TEST(JoinObjects, MergesWorldGeometryIntoTheTarget) {
    Document document;
    ObjectID target = addCube(document, {0, 0, 10});
    ObjectID other = addCube(document, {30, 0, 10});
    ObjectID child = addCube(document, {60, 0, 10});
    setParentOk(document, child, other);
    // The first id is the target. The unknown id is skipped and the repeated target counts once;
    // merging it again would give 24 vertices instead of 16.
    applyOk(document, JoinObjects{{target, ObjectID::random(), other, target}});
    EXPECT_EQ(document.undoStack().back().label, "Join");
    ASSERT_EQ(document.scene().objects.size(), 2u);
    const SceneObject& joined = object(document, target);
    EXPECT_EQ(joined.name, "Cube");
    EXPECT_FALSE(joined.primitiveKind.has_value());
    EXPECT_EQ(joined.mesh.vertexCount(), 16u);
    EXPECT_EQ(joined.mesh.faceCount(), 12u);
    // The target keeps vertices 0 to 7, so vertex 8 is the first of the other cube: (-10,-10,-10)
    // moved by 30 along x. Both cubes stand at the same height, so z is unchanged.
    EXPECT_EQ(joined.mesh.positions()[8], (Vec3{20, -10, -10})) << "the other cube, 30 mm along x in target space";
    // Face 6 is the first one added, and its indices have to be shifted by the target's 8
    // vertices.
    EXPECT_EQ(joined.mesh.face(6)[0], 8);
    // The object it hung from is gone after the join, so the target takes it over without moving
    // it.
    EXPECT_EQ(object(document, child).parent, target);
    EXPECT_TRUE(near(worldPosition(document.scene(), child), Vec3{60, 0, 10}));
    // Naming the same object twice still leaves one part, and a join needs two.
    EXPECT_EQ(refusal(document, JoinObjects{{target, target}}),
              "command.invalidParameter: Select two or more objects to join.");
}

TEST(JoinObjects, JoiningIntoAChildOfAnotherPartMakesNoLoop) {
    Document document;
    ObjectID parent = addCube(document, {0, 0, 10});
    ObjectID child = addCube(document, {30, 0, 10});
    setParentOk(document, child, parent);
    // The target's own parent is one of the parts that disappear. Handing that part's children to
    // the target would make the target its own parent, so it has to end up at the top level
    // instead.
    applyOk(document, JoinObjects{{child, parent}});
    ASSERT_EQ(document.scene().objects.size(), 1u);
    EXPECT_FALSE(object(document, child).parent.has_value());
    EXPECT_TRUE(near(worldPosition(document.scene(), child), Vec3{30, 0, 10}));
}

TEST(SetTransform, RefusesInvalidOrZeroValuesAndNormalisesTheRotation) {
    Document document;
    ObjectID a = addCube(document);
    // The rotation has length 2 and is stored with length 1. Position and scale are kept as given.
    applyOk(document, SetTransform{a, Transform{{1, 2, 3}, {0, 0, 2, 0}, {1, 2, 3}}});
    EXPECT_EQ(object(document, a).transform, (Transform{{1, 2, 3}, {0, 0, 1, 0}, {1, 2, 3}}));
    const std::string invalid = "command.invalidParameter: That transform has an invalid or zero value.";
    // One row for each way to fail: a number that isn't finite in the position or the rotation, a
    // zero scale on one axis, and a rotation of length zero.
    const Transform cases[] = {
        {{kNaN, 0, 0}, {}, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 0, kInf}, {1, 1, 1}},
        {{0, 0, 0}, {}, {1, 0, 1}},
        {{0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}},  // a rotation without direction would store NaN
    };
    for (const Transform& t : cases) EXPECT_EQ(refusal(document, SetTransform{a, t}), invalid);
    EXPECT_EQ(refusal(document, SetTransform{ObjectID::random(), cases[0]}), invalid) << "values before the lookup";
}

TEST(Translate, MovesTopLevelMembersOnceInTheirParentsSpace) {
    Document document;
    ObjectID parent = addCube(document, {0, 0, 0});
    ObjectID child = addCube(document, {10, 0, 0});
    applyOk(document, SetTransform{parent, Transform{{0, 0, 0}, testing::aboutZ(90), {2, 2, 2}}});
    setParentOk(document, child, parent);
    // Both objects are in the list. Were the child moved on its own as well as through its parent,
    // it would end up at z = 10.
    applyOk(document, Translate{{child, parent}, {0, 0, 5}});
    EXPECT_EQ(document.undoStack().back().label, "Move");
    EXPECT_EQ(object(document, parent).transform.position, (Vec3{0, 0, 5}));
    EXPECT_TRUE(near(worldPosition(document.scene(), child), Vec3{10, 0, 5})) << "moved once, with its parent";
    // Moved alone, the child needs the world step in its parent's space: its local position goes
    // from (0,-5,0) to (0,-10,0), which is world x from 10 to 20.
    applyOk(document, Translate{{child}, {10, 0, 0}});
    EXPECT_TRUE(near(worldPosition(document.scene(), child), Vec3{20, 0, 5}));
    EXPECT_EQ(refusal(document, Translate{{child}, {0, kInf, 0}}),
              "command.invalidParameter: That distance isn't a valid number.");
}

TEST(Rotate, TurnsPositionsAboutThePivotAndPreMultipliesRotations) {
    Document document;
    ObjectID a = addCube(document, {20, 0, 0});
    // The offset from the pivot is (10,0,0). A quarter turn makes it (0,10,0), and adding the
    // pivot back gives (10,10,0).
    applyOk(document, Rotate{{a}, testing::aboutZ(90), {10, 0, 0}});
    EXPECT_EQ(document.undoStack().back().label, "Rotate");
    const Transform& t = object(document, a).transform;
    EXPECT_TRUE(near(t.position, Vec3{10, 10, 0}));
    // A quaternion holds half the angle, so a quarter turn has the sine and the cosine of 45
    // degrees in z and w, both the root of one half.
    EXPECT_NEAR(t.rotation.z, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(t.rotation.w, std::sqrt(0.5), 1e-6);
    EXPECT_EQ(refusal(document, Rotate{{a}, {0, 0, 0, 0}, {0, 0, 0}}), "command.invalidParameter: That rotation isn't valid.");
    EXPECT_EQ(refusal(document, Rotate{{a}, {}, {kNaN, 0, 0}}), "command.invalidParameter: That rotation isn't valid.");

    // a child of a rotated parent turns in world space
    ObjectID parent = addCube(document, {0, 0, 0});
    ObjectID child = addCube(document, {0, 10, 0});
    applyOk(document, SetTransform{parent, Transform{{0, 0, 0}, testing::aboutZ(90), {1, 1, 1}}});
    setParentOk(document, child, parent);
    // The child has no rotation in the world before this step. It must end at -90 degrees in the
    // world, which under a parent at 90 means -180 locally.
    applyOk(document, Rotate{{child}, testing::aboutZ(-90), {0, 0, 0}});
    EXPECT_TRUE(near(worldPosition(document.scene(), child), Vec3{10, 0, 0}));
    EXPECT_TRUE(near(document.scene().worldMatrix(child),
                     Mat4::translation({10, 0, 0}) * rotationMatrix(testing::aboutZ(-90))));
}

TEST(Scale, MapsFactorsToLocalAxesWithoutShear) {
    Document document;
    ObjectID a = addCube(document, {10, 0, 0});
    // The turn puts local x along world y and local y along world x, so factors given along world
    // axes have to change places.
    applyOk(document, SetTransform{a, Transform{{10, 0, 0}, testing::aboutZ(90), {1, 1, 1}}});
    // The position is scaled about the pivot too, from 10 to 20 along x.
    applyOk(document, Scale{{a}, {2, 1, 1}, {0, 0, 0}});
    EXPECT_EQ(document.undoStack().back().label, "Scale");
    const Transform& t = object(document, a).transform;
    EXPECT_EQ(t.scale, (Vec3{1, 2, 1})) << "the local y axis lies along world x";
    EXPECT_TRUE(near(t.position, Vec3{20, 0, 0}));
    EXPECT_EQ(t.rotation, testing::aboutZ(90).normalized());
    for (Vec3 bad : {Vec3{0, 1, 1}, Vec3{1, kNaN, 1}})
        EXPECT_EQ(refusal(document, Scale{{a}, bad, {0, 0, 0}}), "command.invalidParameter: Scale can't be zero.");
    // An invalid pivot gets the same message as a bad factor.
    EXPECT_EQ(refusal(document, Scale{{a}, {1, 1, 1}, {kInf, 0, 0}}), "command.invalidParameter: Scale can't be zero.");
}

TEST(SetDimensions, ScalesMeasuredAxesAndLeavesFlatOnesAlone) {
    Document document;
    auto plane = applyOk(document, AddPrimitive{defaultPrimitiveSpec(PrimitiveKind::plane), std::nullopt, {}, {}});
    // The plane is 20 wide, so 40 / 20 doubles x and y. It has no extent along z to divide by, so
    // the 5 is ignored and the scale there stays 1.
    applyOk(document, SetDimensions{plane[0], {40, 40, 5}});
    EXPECT_EQ(document.undoStack().back().label, "Set Dimensions");
    EXPECT_EQ(object(document, plane[0]).transform.scale, (Vec3{2, 2, 1}));

    ObjectID cube = addCube(document);
    applyOk(document, SetTransform{cube, Transform{{0, 0, 0}, testing::aboutZ(90), {1, 2, 1}}});  // 40 along x
    // Dimensions are measured along world axes. World x shows the local y axis at 40, so reaching
    // 10 takes a quarter of its scale, 2 to 0.5; the other two axes already measure 20.
    applyOk(document, SetDimensions{cube, {10, 20, 20}});
    EXPECT_TRUE(near(object(document, cube).transform.scale, Vec3{1, 0.5f, 1}));
    EXPECT_EQ(refusal(document, SetDimensions{cube, {0, 20, 20}}),
              "command.invalidParameter: Dimensions must be bigger than zero.");
    // NaN is reported with a message of its own, apart from sizes that are zero.
    EXPECT_EQ(refusal(document, SetDimensions{cube, {kNaN, 20, 20}}), "command.invalidParameter: Dimensions must be numbers.");
    EXPECT_EQ(refusal(document, SetDimensions{ObjectID::random(), {kNaN, 20, 20}}), "command.objectNotFound")
        << "the object is looked up before the sizes are checked";
}

TEST(ApplyTransform, BakesTheTransformAndKeepsChildrenInPlace) {
    Document document;
    ObjectID parent = addCube(document, {0, 0, 10});
    ObjectID child = addCube(document, {30, 0, 10});
    applyOk(document, SetTransform{parent, Transform{{0, 0, 10}, testing::aboutZ(90), {2, 1, 1}}});
    setParentOk(document, child, parent);
    // The child's world matrix has to survive although its parent's transform becomes the
    // identity, so the child's local transform must take up what the parent gave away.
    const Mat4 childWorld = document.scene().worldMatrix(child);
    applyOk(document, ApplyTransform{parent});
    EXPECT_EQ(document.undoStack().back().label, "Apply Transform");
    const SceneObject& p = object(document, parent);
    EXPECT_EQ(p.transform, Transform::identity());
    EXPECT_TRUE(near(p.mesh.positions()[0], Vec3{10, -20, 0})) << "(-10,-10,-10) scaled (2,1,1), turned, moved";
    EXPECT_TRUE(near(document.scene().worldMatrix(child), childWorld));
    // A positive volume means that the faces still point outwards after baking.
    EXPECT_GT(p.mesh.signedVolume(), 0);
}

TEST(ModifierCommands, EditTheStackByEntryId) {
    Document document;
    ObjectID a = addCube(document);
    applyOk(document, AddModifier{a, ArraySettings{1000, {1.1f, 0, 0}, {0, 0, 0}, true}});
    EXPECT_EQ(document.undoStack().back().label, "Add Array");
    applyOk(document, AddModifier{a, MirrorSettings{}});
    EXPECT_EQ(document.undoStack().back().label, "Add Mirror");
    const ModifierStack& stack = object(document, a).modifiers;
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(std::get<ArraySettings>(stack[0].modifier).count, 250) << "sanitised";
    EXPECT_TRUE(stack[0].isEnabled);
    // The ids are copied out because the commands below change the stack; the entries are then
    // looked up again through a fresh reference.
    const Uuid first = stack[0].id, second = stack[1].id;
    EXPECT_NE(first, second);

    // An update may change the kind of modifier, here from array to subdivision. The entry keeps
    // its id and gets clamped settings, 9 levels becoming 3.
    applyOk(document, UpdateModifier{a, first, SubdivisionSettings{9}});
    applyOk(document, SetModifierEnabled{a, first, false});
    EXPECT_EQ(document.undoStack().back().label, "Disable Modifier");
    // The index is clamped, so 99 means the last place.
    applyOk(document, MoveModifier{a, first, 99});
    EXPECT_EQ(document.undoStack().back().label, "Reorder Modifier");
    const ModifierStack& moved = object(document, a).modifiers;
    EXPECT_EQ(moved[0].id, second);
    EXPECT_EQ(moved[1], (ModifierEntry{first, SubdivisionSettings{3}, false}));
    applyOk(document, RemoveModifier{a, second});
    EXPECT_EQ(object(document, a).modifiers.size(), 1u);

    const std::string gone = "command.invalidParameter: That modifier isn't on this object any more.";
    // The removed id is a real one that has gone stale, the case in which a caller still holds an
    // entry that was deleted meanwhile.
    EXPECT_EQ(refusal(document, RemoveModifier{a, second}), gone);
    EXPECT_EQ(refusal(document, UpdateModifier{a, second, MirrorSettings{}}), gone);
    EXPECT_EQ(refusal(document, SetModifierEnabled{a, second, true}), gone);
    EXPECT_EQ(refusal(document, MoveModifier{a, second, 0}), gone);
    // With both ids unknown, the object's error comes first.
    EXPECT_EQ(refusal(document, MoveModifier{ObjectID::random(), second, 0}), "command.objectNotFound");
}

TEST(ModifierCommands, ApplyModifiersBakesTheEvaluatedMesh) {
    Document document;
    ObjectID a = addCube(document);
    EXPECT_EQ(refusal(document, ApplyModifiers{a}), "command.invalidParameter: There are no modifiers to apply.");
    applyOk(document, AddModifier{a, SubdivisionSettings{1}});
    applyOk(document, ApplyModifiers{a});
    EXPECT_EQ(document.undoStack().back().label, "Apply Modifiers");
    // One level adds a point for each edge and each face to the 8 corners, and splits each of the
    // 6 quads into 4.
    EXPECT_EQ(object(document, a).mesh.vertexCount(), 26u);  // 8 + 12 + 6
    EXPECT_EQ(object(document, a).mesh.faceCount(), 24u);
    EXPECT_TRUE(object(document, a).modifiers.empty());
}

TEST(SetMesh, ReplacesAValidMeshOnly) {
    Document document;
    ObjectID a = addCube(document);
    Mesh smooth = testing::box(4, 4, 4).withSmoothShading(true);
    applyOk(document, SetMesh{a, smooth});
    EXPECT_EQ(object(document, a).mesh, smooth);
    EXPECT_EQ(document.undoStack().back().label, "Edit Mesh");
    // The indices are all in range, but vertex 1 appears twice in one face, which is enough to be
    // refused.
    Mesh broken({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 1}});
    const std::string refused = "command.invalidParameter: That mesh has broken faces and can't be used.";
    EXPECT_EQ(refusal(document, SetMesh{a, broken}), refused);
    EXPECT_EQ(refusal(document, SetMesh{ObjectID::random(), broken}), refused) << "mesh validity before the lookup";
}

TEST(DefaultLabels, NameEveryRemainingCase) {
    // A default id refers to no object. The label has to come from the command alone, and the
    // commands here are never applied to a document.
    const ObjectID a{};
    struct Case {
        SceneCommand command;
        const char* label;
    };
    const Case cases[] = {
        {AddModifier{a, SubdivisionSettings{}}, "Add Subdivision Surface"},
        {AddModifier{a, SolidifySettings{}}, "Add Solidify"},
        {UpdateModifier{a, {}, MirrorSettings{}}, "Edit Modifier"},
        {SetModifierEnabled{a, {}, true}, "Enable Modifier"},
        {RemoveModifier{a, {}}, "Remove Modifier"},
        {Boolean{BooleanOp::union_, a, a, false}, "Boolean Union"},
        {Boolean{BooleanOp::difference, a, a, false}, "Boolean Difference"},
        {Boolean{BooleanOp::intersect, a, a, false}, "Boolean Intersect"},
        {DuplicateObjects{{}, {}}, "Duplicate"},
        {MoveElements{}, "Move"}, {TransformElements{}, "Transform"}, {Extrude{}, "Extrude"}, {Inset{}, "Inset"},
        {Bevel{}, "Bevel"}, {LoopCut{}, "Loop Cut"}, {Subdivide{}, "Subdivide"}, {DeleteElements{}, "Delete"},
        {MergeVertices{}, "Merge"}, {FlipNormals{}, "Flip Normals"}, {RecalculateNormals{}, "Recalculate Normals"},
        {Triangulate{}, "Triangulate"}, {AddSketchExtrusion{}, "Draw Shape"}, {AddSketchRevolution{}, "Spin Shape"},
        {AddPrimitive{defaultPrimitiveSpec(PrimitiveKind::torus), {}, {}, {}}, "Add Torus"},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultLabel(c.command), c.label);
}

}  // namespace
}  // namespace glyptane

namespace glyptane {
namespace {

// Checks that finite input is not enough: the outcome of a command has to be finite as well. The
// largest float is about 3.4e38, and the steps build on each other to get close to it.
TEST(Overflow, ChangesWhoseResultIsNoLongerANumberAreRefused) {
    Document document;
    ObjectID a = testing::addCube(document);
    const std::string tooLarge = "command.invalidParameter: That change is too large to carry out.";
    testing::applyOk(document, command::Scale{{a}, {3e37f, 1, 1}, {0, 0, 0}});
    // 3e37 times 1e30 is far beyond the range of a float, although both factors are valid by
    // themselves.
    EXPECT_EQ(testing::errorText(document.apply(command::Scale{{a}, {1e30f, 1, 1}, {0, 0, 0}})), tooLarge);
    // The first move fits at 3e38; repeating it would reach 6e38 and is refused.
    EXPECT_EQ(testing::errorText(document.apply(command::Translate{{a}, {3e38f, 0, 0}})), "(succeeded)");
    EXPECT_EQ(testing::errorText(document.apply(command::Translate{{a}, {3e38f, 0, 0}})), tooLarge);
    // The stored transform is finite here, and only the baked vertex positions overflow, so the
    // check has to look at the mesh too.
    EXPECT_EQ(testing::errorText(document.apply(command::ApplyTransform{a})), tooLarge) << "10 * 3e37 + 3e38";
    // The refused commands must not have left an infinite value behind in the scene.
    EXPECT_TRUE(document.scene().objects[0].transform.isValid());
}

}  // namespace
}  // namespace glyptane
