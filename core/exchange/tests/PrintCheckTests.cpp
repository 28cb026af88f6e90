// The print check and its fixes through the core's calls (printCheck, fixPlan, applyGroup), and the
// checker on small hand-made triangle sets.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <set>

#include "core/engine/tests/EngineTestUtil.h"
#include "core/exchange/PrintabilityChecker.h"
#include "core/interface/JSONReader.h"
#include "geometry/MeshOrientation.h"

namespace glyptane {
namespace {

using namespace glyptane::testing;

// The default request of check and fixPlan below, so a test names a request only when the request
// itself matters.
constexpr char kSTL[] = R"({"format":"stl"})";

// One reported issue in a form that can be compared as a whole. The arguments stay the text shown
// to the user, so "0.50" and "0.5" differ. The stream operator lets a failed comparison print the
// issues readably.
struct Issue {
    std::string kind, severity;
    std::vector<std::string> args;
    bool canAutoFix = false;
    friend bool operator==(const Issue&, const Issue&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Issue& i) {
        out << i.kind << "/" << i.severity << (i.canAutoFix ? "/fixable" : "") << "[";
        for (const auto& a : i.args) out << a << ",";
        return out << "]";
    }
};

struct Check {
    rapidjson::Document json;
    std::vector<Issue> issues;
    bool printable() const { return json["printable"].GetBool(); }
    double volume() const { return json["volume"].GetDouble(); }
};

// Runs printCheck and unpacks its issues in the order of the reply, which is the order shown to
// the user. Each message key is checked here against the kind, so every test that calls this
// covers that rule as well.
Check check(TestCore& t, std::string_view request = kSTL) {
    Check c;
    const std::string text = t.callWithCommand("printCheck", request);
    EXPECT_TRUE(json::parse(text, c.json)) << text;
    if (!c.json.IsObject() || !c.json.HasMember("issues")) {
        ADD_FAILURE() << text;
        c.json.Parse(R"({"printable":false,"volume":0,"issues":[]})");
        return c;
    }
    for (const auto& item : c.json["issues"].GetArray()) {
        Issue issue{item["kind"].GetString(), item["severity"].GetString(), {}, item["canAutoFix"].GetBool()};
        for (const auto& a : item["args"].GetArray()) issue.args.emplace_back(a.GetString());
        EXPECT_EQ(item["key"].GetString(), "print." + issue.kind);
        c.issues.push_back(std::move(issue));
    }
    return c;
}

struct Plan {
    std::string commands;  // the JSON array text
    bool moved = false;
    int repaired = 0;
    int64_t revision = 0;
};

// Asks for the fixes without applying them; applyFix does that in a second call. A reply that is
// no plan is recorded as a failure and gives a default Plan, whose commands are empty text rather
// than an empty array.
Plan fixPlan(TestCore& t, std::string_view request = kSTL) {
    const std::string text = t.callWithCommand("fixPlan", request);
    rapidjson::Document plan;
    Plan p;
    if (!json::parse(text, plan) || !plan.IsObject() || !plan.HasMember("commands")) {
        ADD_FAILURE() << text;
        return p;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The commands are written back to compact text, so a test can compare them literally and
    // applyFix can put them into its own request unchanged.
    plan["commands"].Accept(writer);
    p.commands = buffer.GetString();
    p.moved = plan["moved"].GetBool();
    p.repaired = plan["repaired"].GetInt();
    p.revision = plan["revision"].GetInt64();
    return p;
}

// What the export sheet does with a plan: one "Fix for Printing" group guarded by the plan's revision.
std::string applyFix(TestCore& t, const Plan& plan) {
    // The commands go in as raw JSON, without quotes, because they are already an array. The
    // revision makes the core refuse the group if the model has changed since the plan was made.
    return t.callWithCommand("applyGroup", R"({"label":"Fix for Printing","commands":)" + plan.commands +
                                               ",\"ifRevision\":" + std::to_string(plan.revision) + "}");
}

ObjectID addPrimitive(TestCore& t, PrimitiveKind kind, std::optional<Vec3> position = std::nullopt) {
    auto ids =
        applyOk(t.document(), command::AddPrimitive{defaultPrimitiveSpec(kind), position, std::nullopt, std::nullopt});
    return ids.empty() ? ObjectID{} : ids[0];
}

const Mesh& meshOf(TestCore& t, const ObjectID& id) {
    return object(t.document(), id).mesh;
}

// Values below 1 get two decimals, values below 10 one, larger ones none, and whole numbers stay
// bare. The size is judged before rounding, so 9.96 gives "10.0" and not "10". Halves round up:
// 2.25 gives "2.3" and 0.125 gives "0.13", where plain printf rounding of these exact halves would
// usually give 2.2 and 0.12.
TEST(PrintCheck, MessageNumbersRoundByTheirSize) {
    const std::pair<double, const char*> cases[] = {
        {0.456, "0.46"}, {0.8, "0.80"},   {3.5, "3.5"},    {12.7, "13"},   {5, "5"},     {0, "0"},
        {0.5, "0.50"},   {2.25, "2.3"},   {0.125, "0.13"}, {9.96, "10.0"}, {9.5, "9.5"}, {10.5, "11"},
        {220, "220"},    {0.004, "0.00"}, {1.04, "1.0"},   {250.4, "250"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(printMessageNumber(value), text) << value;
}

// An empty scene counts as printable and has null bounds rather than a box of zeros. The 20 mm
// cube gives 6 x 400 = 2400 of area and 20^3 = 8000 of volume. Comparing the full replies also
// fixes the field names and their order.
TEST(PrintCheck, EmptySceneAndClosedCube) {
    TestCore t;
    EXPECT_EQ(t.callWithCommand("printCheck", kSTL),
              R"({"area":0,"bounds":null,"issues":[],"plate":[220,220,250],"printable":true,"revision":0,)"
              R"("triangles":0,"volume":0})");
    EXPECT_EQ(t.callWithCommand("fixPlan", kSTL), R"({"commands":[],"moved":false,"repaired":0,"revision":0})");
    t.cube();
    EXPECT_EQ(t.callWithCommand("printCheck", kSTL),
              R"({"area":2400,"bounds":{"max":[10,10,20],"min":[-10,-10,0]},"issues":[],"plate":[220,220,250],)"
              R"("printable":true,"revision":1,"triangles":12,"volume":8000})");
    EXPECT_EQ(t.callWithCommand("fixPlan", kSTL), R"({"commands":[],"moved":false,"repaired":0,"revision":1})");
    // the format does not turn the check: a glb request sees the same z-up model
    EXPECT_EQ(check(t, R"({"format":"glb"})").json["bounds"]["max"][2].GetDouble(), 20);
}

// Three ways to fail, each for both calls: text that is no JSON, a format the check does not know,
// and a number where the list of objects belongs. All must give the same error key.
TEST(PrintCheck, RequestsThatDoNotDecodeAreRefused) {
    TestCore t;
    for (const char* name : {"printCheck", "fixPlan"}) {
        for (const char* request : {"not json", R"({"format":"png"})", R"({"format":"stl","objects":7})"})
            EXPECT_NE(t.callWithCommand(name, request).find(R"("key":"engine.badJSON")"), std::string::npos)
                << name << " " << request;
    }
}

TEST(PrintCheck, NamedCases) {
    struct Case {
        const char* name;
        std::function<void(TestCore&)> build;
        std::vector<Issue> issues;
    };
    const Case cases[] = {
        {"plane",
         [](TestCore& t) { addPrimitive(t, PrimitiveKind::plane); },
         {{"notWatertight", "error", {"4"}, false}}},
        {"flipped cube",
         [](TestCore& t) {
             // The faces are turned but still agree with each other, so this is reported as one
             // inside-out object and not as mixed-up edges.
             t.mesh(flipNormals(buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1})), "Cube", Vec3{0, 0, 10});
         },
         {{"invertedNormals", "error", {}, true}}},
        {"lowered cube",
         [](TestCore& t) {
             // Half of the 20 mm height is 10, so with its centre at 5 the cube reaches down to
             // -5; the message gives that depth as 5.
             t.cube({0, 0, 5});
         },
         {{"belowGround", "info", {"5"}, true}}},
        {"300 mm cube",
         [](TestCore& t) {
             // The first three arguments are the plate and the last three the excess per axis: 300
             // - 220 = 80 twice and 300 - 250 = 50. The cube stands on z = 0, so belowGround does
             // not join in.
             t.cube({0, 0, 150}, {300, 300, 300});
         },
         {{"exceedsBuildPlate", "warning", {"220", "220", "250", "80", "80", "50"}, false}}},
        {"1.5 mm cube",
         [](TestCore& t) {
             // The walls are 1.5 mm apart, above the 0.8 limit for thin regions, so only the size
             // is reported.
             t.cube({0, 0, 0.75f}, {1.5f, 1.5f, 1.5f});
         },
         {{"tiny", "info", {"1.5"}, false}}},
        {"0.5 mm slab",
         [](TestCore& t) {
             // The arguments are the measured thickness and the limit. The slab is not tiny
             // although it is only 0.5 mm high, because its other sides are 20 mm long.
             t.cube({0, 0, 0.25f}, {20, 20, 0.5f});
         },
         {{"thinRegion", "warning", {"0.50", "0.80"}, false}}},
        // errors first, then warnings, then infos: detected as belowGround, tiny; shown the same
        {"small sunken slab",
         [](TestCore& t) {
             // The bottom lies at -0.1 - 0.2 = -0.3, which is shown as "0.30". The size given for
             // tiny is the longest side, 1.5, and not the height of 0.4.
             t.cube({0, 0, -0.1f}, {1.5f, 1.5f, 0.4f});
         },
         {{"thinRegion", "warning", {"0.40", "0.80"}, false},
          {"belowGround", "info", {"0.30"}, true},
          {"tiny", "info", {"1.5"}, false}}},
    };
    // Each case gets a fresh core, so objects do not add up. Looking only at the first issue for
    // an error is enough because errors are sorted to the front.
    for (const Case& c : cases) {
        TestCore t;
        c.build(t);
        const Check result = check(t);
        EXPECT_EQ(result.issues, c.issues) << c.name;
        EXPECT_EQ(result.printable(), c.issues.empty() || c.issues[0].severity != "error") << c.name;
    }
}

TEST(PrintCheck, IssuesAreShownBySeverityThenInOrderOfDetection) {
    // a 0.5 mm slab plus a closed but flat sliver: degenerate faces (info) are detected before the thin
    // wall (warning) and shown after it
    std::vector<Vec3> positions;
    std::vector<PrintTriangle> triangles;
    const Mesh slab = buildPrimitive({PrimitiveKind::cube, {20, 20, 0.5f}, 1, 1});
    positions = slab.positions();
    for (const auto& tri : slab.fanTriangles())
        triangles.push_back({uint32_t(tri[0]), uint32_t(tri[1]), uint32_t(tri[2])});
    // The slab is built around its centre, from -0.25 to 0.25. Lifting it to 0..0.5 keeps a
    // belowGround issue out of the report. The sliver is added after this and already lies at z =
    // 0.
    for (auto& p : positions) p.z += 0.25f;
    positions.insert(positions.end(), {{30, 0, 0}, {31, 0, 0}, {32, 0, 0}});
    // The slab uses vertices 0 to 7, so the sliver's three points on a line are 8, 9 and 10.
    // Adding the triangle both ways round makes each of its edges run once in each direction, so
    // it leaves no open edge that would be reported as an error.
    triangles.push_back({8, 9, 10});
    triangles.push_back({8, 10, 9});
    const PrintabilityReport report = PrintabilityChecker::check(positions, triangles);
    ASSERT_EQ(report.issues.size(), 2u);
    EXPECT_EQ(report.issues[0].kind.category, PrintIssueKind::Category::degenerateFaces);
    EXPECT_EQ(report.issues[0].kind.count, 2);
    // Ids follow the order of detection, so the thin wall keeps id 1 even though sortedIssues puts
    // it first.
    EXPECT_EQ(report.issues[1].id, 1);
    const auto sorted = report.sortedIssues();
    EXPECT_EQ(sorted[0].kind.category, PrintIssueKind::Category::thinRegion);
    EXPECT_EQ(sorted[1].kind.category, PrintIssueKind::Category::degenerateFaces);
    EXPECT_TRUE(report.printable());
}

// An edge used by one triangle is open, by more than two non-manifold, and by two that run it in
// the same direction inconsistent. In the flipped half, 0 1 2 and 0 3 2 both run from 2 to 0,
// which gives the single inconsistent edge.
TEST(PrintCheck, EdgeStatisticsCountOpenTangledAndMixedUpEdges) {
    // 0 1 2 3 a square of two triangles; 4 above the shared diagonal 0-2
    const std::vector<Vec3> positions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};
    using Stats = PrintabilityChecker::EdgeStats;
    struct Case {
        const char* name;
        std::vector<PrintTriangle> triangles;
        Stats stats;
    };
    const Case cases[] = {
        {"square", {{0, 1, 2}, {0, 2, 3}}, {4, 0, 0}},
        {"square, one half flipped", {{0, 1, 2}, {0, 3, 2}}, {4, 0, 1}},
        {"three triangles on the diagonal", {{0, 1, 2}, {0, 2, 3}, {0, 4, 2}}, {6, 1, 0}},
        // a corner repeated: no edge from a vertex to itself, and the fold runs 0-1 both ways
        {"triangle folded onto an edge", {{0, 0, 1}}, {0, 0, 0}},
        {"folded triangle beside the square", {{0, 1, 2}, {0, 2, 3}, {0, 0, 1}}, {3, 1, 0}},
        {"one triangle twice, both ways round", {{0, 1, 2}, {0, 2, 1}}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Only the number of vertices is passed, not their positions: edges are matched by index
        // alone. Two vertices at the same place would therefore not join their triangles.
        const Stats s = PrintabilityChecker::edgeStats(positions.size(), c.triangles);
        EXPECT_EQ(s.openEdges, c.stats.openEdges) << c.name;
        EXPECT_EQ(s.nonManifoldEdges, c.stats.nonManifoldEdges) << c.name;
        EXPECT_EQ(s.inconsistentEdges, c.stats.inconsistentEdges) << c.name;
    }
}

// Goes through the whole path: plan, apply, check again, undo. The plan must leave the revision
// alone, and one undo must bring back the mesh exactly, which shows that the group counts as a
// single step.
TEST(PrintFix, FlippedCubeIsTurnedBackAsOneUndoableStep) {
    TestCore t;
    const ObjectID id =
        t.mesh(flipNormals(buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1})), "Cube", Vec3{0, 0, 10});
    // Kept as a copy, because the fix replaces the object's mesh and the undo at the end is
    // compared with this state.
    const Mesh flipped = meshOf(t, id);
    const Plan plan = fixPlan(t);
    EXPECT_EQ(plan.repaired, 1);
    EXPECT_FALSE(plan.moved);
    EXPECT_EQ(plan.revision, t.document().revision());
    EXPECT_NE(plan.commands.find("\"setMesh\""), std::string::npos);
    EXPECT_EQ(t.document().revision(), plan.revision) << "planning changes nothing";

    EXPECT_EQ(applyFix(t, plan), R"({"created":[],"ok":true})");
    EXPECT_TRUE(check(t).issues.empty());
    EXPECT_EQ(check(t).volume(), 8000);
    EXPECT_EQ(t.document().undoStack().back().label, "Fix for Printing");
    EXPECT_EQ(t.call("undo"), R"({"ok":true})");
    EXPECT_EQ(meshOf(t, id), flipped);
}

TEST(PrintFix, LoweredCubeIsSetDownOnThePlateWithItsChild) {
    TestCore t;
    const ObjectID parent = t.cube({0, 0, 5});
    const ObjectID child = t.cube({40, 0, 10});
    t.apply(command::SetParent{{child}, parent});
    const Plan plan = fixPlan(t);
    EXPECT_TRUE(plan.moved);
    EXPECT_EQ(plan.repaired, 0);
    // Only the parent is listed. The child follows its parent's matrix, so moving it as well would
    // lift it by 5 twice.
    EXPECT_EQ(plan.commands, R"([{"translate":{"_0":[{"rawValue":")" + parent.text() + R"("}],"by":[0,0,5]}}])");
    // Taken after the parenting, so that a difference at the end can come only from the fix.
    const Transform childBefore = object(t.document(), child).transform;
    EXPECT_EQ(applyFix(t, plan), R"({"created":[],"ok":true})");
    EXPECT_TRUE(check(t).issues.empty());
    EXPECT_EQ(object(t.document(), parent).transform.position.z, 10);
    EXPECT_EQ(object(t.document(), child).transform, childBefore) << "the child moves once, with its parent";
}

// A plan holds whole meshes computed from an earlier state, so applying it late would overwrite
// newer work. The refusal must leave both the scene and the undo stack as they were: the commands
// are not applied in part and no empty step is added.
TEST(PrintFix, AChangedModelRefusesAStalePlanAndKeepsEverything) {
    TestCore t;
    const ObjectID id =
        t.mesh(flipNormals(buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1})), "Cube", Vec3{0, 0, 5});
    const Plan plan = fixPlan(t);
    ASSERT_EQ(plan.repaired, 1);
    t.apply(command::Translate{{id}, {3, 0, 0}});
    const Scene changed = t.document().scene();
    const size_t undoCount = t.document().undoStack().size();
    EXPECT_EQ(applyFix(t, plan), R"({"error":{"args":[],"key":"engine.changedMeanwhile"},"ok":false})");
    EXPECT_EQ(t.document().scene(), changed);
    EXPECT_EQ(t.document().undoStack().size(), undoCount);

    // the same project opened again has the same ids: a plan from before must still not apply, however
    // many changes follow
    const CallOutput saved = t.output("projectData");
    // The plan is made before the project is opened again. The loop below then raises the revision
    // until it has at least reached the plan's, because a counter that restarted on opening would
    // at that point match the old plan and let it through.
    const Plan before = fixPlan(t);
    ASSERT_EQ(t.core.call("openProjectData", "{}", saved.bytes).json, R"({"objects":1,"ok":true})");
    while (t.document().revision() < before.revision) t.apply(command::Translate{{id}, {1, 0, 0}});
    const Scene reopened = t.document().scene();
    EXPECT_EQ(applyFix(t, before), R"({"error":{"args":[],"key":"engine.changedMeanwhile"},"ok":false})");
    EXPECT_EQ(t.document().scene(), reopened);
    t.call("reset");
    // A reset must not turn the revision back either, or an old plan could match again later.
    EXPECT_GT(t.document().revision(), before.revision);
}

TEST(PrintFix, ASliverInsideAClosedSurfaceStaysSoTheSurfaceStaysClosed) {
    // the cube with vertex 8 halfway along its top front edge 4-5: the front face runs 0 1 5 8 4 and the
    // zero-area triangle 4 8 5 closes the gap to the top face 4 5 6 7
    const Mesh cube = buildPrimitive({PrimitiveKind::cube, {20, 20, 20}, 1, 1});
    std::vector<Vec3> positions = cube.positions();
    positions.push_back((positions[4] + positions[5]) * 0.5f);
    // The sliver runs 4-8, 8-5 and 5-4, each against the direction of its neighbour. Without it
    // the front face would keep 5-8 and 8-4 while the top keeps 4-5, leaving three open edges. So
    // the issue is reported, but the plan has nothing to do.
    const Mesh sliver(
        positions,
        FaceList{{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 8, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 8, 5}});
    TestCore t;
    t.mesh(sliver, "Sliver", Vec3{0, 0, 10});
    EXPECT_EQ(check(t).issues, (std::vector<Issue>{{"degenerateFaces", "info", {"1"}, true}}));
    const Plan plan = fixPlan(t);
    EXPECT_EQ(plan.repaired, 0);
    EXPECT_EQ(plan.commands, "[]");

    // faces collapsed onto an edge by a doubled vertex (8 sits on 6) go, and the two vertices become one
    TestCore u;
    std::vector<Vec3> near = cube.positions();
    near.push_back(near[6]);
    // The right face uses vertex 8 in place of 6, and the two triangles 5 8 6 and 2 6 8 close the
    // gap. Once 8 is joined to 6, both fold onto an edge and can go without opening the surface,
    // which leaves the cube's 8 vertices.
    const Mesh collapsed(
        near,
        FaceList{
            {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 8, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {5, 8, 6}, {2, 6, 8}});
    u.mesh(collapsed, "Collapsed", Vec3{0, 0, 10});
    EXPECT_EQ(check(u).issues, (std::vector<Issue>{{"degenerateFaces", "info", {"2"}, true}}));
    const Plan fix = fixPlan(u);
    EXPECT_EQ(fix.repaired, 1);
    EXPECT_EQ(applyFix(u, fix), R"({"created":[],"ok":true})");
    EXPECT_TRUE(check(u).issues.empty());
    EXPECT_EQ(u.document().scene().objects[0].mesh.vertexCount(), 8u);
}

// Spoils closed shapes by flipping faces and expects the fix to bring back the result of the check
// from before. The plane is not in the list because it is open, and its open edges are an error of
// their own.
TEST(PrintFix, RandomlyFlippedFacesOfEveryClosedPrimitiveEndPrintableWithTheirVolume) {
    const PrimitiveKind kinds[] = {PrimitiveKind::cube, PrimitiveKind::sphere, PrimitiveKind::cylinder,
                                   PrimitiveKind::cone, PrimitiveKind::torus,  PrimitiveKind::blob};
    // A fixed start value gives the same flips on every run, so a failing round can be repeated.
    uint32_t state = 20261215;
    auto random = [&] {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat quickly; with these odd constants the very
        // last one simply alternates. The callers take the value modulo 2, so the low 8 bits are
        // dropped first.
        return state >> 8;
    };
    for (PrimitiveKind kind : kinds) {
        // Rounds 0 and 2 use the object as built, 1 and 3 a mirrored one. The fix must judge
        // outward by the world shape: in a mirrored object, the stored faces run the opposite way
        // from the world faces.
        for (int round = 0; round < 4; ++round) {
            TestCore t;
            const ObjectID id = addPrimitive(t, kind, Vec3{0, 0, 30});
            if (round % 2 == 1) {  // a mirrored object: its world faces run the other way round
                Transform mirrored = object(t.document(), id).transform;
                mirrored.scale = {-1, 1, 1.5f};
                t.apply(command::SetTransform{id, mirrored});
            }
            // (the cone's flat base meets its side in a knife edge, which the wall rays see as thin)
            const Check original = check(t);
            ASSERT_TRUE(original.printable()) << primitiveKindName(kind);
            std::set<int32_t> faces;
            const size_t faceCount = meshOf(t, id).faceCount();
            // round 2 flips every face (inside out), the others about half of them
            for (size_t f = 0; f < faceCount; ++f)
                if (round == 2 || random() % 2 == 0) faces.insert(int32_t(f));
            // With no face drawn, nothing would be spoiled and the assertion below that the object
            // is not printable would fail.
            if (faces.empty()) faces.insert(0);
            t.apply(command::SetMesh{id, flipNormals(meshOf(t, id), faces)});
            ASSERT_FALSE(check(t).printable()) << primitiveKindName(kind) << " round " << round;

            const Plan plan = fixPlan(t);
            // This counts repaired objects and not faces, so it is 1 however many faces were
            // flipped.
            EXPECT_EQ(plan.repaired, 1);
            EXPECT_EQ(applyFix(t, plan), R"({"created":[],"ok":true})");
            const Check fixed = check(t);
            EXPECT_TRUE(fixed.printable()) << primitiveKindName(kind) << " round " << round;
            // Compared with the issues from before and not with an empty list, since the cone may
            // bring its thin-region warning from the start.
            EXPECT_EQ(fixed.issues, original.issues) << primitiveKindName(kind) << " round " << round;
            EXPECT_DOUBLE_EQ(fixed.volume(), original.volume()) << primitiveKindName(kind) << " round " << round;
        }
    }
}

}  // namespace
}  // namespace glyptane
