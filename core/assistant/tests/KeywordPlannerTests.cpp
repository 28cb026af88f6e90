// The offline keyword planner: its normalisation, the named requests as plans, the Say-it sheet's
// examples built into objects (names, kinds, sizes, colours, placement) as one undo step each.
#include <gtest/gtest.h>

#include <string>

#include "core/assistant/KeywordPlanner.h"
#include "core/assistant/KeywordText.h"
#include "core/assistant/PlanSanitizer.h"
#include "core/assistant/tests/AssistantTestUtil.h"

namespace glyptane {
namespace {

using testing::AssistantCore;

// The plan's steps in one line each: "addPrimitive Body cylinder w40 h60", "setColor Body Red", ...
std::string describe(const BuildStep& s) {
    // Only fields that are set add to the text, so a plan can be compared as a plain string and an
    // unexpected field shows up as a difference.
    std::string out(actionName(s.action));
    if (s.target) out += " " + *s.target;
    if (s.shape) out += " " + std::string(shapeName(*s.shape));
    // A zero that was set is written, so "y0" in a move differs from a y that was never given.
    auto number = [&](const char* key, const std::optional<double>& v) {
        if (v) out += std::string(" ") + key + numberText(*v);
    };
    number("w", s.width);
    number("d", s.depth);
    number("h", s.height);
    number("x", s.x);
    number("y", s.y);
    number("z", s.z);
    if (s.relation) out += " " + std::string(relationName(*s.relation));
    if (s.relativeTo) out += " " + *s.relativeTo;
    number("deg", s.rotationDegrees);
    number("f", s.scaleFactor);
    if (s.color) out += " " + *s.color;
    if (s.finish) out += " " + std::string(finishName(*s.finish));
    if (s.modifier) out += " " + std::string(modifierKindName(*s.modifier));
    number("amount", s.amount);
    if (s.booleanOp) out += " " + std::string(booleanKindName(*s.booleanOp));
    if (s.tool) out += " tool " + *s.tool;
    if (s.count) out += " count" + std::to_string(*s.count);
    return out;
}

std::string planOf(std::string_view request, const std::vector<std::string>& scene = {}) {
    // A refusal gives just its key, and warnings follow the steps on lines of their own, so one
    // string can hold all the outcomes the table expects.
    auto plan = KeywordPlanner::plan(request, scene);
    if (!plan) return mapFailure(plan.failure()).key;
    std::string out;
    for (const BuildStep& s : plan->plan.steps) out += describe(s) + "\n";
    for (const PlanMessage& w : plan->warnings) out += "warning " + w.key + "\n";
    return out;
}

// Lengths become millimetres and number words become digits before anything is recognised, so the
// planner has to know only one unit and one way to write a number.
TEST(KeywordText, NormalisesNumbersAndUnits) {
    EXPECT_EQ(keyword::normalize("A Cylinder 2 Inches tall"), "a cylinder 50.8 mm tall");
    EXPECT_EQ(keyword::normalize("twenty three cubes"), "23 cubes");
    EXPECT_EQ(keyword::normalize("two hundred balls"), "200 balls");
    EXPECT_EQ(keyword::normalize("a couple of cones, a dozen rings"), "2 cones, 12 rings");
    // The half joins the number before the unit is applied: 1.5 x 10 = 15. In the same way 3.5
    // feet are 3.5 x 304.8 = 1066.8.
    EXPECT_EQ(keyword::normalize("one and a half cm"), "15 mm");
    EXPECT_EQ(keyword::normalize("3 and a half feet"), "1066.8 mm");
    EXPECT_EQ(keyword::normalize("half an inch wide"), "12.7 mm wide");
    // The "m" counts as metres only when no word continues from it, as in "monkeys". The "in" is
    // read as inches before "tall" but stays a preposition before "the box".
    EXPECT_EQ(keyword::normalize("2m tall, 2 monkeys, 3 in tall, 2 in the box"),
              "2000 mm tall, 2 monkeys, 76.2 mm tall, 2 in the box");
    // "one" is a number only where it counts something; after "that" it points at an object and
    // must stay a word.
    EXPECT_EQ(keyword::normalize("that one and one more"), "that one and 1 more");
    // "with" starts a new clause for a part such as a handle, but not for a measure, so the radius
    // stays with the handle it describes.
    EXPECT_EQ(keyword::splitClauses("a cube, then a sphere and a cone with a handle with a radius of 4"),
              (std::vector<std::string>{"a cube", "a sphere", "a cone", "a handle with a radius of 4"}));
    EXPECT_EQ(keyword::cleanClause("  could you please just   make me a cube thanks"), "a cube");
    // Nothing is left once the polite words are gone, which is reported as no clause and not as an
    // empty one.
    EXPECT_EQ(keyword::cleanClause("okay"), std::nullopt);
}

TEST(KeywordPlanner, NamedRequests) {
    struct Case {
        const char* request;
        // The names the planner may refer to. The same request can turn on them: "delete
        // everything" gives one delete for each of two objects, but nothing recognised in an empty
        // scene.
        std::vector<std::string> scene;
        // The expected text of planOf(), which is a bare failure key when no plan is made.
        const char* plan;
    };
    // In the mug, Hollow is 34 wide in a Body of 40, which leaves walls of (40 - 34) / 2 = 3. It
    // is as tall as Body and raised by 4, so it leaves a 4 mm floor and comes out at the top.
    // "duplicate it 3 times" gives a count of 4, because the count includes the original.
    const Case cases[] = {
        {"a red mug", {},
         "addPrimitive Body cylinder w40 h60\n"
         "addPrimitive Hollow cylinder w34 h60 z4 centeredOn Body\n"
         "boolean Body difference tool Hollow\n"
         "addPrimitive Handle torus w30 h8 x-10 z26 rightOf Body\n"
         "rotate Handle x1 deg90\n"
         "setColor Body Red\n"
         "setColor Handle Red\n"},
        {"three stacked cubes", {},
         "addPrimitive Cube cube w20\n"
         "addModifier last array amount3 count3 onTopOf\n"},
        {"a blue torus on top of a cube", {},
         "addPrimitive Cube cube w20\n"
         "addPrimitive Torus torus w20 onTopOf last\n"
         "setColor last Blue\n"},
        {"a cylinder 2 inches tall", {}, "addPrimitive Cylinder cylinder w50.8 h50.8\n"},
        {"a tall cylinder", {}, "addPrimitive Cylinder cylinder w20 h40\n"},
        {"a flat cube", {}, "addPrimitive Cube cube w20 h4\n"},
        {"make it bigger", {"Cube"}, "scale last f1.5\n"},
        {"shrink it", {"Cube"}, "scale last f0.66\n"},
        {"move it left", {"Cube"}, "move last x-10 y0 z0 last\n"},
        {"rotate it clockwise", {"Cube"}, "rotate last deg-45\n"},
        {"turn it upside down", {"Cube"}, "rotate last x1 deg180\n"},
        {"delete everything", {}, "plan.nothingRecognised"},
        {"please, thanks", {}, "plan.nothingRecognised"},
        {"drill a hole through the cube", {},
         "addPrimitive Hole cylinder w8 h200 inside cube\n"
         "boolean cube difference tool Hole\n"},
        {"a snowman", {},
         "addPrimitive Bottom sphere w40\n"
         "addPrimitive Middle sphere w30 z-4 onTopOf Bottom\n"
         "addPrimitive Head sphere w20 z-3 onTopOf Middle\n"
         "setColor Bottom White\nsetColor Middle White\nsetColor Head White\n"},
        {"a tower 8 floors high", {},
         "addPrimitive Tower cube w20\n"
         "addModifier Tower array amount8 onTopOf count8\n"},
        {"a 120 mm tall house", {},
         "addPrimitive Base cube w120\n"
         "addPrimitive Roof cone w150 d150 h75 onTopOf Base\n"
         "setColor Roof Maroon\n"},
        {"make the mug blue", {"Body", "Handle"}, "setColor Body Blue\nsetColor Handle Blue\n"},
        {"delete everything", {"Cube", "Ball"}, "delete Cube\ndelete Ball\n"},
        {"a small shiny gold sphere floating", {},
         "addPrimitive Sphere sphere w12 z20\n"
         "setColor last Gold metal\n"},
        {"a hollow smooth box 30 x 20 x 10 mm with 3 mm walls", {},
         "addPrimitive Box cube w30 d20 h10\n"
         "addModifier last subdivision amount2\n"
         "addModifier last solidify amount3\n"},
        {"put the sphere on top of the cube", {"Cube", "Sphere"}, "move Sphere onTopOf Cube\n"},
        {"move the cube up by 5 mm and duplicate it 3 times", {"Cube"},
         "move Cube x0 y0 z5 Cube\n"
         "duplicate last count4\n"},
        {"cut a sphere out of the cube", {"Cube"},
         "addPrimitive Sphere sphere w20 inside Cube\n"
         "boolean Cube difference tool last\n"},
        {"rename it to lid", {"Cube"}, "rename last tool Lid\n"},
        {"a cone on its side", {}, "addPrimitive Cone cone w20\nrotate last x1 deg90\n"},
        {"a cube called big box", {}, "addPrimitive Big Box cube w20\n"},
        {"a pillar next to a ball", {},
         "addPrimitive Ball sphere w20\n"
         "addPrimitive Pillar cylinder w10 h60 rightOf last\n"},
        {"a plate, then wibble the frobnicator", {},
         "addPrimitive Plate cylinder w60 h3\n"
         "warning plan.skippedClause\n"},
        {"a cube on top of the wardrobe", {}, "addPrimitive Cube cube w20\nwarning plan.noRelationReference\n"},
        {"merge the cube and the sphere", {"Cube", "Sphere"}, "boolean Cube union tool Sphere\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(planOf(c.request, c.scene), c.plan) << c.request;
}

// The summary is put together from the clauses after normalising, so "three" comes out as 3 and an
// "and" between clauses as ", then".
TEST(KeywordPlanner, SummaryIsOneSentence) {
    auto plan = KeywordPlanner::plan("a red mug, then make it bigger", {});
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->plan.summary, "A red mug, then make it bigger.");
    plan = KeywordPlanner::plan("three stacked cubes and a blue torus on top of it", {});
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->plan.summary, "3 stacked cubes, then a blue torus on top of it.");
}

// No input may crash the planner: each one gives either a plan or the one failure for nothing
// recognised.
TEST(KeywordPlanner, OddInputNeverFails) {
    // 500 clauses that can each add an object, far more than the limit on steps that the sanitiser
    // enforces.
    std::string longText;
    for (int i = 0; i < 500; ++i) longText += "a red cube and ";
    // Among these are bytes that are not valid UTF-8, brackets and backslashes that mean something
    // in a pattern, a count too large for 64 bits and an exponent beyond the range of a double.
    const std::string inputs[] = {"",
                                  std::string(5000, 'a'),
                                  longText,
                                  "\xff\xfe a cube \xe2\x82\xac",
                                  "((((([[[[ a cube ]]]]))))) \\b \\d",
                                  "99999999999999999999999 cubes 1e400 mm wide",
                                  ", , ; ; and then and then"};
    for (const std::string& input : inputs) {
        auto plan = KeywordPlanner::plan(input, {});
        // Which of the two outcomes an input gets is left open. A plan must still come out of the
        // sanitiser within the limit.
        if (plan) {
            SanitizedPlan clean = sanitizePlan(plan->plan);
            EXPECT_LE(clean.plan.steps.size(), kMaxPlanSteps);
        } else {
            EXPECT_EQ(mapFailure(plan.failure()).key, "plan.nothingRecognised");
        }
    }
}

// The Say-it sheet's examples and the phrasings above, planned and built like the Build button does.
TEST(KeywordPlanner, ExamplesBuildTheExpectedObjectsAsOneUndoStep) {
    // Size and centre are those of the world box in millimetres, after all the steps. A case lists
    // only the objects it checks, so the table leaves out legs 2 and 3.
    struct Expected {
        const char* name;
        PrimitiveKind kind;
        Vec3 size;
        Vec3 centre;
        const char* material;
    };
    struct Case {
        const char* request;
        std::vector<Expected> objects;
    };
    // Marks a coordinate of the centre that is not to be checked.
    const float nan = std::nanf("");
    // The mug's handle starts 20 + 15 + 2 = 37 to the right and moves back 10 to 27, so it reaches
    // into the body. Lying down, its middle is at 4; raised by 26 it is at 30, and turning it
    // upright keeps it there. In the snowman each ball sinks into the one below: 40 - 4 + 15 = 51,
    // then 66 - 3 + 10 = 73. The table's legs stand 3 mm in from the edges: 50 - 3 - 3 = 44.
    const Case cases[] = {
        {"a red mug with a handle",
         {{"Body", PrimitiveKind::cylinder, {40, 40, 60}, {0, 0, 30}, "Red"},
          {"Handle", PrimitiveKind::torus, {30, 8, 30}, {27, 0, 30}, "Red"}}},
        {"three stacked cubes", {{"Cube", PrimitiveKind::cube, {20, 20, 60}, {0, 0, 30}, "Clay"}}},
        {"a snowman",
         {{"Bottom", PrimitiveKind::sphere, {40, 40, 40}, {0, 0, 20}, "White"},
          {"Middle", PrimitiveKind::sphere, {30, 30, 30}, {0, 0, 51}, "White"},
          {"Head", PrimitiveKind::sphere, {20, 20, 20}, {0, 0, 73}, "White"}}},
        {"a table",
         {{"Top", PrimitiveKind::cube, {100, 60, 5}, {0, 0, 47.5f}, "Clay"},
          {"Leg 1", PrimitiveKind::cylinder, {6, 6, 45}, {-44, -24, 22.5f}, "Clay"},
          {"Leg 4", PrimitiveKind::cylinder, {6, 6, 45}, {44, 24, 22.5f}, "Clay"}}},
        {"a blue torus on top of a cube",
         {{"Cube", PrimitiveKind::cube, {20, 20, 20}, {0, 0, 10}, "Clay"},
          {"Torus", PrimitiveKind::torus, {20, 20, 20.0f / 3}, {0, 0, 20 + 10.0f / 3}, "Blue"}}},
        {"a donut on a plate",
         {{"Plate", PrimitiveKind::cylinder, {70, 70, 3}, {0, 0, 1.5f}, "White"},
          {"Donut", PrimitiveKind::torus, {40, 40, 14}, {0, 0, 10}, "Tan"}}},
        {"a cylinder 2 inches tall", {{"Cylinder", PrimitiveKind::cylinder, {50.8f, 50.8f, 50.8f}, {0, 0, 25.4f}, "Clay"}}},
        {"a house", {{"Roof", PrimitiveKind::cone, {50, 50, 25}, {nan, nan, 52.5f}, "Maroon"}}},
    };
    for (const Case& c : cases) {
        // A new core for each request, so that no names from an earlier case are taken and the
        // undo stack starts empty.
        AssistantCore core;
        ASSERT_EQ(core.say(c.request), "") << c.request;
        for (const Expected& e : c.objects) {
            const SceneObject* o = core.object(e.name);
            // Stops the whole test, later requests included, because the next lines read through
            // the pointer.
            ASSERT_NE(o, nullptr) << c.request << ": " << e.name;
            EXPECT_EQ(o->primitiveKind, e.kind) << e.name;
            EXPECT_EQ(o->material.name, e.material) << e.name;
            const BoundingBox box = core.box(e.name);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(box.size()[axis], e.size[axis], 0.05) << c.request << ": " << e.name << " axis " << axis;
                // NaN has to be tested for explicitly: it is near nothing, not even itself, so the
                // comparison would fail.
                if (!std::isnan(e.centre[axis]))
                    EXPECT_NEAR(box.center()[axis], e.centre[axis], 0.05) << c.request << ": " << e.name << " axis " << axis;
            }
        }
        // However many steps the plan has, they share one entry, and a single undo must empty the
        // scene again.
        EXPECT_EQ(core.document().undoStack().size(), 1u) << c.request;
        EXPECT_TRUE(core.document().undo());
        EXPECT_TRUE(core.scene().objects.empty()) << c.request;
    }
}

// One scene is edited by a series of requests. say() passes the current object names each time, so
// every request sees what the ones before it left, and the expected numbers build on each other.
TEST(KeywordPlanner, EditsActOnTheSceneTheyAreGiven) {
    AssistantCore core;
    ASSERT_EQ(core.say("a 20 mm cube"), "");
    ASSERT_EQ(core.say("make it bigger"), "");
    // "bigger" is a factor of 1.5, so 20 becomes 30, and the cube grows upwards from its base
    // instead of around its centre.
    EXPECT_NEAR(core.box("Cube").size().x, 30, 1e-3);
    EXPECT_NEAR(core.box("Cube").min.z, 0, 1e-3);
    ASSERT_EQ(core.say("move it left"), "");
    EXPECT_NEAR(core.box("Cube").center().x, -10, 1e-3);
    ASSERT_EQ(core.say("add a sphere on top of the cube"), "");
    // The sphere rests at 30, the height of the enlarged cube, not at the 20 it was made with.
    EXPECT_NEAR(core.box("Sphere").min.z, 30, 1e-3);
    ASSERT_EQ(core.say("paint the sphere green and make it glossy"), "");
    EXPECT_EQ(core.object("Sphere")->material.name, "Green");
    // The second half of the sentence changes the finish and leaves the green from the first half
    // in place.
    EXPECT_FLOAT_EQ(core.object("Sphere")->material.roughness, 0.2f);
    // Five requests, five entries: the last one changes both colour and finish but still counts
    // once.
    EXPECT_EQ(core.document().undoStack().size(), 5u);
    EXPECT_NE(core.quickPlan("delete everything", core.sceneNames()).find("\"engine\":\"keyword\""), std::string::npos);
    // No scene names are passed and no word is recognised, so the call returns an error envelope
    // and no plan.
    EXPECT_EQ(core.quickPlan("hmm"), R"({"error":{"args":[],"key":"plan.nothingRecognised"},"ok":false})");
}

}  // namespace
}  // namespace glyptane
