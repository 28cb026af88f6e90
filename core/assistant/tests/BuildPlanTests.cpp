// Build plans: the lenient reader, the sanitiser, the compiler's placement (checked on the built objects'
// world boxes) and building step by step inside one undo group through "voiceDoc".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/assistant/BuildPlanJSON.h"
#include "core/assistant/ColorNames.h"
#include "core/assistant/PlanSanitizer.h"
#include "core/assistant/StepDisplay.h"
#include "core/assistant/tests/AssistantTestUtil.h"

namespace glyptane {
namespace {

using testing::AssistantCore;

// In millimetres, for boxes that come straight from placement. Most sizes read after a turn, a
// scale or a modifier are compared with the looser 1e-2.
constexpr float kTolerance = 1e-3f;

// Appends to an empty string, so the result is just the text as one escaped JSON string literal.
// The tests use it to nest one JSON document inside another as a string value.
std::string quotedJSON(std::string_view text) {
    std::string out;
    json::appendString(out, text);
    return out;
}

// Checks the same wrapped answer twice: decoded directly, then built in a scene, so that the calls
// are known to accept what the reader accepts.
TEST(BuildPlanJSON, ReadsAPlanWrappedInAStringUnderInput) {
    // the step's action written as two capitalised words, inside a string of JSON under "input"
    const std::string inner = R"({"summary":"A cube","steps":[{"action":"Add Primitive","shape":"cube"}]})";
    auto plan = decodeBuildPlan("{\"input\":" + quotedJSON(inner) + "}");
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan->steps.size(), 1u);
    EXPECT_EQ(plan->steps[0].action, BuildAction::addPrimitive);
    EXPECT_EQ(plan->steps[0].shape, ShapeKind::cube);

    // build() puts its text under "plan", so here the reader has to go through "plan", then
    // "input", then the string to reach the steps.
    AssistantCore core;
    EXPECT_EQ(core.build("{\"input\":" + quotedJSON(inner) + "}"), "");
    // The step gives no target and no size, so the object is looked up under the name of its
    // shape, and its 20 mm edge is the default.
    const BoundingBox box = core.box("Cube");
    EXPECT_NEAR(box.min.z, 0, kTolerance);  // a 20 mm cube standing on the ground
    EXPECT_NEAR(box.size().x, 20, kTolerance);
    EXPECT_NEAR(box.size().z, 20, kTolerance);
}

// Runs each text through the reader and, when a plan comes out, through the sanitiser, so one
// table covers both the refusals and the repairs.
TEST(BuildPlanJSON, MalformedAnswersGiveTheirReasonOrACleanedPlan) {
    // A bare array is accepted as the list of steps. The comma is left out before the first
    // element only, which keeps the text valid JSON.
    std::string tenThousand = "[";
    for (int i = 0; i < 10000; ++i) tenThousand += std::string(i ? "," : "") + R"({"action":"addPrimitive","shape":"cube"})";
    tenThousand += "]";
    // Nesting this deep could exhaust the stack of a reader that calls itself once per level. Both
    // deep texts must end in an ordinary reason: not an object for the arrays, no steps for the
    // chain of "plan" objects.
    std::string deep = std::string(50000, '[') + std::string(50000, ']');
    std::string deepObject;
    for (int i = 0; i < 20000; ++i) deepObject += "{\"plan\":";
    deepObject += "{}" + std::string(20000, '}');
    // a plan wrapped in strings of JSON three times over
    std::string wrapped = R"({"steps":[{"action":"delete","target":"last"}]})";
    // Each round quotes the whole previous text again, so the escapes pile up and the reader has
    // to unwrap a string three times before it meets "steps".
    for (int i = 0; i < 3; ++i) wrapped = "{\"plan\":" + quotedJSON(wrapped) + "}";

    // The two counts are compared only after a successful read, so the rows that expect a reason
    // carry zeros there.
    struct Case {
        std::string text;
        std::string reason;  // "" when a plan is read
        size_t steps;        // steps read
        size_t cleaned;      // steps left by the sanitiser
    };
    // An unknown action costs only its own step while another one is usable: "ADD_PRIMITIVE"
    // beside "fly" reads as one step. When no step is usable the whole plan is refused. The last
    // number can be lower than the one before it, because a step may be readable and still have no
    // effect, such as a scale by 1.
    const Case cases[] = {
        {"not json at all", kPlanNotJSON, 0, 0},
        {"{\"steps\":[", kPlanNotJSON, 0, 0},
        {"\"just a string\"", kPlanNotObject, 0, 0},
        {"42", kPlanNotObject, 0, 0},
        {"{}", kPlanNoSteps, 0, 0},
        {"{\"steps\":[]}", kPlanNoSteps, 0, 0},
        {"[]", kPlanNoSteps, 0, 0},
        {"{\"steps\":{\"action\":\"move\"}}", kPlanNoSteps, 0, 0},
        {R"({"steps":[{"action":"explode"},{"action":7},"text",null,[1]]})", kPlanNoUsableStep, 0, 0},
        {R"([{"action":"ADD_PRIMITIVE","shape":"Sphere"},{"action":"fly"}])", "", 1, 1},
        {R"({"buildPlan":{"steps":[{"action":"setColor","color":"crimson"}]}})", "", 1, 1},
        {R"({"build_plan":"{\"steps\":[{\"action\":\"rename\",\"tool\":\"Lid\"}]}"})", "", 1, 1},
        {R"({"components":{"steps":"[{\"action\":\"scale\",\"scaleFactor\":\"3\"}]"}})", "", 1, 1},
        {wrapped, "", 1, 1},
        // absurd numbers are read, then clamped or dropped
        {R"({"steps":[{"action":"addPrimitive","shape":"cube","width":1e308,"height":"-5 mm","x":"nan","count":1e300}]})", "", 1, 1},
        {R"({"steps":[{"action":"rotate","rotationDegrees":"1e999"}]})", "", 1, 0},
        {R"({"steps":[{"action":"scale","scaleFactor":1}]})", "", 1, 0},
        {R"({"steps":[{"action":"addPrimitive"}]})", "", 1, 0},
        {tenThousand, "", 10000, kMaxPlanSteps},
        {deep, kPlanNotObject, 0, 0},
        {deepObject, kPlanNoSteps, 0, 0},
    };
    for (const Case& c : cases) {
        PlanReadResult read = readBuildPlan(c.text);
        // Some of these texts run to tens of thousands of characters, so a failure message shows
        // only the first 80.
        const std::string label = c.text.substr(0, 80);
        // A successful read is turned into an empty reason, so one comparison checks both outcomes
        // and also catches a plan where a refusal was expected.
        EXPECT_EQ(read.ok ? std::string() : read.error.reason, c.reason) << label;
        if (!read.ok) continue;
        EXPECT_EQ(read.plan.steps.size(), c.steps) << label;
        SanitizedPlan clean = sanitizePlan(read.plan);
        EXPECT_EQ(clean.plan.steps.size(), c.cleaned) << label;
        for (const BuildStep& s : clean.plan.steps) {
            // The fields are optional, and one that was dropped passes. What must not survive is
            // an infinity or a NaN, which would spread into every position computed from it.
            for (const auto& v : {s.width, s.height, s.depth, s.x, s.y, s.z, s.scaleFactor, s.amount}) {
                if (v) {
                    EXPECT_TRUE(std::isfinite(*v)) << label;
                }
            }
            // The fallback values lie inside the limits, so an absent field passes and only a
            // value that is present can fail. A width of 1e308 has to come down to 500 or go, and
            // a height of -5 has to rise to 1 or go.
            EXPECT_LE(s.width.value_or(0), 500) << label;
            EXPECT_GE(s.height.value_or(1), 1) << label;
            EXPECT_LE(s.count.value_or(0), 50) << label;
        }
    }
}

// Compares whole envelopes as text, which fixes the order of their keys as well as their contents:
// "args" before "key", "error" before "ok".
TEST(BuildPlanJSON, ThroughTheCallsABadPlanIsAMessageAndNeverATrap) {
    AssistantCore core;
    // The arguments themselves are valid JSON and only the string under "plan" is not, so the
    // error speaks of the answer and not of a malformed call.
    EXPECT_EQ(core.voice("voiceDoc", "planBegin", "{\"plan\":\"{]\"}"),
              R"({"error":{"args":["The answer wasn't valid JSON."],"key":"plan.badAnswer"},"ok":false})");
    EXPECT_EQ(core.voice("voice", "display", R"({"plan":{"steps":[{"action":"warp"}]}})"),
              R"({"error":{"args":["None of the steps could be understood."],"key":"plan.badAnswer"},"ok":false})");
    // Position 1 is right after the opening brace, so "engine" must be the first key. An error
    // envelope starts with "error" and would fail here, which makes this a check of success too.
    // The chatty sentence and the code fence around the JSON must be skipped.
    EXPECT_EQ(core.voice("voice", "parsePlanText", R"({"text":"Sure! Here it is:\n```json\n{\"steps\":[{\"action\":\"addPrimitive\",\"shape\":\"cone\"}]}\n```"})")
                  .find("\"engine\":\"appleIntelligence\""),
              1u);
    // No earlier step makes a "Body" and the scene is empty, so the move has nothing to act on.
    // The torus below refers to nothing and compiles on its own.
    EXPECT_EQ(core.voice("voice", "compileStandalone", R"({"plan":{"steps":[{"action":"move","target":"Body","x":5}]}})"),
              R"({"error":{"args":["Body"],"key":"plan.unknownTarget"},"ok":false})");
    EXPECT_EQ(core.voice("voice", "compileStandalone", R"({"plan":{"steps":[{"action":"addPrimitive","shape":"torus"}]}})"),
              R"({"ok":true})");
    EXPECT_EQ(core.voice("voice", "fly", "{}"), R"({"error":{"args":["fly"],"key":"engine.unknownCall"},"ok":false})");
    EXPECT_EQ(core.voice("voiceDoc", "fly", "{}"), R"({"error":{"args":["fly"],"key":"engine.unknownCall"},"ok":false})");
    // Even the compile that succeeded leaves no object behind: it checks a plan without building
    // it.
    EXPECT_TRUE(core.scene().objects.empty());
}

// Works on steps made in code, without the reader, so the values reach the sanitiser exactly as
// written.
TEST(PlanSanitizer, ClampsDropsAndKeepsTwelve) {
    BuildPlan plan;
    BuildStep scaleOne;
    scaleOne.action = BuildAction::scale;
    scaleOne.scaleFactor = 1;
    // Copied from the scale by 1, so the two steps differ in their factor alone.
    BuildStep scaleHundred = scaleOne;
    scaleHundred.scaleFactor = 100;
    BuildStep turn;
    turn.action = BuildAction::rotate;
    turn.rotationDegrees = 450;
    plan.steps = {scaleOne, scaleHundred, turn};
    SanitizedPlan clean = sanitizePlan(plan);
    // The scale by 1 changes nothing and is dropped, so the others move up: index 0 is now the
    // scale by 100 and index 1 the turn. The assertion has to stop the test here, since the next
    // lines index into the steps.
    ASSERT_EQ(clean.plan.steps.size(), 2u);
    // 100 is clamped to 20, and 450 degrees lose one full turn: 450 - 360 = 90. Neither change
    // gives a warning; the only one below is for the dropped step.
    EXPECT_EQ(clean.plan.steps[0].scaleFactor, 20);
    EXPECT_EQ(clean.plan.steps[1].rotationDegrees, 90);
    ASSERT_EQ(clean.warnings.size(), 1u);
    EXPECT_EQ(clean.warnings[0].key, "plan.skippedStep");

    BuildStep add;
    add.action = BuildAction::addPrimitive;
    add.shape = ShapeKind::cube;
    // assign() replaces the three earlier steps, so the sanitiser sees exactly 14 and cuts two
    // from the end.
    plan.steps.assign(14, add);
    clean = sanitizePlan(plan);
    EXPECT_EQ(clean.plan.steps.size(), 12u);
    ASSERT_EQ(clean.warnings.size(), 1u);
    // One warning stands for all the steps cut, and its argument is the limit as text, not the
    // number lost.
    EXPECT_EQ(clean.warnings[0], (PlanMessage{"plan.keptFirstSteps", {"12"}}));
    EXPECT_EQ(clean.plan.steps[0].width, 20);  // no size at all: width 20
}

// Block spans -20 to 20 in x and y and 0 to 40 in z, and most of the other objects are placed
// against it. A relation beside an object leaves a gap of 2 mm, and given offsets are added after
// the relation has chosen the place.
TEST(PlanCompiler, RelationsPlaceObjectsByTheirWorldBoxes) {
    AssistantCore core;
    ASSERT_EQ(core.build(R"({"steps":[
        {"action":"addPrimitive","shape":"cube","target":"Block","width":40},
        {"action":"addPrimitive","shape":"sphere","target":"Ball","width":40,"relation":"onTopOf","relativeTo":"Block"},
        {"action":"addPrimitive","shape":"cylinder","target":"Body","width":40,"height":60,"x":200},
        {"action":"addPrimitive","shape":"cube","target":"Side","width":30,"relation":"rightOf","relativeTo":"Body","x":-200},
        {"action":"addPrimitive","shape":"cube","target":"Front","width":10,"relation":"inFrontOf","relativeTo":"Block"},
        {"action":"addPrimitive","shape":"cube","target":"Back","width":10,"relation":"behind","relativeTo":"Block"},
        {"action":"addPrimitive","shape":"cube","target":"Left","width":10,"relation":"leftOf","relativeTo":"Block"},
        {"action":"addPrimitive","shape":"cube","target":"Inner","width":10,"relation":"inside","relativeTo":"Block"}
    ]})"),
              "");
    // The top of Block at 40 plus the ball's radius of 20; onTopOf leaves no gap.
    EXPECT_NEAR(core.box("Ball").center().z, 60, kTolerance);  // on top of a 40 mm cube
    EXPECT_NEAR(core.box("Ball").center().x, 0, kTolerance);
    // rightOf a 40 mm Body at x = 200: 200 + 20 + 15 + 2, then the offset x -200 gives 37
    EXPECT_NEAR(core.box("Side").center().x, 37, kTolerance);
    // A sideways relation leaves the height alone, so the 30 mm cube still stands on the ground
    // beside the 60 mm cylinder.
    EXPECT_NEAR(core.box("Side").min.z, 0, kTolerance);
    // In front is towards -y: half of Block, half of the small cube, then the gap, which gives
    // -27. Behind is the same distance towards +y.
    EXPECT_NEAR(core.box("Front").center().y, -20 - 5 - 2, kTolerance);
    EXPECT_NEAR(core.box("Back").center().y, 20 + 5 + 2, kTolerance);
    EXPECT_NEAR(core.box("Left").center().x, -27, kTolerance);
    // Inside means around the centre, not on the floor: the 10 mm cube floats from 15 to 25 within
    // Block.
    EXPECT_NEAR(core.box("Inner").center().z, 20, kTolerance);
    EXPECT_EQ(core.document().undoStack().size(), 1u);  // one build, one undo entry
}

TEST(PlanCompiler, RotateScaleMoveColourAndNames) {
    AssistantCore core;
    // In a rotate step x and y choose the axis, while in a move step they are lengths. "the last
    // one" still means C, the last object added, although the colour steps have touched A and B
    // since.
    ASSERT_EQ(core.build(R"({"steps":[
        {"action":"addPrimitive","shape":"cylinder","target":"A","width":10,"height":40},
        {"action":"rotate","target":"A","rotationDegrees":90,"x":1},
        {"action":"addPrimitive","shape":"cylinder","target":"B","width":10,"height":40,"x":50},
        {"action":"rotate","target":"B","rotationDegrees":90,"x":1,"y":1},
        {"action":"addPrimitive","shape":"cube","target":"C","width":10,"x":-50},
        {"action":"scale","target":"C","scaleFactor":100},
        {"action":"setColor","target":"A","color":"#ff8800"},
        {"action":"setColor","target":"B","color":"crimson","finish":"metal"},
        {"action":"move","target":"the last one","z":5},
        {"action":"move","target":"A","relativeTo":"A","x":-3}
    ]})"),
              "");
    // about X, a cylinder standing 40 tall lies along y; about the up axis (x and y both given) it stays
    EXPECT_NEAR(core.box("A").size().y, 40, 1e-2);
    EXPECT_NEAR(core.box("B").size().z, 40, 1e-2);
    // scaled by the clamped 20, standing on its base; then "the last one" (C) raised to z = 5
    EXPECT_NEAR(core.box("C").size().x, 200, 1e-2);
    EXPECT_NEAR(core.box("C").min.z, 5, 1e-2);
    // With A as its own reference, x counts from where A already is: 0 - 3 = -3. Without a
    // reference, as in the move of C, the value is the position itself.
    EXPECT_NEAR(core.box("A").center().x, -3, 1e-3);
    // A hex colour becomes the material's name in capitals, while a known word such as "crimson"
    // takes the name of the palette colour it stands for.
    EXPECT_EQ(core.object("A")->material.name, "#FF8800");
    EXPECT_EQ(core.object("B")->material.name, "Red");
    EXPECT_EQ(core.object("B")->material.metallic, 1);
    // The expected colour goes through the same resolver as the plan, so the two can be compared
    // exactly and no conversion has to be repeated here.
    auto red = resolveColor("#E63946");
    EXPECT_EQ(core.object("B")->material.baseColor, red->color);
}

// The steps depend on their order: the drill must exist before the boolean uses it, and the delete
// finds its object only under the name the rename has just given.
TEST(PlanCompiler, ModifiersBooleansDuplicatesRenameAndDelete) {
    AssistantCore core;
    // Drill is 200 mm tall and centred in a 30 mm box, so it sticks out at both ends and the cut
    // goes right through.
    ASSERT_EQ(core.build(R"({"steps":[
        {"action":"addPrimitive","shape":"cube","target":"Tower","width":20},
        {"action":"addModifier","target":"Tower","modifier":"array","amount":3,"relation":"onTopOf"},
        {"action":"addPrimitive","shape":"cube","target":"Box","width":30,"x":100},
        {"action":"addPrimitive","shape":"cylinder","target":"Drill","width":8,"height":200,"relation":"inside","relativeTo":"Box"},
        {"action":"boolean","target":"Box","tool":"Drill","booleanOp":"difference"},
        {"action":"addPrimitive","shape":"sphere","target":"Pea","width":6,"x":-100},
        {"action":"duplicate","target":"Pea","count":3},
        {"action":"rename","target":"Pea","tool":"Seed"},
        {"action":"delete","target":"Seed"}
    ]})"),
              "");
    EXPECT_NEAR(core.box("Tower").size().z, 60, 1e-2);  // three 20 mm cubes stacked
    EXPECT_EQ(core.object("Drill"), nullptr);           // the tool is used up
    EXPECT_NE(core.object("Box"), nullptr);
    // The rename and delete touch only the original. Its copies keep the names they got from Pea.
    EXPECT_EQ(core.object("Seed"), nullptr);
    // box() returns an empty box for an unknown name, so the object's existence is asserted before
    // its position is read.
    ASSERT_NE(core.object("Pea.002"), nullptr);
    EXPECT_NEAR(core.box("Pea.002").center().x, -100 + 2 * 11, 1e-2);  // each copy 6 + 5 mm right of the last
}

// A step that fails during the build ends it, but what was built before stays and can be undone as
// one entry.
TEST(PlanBuild, FailureLeavesEarlierStepsAsOneUndoStep) {
    AssistantCore core;
    core.say("a cube");  // something in the scene before the build
    const size_t before = core.scene().objects.size();
    const size_t undoBefore = core.document().undoStack().size();
    // the second step compiles against the scene at planBegin, then the first step removes its reference
    std::string begin = core.voice("voiceDoc", "planBegin", R"({"plan":{"steps":[
        {"action":"delete","target":"Cube"},
        {"action":"addPrimitive","shape":"cone","target":"Hat","relation":"onTopOf","relativeTo":"Cube"},
        {"action":"addPrimitive","shape":"cone","target":"Never"}]},"label":"Build Hat"})");
    // The plan is accepted because Cube still exists at this moment; its loss shows only when the
    // second step runs.
    ASSERT_EQ(begin, R"({"ok":true,"steps":3})");
    // A bare number works as the index as well as an object with "index". Nothing is created,
    // because the step only deletes.
    EXPECT_EQ(core.voice("voiceDoc", "planStep", "0"), R"({"created":[],"ok":true})");
    EXPECT_EQ(core.voice("voiceDoc", "planStep", "{\"index\":1}"),
              R"({"error":{"args":["Cube"],"key":"plan.unknownTarget"},"ok":false})");
    // the group is closed: nothing more joins it
    EXPECT_EQ(core.voice("voiceDoc", "planStep", "{\"index\":2}"), R"({"error":{"args":[],"key":"engine.noBuild"},"ok":false})");
    // The first planFinish after a failure still succeeds, so a caller can finish without asking
    // how the steps went, as build() does. Only the second one finds no build.
    EXPECT_EQ(core.voice("voiceDoc", "planFinish", "{}"), R"({"created":[],"ok":true})");
    EXPECT_EQ(core.voice("voiceDoc", "planFinish", "{}"), R"({"error":{"args":[],"key":"engine.noBuild"},"ok":false})");
    // Cube is gone and neither cone was added, so the count is one lower than before.
    EXPECT_EQ(core.scene().objects.size(), before - 1);
    ASSERT_EQ(core.document().undoStack().size(), undoBefore + 1);
    EXPECT_EQ(core.document().undoStack().back().label, "Build Hat");
    // Undoing the single entry brings Cube back, so the half-finished build leaves no trace.
    EXPECT_TRUE(core.document().undo());
    EXPECT_EQ(core.scene().objects.size(), before);
}

// Tells a badly formed call, which leaves the build open, from a step that fails, which closes it.
TEST(PlanBuild, BadIndexesAndCallsWithoutABuild) {
    AssistantCore core;
    EXPECT_EQ(core.voice("voiceDoc", "planStep", "{\"index\":0}"), R"({"error":{"args":[],"key":"engine.noBuild"},"ok":false})");
    // The plan stands directly in the arguments here, without "plan" around it, and is still
    // accepted.
    ASSERT_EQ(core.voice("voiceDoc", "planBegin", R"({"steps":[{"action":"addPrimitive","shape":"cube"}]})"),
              R"({"ok":true,"steps":1})");
    // Past the end, negative, fractional, a string, absent, and no JSON at all. The plan has one
    // step, so 0 is the only valid index.
    for (const char* bad : {"{\"index\":1}", "{\"index\":-1}", "{\"index\":0.5}", "{\"index\":\"0\"}", "{}", "oops"})
        EXPECT_NE(core.voice("voiceDoc", "planStep", bad).find("engine.badJSON"), std::string::npos) << bad;
    // After six refusals the step still runs, which shows that the group stayed open.
    EXPECT_NE(core.voice("voiceDoc", "planStep", "{\"index\":0}").find("\"created\":[\""), std::string::npos);
    std::string finish = core.voice("voiceDoc", "planFinish", "{}");
    // planFinish reports the id of the object created by the earlier step, and a build begun
    // without a label is named "Voice".
    EXPECT_NE(finish.find(core.scene().objects[0].id.text()), std::string::npos);
    EXPECT_EQ(core.document().undoStack().back().label, "Voice");
}

TEST(StepDisplay, ShowsTheResolvedSizesAndTheWords) {
    auto plan = decodeBuildPlan(R"({"steps":[
        {"action":"addPrimitive","shape":"sphere","target":"Ball","height":12.345},
        {"action":"addPrimitive","shape":"torus","width":30,"height":40,"relation":"onTopOf","relativeTo":"Ball"},
        {"action":"addModifier","target":"Ball","modifier":"solidify","amount":3},
        {"action":"rotate","target":"Ball","rotationDegrees":90,"x":1},
        {"action":"rename","target":"Ball","tool":"Orb"}]})");
    ASSERT_TRUE(plan.ok());
    // Neighbouring literals join into one string. 12.345 is shown with one decimal, and a sphere
    // given only a height uses it as its diameter. The torus asks for a 40 mm tube but shows 15,
    // half its 30 mm width, and without a target it goes by the name of its shape.
    EXPECT_EQ(stepDisplaysJSON(*plan).write(),
              R"([{"action":"addPrimitive","name":"Ball","shape":"sphere","size":["12.3"]},)"
              R"({"action":"addPrimitive","name":"torus","reference":"Ball","relation":"onTopOf","shape":"torus","size":["30","15"]},)"
              R"({"action":"hollow","modifier":"solidify","thickness":"3","who":"Ball"},)"
              R"({"action":"rotate","axis":"X","degrees":"90","who":"Ball"},)"
              R"({"action":"rename","newName":"Orb","who":"Ball"}])");
    // The escapes are the UTF-8 bytes of the multiplication and degree signs. A hex escape takes
    // in every hex digit that follows, so the space after each one is needed to end it.
    EXPECT_EQ(stepDisplayLine(plan->steps[1]), "Add torus 30 \xC3\x97 15 mm on top of Ball");
    EXPECT_EQ(stepDisplayLine(plan->steps[3]), "Rotate Ball 90\xC2\xB0 around X");
}

}  // namespace
}  // namespace glyptane
