/*
 * Runs a script of core calls, read line by line, and prints an answer line for each. All lines
 * share one Core, so a call works on what earlier ones left behind. A record is parsed, its
 * argument text and binary input are chosen, tokens are swapped for ids, the call is made, new ids
 * are learned, and ids are swapped back for tokens before printing. The growing list of created
 * ids links the lines: a token can only stand for an id from an earlier answer. A malformed record
 * ends the run, while a refusal by the core is just another answer.
 */
#include "tools/cli/CallScript.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>

#include "core/interface/Base64.h"
#include "core/interface/CoreCall.h"
#include "core/interface/JSONReader.h"

namespace glyptane::cli {

namespace {

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Works from left to right and resumes the search behind the inserted text, so a replacement that
// itself contains the searched text is not expanded again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Index 0 gives @new1@. The closing @ keeps the tokens apart: @new1@ does not match inside
// @new10@, which a bare @new1 would.
std::string createdToken(size_t index) { return "@new" + std::to_string(index + 1) + "@"; }

// Ids of a "created" answer not seen before join the list, in order.
void noteCreated(const std::string& answer, std::vector<std::string>& created) {
    rapidjson::Document result;
    // An answer that is not a JSON object, or has no "created" array, adds nothing and does not
    // stop the script.
    if (!json::parse(answer, result) || !result.IsObject()) return;
    auto list = result.FindMember("created");
    if (list == result.MemberEnd() || !list->value.IsArray()) return;
    for (const auto& id : list->value.GetArray()) {
        if (!id.IsString()) continue;
        std::string text(id.GetString(), id.GetStringLength());
        // The position in this list fixes the token's number, so an id is stored once and entries
        // must not be removed or reordered during a run.
        if (std::find(created.begin(), created.end(), text) == created.end()) created.push_back(std::move(text));
    }
}

}  // namespace

int runCallScript(std::istream& in, std::ostream& out, std::ostream& err, const CallScriptOptions& options) {
    Core core;
    std::vector<std::string> created;  // ids that calls created, numbered in order of appearance
    std::string line;
    long lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Blank lines are skipped after being counted, so the numbers in messages and file names
        // match the script file. The \r covers CRLF line ends, of which getline removes only the
        // \n.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto fail = [&](const std::string& why) {
            err << "line " << lineNumber << ": " << why << "\n";
            return 2;
        };
        rapidjson::Document record;
        std::string parseError;
        if (!json::parse(line, record, &parseError)) return fail("not JSON: " + parseError);
        if (!record.IsObject()) return fail("not a call record");
        auto name = record.FindMember("name");
        if (name == record.MemberEnd() || !name->value.IsString()) return fail("no \"name\"");

        std::string argsText = "{}";
        // The raw text wins when a record has both members. It is not parsed here, so a script can
        // also send argument text that is not valid JSON.
        if (auto it = record.FindMember("argsText"); it != record.MemberEnd()) {
            if (!it->value.IsString()) return fail("\"argsText\" is not a string");
            argsText.assign(it->value.GetString(), it->value.GetStringLength());
        } else if (auto args = record.FindMember("args"); args != record.MemberEnd()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            args->value.Accept(writer);
            argsText.assign(buffer.GetString(), buffer.GetSize());
        }

        std::vector<uint8_t> bin;
        if (auto it = record.FindMember("bin"); it != record.MemberEnd()) {
            if (!it->value.IsString()) return fail("\"bin\" is not a string");
            auto decoded = base64::decode(std::string_view(it->value.GetString(), it->value.GetStringLength()));
            if (!decoded) return fail("\"bin\" is not base64");
            bin = std::move(*decoded);
        } else if (auto file = record.FindMember("binFile"); file != record.MemberEnd()) {
            if (!file->value.IsString()) return fail("\"binFile\" is not a string");
            if (!readFile(file->value.GetString(), bin)) return fail(std::string("cannot read ") + file->value.GetString());
        }

        // With two ids known, @new2@ becomes the second id, while @new3@ has nothing to stand for
        // yet and goes to the core as written.
        for (size_t k = created.size(); k-- > 0;) replaceAll(argsText, createdToken(k), created[k]);

        std::string_view callName(name->value.GetString(), name->value.GetStringLength());
        // The clock covers the core call alone; parsing, file reading and token replacement stay
        // outside the measured time.
        auto start = std::chrono::steady_clock::now();
        CallOutput result = core.call(callName, argsText, bin);
        auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();

        // The ids must be collected while the answer still holds them. Doing it before the
        // replacement also lets a new id appear as its token in the very answer that lists it.
        noteCreated(result.json, created);
        for (size_t k = 0; k < created.size(); ++k) replaceAll(result.json, created[k], createdToken(k));
        out << result.json << "\n" << std::flush;  // a driving process may wait for each answer
        if (!result.bytes.empty() && !options.bytesDir.empty()) {
            std::string path = options.bytesDir + "/" + std::to_string(lineNumber) + ".bin";
            if (!writeFile(path, result.bytes)) return fail("cannot write " + path);
        }
        if (options.timings) err << lineNumber << " " << callName << " " << micros << "\n";
    }
    out.flush();
    return 0;
}

}  // namespace glyptane::cli
