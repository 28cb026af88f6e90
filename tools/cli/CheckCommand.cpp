/*
 * Checks model files for printing through the core's call interface and turns the answers into
 * text or JSON lines. Each file gets its own Core: its bytes become the document, the check is
 * reported, and with a fix output the planned repairs are applied to that same document, which is
 * reported again and written out. The local call() parses an answer and marks refusals, so the
 * code after it tests just the error field. An unreadable or refused file counts against the
 * result and the loop goes on, whereas a failed fix or write ends the run.
 */
#include "tools/cli/CheckCommand.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <span>

#include "core/interface/CoreCall.h"
#include "core/interface/JSONReader.h"
#include "core/interface/JSONValue.h"
#include "tools/cli/Messages.h"

namespace glyptane::cli {

namespace {

namespace fs = std::filesystem;

// The export sheet's titles and messages of the issues ({0}, {1}, {2} are the issue's arguments).
const std::map<std::string, std::string, std::less<>> kTitles = {
    {"notWatertight", "Has holes"},
    {"nonManifoldEdges", "Tangled edges"},
    {"inconsistentWinding", "Mixed-up faces"},
    {"invertedNormals", "Inside out"},
    {"degenerateFaces", "Squashed faces"},
    {"thinRegion", "Very thin walls"},
    {"exceedsBuildPlate", "Too big for the plate"},
    {"belowGround", "Below the plate"},
    {"tiny", "Really small"},
};

// Looked up by the full key with its "print." prefix, while the titles above are looked up by the
// bare kind. Arguments are filled in by position, so the order of the placeholders must match the
// order in which the core lists them.
const std::map<std::string, std::string, std::less<>> kMessages = {
    {"print.notWatertight",
     "This shape isn't closed: {0} open edges. Add a Solidify modifier to give this surface thickness, or fill the "
     "holes."},
    {"print.nonManifoldEdges",
     "{0} edges are shared by more than two faces. Try joining overlapping parts with a Boolean Union."},
    {"print.inconsistentWinding",
     "Some faces point the wrong way ({0} edges disagree). Fix automatically to make them all face out."},
    {"print.invertedNormals", "The model is inside out. Fix automatically to flip it the right way round."},
    {"print.degenerateFaces", "{0} faces have no area. They're harmless, and Fix automatically will tidy them up."},
    {"print.thinRegion",
     "Some walls are only {0} mm thick. Walls thinner than {1} mm may not print. Make them thicker or raise the "
     "Solidify thickness."},
    {"print.exceedsBuildPlate",
     "It's bigger than the {0} × {1} × {2} mm build volume. Scale it down or split it into parts."},
    {"print.belowGround", "It dips {0} mm below the plate. Fix automatically will set it down on the plate."},
    {"print.tiny", "It's only {0} mm across. Tiny prints lose their detail. Consider scaling it up."},
};

// Handles one argument at a time: with the arguments 0.4 and 0.8, {0} becomes 0.4 throughout the
// text, then {1} becomes 0.8. The search continues behind the inserted text, so an argument
// containing its own placeholder does not loop. A placeholder without an argument stays visible.
std::string fill(std::string text, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string token = "{" + std::to_string(i) + "}";
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + args[i].size()))
            text.replace(at, token.size(), args[i]);
    }
    return text;
}

// Anything but an array gives an empty list. Items that are not strings are left out, which moves
// the later ones down a position.
std::vector<std::string> stringArray(const rapidjson::Value& value) {
    std::vector<std::string> out;
    if (!value.IsArray()) return out;
    for (const auto& item : value.GetArray())
        if (item.IsString()) out.emplace_back(item.GetString(), item.GetStringLength());
    return out;
}

// A refusal as a sentence: the message of its key, or the key and its arguments.
std::string refusalText(const rapidjson::Value& error) {
    // A missing key or one that is not a string becomes empty text, so the lookup below still has
    // something to work with.
    const std::string key = error.HasMember("key") && error["key"].IsString() ? error["key"].GetString() : "";
    const std::vector<std::string> args =
        error.HasMember("args") ? stringArray(error["args"]) : std::vector<std::string>{};
    // The print messages of this file come first; messageText handles the keys they don't have.
    if (auto message = kMessages.find(key); message != kMessages.end()) return fill(message->second, args);
    return messageText(key, args);
}

// What one core call gave back. A set error is the sign of failure, and the json members a caller
// expects may be read only when it is not set. The parsed document can be moved but not copied,
// and so can the whole struct.
struct Answer {
    std::string text;
    rapidjson::Document json;
    std::vector<uint8_t> bytes;
    std::optional<std::string> error;  // the refusal, as a sentence
    std::string errorJSON;             // and as the core wrote it
};

// Makes the call and sorts its outcome into three cases: an answer that does not parse, a refusal,
// and a success. The refusal is kept twice, as a sentence for people and as JSON for the --json
// output.
Answer call(Core& core, std::string_view name, const std::string& args, std::span<const uint8_t> bytes = {}) {
    CallOutput output = core.call(name, args, bytes);
    Answer answer;
    answer.text = std::move(output.json);
    answer.bytes = std::move(output.bytes);
    if (!json::parse(answer.text, answer.json)) {
        answer.error = "the core answered " + answer.text;
        return answer;
    }
    // Only an explicit "ok": false counts as a refusal. An answer without that member, such as a
    // plain report, is a success.
    if (answer.json.IsObject() && answer.json.HasMember("ok") && answer.json["ok"].IsFalse()) {
        const auto& error = answer.json["error"];
        answer.error = refusalText(error);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        error.Accept(writer);
        answer.errorJSON = buffer.GetString();
    }
    return answer;
}

// Wraps a command as a string inside the argument object, not as a nested object: {"format":"stl"}
// turns into {"command":"{\"format\":\"stl\"}"}. The command must therefore already be JSON text,
// and appendString adds the quotes and escapes.
std::string commandArgs(std::string_view command) {
    std::string args = "{\"command\":";
    json::appendString(args, command);
    return args + "}";
}

std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    // tolower is undefined for negative values other than EOF, and a char from a non-ASCII name
    // can be negative, hence the cast.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Drops the leading dot, so Part.STL gives "stl". A name without an extension gives empty
    // text, on which substr(1) would throw.
    return ext.empty() ? ext : ext.substr(1);
}

// Keeps an empty file apart from an unreadable one: the first gives an empty vector, the second
// nullopt.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // The extra parentheses around the first iterator stop this line from being read as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return bytes;
}

// Loads a file into the core as its document; the refusal as a sentence when it cannot.
std::optional<Answer> load(Core& core, const std::string& path, const std::vector<uint8_t>& bytes) {
    // The extension alone decides the route: glypt is opened as a project, and everything else
    // goes to the importer, which also accepts or refuses the type.
    const std::string ext = lowerExtension(path);
    if (ext == "glypt") {
        Answer opened = call(core, "openProjectData", "{}", bytes);
        if (opened.error) return opened;
        return std::nullopt;
    }
    JSONValue args = JSONValue::object();
    args.set("fileName", fs::path(path).filename().string());
    args.set("defaultName", "Imported");
    args.set("asNewDocument", true);
    // a checking machine is assumed to have room for any model the desktop program would open
    args.set("physicalMemory", int64_t(16) << 30);
    // Fixed amounts, 16 GiB and 8 GiB in bytes, keep the result from depending on the machine's
    // real memory. The cast comes before the shift because neither value fits in a 32-bit int.
    args.set("availableMemory", int64_t(8) << 30);
    Answer imported = call(core, "importFile", args.write(), bytes);
    if (imported.error) return imported;
    return std::nullopt;
}

std::string cubicCentimetres(double mm3) {
    char text[64];
    // A cubic centimetre is 1000 cubic millimetres, so 12340 gives "12.34".
    std::snprintf(text, sizeof text, "%.2f", mm3 / 1000);
    return text;
}

// Puts a comma wherever the number of digits still to come is a multiple of three: 1234567 has six
// left after the 1 and three left after the 4, giving 1,234,567. The test on i prevents a comma in
// front of 123, and the sign is added last so that it is not counted as a digit.
std::string thousands(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

// One report as the line a person reads.
std::string reportLine(const std::string& file, const rapidjson::Document& report) {
    // The members are read without checking that they exist, so the report must be a successful
    // printCheck answer; report() sees to that before it calls here.
    const auto& issues = report["issues"];
    const bool printable = report["printable"].GetBool();
    std::string line = file + ": ";
    // An empty issue list decides the verdict first. The printable flag only separates reports
    // with issues into a mild and a serious verdict.
    line += issues.Empty() ? "Ready to print" : printable ? "Printable, worth a look" : "Check this before printing";
    line += " · " + thousands(report["triangles"].GetInt64()) + " triangles · " +
            cubicCentimetres(report["volume"].GetDouble()) + " cm³";
    for (const auto& issue : issues.GetArray()) {
        const std::string kind = issue["kind"].GetString(), key = issue["key"].GetString();
        auto title = kTitles.find(kind);
        // Kinds and keys that the tables don't know still show up: the title falls back to "Check
        // this" and the message to the bare key.
        line += " · " + (title != kTitles.end() ? title->second : std::string("Check this"));
        if (issue["canAutoFix"].GetBool()) line += " (fixable)";
        auto message = kMessages.find(key);
        line += ": " + fill(message != kMessages.end() ? message->second : key, stringArray(issue["args"]));
    }
    return line;
}

// Builds the object by hand with its members in alphabetical order, so "error" comes before "file"
// but "report" after it. rawValue is inserted as it is and must already be JSON; only the file
// name is escaped here.
std::string jsonLine(const std::string& file, const std::string& key, const std::string& rawValue) {
    std::string line = "{";
    if (key == "error") {
        line += "\"error\":" + rawValue + ",\"file\":";
        json::appendString(line, file);
    } else {
        line += "\"file\":";
        json::appendString(line, file);
        line += ",\"report\":" + rawValue;
    }
    return line + "}";
}

// Checks the core's document and prints its line; whether it is printable (none when the check failed).
std::optional<bool> report(Core& core, const std::string& file, bool asJSON, std::ostream& out) {
    Answer check = call(core, "printCheck", commandArgs(R"({"format":"stl"})"));
    if (check.error) {
        out << (asJSON ? jsonLine(file, "error", check.errorJSON) : file + ": can't check: " + *check.error) << "\n";
        return std::nullopt;
    }
    // a model with nothing in it passes the check but is nothing to print: it does not pass the gate
    const bool empty = check.json["triangles"].GetInt64() == 0;
    // The JSON form passes on the core's report even for a model without faces. There the
    // emptiness shows in the triangle count and in the value returned below.
    if (asJSON)
        out << jsonLine(file, "report", check.text) << "\n";
    else
        out << (empty ? file + ": Nothing to check: no visible object has faces" : reportLine(file, check.json))
            << "\n";
    return check.json["printable"].GetBool() && !empty;
}

// Writes a sibling file with ".partial" added to the name, then renames it over the target. Being
// in the same folder, the two are normally on one file system, which rename needs. When a step
// fails, why holds the reason and the target has not been touched.
bool writeAtomically(const fs::path& path, std::span<const uint8_t> bytes, std::string& why) {
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!file) {
            why = "can't write " + partial.string();
            return false;
        }
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes what is still buffered, so a full disk may show up only here. The stream
        // is tested after the close for that reason.
        file.close();
        if (!file) {
            why = "can't write " + partial.string();
            // The error_code form of remove does not throw, and its outcome is dropped so that the
            // write failure stays the reported reason.
            std::error_code ignored;
            fs::remove(partial, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec) {
        // The message has to be built before the cleanup, since remove overwrites ec.
        why = "can't replace " + path.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

// Writes the core's document to path in the format its extension names.
bool writeModel(Core& core, const std::string& path, std::string& why) {
    const std::string ext = lowerExtension(path);
    const fs::path target(path);
    if (ext == "glypt") {
        Answer project = call(core, "projectData", "{}");
        if (project.error) {
            why = *project.error;
            return false;
        }
        return writeAtomically(target, project.bytes, why);
    }
    // Tested before the export call, so an unknown extension gets a message naming the choices and
    // the core is not asked at all.
    if (ext != "stl" && ext != "obj" && ext != "3mf" && ext != "glb" && ext != "usdz") {
        why = "can't write " + path + ": the extension must be glypt, stl, obj, 3mf, glb or usdz";
        return false;
    }
    JSONValue request = JSONValue::object();
    request.set("format", ext);
    request.set("fileName", target.stem().string());
    request.set("fallbackFileName", "Model");
    Answer exported = call(core, "exportFiles", commandArgs(request.write()));
    if (exported.error) {
        why = *exported.error;
        return false;
    }
    // the files come back concatenated: the model first (written as OUT), then any companion (the
    // OBJ's material library) beside it under its own name
    const auto names = stringArray(exported.json["names"]);
    const auto& sizes = exported.json["sizes"];
    size_t at = 0;
    // Cuts the joined bytes apart by running offset: sizes of 900 and 120 give the ranges 0 to 900
    // and 900 to 1020. The spans only point into exported.bytes, so exported must outlive the
    // writes. The first name is not used, because the model goes to the path the user gave.
    for (rapidjson::SizeType i = 0; i < sizes.Size() && i < names.size(); ++i) {
        const size_t size = sizes[i].GetUint64();
        const std::span<const uint8_t> bytes(exported.bytes.data() + at, size);
        at += size;
        const fs::path place = i == 0 ? target : target.parent_path() / names[i];
        if (!writeAtomically(place, bytes, why)) return false;
    }
    return true;
}

}  // namespace

// Prints a line per file as it goes and folds the verdicts into one status. allPrintable can only
// turn from true to false, so one bad file decides the result whatever follows it.
int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    bool allPrintable = true;
    for (const std::string& file : options.files) {
        // A fresh core per file, so that nothing of the previous model can enter the next check.
        Core core;
        core.call("new", "{}");
        auto bytes = readFile(file);
        if (!bytes) {
            // No core call has failed at this point, so the error object is written out by hand in
            // the same args and key form that refusals use.
            if (options.json)
                out << jsonLine(file, "error", R"({"args":[],"key":"file.unreadable"})") << "\n";
            else
                out << file << ": can't check: the file can't be read\n";
            allPrintable = false;
            continue;
        }
        if (auto refused = load(core, file, *bytes)) {
            out << (options.json ? jsonLine(file, "error", refused->errorJSON)
                                 : file + ": can't check: " + *refused->error)
                << "\n";
            allPrintable = false;
            continue;
        }
        const std::optional<bool> printable = report(core, file, options.json, out);
        // Without a fix this first verdict counts. With one it is only printed, and the verdict on
        // the repaired model decides instead.
        if (options.fixOutput.empty()) {
            allPrintable = allPrintable && printable.value_or(false);
            continue;
        }

        Answer plan = call(core, "fixPlan", commandArgs(R"({"format":"stl"})"));
        if (plan.error) {
            err << file << ": can't plan the fixes: " << *plan.error << "\n";
            return 1;
        }
        rapidjson::StringBuffer commands;
        rapidjson::Writer<rapidjson::StringBuffer> writer(commands);
        plan.json["commands"].Accept(writer);
        // The planned commands are copied unchanged into one group. The revision from the plan
        // goes along as ifRevision, which ties the group to the document state the plan was made
        // for, so nothing should edit the document between the two calls.
        const std::string group = std::string(R"({"label":"Fix for Printing","commands":)") + commands.GetString() +
                                  ",\"ifRevision\":" + std::to_string(plan.json["revision"].GetInt64()) + "}";
        Answer applied = call(core, "applyGroup", commandArgs(group));
        if (applied.error) {
            err << file << ": can't apply the fixes: " << *applied.error << "\n";
            return 1;
        }
        // Same core, now holding the repaired document, so the line carries the output's name. The
        // model is written afterwards even if this check finds it not printable; that affects only
        // the exit status.
        const std::optional<bool> fixed = report(core, options.fixOutput, options.json, out);
        std::string why;
        if (!writeModel(core, options.fixOutput, why)) {
            err << options.fixOutput << ": " << why << "\n";
            return 1;
        }
        allPrintable = allPrintable && fixed.value_or(false);
    }
    return allPrintable ? 0 : 1;
}

}  // namespace glyptane::cli
