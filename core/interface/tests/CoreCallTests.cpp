/*
 * Tests the path of a call from its raw text to its answer: decoding the argument JSON,
 * dispatching by name through a Core, and turning failures into a key with arguments. The two
 * encodings used along the way, UTF-8 repair and Base64, are tested directly. Each dispatch test
 * builds its own Core, since the document a Core holds carries over from one call to the next.
 * Expected answers are compared as whole text, so member order and spacing count too.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/interface/Args.h"
#include "core/interface/Base64.h"
#include "core/interface/CoreCall.h"
#include "core/interface/Failure.h"
#include "core/interface/Utf8.h"

namespace glyptane {
namespace {

TEST(Args, DecodesEveryKnownKindOfField) {
    Args a = Args::decode(
        R"({"id":"A","ids":["x","y"],"extend":true,"x":1.5,"origin":[0,1,2],"bytes":256,"physicalMemory":8589934592,)"
        R"("command":"{\"a\":1}","dark":null,"unknown":{"deep":[1,2,3]}})");
    EXPECT_EQ(a.id, "A");
    EXPECT_EQ(a.ids, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(a.extend, true);
    EXPECT_EQ(a.x, 1.5);
    EXPECT_EQ(a.origin, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(a.bytes, 256);
    // 8589934592 is 2^33, so this fails if the field passes through a 32-bit integer.
    EXPECT_EQ(a.physicalMemory, 8589934592LL);
    EXPECT_EQ(a.command, "{\"a\":1}");
    EXPECT_FALSE(a.dark.has_value());  // null means absent
    EXPECT_FALSE(a.y.has_value());
}

// Several samples open with a good id before the bad part, so a decoder that kept the fields it
// had already read would fail here. One wrong type is enough to drop the whole set.
TEST(Args, AnythingThatDoesNotDecodeLeavesEveryFieldAbsent) {
    const char* cases[] = {
        "not json",
        "{\"id\":\"A\",",
        "[]",
        "\"text\"",
        "{\"id\":\"A\",\"bytes\":\"256\"}",  // a string where an integer belongs
        "{\"id\":\"A\",\"bytes\":256.5}",
        "{\"id\":\"A\",\"ids\":[\"x\",null]}",
        "{\"id\":\"A\",\"extend\":1}",
        "{\"id\":\"A\",\"origin\":[0,\"1\"]}",
        "{\"id\":\"A\"} trailing",
    };
    for (const char* text : cases) {
        Args a = Args::decode(text);
        EXPECT_FALSE(a.id.has_value()) << text;
        EXPECT_FALSE(a.bytes.has_value()) << text;
    }
    // A real number with no fraction still counts as an integer; 256.5 in the list above does not.
    EXPECT_EQ(Args::decode("{\"bytes\":256.0}").bytes, 256);
}

TEST(Args, DeeplyNestedTextDoesNotExhaustTheStack) {
    // The nesting sits under an unknown key and id follows it, so the decoder has to get through
    // all 200000 levels and out again to find id.
    std::string deep = "{\"unknown\":" + std::string(200000, '[') + std::string(200000, ']') + ",\"id\":\"A\"}";
    EXPECT_EQ(Args::decode(deep).id, "A");
    // The same depth without the closing brackets is malformed, and must end as absent fields, not
    // a crash.
    EXPECT_FALSE(Args::decode(std::string(200000, '[')).id.has_value());
}

TEST(CoreCall, InfoAndUnknownNames) {
    Core core;
    // The empty argument text is not valid JSON, yet info answers normally.
    EXPECT_EQ(core.call("info", "").json, "{\"bridgeVersion\":4,\"coreVersion\":\"0.1.0\"}");
    EXPECT_EQ(core.engineDocument(), nullptr) << "info must not create the document";
    // Names are matched with case, and the error carries the name back as it was given.
    EXPECT_EQ(core.call("State", "{}").json,
              "{\"error\":{\"args\":[\"State\"],\"key\":\"engine.unknownCall\"},\"ok\":false}");
    EXPECT_EQ(core.call("", "{}").json, "{\"error\":{\"args\":[\"\"],\"key\":\"engine.unknownCall\"},\"ok\":false}");
    EXPECT_NE(core.engineDocument(), nullptr) << "other names create the document first";
}

TEST(CoreCall, NewReplacesTheDocumentWhateverTheArguments) {
    Core core;
    // Arguments that fail to decode do not stop this call, as it succeeds with every field absent.
    EXPECT_EQ(core.call("new", "not json at all").json, "{\"ok\":true}");
    EngineDocument* first = core.engineDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(core.call("new", "").json, "{\"ok\":true}");
    EXPECT_TRUE(core.call("new", "{}").bytes.empty());
}

TEST(CoreCall, InvalidUtf8InTheNameReadsAsReplacementCharacters) {
    Core core;
    // The literal is split because f is a hex digit: written together, the escape would take in
    // the letter after ff. The expected text below is split for the same reason.
    CallOutput out = core.call(
        "in\xff"
        "fo",
        "{}");
    EXPECT_EQ(out.json,
              "{\"error\":{\"args\":[\"in\xEF\xBF\xBD"
              "fo\"],\"key\":\"engine.unknownCall\"},\"ok\":false}");
}

// Each row pairs a failure with the key and arguments it must map to. Numbers travel as decimal
// text, so 60001 becomes "60001", and some details are left out: the id given to objectNotFound
// does not appear in its arguments.
TEST(ErrorMapping, EveryFailureHasItsKeyAndArgs) {
    struct Case {
        Failure failure;
        std::string key;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {EngineError{"gizmo.nothing", {}}, "gizmo.nothing", {}},
        {Cancelled{}, "engine.cancelled", {}},
        {CommandError::objectNotFound("X"), "command.objectNotFound", {}},
        {CommandError::boolean({BooleanError::NotClosed{"Cube"}}), "command.boolean.notClosed", {"Cube"}},
        {CommandError::boolean({BooleanError::TooComplex{60001}}), "command.boolean.tooComplex", {"60001"}},
        {CommandError::boolean({BooleanError::EmptyResult{}}), "command.boolean.emptyResult", {}},
        {CommandError::boolean({BooleanError::CannotCombine{}}), "command.boolean.cannotCombine", {}},
        {CommandError::invalidParameter("Sizes need to be bigger than zero."),
         "command.invalidParameter",
         {"Sizes need to be bigger than zero."}},
        {CommandError::invalidSelection(), "command.invalidSelection", {}},
        {CommandError::cycle(), "command.cycle", {}},
        {MessageError{"plan.nothingRecognised", {"a", "b"}}, "plan.nothingRecognised", {"a", "b"}},
        {JSONDecodeError{"Missing a name"}, "engine.badJSON", {"Missing a name"}},
        {ProjectFormatError{ProjectFormatError::Kind::notAProject, 0}, "project.notAProject", {}},
        {ProjectFormatError{ProjectFormatError::Kind::newerVersion, 2}, "project.newerVersion", {"2"}},
        {ProjectFormatError{ProjectFormatError::Kind::unsupportedVersion, 0}, "project.unsupportedVersion", {"0"}},
        {UnknownError{"boom"}, "engine.unknown", {"boom"}},
    };
    for (const auto& c : cases) {
        ErrorKeyArgs mapped = mapFailure(c.failure);
        EXPECT_EQ(mapped.key, c.key);
        // The key is printed with a mismatch, because the loop alone would not show which row
        // failed.
        EXPECT_EQ(mapped.args, c.args) << c.key;
    }
}

TEST(Utf8, ReplacesEachInvalidByteAndKeepsValidText) {
    std::string storage;
    std::string_view valid = "plain ✓ text";
    // Comparing the data pointers, not the text, is what proves that no copy was made.
    EXPECT_EQ(utf8::decode(valid, storage).data(), valid.data()) << "valid text is not copied";
    // C0 cannot start a sequence and AF is then a lone continuation byte, so two replacements come
    // out.
    EXPECT_EQ(utf8::decode("a\xC0\xAF"
                           "b",
                           storage),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");                                                                            // overlong
    // ED A0 would begin a surrogate, so ED is refused, and the two continuation bytes left over
    // are refused in turn: three bytes, three replacements.
    EXPECT_EQ(utf8::decode("\xED\xA0\x80", storage), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(utf8::decode("\xF0\x9F\x98\x80!", storage), "\xF0\x9F\x98\x80!");
    EXPECT_EQ(utf8::decode("\xE2\x9C", storage), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}

TEST(Base64, RoundTripsAndRefusesForeignText) {
    // Lengths 0 to 6 cover each remainder of division by three, and so each amount of padding, as
    // well as empty input.
    for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        auto decoded = base64::decode(base64::encode(bytes));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, bytes);
    }
    // Four bytes are one full group of three plus one byte over, which takes two padding
    // characters.
    EXPECT_EQ(base64::encode(std::vector<uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    EXPECT_FALSE(base64::decode("Zm9v!").has_value());
    // A single character holds 6 bits, too few for one byte.
    EXPECT_FALSE(base64::decode("Z").has_value());
}

}  // namespace
}  // namespace glyptane
