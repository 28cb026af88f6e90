/*
 * Pins down the JSON form of modifiers and of the stack entries that wrap them with an id and an
 * enabled flag. Two helpers parse a literal and hand the document to the decoder, and table-driven
 * tests compare the result with a value or with the exact failure description. Accepted texts that
 * are in canonical form are also compared with what the writers produce, so a change to key order,
 * number formatting or wording shows up here.
 */
#include <gtest/gtest.h>

#include <variant>

#include "core/document/ModifierJSON.h"
#include "core/interface/JSONReader.h"

namespace glyptane {
namespace {

// Falls back to a fixed text when the failure holds another alternative, so a wrong kind of
// failure shows up as a mismatch and not as an exception from the variant.
std::string failureText(const Failure& failure) {
    const auto* decode = std::get_if<JSONDecodeError>(&failure);
    return decode ? decode->description : "(not a decoding failure)";
}

// Text that does not parse is turned into a decoding failure of its own, "(not JSON)", which no
// table row expects. A typing slip in a literal therefore can't pass for a refusal by the decoder.
// The parsed document is local, so the returned modifier has to stand without it.
Expected<Modifier> decodeModifierText(const char* text) {
    rapidjson::Document document;
    if (!json::parse(text, document)) return JSONDecodeError{"(not JSON)"};
    return decodeModifier(document);
}

// The same two steps for a whole entry, where the modifier is nested one level deeper beside its
// id and flag.
Expected<ModifierEntry> decodeEntryText(const char* text) {
    rapidjson::Document document;
    if (!json::parse(text, document)) return JSONDecodeError{"(not JSON)"};
    return decodeModifierEntry(document);
}

TEST(ModifierJSON, EveryCaseWritesItsSettingsUnderItsNameAndReadsBack) {
    struct Case {
        Modifier modifier;
        const char* text;
    };
    // Rows with {} fix the default settings as well as the format, for example two subdivision
    // levels and a solidify offset of -1. The others use values unlike the defaults, so a field
    // that is dropped or swapped while reading back makes the comparison fail.
    const Case cases[] = {
        {MirrorSettings{}, R"({"mirror":{"_0":{"axis":0,"merge":true,"mergeDistance":0.01}}})"},
        {MirrorSettings{2, false, 0.25f}, R"({"mirror":{"_0":{"axis":2,"merge":false,"mergeDistance":0.25}}})"},
        {SubdivisionSettings{}, R"({"subdivision":{"_0":{"levels":2}}})"},
        {ArraySettings{}, R"({"array":{"_0":{"constantOffset":[0,0,0],"count":2,"relativeOffset":[1.1,0,0],"useRelative":true}}})"},
        {ArraySettings{7, {0.5f, -1.25f, 2}, {3, 0, -4.5f}, false},
         R"({"array":{"_0":{"constantOffset":[3,0,-4.5],"count":7,"relativeOffset":[0.5,-1.25,2],"useRelative":false}}})"},
        {SolidifySettings{}, R"({"solidify":{"_0":{"offset":-1,"thickness":2}}})"},
        {SolidifySettings{-3.5f, 0.3f}, R"({"solidify":{"_0":{"offset":0.3,"thickness":-3.5}}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modifierJSON(c.modifier).write(), c.text);
        auto back = decodeModifierText(c.text);
        // The streamed message is evaluated only when the assertion fails, so failure() is not
        // called on a successful result.
        ASSERT_TRUE(back.ok()) << c.text << ": " << failureText(back.failure());
        EXPECT_EQ(*back, c.modifier) << c.text;
    }
}

TEST(ModifierJSON, ReadsWhatItDoesNotWriteButMeansTheSame) {
    struct Case {
        const char* text;
        Modifier modifier;
    };
    // These texts are only read, never compared with written output, because writing would not
    // give them back: 3.0 would come out as 3 and the extra key would be gone.
    const Case cases[] = {
        // keys in any order, integral floats as integers, unknown keys ignored, values out of range kept
        // (sanitising is the commands' business)
        {R"({"subdivision":{"_0":{"levels":3.0,"extra":1}}})", SubdivisionSettings{3}},
        {R"({"subdivision":{"_0":{"levels":-40}}})", SubdivisionSettings{-40}},
        {R"({"mirror":{"_0":{"mergeDistance":20,"merge":false,"axis":1.0}}})", MirrorSettings{1, false, 20}},
        {R"({"array":{"_0":{"useRelative":true,"relativeOffset":[1,2,3],"count":1000,"constantOffset":[0,0,1e-3]}}})",
         ArraySettings{1000, {1, 2, 3}, {0, 0, 0.001f}, true}},
    };
    for (const Case& c : cases) {
        auto decoded = decodeModifierText(c.text);
        ASSERT_TRUE(decoded.ok()) << c.text << ": " << failureText(decoded.failure());
        EXPECT_EQ(*decoded, c.modifier) << c.text;
    }
}

TEST(ModifierJSON, RefusesModifiersOfTheWrongShape) {
    struct Case {
        const char* text;
        const char* description;
    };
    // The rows go from the outside in: the object itself, its single case, the "_0" wrapper, then
    // the fields. An axis is refused just outside its range, at -1 and 3, whereas a level count of
    // -40 is accepted above. 1e300 is a whole number but fits no integer type, so it counts as a
    // wrong type, while null counts as a missing field.
    const Case cases[] = {
        {R"([])", "A modifier is an object with one case"},
        {R"({})", "A modifier is an object with one case"},
        {R"({"subdivision":{"_0":{"levels":1}},"solidify":{"_0":{"thickness":2,"offset":0}}})",
         "A modifier is an object with one case"},
        {R"({"bevel":{"_0":{}}})", "Unknown modifier \"bevel\""},
        {R"({"mirror":5})", "A modifier case holds an object"},
        {R"({"mirror":{"axis":0,"merge":true,"mergeDistance":0.01}})", "A modifier needs its settings under \"_0\""},
        {R"({"mirror":{"_0":{"axis":0,"merge":true}}})", "Missing \"mergeDistance\""},
        {R"({"mirror":{"_0":{"axis":3,"merge":true,"mergeDistance":0.01}}})", "\"axis\" must be 0, 1 or 2"},
        {R"({"mirror":{"_0":{"axis":-1,"merge":true,"mergeDistance":0.01}}})", "\"axis\" must be 0, 1 or 2"},
        {R"({"mirror":{"_0":{"axis":0,"merge":"yes","mergeDistance":0.01}}})", "\"merge\" has the wrong type"},
        {R"({"subdivision":{"_0":{"levels":1.5}}})", "\"levels\" has the wrong type"},
        {R"({"subdivision":{"_0":{"levels":1e300}}})", "\"levels\" has the wrong type"},
        {R"({"array":{"_0":{"count":2,"relativeOffset":[1,0],"constantOffset":[0,0,0],"useRelative":true}}})",
         "\"relativeOffset\" has the wrong type"},
        {R"({"array":{"_0":{"count":2,"relativeOffset":[1,0,0],"constantOffset":[0,"0",0],"useRelative":true}}})",
         "\"constantOffset\" has the wrong type"},
        {R"({"solidify":{"_0":{"thickness":null,"offset":0}}})", "Missing \"thickness\""},
        {R"({"solidify":{"_0":{"thickness":2}}})", "Missing \"offset\""},
    };
    for (const Case& c : cases) {
        auto decoded = decodeModifierText(c.text);
        ASSERT_FALSE(decoded.ok()) << c.text;
        EXPECT_EQ(failureText(decoded.failure()), c.description) << c.text;
    }
}

TEST(ModifierJSON, EntriesRoundTripWithTheirIdAndEnabledFlag) {
    const char* text =
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isEnabled":false,"modifier":{"subdivision":{"_0":{"levels":2}}}})";
    // The literal already has sorted keys and an upper-case id, so the same string serves as input
    // and as expected output.
    auto entry = decodeEntryText(text);
    ASSERT_TRUE(entry.ok()) << failureText(entry.failure());
    EXPECT_EQ(entry->id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(entry->isEnabled);
    EXPECT_EQ(entry->modifier, Modifier(SubdivisionSettings{2}));
    EXPECT_EQ(modifierEntryJSON(*entry).write(), text);

    // the id is read in either case and written in upper case
    auto lower = decodeEntryText(
        R"({"modifier":{"solidify":{"_0":{"thickness":2,"offset":-1}}},"isEnabled":true,"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})");
    ASSERT_TRUE(lower.ok()) << failureText(lower.failure());
    EXPECT_EQ(lower->id, entry->id);
    EXPECT_EQ(modifierEntryJSON(*lower).write(),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isEnabled":true,"modifier":{"solidify":{"_0":{"offset":-1,"thickness":2}}}})");
}

TEST(ModifierJSON, RefusesEntriesOfTheWrongShape) {
    struct Case {
        const char* text;
        const char* description;
    };
    // A wrong type and an absent key share one message at this level, as with the id 7 and the
    // isEnabled "true", unlike the settings fields, which tell the two apart. Failures inside the
    // nested modifier come through with their own description, here the missing levels.
    const Case cases[] = {
        {R"("subdivision")", "A modifier entry is an object"},
        {R"({"isEnabled":true,"modifier":{"subdivision":{"_0":{"levels":2}}}})", "A modifier entry needs an \"id\""},
        {R"({"id":7,"isEnabled":true,"modifier":{"subdivision":{"_0":{"levels":2}}}})",
         "A modifier entry needs an \"id\""},
        {R"({"id":"E621E1F8-C36C-495A-93FC","isEnabled":true,"modifier":{"subdivision":{"_0":{"levels":2}}}})",
         "A modifier entry's \"id\" is not a UUID"},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isEnabled":true})", "A modifier entry needs a \"modifier\""},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isEnabled":true,"modifier":{"subdivision":{"_0":{}}}})",
         "Missing \"levels\""},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","modifier":{"subdivision":{"_0":{"levels":2}}}})",
         "A modifier entry needs \"isEnabled\""},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isEnabled":"true","modifier":{"subdivision":{"_0":{"levels":2}}}})",
         "A modifier entry needs \"isEnabled\""},
    };
    for (const Case& c : cases) {
        auto decoded = decodeEntryText(c.text);
        ASSERT_FALSE(decoded.ok()) << c.text;
        EXPECT_EQ(failureText(decoded.failure()), c.description) << c.text;
    }
}

}  // namespace
}  // namespace glyptane
