// Decoding the export request and the base file name rules.
#include <gtest/gtest.h>

#include "core/document/tests/DocumentTestUtil.h"
#include "core/exchange/ExportRequest.h"

namespace glyptane {
namespace {

using testing::errorText;

// Feeds JSON texts to decodeExportRequest and name pairs to baseFileName, and compares what comes
// back with literal values. A decoded request is dereferenced only after ok() has been asserted,
// and a refused one is turned into a message key by mapFailure, so the tests fix the key and not
// the wording. The two ids differ in letter case, which lets one request show both how ids are
// read and how they are written back. The tests share no other state and can run in any order.
constexpr char kIdA[] = "AAAAAAAA-0000-4000-8000-000000000001";
constexpr char kIdB[] = "aaaaaaaa-0000-4000-8000-000000000002";

TEST(ExportRequestDecoding, TakesDefaultsAndEveryKey) {
    auto minimal = decodeExportRequest(R"({"format":"stl"})");
    ASSERT_TRUE(minimal.ok()) << errorText(minimal);
    EXPECT_EQ(minimal->format, ExportFormat::stl);
    // An absent list stays distinct from an empty one: here the optional has no value, while
    // "objects":[] further down gives a value that holds nothing.
    EXPECT_FALSE(minimal->objects.has_value());
    EXPECT_TRUE(minimal->applyModifiers);
    EXPECT_FALSE(minimal->merge);
    EXPECT_EQ(minimal->fileName, "Model");
    EXPECT_EQ(minimal->fallbackFileName, "Model");

    // The raw strings are broken around kIdA and kIdB to splice the ids in. The unknown key
    // "extra" holds an array to show that a key the decoder doesn't know is passed over whatever
    // its type.
    auto full = decodeExportRequest(std::string(R"({"format":"usdz","objects":[")") + kIdA + R"(","not an id",")" + kIdB +
                                    R"("],"applyModifiers":false,"merge":true,"fileName":"Mug","fallbackFileName":"Spare","extra":[1]})");
    ASSERT_TRUE(full.ok()) << errorText(full);
    EXPECT_EQ(full->format, ExportFormat::usdz);
    ASSERT_TRUE(full->objects.has_value());
    // a text that is no UUID names no object; a lower-case id is read
    ASSERT_EQ(full->objects->size(), 2u);
    EXPECT_EQ((*full->objects)[0].text(), kIdA);
    // text() gives the id in upper case, so an id sent in lower case doesn't come back letter for
    // letter.
    EXPECT_EQ((*full->objects)[1].text(), "AAAAAAAA-0000-4000-8000-000000000002");
    EXPECT_FALSE(full->applyModifiers);
    EXPECT_TRUE(full->merge);
    EXPECT_EQ(full->fileName, "Mug");
    EXPECT_EQ(full->fallbackFileName, "Spare");

    // For the optional keys null counts as absent and the default applies. The format has no
    // default, so the next test lists a null format among the refused texts.
    auto nulls = decodeExportRequest(R"({"format":"glb","objects":null,"merge":null,"fileName":null})");
    ASSERT_TRUE(nulls.ok()) << errorText(nulls);
    EXPECT_EQ(nulls->format, ExportFormat::glb);
    EXPECT_FALSE(nulls->objects.has_value());
    EXPECT_FALSE(nulls->merge);
    EXPECT_EQ(nulls->fileName, "Model");

    auto empty = decodeExportRequest(R"({"format":"3mf","objects":[]})");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->format, ExportFormat::threeMF);
    ASSERT_TRUE(empty->objects.has_value());
    EXPECT_TRUE(empty->objects->empty());
}

TEST(ExportRequestDecoding, RefusesWhatDoesNotDecodeAsBadJSON) {
    // The first texts fail as JSON or lack a usable format; "STL" shows that format names are
    // case-sensitive. From "obj" on the format is good and one other key has the wrong type:
    // nothing is converted, so 1 is no boolean and a number inside "objects" refuses the whole
    // request, unlike a text that is no id.
    const char* texts[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"format":null})",
        R"({"format":"STL"})",
        R"({"format":"png"})",
        R"({"format":3})",
        R"({"format":"obj","objects":"all"})",
        R"({"format":"obj","objects":[1]})",
        R"({"format":"obj","merge":"yes"})",
        R"({"format":"obj","applyModifiers":1})",
        R"({"format":"obj","fileName":5})",
        R"({"format":"obj","fallbackFileName":{}})",
        R"({"format":"obj"} trailing)",
    };
    for (const char* text : texts) {
        auto request = decodeExportRequest(text);
        // Asserted, because failure() on the next line needs a refused request.
        ASSERT_FALSE(request.ok()) << text;
        EXPECT_EQ(mapFailure(request.failure()).key, "engine.badJSON") << text;
    }
}

TEST(ExportRequest, ExtensionsAndUpAxes) {
    EXPECT_EQ(extension(ExportFormat::stl), "stl");
    EXPECT_EQ(extension(ExportFormat::obj), "obj");
    EXPECT_EQ(extension(ExportFormat::threeMF), "3mf");
    EXPECT_EQ(extension(ExportFormat::usdz), "usdz");
    EXPECT_EQ(extension(ExportFormat::glb), "glb");
    EXPECT_EQ(upAxis(ExportFormat::stl), UpAxis::z);
    EXPECT_EQ(upAxis(ExportFormat::obj), UpAxis::z);
    EXPECT_EQ(upAxis(ExportFormat::threeMF), UpAxis::z);
    EXPECT_EQ(upAxis(ExportFormat::usdz), UpAxis::y);
    EXPECT_EQ(upAxis(ExportFormat::glb), UpAxis::y);
}

TEST(BaseFileName, CleansTheNameAndFallsBack) {
    // 130 characters take 260 bytes and the expected 120 take 240, so a cut at 120 bytes would
    // leave 60 characters and fail the case.
    std::string e130, e120;
    for (int i = 0; i < 130; ++i) e130 += "\xC3\xA9";  // é, two bytes each: the cut counts characters
    for (int i = 0; i < 120; ++i) e120 += "\xC3\xA9";
    struct Case {
        std::string fileName;
        std::string fallback;
        std::string base;
    };
    // "  .my:model  " is trimmed to ".my:model", loses its leading dot and has the colon mapped,
    // giving "my-model". When nothing is left, the fallback goes through the same steps, and when
    // that is empty too the result is "Model". The literal after \x07 is split because "de" would
    // be read as further hex digits of the escape.
    const Case cases[] = {
        {"  .my:model  ", "Model", "my-model"},
        {"", "Model", "Model"},
        {"...", "Model", "Model"},
        {" \n\t ", "Model", "Model"},
        {"Mug", "Model", "Mug"},
        {"a/b\\c:d?e%f*g|h\"i<j>k", "Model", "a-b-c-d-e-f-g-h-i-j-k"},
        {"\tTabbed\n", "Model", "Tabbed"},                // trimmed before mapping
        {"Line\nBreak\rNow", "Model", "Line-Break-Now"},  // inside the name they are made "-"
        {"x\xE2\x80\xA8y\xE2\x80\xA9z\xC2\x85w", "Model", "x-y-z-w"},  // U+2028, U+2029, U+0085
        {"bell\x07" "del\x7F", "Model", "bell-del-"},
        {"..\xC2\xA0hidden", "Model", "\xC2\xA0hidden"},  // leading dots go after the trim
        {"Caf\xC3\xA9 Ol\xC3\xA9", "Model", "Caf\xC3\xA9 Ol\xC3\xA9"},
        {e130, "Model", e120},
        {"..", "  Spare ", "Spare"},
        {"", "", "Model"},
        {"", "a/b", "a-b"},  // the fallback is cleaned too: a file name never carries a path
        {"", "..", "Model"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(baseFileName(c.fileName, c.fallback), c.base) << "fileName \"" << c.fileName << "\"";
}

}  // namespace
}  // namespace glyptane
