/*
 * Turns a written request into a model file by driving one Core through a series of JSON calls.
 * The output extension is settled first, then the request is planned, the plan is begun, stepped
 * through and finished, and the result is fetched as a project or an export. The same Core serves
 * the whole run, so the calls depend on their order. Each reply that is checked goes through one
 * success test, and a refused one is turned into a line on the error stream. A failed build step
 * doesn't stop the writing, but it does make the exit status 1.
 */
#include "tools/cli/Say.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <ostream>

#include "core/assistant/BuildPlanJSON.h"
#include "core/assistant/StepDisplay.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"

namespace glyptane::cli {

namespace {

// Gives the extension in lower case and without its dot, or an empty string when there is none.
// Both slash styles count as separators.
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder: "out.d/model" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Only A to Z are folded, so the result doesn't depend on the locale.
    return ext;
}

// The operation's arguments are JSON text that travels as a string value inside the outer JSON.
// They are therefore escaped here once more, and callers pass plain JSON text, not an already
// quoted string.
std::string voiceArgs(std::string_view op, std::string_view voiceArgsText) {
    std::string args = "{\"voice\":";
    json::appendString(args, op);
    args += ",\"voiceArgs\":";
    json::appendString(args, voiceArgsText);
    return args + "}";
}

// Writes a parsed value back to JSON text, which lets the plan from one reply be pasted into the
// next request.
std::string jsonText(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return buffer.GetString();
}

// "key: arg, arg" of an error envelope, with the command's own sentence when it is one.
std::string errorText(const rapidjson::Document& reply) {
    // A reply that didn't parse to an object ends here too, so callers can pass whatever a failed
    // okReply left behind.
    if (!reply.IsObject() || !reply.HasMember("error") || !reply["error"].IsObject()) return "unexpected answer";
    const rapidjson::Value& error = reply["error"];
    std::string key = error.HasMember("key") && error["key"].IsString() ? error["key"].GetString() : "";
    std::vector<std::string> args;
    if (error.HasMember("args") && error["args"].IsArray())
        for (const auto& a : error["args"].GetArray())
            if (a.IsString()) args.emplace_back(a.GetString());
    // This key's first argument is already a whole sentence, so it is shown without the key.
    if (key == "command.invalidParameter" && !args.empty()) return args[0];
    std::string text = key;
    // The colon goes before the first argument only; without arguments the key stands alone.
    for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : ": ") + args[i];
    return text;
}

// True only for an object whose "ok" is the boolean true. The tests run left to right, since a
// member may be read only once it is known to exist. The parsed reply stays with the caller, which
// reads its results or its error from it.
bool okReply(const std::string& text, rapidjson::Document& reply) {
    return json::parse(text, reply) && reply.IsObject() && reply.HasMember("ok") && reply["ok"].IsBool() &&
           reply["ok"].GetBool();
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size, std::ostream& err) {
    // An existing file at this path is replaced. Binary mode keeps newline bytes from being
    // translated on Windows.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // A failed open skips the write above and is reported here as well.
    if (!file) {
        err << "glyptane-cli say: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

int runSay(const SayOptions& options, std::ostream& out, std::ostream& err) {
    const std::string ext = lowerExtension(options.outputPath);
    const bool project = ext == "glypt";
    // Checked before any planning, so an output name that can't be used costs no work and leaves
    // no file.
    if (!project && ext != "stl" && ext != "obj" && ext != "3mf" && ext != "glb" && ext != "usdz") {
        err << "glyptane-cli say: the output must end in .glypt, .stl, .obj, .3mf, .glb or .usdz\n";
        return 2;
    }

    Core core;
    core.call("new", "{}");
    std::string request = "{\"request\":";
    json::appendString(request, options.request);
    request += ",\"sceneNames\":[]}";
    rapidjson::Document planned;
    if (!okReply(core.call("voice", voiceArgs("quickPlan", request)).json, planned)) {
        err << "Nothing to build: " << errorText(planned) << "\n";
        return 1;
    }
    const std::string planText = jsonText(planned["plan"]);
    // Decoding serves the printout alone. The build below uses planText, so a plan that doesn't
    // decode is still built, just without its summary and steps being shown.
    auto plan = decodeBuildPlan(planText);
    if (plan) {
        out << plan->summary << "\n";
        for (size_t i = 0; i < plan->steps.size(); ++i) out << "  " << (i + 1) << ". " << stepDisplayLine(plan->steps[i]) << "\n";
    }
    for (const auto& w : planned["warnings"].GetArray()) {
        err << "warning: " << w["key"].GetString();
        for (const auto& a : w["args"].GetArray()) err << " " << a.GetString();
        err << "\n";
    }

    rapidjson::Document begun;
    // planText goes in unquoted because it is already a JSON object; voiceArgs then escapes the
    // whole argument text.
    if (!okReply(core.call("voiceDoc", voiceArgs("planBegin", "{\"plan\":" + planText + ",\"label\":\"Say It\"}")).json, begun)) {
        err << "The plan can't be built: " << errorText(begun) << "\n";
        return 1;
    }
    bool failed = false;
    // The count comes from the planBegin reply, not from the decoded plan. Indexes sent to the
    // core start at 0, while messages count from 1. The first failure ends the loop, so later
    // steps aren't tried.
    for (int i = 0; i < begun["steps"].GetInt(); ++i) {
        rapidjson::Document step;
        if (!okReply(core.call("voiceDoc", voiceArgs("planStep", "{\"index\":" + std::to_string(i) + "}")).json, step)) {
            err << "Step " << (i + 1) << " failed: " << errorText(step) << "\n";
            failed = true;
            break;
        }
    }
    // Runs after a failed step too, closing what planBegin opened before the document is written
    // out.
    core.call("voiceDoc", voiceArgs("planFinish", "{}"));

    if (project) {
        CallOutput data = core.call("projectData", "{}");
        rapidjson::Document reply;
        if (!okReply(data.json, reply)) {
            err << "The project can't be written: " << errorText(reply) << "\n";
            return 1;
        }
        if (!writeFile(options.outputPath, data.bytes.data(), data.bytes.size(), err)) return 1;
        out << "Wrote " << options.outputPath << "\n";
        return failed ? 1 : 0;
    }

    // exports: the file name the request gives is the output's base name; the call may answer several files
    const size_t slash = options.outputPath.find_last_of("/\\");
    // The separator stays in the directory, so names can be appended directly. For "out/chair.STL"
    // this gives "out/" and leaves "chair.STL".
    const std::string directory = slash == std::string::npos ? "" : options.outputPath.substr(0, slash + 1);
    std::string base = options.outputPath.substr(directory.size());
    // Removes the extension and its dot: 9 characters less 3 and 1 leave "chair". The extension
    // check at the top guarantees both are present, so the subtraction can't wrap.
    base = base.substr(0, base.size() - ext.size() - 1);
    std::string command = "{\"format\":";
    json::appendString(command, ext);
    command += ",\"objects\":null,\"applyModifiers\":true,\"fileName\":";
    json::appendString(command, base);
    command += ",\"fallbackFileName\":\"Model\"}";
    // The export command is nested as a string, like the voice arguments, and so is escaped a
    // second time.
    std::string args = "{\"command\":";
    json::appendString(args, command);
    CallOutput exported = core.call("exportFiles", args + "}");
    rapidjson::Document reply;
    if (!okReply(exported.json, reply)) {
        err << "Nothing could be exported: " << errorText(reply) << "\n";
        return 1;
    }
    // The files lie back to back in one byte buffer, in the order of the names. With sizes 100 and
    // 20, the first takes bytes 0 to 99 and the second starts at 100.
    size_t offset = 0;
    const auto& names = reply["names"].GetArray();
    const auto& sizes = reply["sizes"].GetArray();
    for (rapidjson::SizeType i = 0; i < names.Size() && i < sizes.Size(); ++i) {
        const size_t size = size_t(sizes[i].GetUint64());
        if (offset + size > exported.bytes.size()) break;
        // the main file goes exactly where asked; companions (an OBJ's .mtl) beside it
        const std::string name = i == 0 ? options.outputPath : directory + names[i].GetString();
        if (!writeFile(name, exported.bytes.data() + offset, size, err)) return 1;
        out << "Wrote " << name << "\n";
        offset += size;
    }
    return failed ? 1 : 0;
}

}  // namespace glyptane::cli
