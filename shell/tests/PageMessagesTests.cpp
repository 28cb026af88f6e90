/*
 * Tests both directions of the traffic between the page and the shell: JSON text decoded into
 * typed requests, and replies and events encoded for the page. Decoded messages are flattened to
 * one line by describe, so a single table can cover every kind. Refused messages are compared by
 * their exact error text, which makes the wording part of what is tested.
 */
#include "shell/app/PageMessages.h"

#include <gtest/gtest.h>

namespace glyptane::shell {
namespace {

// A readable form of a decoded message, to compare whole.
std::string describe(const PageMessage& message) {
    // There is no catch-all overload, so a new kind of message stops this from compiling until it
    // gets a readable form here.
    struct Describe {
        std::string operator()(const OpenFileRequest& r) const {
            std::string text = "open_file";
            // The space goes before each extension, so an empty list gives just "open_file" with
            // nothing trailing.
            for (const auto& e : r.extensions) text += " " + e;
            return text;
        }
        std::string operator()(const SaveDialogRequest& r) const { return "save_dialog " + r.name; }
        std::string operator()(const WriteFileRequest& r) const { return "write_file " + r.path; }
        std::string operator()(const ReadPathRequest& r) const { return "read_path " + r.path; }
        std::string operator()(const LaunchFileRequest&) const { return "launch_file"; }
        std::string operator()(const AlertRequest& r) const { return "alert " + r.text; }
        std::string operator()(const ConfirmRequest& r) const { return "confirm " + r.text; }
        std::string operator()(const TextFocusNotice& r) const { return r.editing ? "textFocus on" : "textFocus off"; }
    };
    return std::visit(Describe{}, message);
}

TEST(ParsePageMessage, DecodesEveryKind) {
    struct Case {
        const char* json;
        const char* expected;
    };
    // For launch_file, which needs no arguments, an empty record, null and a missing "args" are
    // all accepted. Unknown arguments, such as "extra", are ignored, and the order of the keys
    // does not matter.
    const Case cases[] = {
        {R"({"type":"invoke","command":"open_file","args":{"extensions":["glypt","stl","obj"]}})",
         "open_file glypt stl obj"},
        {R"({"type":"invoke","command":"open_file","args":{"extensions":[]}})", "open_file"},
        {R"({"type":"invoke","command":"save_dialog","args":{"name":"Untitled.glypt"}})", "save_dialog Untitled.glypt"},
        {R"({"type":"invoke","command":"write_file","args":{"path":"/home/ada/cube.glypt"}})",
         "write_file /home/ada/cube.glypt"},
        {R"({"type":"invoke","command":"read_path","args":{"path":"/home/ada/cube.stl","extra":1}})",
         "read_path /home/ada/cube.stl"},
        {R"({"type":"invoke","command":"launch_file","args":{}})", "launch_file"},
        {R"({"type":"invoke","command":"launch_file"})", "launch_file"},
        {R"({"type":"invoke","command":"launch_file","args":null})", "launch_file"},
        {R"({"type":"alert","text":"Saved \"cube\""})", "alert Saved \"cube\""},
        {R"({"type":"confirm","text":"Start a new document?"})", "confirm Start a new document?"},
        {R"({"type":"textFocus","editing":true})", "textFocus on"},
        {R"({"editing":false,"type":"textFocus"})", "textFocus off"},
    };
    for (const Case& c : cases) {
        auto message = parsePageMessage(c.json);
        // Stops before value() is used on a failed result, and prints the parser's reason.
        ASSERT_TRUE(message.ok()) << c.json << ": " << message.error();
        EXPECT_EQ(describe(message.value()), c.expected);
    }
}

TEST(ParsePageMessage, RefusesMalformedMessagesWithAReason) {
    struct Case {
        const char* json;
        const char* error;
    };
    // The prefix tells how far decoding got: "malformed message" before the type is known, then
    // the type's name, then the command's name once that is known. A path is held to more than a
    // save dialog's name in these cases: a wrong type, an empty text and an embedded NUL each have
    // their own message.
    const Case cases[] = {
        {R"([1,2])", "malformed message: not a record"},
        {R"({"command":"launch_file"})", "malformed message: \"type\" must be a text"},
        {R"({"type":"shutdown"})", "unknown message type \"shutdown\""},
        {R"({"type":"invoke"})", "invoke: \"command\" must be a text"},
        {R"({"type":"invoke","command":"format_disk","args":{}})", "unknown command \"format_disk\""},
        {R"({"type":"invoke","command":"read_path","args":[]})", "read_path: the arguments must be a record"},
        {R"({"type":"invoke","command":"read_path","args":{}})", "read_path: \"path\" must be a text"},
        {R"({"type":"invoke","command":"read_path","args":{"path":7}})", "read_path: \"path\" must be a text"},
        {R"({"type":"invoke","command":"write_file","args":{"path":""}})", "write_file: \"path\" must be a non-empty text"},
        {R"({"type":"invoke","command":"write_file","args":{"path":"/a\u0000b"}})",
         "write_file: \"path\" must be a text without NUL"},
        {R"({"type":"invoke","command":"open_file","args":{"extensions":"stl"}})",
         "open_file: \"extensions\" must be a list of texts"},
        {R"({"type":"invoke","command":"open_file","args":{"extensions":["stl",3]}})",
         "open_file: \"extensions\" must be a list of texts"},
        {R"({"type":"invoke","command":"save_dialog","args":{"name":null}})", "save_dialog: \"name\" must be a text"},
        {R"({"type":"confirm"})", "confirm: \"text\" must be a text"},
        {R"({"type":"textFocus","editing":"yes"})", "textFocus: \"editing\" must be true or false"},
    };
    for (const Case& c : cases) {
        auto message = parsePageMessage(c.json);
        ASSERT_FALSE(message.ok()) << c.json;
        EXPECT_EQ(message.error(), c.error) << c.json;
    }
    // The text breaks off after the colon, so it is not JSON at all. Only the prefix is compared,
    // which leaves the wording of the syntax error free to change.
    auto broken = parsePageMessage("{\"type\":");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().starts_with("malformed message: ")) << broken.error();
}

TEST(PageReply, CarriesJSONAndTheFileBytesBesideIt) {
    // The file's content travels outside the JSON, which holds only the name and path. The quotes
    // in the name show that escaping is applied, and 255 that the bytes need not be valid text.
    PageReply record = fileRecordReply(FileRecord{"cube \"1\".stl", "/home/ada/cube \"1\".stl", {1, 2, 255}});
    EXPECT_EQ(record.json, R"({"name":"cube \"1\".stl","path":"/home/ada/cube \"1\".stl"})");
    EXPECT_EQ(record.bytes, (std::vector<uint8_t>{1, 2, 255}));

    EXPECT_EQ(textReply("/home/ada/a\\b.glypt").json, R"("/home/ada/a\\b.glypt")");
    // A reply without a file has no bytes at all, which differs from a file record whose content
    // is empty.
    EXPECT_EQ(textReply("/home/ada/a\\b.glypt").bytes, std::nullopt);
    EXPECT_EQ(nullReply().json, "null");
    EXPECT_EQ(booleanReply(true).json, "true");
    EXPECT_EQ(booleanReply(false).json, "false");
}

TEST(EventScript, PassesTheNameAndPayloadAsLiterals) {
    EXPECT_EQ(eventScript("menu", JSONValue("saveAs")), R"(window.__glyptaneHostEmit("menu","saveAs");)");
    // The quote inside the path would end the string literal early if it were not escaped, and the
    // rest would run as script. Escaped, the whole path remains one argument.
    EXPECT_EQ(eventScript("open-path", JSONValue("/tmp/a\"); alert(1); (\".stl")),
              R"(window.__glyptaneHostEmit("open-path","/tmp/a\"); alert(1); (\".stl");)");
}

}  // namespace
}  // namespace glyptane::shell
