// Selection, edit mode and gizmo calls: the selection rules, the edit mode conversions, lock reasons,
// the commands a drag turns into, and their refusals.
#include <gtest/gtest.h>

#include "core/engine/EditingCalls.h"
#include "core/engine/tests/EngineTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// The tests send named calls with JSON arguments to a fresh core and compare the answers as exact
// text, then read the document behind the core to see what happened to the selection and the edit
// mode. Locks, visibility and parents are set with direct commands and element selections are
// written straight into the document, so those steps do not depend on the calls being tested.
// Steps inside a test build on the state left by the ones before, so their order matters. The last
// test needs no core: it checks namedObjects on plain command values.
constexpr const char* kOk = R"({"ok":true})";

// Turns a missing active object into the text "none", so expectations can be plain strings and an
// empty optional is never dereferenced.
std::string activeOf(TestCore& t) {
    const auto& active = t.document().selection().active;
    return active ? active->text() : "none";
}

TEST(EditingCalls, SetSelectionKeepsValidIdsAndChoosesTheActiveOne) {
    TestCore t;
    const ObjectID a = t.cube(), b = t.cube({30, 0, 10}), c = t.cube({60, 0, 10});
    struct Case {
        std::string args;
        std::set<ObjectID> objects;
        std::string active;
    };
    // The rows run on one core, one after the other, so they also show that the call replaces the
    // selection: after {a, b} the third row leaves {c} alone. In that row "junk" is no id and the
    // zero id names no object; both are dropped without an error. A repeated id collapses in the
    // set, and missing ids mean an empty selection.
    const Case cases[] = {
        {idsArgs({a, b}, a), {a, b}, a.text()},
        {idsArgs({a, b}, c), {a, b}, b.text()},  // active not among ids: the last valid one
        {R"({"ids":[")" + c.text() + R"(","junk","00000000-0000-4000-8000-000000000000"]})", {c}, c.text()},
        {R"({"ids":[")" + a.text() + R"(",")" + a.text() + R"("]})", {a}, a.text()},
        {"{}", {}, "none"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(t.call("setSelection", k.args), kOk);
        EXPECT_EQ(t.document().selection().objects, k.objects) << k.args;
        EXPECT_EQ(activeOf(t), k.active) << k.args;
    }
    // an empty selection leaves an edit mode
    t.call("setSelection", idsArgs({a}));
    // Must succeed, because the check for object mode below would pass without proving anything if
    // edge mode had never been entered.
    ASSERT_EQ(t.call("setEditMode", R"({"mode":"edge"})"), kOk);
    // The list is not empty, but nothing in it is an id. What counts is what remains after
    // filtering.
    t.call("setSelection", R"({"ids":["nothing"]})");
    EXPECT_EQ(t.document().editMode(), EditMode::object());
}

TEST(EditingCalls, SelectObjectExtendsTogglesAndSwitchesTheEditedObject) {
    TestCore t;
    const ObjectID a = t.cube(), b = t.cube({30, 0, 10}), locked = t.cube({60, 0, 10});
    t.apply(command::SetLocked{{locked}, true});
    // Starts from an empty selection, so the check after the two unusable ids shows that they
    // added nothing.
    t.call("deselectAll");

    // A well-formed id that names no object and a text that is no id are treated alike: the answer
    // is ok and nothing changes.
    EXPECT_EQ(t.call("selectObject", R"({"id":"00000000-0000-4000-8000-000000000000"})"), kOk);
    EXPECT_EQ(t.call("selectObject", R"({"id":"junk"})"), kOk);
    EXPECT_TRUE(t.document().selection().objects.empty());

    t.call("selectObject", idArgs(a));
    t.call("selectObject", "{\"id\":\"" + b.text() + "\",\"extend\":true}");
    EXPECT_EQ(t.document().selection().objects, (std::set<ObjectID>{a, b}));
    EXPECT_EQ(activeOf(t), b.text());
    // extend on the active object removes it and makes the other active
    t.call("selectObject", "{\"id\":\"" + b.text() + "\",\"extend\":true}");
    EXPECT_EQ(t.document().selection().objects, std::set<ObjectID>{a});
    EXPECT_EQ(activeOf(t), a.text());

    // re-selecting the edited object keeps its element selection
    t.call("setEditMode", R"({"mode":"vertex"})");
    Selection selection = t.document().selection();
    selection.elements.vertices = {2, 3};
    t.document().setSelection(selection);
    // The remembered vertex lives in the engine, not in the Selection, so it is set on its own.
    // Without it the later check that it has been forgotten would hold trivially.
    t.engine().lastPickedVertex = 2;
    t.call("selectObject", idArgs(a));
    EXPECT_EQ(t.document().selection().elements.vertices, (std::set<VertexIndex>{2, 3}));
    // another object while editing: it alone, elements emptied, still in vertex mode
    t.call("selectObject", "{\"id\":\"" + b.text() + "\",\"extend\":true}");
    // The extend flag has no effect here: in object mode it would have given {a, b}, but one
    // object is edited at a time.
    EXPECT_EQ(t.document().selection().objects, std::set<ObjectID>{b});
    EXPECT_TRUE(t.document().selection().elements.empty());
    EXPECT_EQ(t.document().editMode(), EditMode::edit(ElementMode::vertex));
    // A vertex index has meaning only within its own mesh, so index 2 of the first cube must not
    // survive the switch to the second.
    EXPECT_FALSE(t.engine().lastPickedVertex);
    // a locked one: object mode with that object selected
    t.call("selectObject", idArgs(locked));
    EXPECT_EQ(t.document().editMode(), EditMode::object());
    EXPECT_EQ(activeOf(t), locked.text());
}

TEST(EditingCalls, SelectAllAndDeselectAll) {
    TestCore t;
    const ObjectID a = t.cube(), hidden = t.cube({30, 0, 10}), locked = t.cube({60, 0, 10}), d = t.cube({90, 0, 10});
    t.apply(command::SetVisibility{{hidden}, false});
    t.apply(command::SetLocked{{locked}, true});
    t.select({a});
    EXPECT_EQ(t.call("selectAll"), kOk);
    // Of the four cubes the hidden and the locked one are left out.
    EXPECT_EQ(t.document().selection().objects, (std::set<ObjectID>{a, d}));
    EXPECT_EQ(activeOf(t), a.text());  // stays: it is among them

    // face mode: every face, no vertices or edges
    t.call("setEditMode", R"({"mode":"face"})");
    t.call("selectAll");
    // The three sets are vertices, edges and faces, in that order.
    EXPECT_EQ(t.document().selection().elements, (MeshSelection{{}, {}, {0, 1, 2, 3, 4, 5}}));
    // Although faces alone are stored, state counts all 12 edges and 8 vertices as selected, since
    // the six faces cover them. The keys come in alphabetical order, and the searched text has to
    // follow it.
    EXPECT_NE(t.call("state").find(R"("elements":{"edges":12,"faces":6,"totalEdges":12,"totalFaces":6,"totalVertices":8,"vertices":8})"),
              std::string::npos);
    // deselectAll in an edit mode keeps the object and the mode
    t.engine().lastPickedVertex = 1;
    EXPECT_EQ(t.call("deselectAll"), kOk);
    EXPECT_TRUE(t.document().selection().elements.empty());
    EXPECT_EQ(activeOf(t), a.text());
    EXPECT_EQ(t.document().editMode(), EditMode::edit(ElementMode::face));
    EXPECT_FALSE(t.engine().lastPickedVertex);
    // Leaving out the mode means object mode, where deselectAll goes further than in an edit mode
    // and drops the object too.
    t.call("setEditMode", "{}");
    t.call("deselectAll");
    EXPECT_EQ(t.document().selection(), Selection{});
}

TEST(EditingCalls, SetEditModeConvertsTheElementSelection) {
    TestCore t;
    // two triangles sharing the edge (1, 2):  3 = (10, 10, 0)
    const ObjectID id = t.mesh(Mesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}}, FaceList{{0, 1, 2}, {1, 3, 2}}),
                               "Pair");
    t.call("deselectAll");
    EXPECT_EQ(t.call("setEditMode", R"({"mode":"face"})"),
              R"({"error":{"args":[],"key":"edit.selectFirst"},"ok":false})");
    t.select({id});
    // Mode names are case-sensitive, and the refusal hands back the text it could not use.
    EXPECT_EQ(t.call("setEditMode", R"({"mode":"Vertex"})"),
              R"({"error":{"args":["Vertex"],"key":"engine.badJSON"},"ok":false})");
    ASSERT_EQ(t.call("setEditMode", R"({"mode":"vertex"})"), kOk);
    Selection selection = t.document().selection();
    selection.elements.vertices = {0, 1, 2};
    t.document().setSelection(selection);

    struct Step {
        const char* mode;
        MeshSelection expected;
    };
    // Every step converts what the step before left, so the rows cannot be reordered. Vertices {0,
    // 1, 2} hold all corners of face 0, while face 1 also needs vertex 3, so face 0 alone is
    // chosen. Its corners are {0, 1, 2} again, and these contain both ends of three edges; (1, 3)
    // and (2, 3) lack an end. Passing through object mode loses the elements, hence the empty last
    // row.
    const Step steps[] = {
        {"vertex", {{0, 1, 2}, {}, {}}},                       // same mode: kept
        {"face", {{}, {}, {0}}},                                // the corners span the first triangle
        {"vertex", {{0, 1, 2}, {}, {}}},                       // and back to its corners
        {"edge", {{}, {EdgeKey(0, 1), EdgeKey(1, 2), EdgeKey(0, 2)}, {}}},
        {"object", {}},
        {"face", {}},                                           // from object mode: empty
    };
    for (const Step& step : steps) {
        // Stops at the first failure, because later expectations depend on this conversion.
        ASSERT_EQ(t.call("setEditMode", std::string(R"({"mode":")") + step.mode + "\"}"), kOk) << step.mode;
        EXPECT_EQ(t.document().selection().elements, step.expected) << step.mode;
        EXPECT_EQ(t.document().editMode().text(), step.mode);
    }

    // Leaves the edit mode before locking, so that the refused call below has to keep object mode
    // rather than fall back to it.
    t.call("setEditMode", "{}");
    t.apply(command::SetLocked{{id}, true});
    EXPECT_EQ(t.call("setEditMode", R"({"mode":"edge"})"),
              R"({"error":{"args":["Pair"],"key":"edit.locked"},"ok":false})");
    EXPECT_EQ(t.document().editMode(), EditMode::object());
}

// Builds a gizmo argument with its pivot at the origin. The fields follow the pivot directly, so
// they must bring their own leading comma; an empty string gives a pivot alone.
std::string delta(const std::string& fields) { return R"({"pivot":[0,0,0])" + fields + "}"; }

TEST(EditingCalls, GizmoInObjectMode) {
    TestCore t;
    const ObjectID parent = t.cube(), child = t.cube({0, 0, 40}), hidden = t.cube({40, 0, 10});
    t.apply(command::SetParent{child, parent});
    t.apply(command::SetVisibility{{hidden}, false});
    // The lambda is called at once with the parent, so raw is a string: the id in the form that
    // command texts use.
    const std::string raw = [&](const ObjectID& id) { return R"({"rawValue":")" + id.text() + R"("})"; }(parent);

    // a selected parent and child: only the parent moves
    t.select({parent, child}, child);
    EXPECT_EQ(t.call("canDrag"), kOk);
    // The child is left out because it follows its parent; naming both would move it twice.
    EXPECT_EQ(t.callWithCommand("gizmoCommand", delta(R"(,"translate":[1,2,0])")),
              R"({"command":{"translate":{"_0":[)" + raw + R"(],"by":[1,2,0]}},"label":"Move","ok":true})");
    EXPECT_EQ(t.callWithCommand("gizmoCommand", delta(R"(,"scale":[2,2,2])")),
              R"({"command":{"scale":{"_0":[)" + raw + R"(],"by":[2,2,2],"pivot":[0,0,0]}},"label":"Scale","ok":true})");
    // The axis is normalised first, so its length 5 does not matter. A quarter turn has a half
    // angle of pi/4, whose sine and cosine are both 0.7071, which gives the quaternion (0, 0, sin,
    // cos) in x, y, z, w order.
    EXPECT_EQ(t.callWithCommand("gizmoCommand", R"({"pivot":[1,2,3],"rotateAxis":[0,0,5],"radians":1.5707963267948966})"),
              R"({"command":{"rotate":{"_0":[)" + raw + R"(],"by":[0,0,0.70710677,0.70710677],"pivot":[1,2,3]}},"label":"Rotate","ok":true})");

    struct Case {
        std::string command;
        std::string expected;
    };
    // A drag that changes nothing answers ok without a command, and a turn of 1e-7 radians already
    // counts as nothing. A translation with two numbers or an axis without radians is treated as
    // absent. The pivot is stricter: if it is missing or incomplete, the whole call is refused,
    // even with a usable translation.
    const Case cases[] = {
        {delta(R"(,"translate":[0,0,0])"), kOk},
        {delta(R"(,"scale":[1,1,1])"), kOk},
        {delta(R"(,"rotateAxis":[0,0,1],"radians":1e-7)"), kOk},
        {delta(R"(,"rotateAxis":[0,0,0],"radians":1)"), kOk},    // a zero axis cannot be encoded
        {delta(R"(,"translate":[1,0],"rotateAxis":[1,0,0])"), kOk},  // neither is given in full
        {delta(""), kOk},
        {R"({"pivot":[0,0],"translate":[1,0,0]})", R"({"error":{"args":[],"key":"engine.badJSON"},"ok":false})"},
        {R"({"translate":[1,0,0]})", R"({"error":{"args":[],"key":"engine.badJSON"},"ok":false})"},
        {"[]", R"({"error":{"args":[],"key":"engine.badJSON"},"ok":false})"},
    };
    for (const Case& c : cases) EXPECT_EQ(t.callWithCommand("gizmoCommand", c.command), c.expected) << c.command;
    EXPECT_EQ(t.call("gizmoCommand"), R"({"error":{"args":[],"key":"engine.badJSON"},"ok":false})");

    // a locked parent with an unlocked child: the child could move, but it follows its parent
    t.apply(command::SetLocked{{parent}, true});
    t.select({parent, child}, child);
    EXPECT_EQ(t.call("canDrag"), kOk);
    // Here canDrag and gizmoCommand differ: the unlocked child is enough for the first, but once
    // it is dropped in favour of its parent, the locked parent is all that is left to move.
    EXPECT_EQ(t.callWithCommand("gizmoCommand", delta(R"(,"translate":[1,0,0])")),
              R"({"error":{"args":["Cube"],"key":"gizmo.locked"},"ok":false})");
    // lock reasons
    t.select({hidden});
    // A hidden object counts as nothing to move, not as a locked one.
    EXPECT_EQ(t.call("canDrag"), R"({"error":{"args":[],"key":"gizmo.nothing"},"ok":false})");
    t.apply(command::SetLocked{{child}, true});
    t.select({parent, child});
    // With several locked objects the reason names none of them; a single one is named in the
    // arguments.
    EXPECT_EQ(t.call("canDrag"), R"({"error":{"args":[],"key":"gizmo.lockedMany"},"ok":false})");
    t.select({});
    EXPECT_EQ(t.callWithCommand("gizmoCommand", delta(R"(,"translate":[1,0,0])")),
              R"({"error":{"args":[],"key":"gizmo.nothing"},"ok":false})");
}

// A 20 mm cube scaled by 2 along x and moved to (100, 0, 10): world moves become object-space moves.
TEST(EditingCalls, GizmoInEditModeWorksInObjectSpace) {
    TestCore t;
    const ObjectID id = t.cube({100, 0, 10});
    // The pivot is the cube's own centre, so the scale leaves its position at (100, 0, 10).
    t.apply(command::Scale{{id}, {2, 1, 1}, {100, 0, 10}});
    t.select({id});
    t.call("setEditMode", R"({"mode":"vertex"})");
    EXPECT_EQ(t.call("canDrag"), R"({"error":{"args":[],"key":"gizmo.nothing"},"ok":false})");
    EXPECT_EQ(t.callWithCommand("gizmoCommand", delta(R"(,"translate":[4,0,0])")),
              R"({"error":{"args":[],"key":"gizmo.nothing"},"ok":false})");
    Selection selection = t.document().selection();
    selection.elements.vertices = {1};
    t.document().setSelection(selection);
    EXPECT_EQ(t.call("canDrag"), kOk);
    const std::string id0 = R"({"rawValue":")" + id.text() + R"("})";
    const std::string elements = R"({"edges":[],"faces":[],"vertices":[1]})";
    // The move is divided by the object's scale: (4, 2, 0) over (2, 1, 1) gives (2, 2, 0).
    EXPECT_EQ(t.callWithCommand("gizmoCommand", delta(R"(,"translate":[4,2,0])")),
              R"({"command":{"moveElements":{"_0":)" + id0 + R"(,"_1":)" + elements +
                  R"(,"by":[2,2,0]}},"label":"Move","ok":true})");
    // scaling by 3 along x about the object's centre: in object space the same scale about its origin
    const std::string scaled = t.callWithCommand("gizmoCommand", R"({"pivot":[100,0,10],"scale":[3,1,1]})");
    EXPECT_EQ(scaled, R"({"command":{"transformElements":{"_0":)" + id0 + R"(,"_1":)" + elements +
                          R"(,"by":[[3,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]}},"label":"Transform","ok":true})");
    // No turn and no usable axis give no command here either, as in object mode.
    EXPECT_EQ(t.callWithCommand("gizmoCommand", R"({"pivot":[0,0,0],"rotateAxis":[1,0,0],"radians":0})"), kOk);
    EXPECT_EQ(t.callWithCommand("gizmoCommand", R"({"pivot":[0,0,0],"rotateAxis":[0,0,0],"radians":1})"), kOk);

    t.apply(command::SetLocked{{id}, true});
    EXPECT_EQ(t.call("canDrag"), R"({"error":{"args":["Cube"],"key":"gizmo.locked"},"ok":false})");
}

TEST(EditingCalls, NamedObjectsOfCommands) {
    // Random ids are enough, since no document is asked whether they exist.
    const ObjectID a = ObjectID::random(), b = ObjectID::random();
    struct Case {
        SceneCommand command;
        std::vector<ObjectID> expected;
    };
    // The order is that of the command, not sorted: {b, a} stays {b, a}, which is why vectors are
    // compared and not sets. Clearing a parent names the child alone, and a new primitive names
    // nothing.
    const Case cases[] = {
        {command::AddPrimitive{}, {}},
        {command::Translate{{b, a}, {}}, {b, a}},
        {command::SetParent{a, b}, {a, b}},
        {command::SetParent{a, std::nullopt}, {a}},
        {command::Boolean{command::BooleanOp::union_, b, a, false}, {b, a}},
        {command::MoveElements{a, {}, {}}, {a}},
    };
    for (const Case& c : cases) EXPECT_EQ(namedObjects(c.command), c.expected) << commandCaseName(c.command);
}

}  // namespace
}  // namespace glyptane
