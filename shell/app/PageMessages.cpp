/*
 * Checks the JSON the page sends, turns it into typed requests, and builds the JSON and script
 * text that go back. parsePageMessage reads "type" and passes "invoke" on to parseInvoke, which
 * reads "command" and "args"; the first check that fails ends the parse with an error text.
 * Strings are copied into the requests because the parsed document is gone once parsePageMessage
 * returns. File content stays out of the JSON both ways: a write_file request holds just the path,
 * and a file record's bytes travel beside the reply's JSON.
 */
#include "shell/app/PageMessages.h"

#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"

namespace glyptane::shell {

namespace {

// Gives errors about a member one form, for example: read_path: "path" must be a text.
ErrorText invalid(std::string_view command, std::string_view key, std::string_view wanted) {
    return ErrorText{std::string(command) + ": \"" + std::string(key) + "\" must be " + std::string(wanted)};
}

// A member that must be a string.
Result<std::string> textMember(const rapidjson::Value& object, const char* key, std::string_view where) {
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString()) return invalid(where, key, "a text");
    // The explicit length keeps what follows an embedded NUL, which a plain C string would lose;
    // the NUL check on paths in parseInvoke depends on this.
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

Result<PageMessage> parseInvoke(const rapidjson::Value& message) {
    auto command = message.FindMember("command");
    if (command == message.MemberEnd() || !command->value.IsString())
        return ErrorText{"invoke: \"command\" must be a text"};
    std::string_view name(command->value.GetString(), command->value.GetStringLength());

    // Stands in when "args" is absent or null, so launch_file needs none, and a command that
    // requires a member fails with that member's own error.
    static const rapidjson::Value kNoArgs(rapidjson::kObjectType);
    const rapidjson::Value* args = &kNoArgs;
    auto argsMember = message.FindMember("args");
    if (argsMember != message.MemberEnd() && !argsMember->value.IsNull()) {
        if (!argsMember->value.IsObject()) return ErrorText{std::string(name) + ": the arguments must be a record"};
        args = &argsMember->value;
    }

    if (name == "open_file") {
        auto member = args->FindMember("extensions");
        if (member == args->MemberEnd() || !member->value.IsArray())
            return invalid(name, "extensions", "a list of texts");
        OpenFileRequest request;
        // One entry that is not a string refuses the whole request. An empty list passes, and
        // openDialogFilter then gives no filter.
        for (const auto& extension : member->value.GetArray()) {
            if (!extension.IsString()) return invalid(name, "extensions", "a list of texts");
            request.extensions.emplace_back(extension.GetString(), extension.GetStringLength());
        }
        return PageMessage{std::move(request)};
    }
    if (name == "save_dialog") {
        auto text = textMember(*args, "name", name);
        if (!text) return ErrorText{text.error()};
        return PageMessage{SaveDialogRequest{std::move(text).value()}};
    }
    if (name == "write_file" || name == "read_path") {
        auto text = textMember(*args, "path", name);
        if (!text) return ErrorText{text.error()};
        if (text.value().empty()) return invalid(name, "path", "a non-empty text");
        // The system calls take the path as a C string and would stop at the NUL, so "a.stl", NUL,
        // "b" would silently name a.stl.
        if (text.value().find('\0') != std::string::npos) return invalid(name, "path", "a text without NUL");
        if (name == "write_file") return PageMessage{WriteFileRequest{std::move(text).value()}};
        return PageMessage{ReadPathRequest{std::move(text).value()}};
    }
    if (name == "launch_file") return PageMessage{LaunchFileRequest{}};
    return ErrorText{"unknown command \"" + std::string(name) + "\""};
}

}  // namespace

Result<PageMessage> parsePageMessage(std::string_view json) {
    rapidjson::Document document;
    std::string error;
    if (!json::parse(json, document, &error)) return ErrorText{"malformed message: " + error};
    if (!document.IsObject()) return ErrorText{"malformed message: not a record"};
    auto type = document.FindMember("type");
    if (type == document.MemberEnd() || !type->value.IsString())
        return ErrorText{"malformed message: \"type\" must be a text"};
    // A view into document, so it is usable only within this function; the error at the end copies
    // it.
    std::string_view kind(type->value.GetString(), type->value.GetStringLength());

    if (kind == "invoke") return parseInvoke(document);
    if (kind == "alert" || kind == "confirm") {
        auto text = textMember(document, "text", kind);
        if (!text) return ErrorText{text.error()};
        if (kind == "alert") return PageMessage{AlertRequest{std::move(text).value()}};
        return PageMessage{ConfirmRequest{std::move(text).value()}};
    }
    if (kind == "textFocus") {
        auto editing = document.FindMember("editing");
        if (editing == document.MemberEnd() || !editing->value.IsBool())
            return ErrorText{"textFocus: \"editing\" must be true or false"};
        return PageMessage{TextFocusNotice{editing->value.GetBool()}};
    }
    return ErrorText{"unknown message type \"" + std::string(kind) + "\""};
}

PageReply nullReply() { return {"null", std::nullopt}; }

PageReply booleanReply(bool value) { return {value ? "true" : "false", std::nullopt}; }

PageReply textReply(std::string_view text) {
    PageReply reply;
    json::appendString(reply.json, text);
    return reply;
}

// Takes the record by value so that its texts and its possibly large bytes can be moved into the
// reply.
PageReply fileRecordReply(FileRecord record) {
    JSONValue object = JSONValue::object();
    object.set("name", std::move(record.name));
    object.set("path", std::move(record.path));
    return {object.write(), std::move(record.bytes)};
}

// Builds one call statement: event "menu" with the text payload "open" gives
// window.__glyptaneHostEmit("menu","open"); JSON text is also a valid JavaScript expression, so
// the payload can be written in as an argument and needs no parsing on the page.
std::string eventScript(std::string_view event, const JSONValue& payload) {
    std::string script = "window.__glyptaneHostEmit(";
    json::appendString(script, event);
    script += ',';
    payload.writeTo(script);
    script += ");";
    return script;
}

}  // namespace glyptane::shell
