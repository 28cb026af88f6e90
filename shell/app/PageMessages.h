#pragma once
// The typed schema of the channel between the page and the shell.
//
// Page to shell: one JSON text per message (optionally with a byte attachment, used by write_file for
// the file's content), of these shapes:
//   {"type":"invoke","command":"open_file","args":{"extensions":["glypt","stl"]}}
//   {"type":"invoke","command":"save_dialog","args":{"name":"Untitled.glypt"}}
//   {"type":"invoke","command":"write_file","args":{"path":"/home/a/b.glypt"}}   + the bytes attached
//   {"type":"invoke","command":"read_path","args":{"path":"/home/a/b.stl"}}
//   {"type":"invoke","command":"launch_file","args":{}}
//   {"type":"alert","text":"..."}          {"type":"confirm","text":"..."}
//   {"type":"textFocus","editing":true}     (a text field of the page gained or lost the focus)
// Unknown keys are ignored. Shell to page: a reply per message (JSON text plus optional bytes, or an error
// text that rejects the page's promise) and events (a name and a JSON payload).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/interface/JSONValue.h"
#include "shell/app/FileCommands.h"
#include "shell/app/Result.h"

namespace glyptane::shell {

struct OpenFileRequest {
    std::vector<std::string> extensions;
};
struct SaveDialogRequest {
    std::string name;
};
struct WriteFileRequest {
    std::string path;  // the bytes travel as the message's attachment
};
struct ReadPathRequest {
    std::string path;
};
struct LaunchFileRequest {};
struct AlertRequest {
    std::string text;
};
struct ConfirmRequest {
    std::string text;
};
struct TextFocusNotice {
    bool editing = false;
};

using PageMessage = std::variant<OpenFileRequest, SaveDialogRequest, WriteFileRequest, ReadPathRequest,
                                 LaunchFileRequest, AlertRequest, ConfirmRequest, TextFocusNotice>;

// Decodes one message; the error text names what is wrong ("unknown command \"format_disk\"").
Result<PageMessage> parsePageMessage(std::string_view json);

// A successful answer: JSON text and, for a file record, the file's bytes beside it.
struct PageReply {
    std::string json;
    std::optional<std::vector<uint8_t>> bytes;
};

PageReply nullReply();
PageReply booleanReply(bool value);
PageReply textReply(std::string_view text);
// {"name":...,"path":...} with the bytes attached; the page side puts them under "bytes".
PageReply fileRecordReply(FileRecord record);

// The script that delivers an event to the page's listeners; the listeners receive {event, id, payload}
// with the payload as a value (for "menu", the entry's id as a string).
std::string eventScript(std::string_view event, const JSONValue& payload);

}  // namespace glyptane::shell
