// Picking and element selection calls: pick, tapElement, boxSelect, selectLinked and selectNoElements,
// their result forms, what they do to the selection and the remembered vertex, and their refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/PickingCalls.h"
#include "core/engine/tests/EngineTestUtil.h"
#include "geometry/tests/MeshTestUtil.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

constexpr const char* kOk = R"({"ok":true})";
constexpr const char* kNoHit = R"({"hit":null,"ok":true})";
constexpr const char* kCleared = R"({"cleared":true,"hit":null,"ok":true})";

// The pick camera text of a 1000 x 1000 perspective view looking straight down from (0, 0, height)
// (90 degree field of view, x to the right, y up the screen), its ray through the screen's centre.
std::string topDownCamera(double height = 110) {
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, height, height};
    std::string out = "{\"viewProj\":[";
    for (int i = 0; i < 16; ++i) out += (i ? "," : "") + std::to_string(m[i]);
    out += "],\"width\":1000,\"height\":1000,\"eye\":[0,0," + std::to_string(height) +
           "],\"forward\":[0,0,-1],\"ortho\":false,\"orthoBack\":10000,\"rayOrigin\":[0,0," + std::to_string(height) +
           "],\"rayDirection\":[0,0,-1]}";
    return out;
}

// Screen position of a world point under topDownCamera.
std::pair<double, double> screenOf(Vec3 p, double height = 110) {
    const double depth = height - p.z;
    return {500 * (1 + p.x / depth), 500 * (1 - p.y / depth)};
}

std::string tapArgs(std::pair<double, double> at, bool extend = false, const std::string& camera = topDownCamera(),
                    double density = 1) {
    std::string args = "{\"camera\":";
    json::appendString(args, camera);
    args += ",\"x\":" + std::to_string(at.first) + ",\"y\":" + std::to_string(at.second);
    args += ",\"density\":" + std::to_string(density);
    if (extend) args += ",\"extend\":true";
    return args + "}";
}

std::string boxArgs(double x0, double y0, double x1, double y1, bool extend = false,
                    const std::string& camera = topDownCamera()) {
    std::string args = "{\"camera\":";
    json::appendString(args, camera);
    args += ",\"x0\":" + std::to_string(x0) + ",\"y0\":" + std::to_string(y0) + ",\"x1\":" + std::to_string(x1) +
            ",\"y1\":" + std::to_string(y1);
    if (extend) args += ",\"extend\":true";
    return args + "}";
}

const MeshSelection& elements(TestCore& t) { return t.document().selection().elements; }

// Two separate 20 mm boxes in one mesh, the second 50 mm along x: vertices 0..7 and 8..15, faces
// 0..5 and 6..11.
Mesh twoBoxes() {
    const Mesh one = box();
    std::vector<Vec3> positions = one.positions();
    for (Vec3 p : one.positions()) positions.push_back(p + Vec3{50, 0, 0});
    FaceList faces = one.faces();
    faces.append(one.faces(), 8);
    return Mesh(positions, faces);
}

TEST(PickingCalls, PickAnswersTheNearestVisibleObjectOrNull) {
    TestCore t;
    const ObjectID low = t.cube({0, 0, 10}), high = t.cube({0, 0, 40});
    const std::string down = R"({"origin":[0,0,100],"direction":[0,0,-3]})";
    EXPECT_EQ(t.call("pick", down), quoted(high));
    EXPECT_EQ(t.call("pick", R"({"origin":[0,0,100],"direction":[0,0,0]})"), "null");
    EXPECT_EQ(t.call("pick", R"({"origin":[0,0,100],"direction":[0,-1]})"), "null");  // not 3 numbers: zero
    EXPECT_EQ(t.call("pick", R"({"origin":[0,0,100],"direction":[0,0,1]})"), "null");  // looking away
    EXPECT_EQ(t.call("pick", R"({"origin":[50,0,100]})"), "null");                     // default direction: down
    EXPECT_EQ(t.call("pick", R"({"origin":[0,0,100]})"), quoted(high));
    // locked objects can be picked; hidden ones cannot
    t.apply(command::SetLocked{{high}, true});
    EXPECT_EQ(t.call("pick", down), quoted(high));
    t.apply(command::SetVisibility{{high}, false});
    EXPECT_EQ(t.call("pick", down), quoted(low));
    // from below, through the ground: the lower cube is nearer
    t.apply(command::SetVisibility{{high}, true});
    EXPECT_EQ(t.call("pick", R"({"origin":[0,0,-50],"direction":[0,0,1]})"), quoted(low));
    // a second cube in the very same place: the tie keeps the earlier object
    t.cube({0, 0, 10});
    EXPECT_EQ(t.call("pick", R"({"origin":[0,0,-50],"direction":[0,0,1]})"), quoted(low));
}

TEST(PickingCalls, PickSeesRotatedAndScaledObjects) {
    TestCore t;
    const ObjectID cube = t.cube({0, 0, 10});
    t.apply(command::Scale{{cube}, {3, 1, 1}, Vec3{0, 0, 10}});
    EXPECT_EQ(t.call("pick", R"({"origin":[25,0,100]})"), quoted(cube));  // beyond the unscaled half-width
    t.apply(command::Rotate{{cube}, Quaternion{0, 0, std::sin(0.7853982f), std::cos(0.7853982f)}, Vec3{0, 0, 10}});
    EXPECT_EQ(t.call("pick", R"({"origin":[0,25,100]})"), quoted(cube));  // now along y
    EXPECT_EQ(t.call("pick", R"({"origin":[25,0,100]})"), "null");
}

TEST(PickingCalls, VertexTapsSelectToggleRememberAndClear) {
    TestCore t;
    const ObjectID cube = t.cube();
    t.call("setSelection", idsArgs({cube}));
    ASSERT_EQ(t.call("setEditMode", R"({"mode":"vertex"})"), kOk);
    const int64_t revision = t.document().revision();
    // the cube's top corners are vertices 4..7 at z = 20
    const auto corner4 = screenOf({-10, -10, 20}), corner5 = screenOf({10, -10, 20});

    EXPECT_EQ(t.call("tapElement", tapArgs(corner4)), R"({"count":1,"hit":"vertex","ok":true})");
    EXPECT_EQ(elements(t).vertices, std::set<VertexIndex>{4});
    EXPECT_EQ(t.engine().lastPickedVertex, 4);
    EXPECT_EQ(t.call("tapElement", tapArgs(corner5, true)), R"({"count":2,"hit":"vertex","ok":true})");
    EXPECT_EQ(t.engine().lastPickedVertex, 5);
    // tapping a selected vertex with extend removes it and forgets it
    EXPECT_EQ(t.call("tapElement", tapArgs(corner5, true)), R"({"count":1,"hit":"vertex","ok":true})");
    EXPECT_EQ(elements(t).vertices, std::set<VertexIndex>{4});
    EXPECT_FALSE(t.engine().lastPickedVertex);
    // without extend a tap replaces the selection
    EXPECT_EQ(t.call("tapElement", tapArgs(corner5)), R"({"count":1,"hit":"vertex","ok":true})");
    EXPECT_EQ(elements(t).vertices, std::set<VertexIndex>{5});

    // empty space: extend never clears; otherwise the selection is emptied once
    EXPECT_EQ(t.call("tapElement", tapArgs({20, 20}, true)), kNoHit);
    EXPECT_EQ(elements(t).vertices, std::set<VertexIndex>{5});
    EXPECT_EQ(t.call("tapElement", tapArgs({20, 20})), kCleared);
    EXPECT_TRUE(elements(t).empty());
    EXPECT_FALSE(t.engine().lastPickedVertex);
    EXPECT_EQ(t.call("tapElement", tapArgs({20, 20})), kNoHit);

    // a camera that cannot be read changes nothing
    t.call("tapElement", tapArgs(corner4));
    for (const char* args : {R"({"camera":"not json","x":0,"y":0})", R"({"camera":"[1,2]"})", "{}"})
        EXPECT_EQ(t.call("tapElement", args), kNoHit) << args;
    EXPECT_EQ(elements(t).vertices, std::set<VertexIndex>{4});
    // a viewProj that is not 16 numbers puts everything behind the camera: a miss, which clears
    std::string broken = topDownCamera();
    broken.replace(0, std::string("{\"viewProj\":[").size(), "{\"viewProj\":[\"x\",");
    EXPECT_EQ(t.call("tapElement", tapArgs(corner4, false, broken)), kCleared);
    EXPECT_EQ(t.document().revision(), revision);
}

TEST(PickingCalls, EdgeAndFaceTapsAndTapsOutsideAnEditMode) {
    TestCore t;
    const ObjectID cube = t.cube();
    EXPECT_EQ(t.call("tapElement", tapArgs({500, 500})), kNoHit);  // object mode: no edited object
    t.call("setSelection", idsArgs({cube}));
    t.call("setEditMode", R"({"mode":"face"})");
    EXPECT_EQ(t.call("tapElement", tapArgs({500, 500})), R"({"count":1,"hit":"face","ok":true})");
    EXPECT_EQ(elements(t).faces, std::set<int32_t>{1});  // the top, on the camera's ray
    EXPECT_FALSE(t.engine().lastPickedVertex);
    t.call("setEditMode", R"({"mode":"edge"})");
    // the middle of the top's front edge (4-5)
    EXPECT_EQ(t.call("tapElement", tapArgs(screenOf({0, -10, 20}))), R"({"count":1,"hit":"edge","ok":true})");
    EXPECT_EQ(elements(t).edges, std::set<EdgeKey>{EdgeKey(4, 5)});
    // the bottom's front edge (0-1) lies under the top face: its midpoint is hidden and nothing else is
    // within 10 px; at density 2 the top's front edge, 10.1 px away, is taken instead (and toggled off)
    const auto bottomFront = screenOf({0, -10, 0});
    EXPECT_EQ(t.call("tapElement", tapArgs(bottomFront, true)), kNoHit);
    EXPECT_EQ(t.call("tapElement", tapArgs(bottomFront, true, topDownCamera(), 2)),
              R"({"count":0,"hit":"edge","ok":true})");
    EXPECT_TRUE(elements(t).empty());
}

TEST(PickingCalls, BoxSelectInEachElementModeIncludesHiddenElements) {
    TestCore t;
    const ObjectID cube = t.cube();
    t.call("setSelection", idsArgs({cube}));
    struct Case {
        const char* mode;
        size_t all, rightHalf;
    };
    for (const Case& c : {Case{"vertex", 8, 4}, Case{"edge", 12, 4}, Case{"face", 6, 1}}) {
        t.call("setEditMode", std::string("{\"mode\":\"") + c.mode + "\"}");
        EXPECT_EQ(t.call("boxSelect", boxArgs(300, 300, 700, 700)), "{\"count\":" + std::to_string(c.all) + ",\"ok\":true}")
            << c.mode;
        // without extend the right half replaces it; corners may come in either order
        EXPECT_EQ(t.call("boxSelect", boxArgs(700, 700, 501, 300)),
                  "{\"count\":" + std::to_string(c.rightHalf) + ",\"ok\":true}")
            << c.mode;
    }
    EXPECT_EQ(elements(t).faces, std::set<int32_t>{3});
    // extend joins; an empty rectangle with extend keeps the selection
    EXPECT_EQ(t.call("boxSelect", boxArgs(0, 0, 499, 1000, true)), R"({"count":2,"ok":true})");  // + the left face
    EXPECT_EQ(elements(t).faces, (std::set<int32_t>{3, 5}));
    EXPECT_EQ(t.call("boxSelect", boxArgs(0, 0, 10, 10, true)), R"({"count":2,"ok":true})");
    EXPECT_EQ(t.call("boxSelect", boxArgs(0, 0, 10, 10)), R"({"count":0,"ok":true})");
    // a camera that cannot be read answers a count of 0 and changes nothing
    t.call("boxSelect", boxArgs(300, 300, 700, 700));
    EXPECT_EQ(t.call("boxSelect", R"({"camera":"{","x1":1000,"y1":1000})"), R"({"count":0,"ok":true})");
    EXPECT_EQ(elements(t).faces.size(), 6u);
}

TEST(PickingCalls, BoxSelectOfObjectsCountsFoundObjectsAndSkipsHiddenAndLocked) {
    TestCore t;
    const ObjectID a = t.cube({0, 0, 10}), hidden = t.cube({0, 30, 10}), locked = t.cube({0, -30, 10});
    const ObjectID away = t.cube({500, 0, 10}), b = t.cube({30, 0, 10});
    t.apply(command::SetVisibility{{hidden}, false});
    t.apply(command::SetLocked{{locked}, true});
    t.call("deselectAll");
    EXPECT_EQ(t.call("boxSelect", boxArgs(0, 0, 1000, 1000)), R"({"count":2,"found":2,"ok":true})");
    EXPECT_EQ(t.document().selection().objects, (std::set<ObjectID>{a, b}));
    EXPECT_EQ(t.document().selection().active, b);  // the last found
    // extend adds to what is selected
    t.call("setSelection", idsArgs({away}));
    EXPECT_EQ(t.call("boxSelect", boxArgs(0, 0, 500, 1000, true)), R"({"count":2,"found":1,"ok":true})");
    EXPECT_EQ(t.document().selection().objects, (std::set<ObjectID>{a, away}));
    EXPECT_EQ(t.document().selection().active, away);
    // without extend, an empty rectangle empties the selection
    EXPECT_EQ(t.call("boxSelect", boxArgs(0, 0, 5, 5)), R"({"count":0,"found":0,"ok":true})");
    EXPECT_TRUE(t.document().selection().objects.empty());
    EXPECT_FALSE(t.document().selection().active);
}

TEST(PickingCalls, SelectLinkedGrowsToTheConnectedPartOnly) {
    TestCore t;
    const ObjectID both = t.mesh(twoBoxes(), "Boxes");
    t.call("setSelection", idsArgs({both}));
    t.call("setEditMode", R"({"mode":"face"})");
    const std::string refused = R"({"error":{"args":[],"key":"edit.linkedNeedsSelection"},"ok":false})";
    EXPECT_EQ(t.call("selectLinked"), refused);

    Selection selection = t.document().selection();
    selection.elements.faces = {7};  // a face of the second box
    t.document().setSelection(selection);
    EXPECT_EQ(t.call("selectLinked"), kOk);
    EXPECT_EQ(elements(t).faces, (std::set<int32_t>{6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(elements(t).vertices.empty() && elements(t).edges.empty());

    t.call("setEditMode", R"({"mode":"vertex"})");  // the selection converts to vertices 8..15
    t.call("selectNoElements");
    selection = t.document().selection();
    selection.elements.vertices = {2};
    t.document().setSelection(selection);
    EXPECT_EQ(t.call("selectLinked"), kOk);
    EXPECT_EQ(elements(t).vertices, (std::set<VertexIndex>{0, 1, 2, 3, 4, 5, 6, 7}));

    t.call("setEditMode", R"({"mode":"edge"})");  // the first box's 12 edges
    EXPECT_EQ(elements(t).edges.size(), 12u);
    EXPECT_EQ(t.call("selectLinked"), kOk);
    EXPECT_EQ(elements(t).edges.size(), 12u);

    t.call("setEditMode", R"({"mode":"object"})");
    EXPECT_EQ(t.call("selectLinked"), refused);
}

TEST(PickingCalls, SelectNoElementsClearsEverySetAndTheRememberedVertex) {
    TestCore t;
    const ObjectID cube = t.cube();
    t.call("setSelection", idsArgs({cube}));
    t.call("setEditMode", R"({"mode":"vertex"})");
    t.call("tapElement", tapArgs(screenOf({-10, -10, 20})));
    ASSERT_TRUE(t.engine().lastPickedVertex);
    Selection selection = t.document().selection();
    selection.elements.faces = {2};
    selection.elements.edges = {EdgeKey(0, 1)};
    t.document().setSelection(selection);
    EXPECT_EQ(t.call("selectNoElements"), kOk);
    EXPECT_TRUE(elements(t).empty());
    EXPECT_FALSE(t.engine().lastPickedVertex);
    EXPECT_EQ(t.document().selection().active, cube);
    EXPECT_EQ(t.document().editMode(), EditMode::edit(ElementMode::vertex));
}

}  // namespace
}  // namespace glyptane
