// The call dispatcher fed random call scripts: a fresh core runs up to 64 calls, then the document it
// holds must still be sound and must save to a project file that reopens equal.
//
// Input: one call per line. A line that is a call-script record ({"name": ..., "args": {...} or
// "argsText": "...", "bin": "<base64>"}, as glyptane-cli reads them) runs as that; any other line is the
// call name up to the first tab and the argument text after it. In argument text "@newN@" stands for the
// N-th id the calls created and "@idN@" for the N-th id seen in any answer (objects, modifier entries),
// so scripts can name what earlier calls made. Ids and the clock are seeded, so an input replays alike.
//
// Checks: every answer is JSON; afterwards every mesh of the document is valid and every transform
// finite, ids are unique, parents exist and form no loop, the selection names only what exists, and the
// document written as a project file reads back to the same scene.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/DateTime.h"
#include "core/document/ObjectID.h"
#include "core/document/ProjectFile.h"
#include "core/engine/EngineDocument.h"
#include "core/interface/Base64.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONReader.h"
#include "fuzz/FuzzCheck.h"

namespace glyptane {
namespace {

constexpr size_t kMaxCalls = 64;
constexpr size_t kMaxIds = 64;

struct Call {
    std::string name;
    std::string argsText;
    std::vector<uint8_t> bin;
};

bool fromRecord(std::string_view line, Call& call) {
    rapidjson::Document record;
    if (!json::parse(line, record) || !record.IsObject()) return false;
    auto name = record.FindMember("name");
    if (name == record.MemberEnd() || !name->value.IsString()) return false;
    call.name.assign(name->value.GetString(), name->value.GetStringLength());
    call.argsText = "{}";
    if (auto text = record.FindMember("argsText"); text != record.MemberEnd() && text->value.IsString()) {
        call.argsText.assign(text->value.GetString(), text->value.GetStringLength());
    } else if (auto args = record.FindMember("args"); args != record.MemberEnd()) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        args->value.Accept(writer);
        call.argsText.assign(buffer.GetString(), buffer.GetSize());
    }
    if (auto bin = record.FindMember("bin"); bin != record.MemberEnd() && bin->value.IsString()) {
        if (auto bytes = base64::decode(std::string_view(bin->value.GetString(), bin->value.GetStringLength())))
            call.bin = std::move(*bytes);
    }
    return true;
}

Call parseLine(std::string_view line) {
    Call call;
    if (fromRecord(line, call)) return call;
    const size_t tab = line.find('\t');
    call.name = std::string(line.substr(0, tab));
    if (tab != std::string_view::npos) call.argsText = std::string(line.substr(tab + 1));
    return call;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every quoted 36-character UUID text in an answer, in order, joins the list once.
void noteIds(std::string_view answer, std::vector<std::string>& ids) {
    for (size_t at = answer.find('"'); at != std::string_view::npos && ids.size() < kMaxIds;
         at = answer.find('"', at + 1)) {
        if (at + 38 > answer.size() || answer[at + 37] != '"') continue;
        const std::string_view text = answer.substr(at + 1, 36);
        bool uuid = true;
        for (size_t k = 0; k < 36 && uuid; ++k)
            uuid = (k == 8 || k == 13 || k == 18 || k == 23) ? text[k] == '-' : isHex(text[k]);
        if (uuid && std::find(ids.begin(), ids.end(), text) == ids.end()) ids.emplace_back(text);
    }
}

// The ids of a "created" list not seen before, in order (glyptane-cli's numbering of @newN@).
void noteCreated(std::string_view answer, std::vector<std::string>& created) {
    rapidjson::Document result;
    if (!json::parse(answer, result) || !result.IsObject()) return;
    auto list = result.FindMember("created");
    if (list == result.MemberEnd() || !list->value.IsArray()) return;
    for (const auto& id : list->value.GetArray()) {
        if (!id.IsString()) continue;
        std::string text(id.GetString(), id.GetStringLength());
        if (std::find(created.begin(), created.end(), text) == created.end()) created.push_back(std::move(text));
    }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void substitute(std::string& text, std::string_view prefix, const std::vector<std::string>& ids) {
    if (text.find('@') == std::string::npos) return;
    for (size_t k = ids.size(); k-- > 0;)
        replaceAll(text, "@" + std::string(prefix) + std::to_string(k + 1) + "@", ids[k]);
}

void checkDocument(const Document& document) {
    const Scene& scene = document.scene();
    ObjectIDSet ids;
    for (const SceneObject& object : scene.objects) {
        fuzz::check(ids.insert(object.id).second, "an object id is used twice", object.id.text());
        const auto problems = object.mesh.validate();
        fuzz::check(problems.empty(), "a mesh of the document is invalid", problems.empty() ? "" : problems.front());
        fuzz::check(object.transform.isValid(), "a transform of the document is not valid", object.name);
    }
    for (const SceneObject& object : scene.objects) {
        std::optional<ObjectID> at = object.parent;
        for (size_t steps = 0; at; ++steps) {
            fuzz::check(steps < scene.objects.size(), "the parents form a loop", object.name);
            const SceneObject* parent = scene.find(*at);
            fuzz::check(parent != nullptr, "a parent is missing", object.name);
            at = parent->parent;
        }
    }
    fuzz::check(satisfiesInvariant(document.selection(), scene), "the selection names what does not exist");

    const std::string file =
        writeProject(scene, document.selection(), document.createdAt(), document.createdAt(), document.cameraState());
    auto reopened = readProject(file);
    fuzz::check(reopened.ok(), "the document's project file does not open");
    fuzz::check(reopened->scene == scene, "the document's project file reopens different");
}

}  // namespace
}  // namespace glyptane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyptane;
    seedRandomIdsForTesting(0x5EED);
    setClockForTesting(Date{1773480413});
    Core core;
    std::vector<std::string> created, seen;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (size_t calls = 0; !input.empty() && calls < kMaxCalls; ++calls) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        Call call = parseLine(line);
        substitute(call.argsText, "new", created);
        substitute(call.argsText, "id", seen);
        CallOutput output = core.call(call.name, call.argsText, call.bin);
        rapidjson::Document answer;
        fuzz::check(json::parse(output.json, answer), "an answer is not JSON", output.json);
        noteCreated(output.json, created);
        noteIds(output.json, seen);
    }
    if (EngineDocument* engine = core.engineDocument()) checkDocument(engine->document);
    return 0;
}
