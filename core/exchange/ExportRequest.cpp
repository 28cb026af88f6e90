/*
 * Turns the JSON text of an export call into an ExportRequest and derives the base name of the
 * files. Decoding looks members up through one helper that makes null count as absent, and it
 * returns at the first fault, so a caller gets either a whole request or one error. The names are
 * stored as they came; they are cleaned only when baseFileName is called, which tries the wanted
 * name first and then the fallback.
 */
#include "core/exchange/ExportRequest.h"

#include "core/exchange/ExportText.h"
#include "core/interface/JSONReader.h"

namespace glyptane {

std::string_view extension(ExportFormat format) {
    switch (format) {
        case ExportFormat::stl: return "stl";
        case ExportFormat::obj: return "obj";
        case ExportFormat::threeMF: return "3mf";
        case ExportFormat::usdz: return "usdz";
        case ExportFormat::glb: return "glb";
    }
    return "stl";
}

UpAxis upAxis(ExportFormat format) {
    return format == ExportFormat::usdz || format == ExportFormat::glb ? UpAxis::y : UpAxis::z;
}

namespace {

// Searches by way of extension, so both directions share one table of names. The match is exact:
// "STL" gives nullopt.
std::optional<ExportFormat> formatFromRaw(std::string_view raw) {
    for (ExportFormat format :
         {ExportFormat::stl, ExportFormat::obj, ExportFormat::threeMF, ExportFormat::usdz, ExportFormat::glb})
        if (extension(format) == raw) return format;
    return std::nullopt;
}

// The pointer refers into the parsed document, so it is good only while that document lives.
const rapidjson::Value* present(const rapidjson::Value& object, const char* key) {
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || member->value.IsNull()) return nullptr;
    return &member->value;
}

JSONDecodeError wrongType(const char* key, const char* expected, const rapidjson::Value& v) {
    return JSONDecodeError{std::string("\"") + key + "\" must be " + expected + ", not " + json::typeName(v)};
}

// Reads an optional string member into out; false (with *error set) when it has another type.
bool readString(const rapidjson::Value& object, const char* key, std::string& out, std::optional<Failure>& error) {
    const rapidjson::Value* v = present(object, key);
    if (!v) return true;
    if (!v->IsString()) {
        error = wrongType(key, "a string", *v);
        return false;
    }
    // The explicit length keeps a string with an embedded NUL character whole.
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

bool readBool(const rapidjson::Value& object, const char* key, bool& out, std::optional<Failure>& error) {
    // An absent or null member leaves out untouched, which is how the defaults of ExportRequest
    // survive.
    const rapidjson::Value* v = present(object, key);
    if (!v) return true;
    if (!v->IsBool()) {
        error = wrongType(key, "true or false", *v);
        return false;
    }
    out = v->GetBool();
    return true;
}

// The characters a file name must not carry, each written as "-".
bool isForbiddenInFileName(char32_t c) {
    switch (c) {
        case '/': case '\\': case ':': case '?': case '%': case '*': case '|': case '"': case '<': case '>':
        case 0x85: case 0x2028: case 0x2029: return true;
        default: return exportText::isControl(c);
    }
}

// For example, " ../a:b " is trimmed to "../a:b", mapped to "..-a-b" and loses its leading dots,
// giving "-a-b".
std::string cleanFileName(std::string_view name) {
    std::string mapped;
    std::string_view trimmed = exportText::trimWhitespace(name);
    mapped.reserve(trimmed.size());
    for (size_t i = 0; i < trimmed.size();) {
        size_t start = i;
        char32_t c = exportText::next(trimmed, i);
        if (isForbiddenInFileName(c))
            mapped += '-';
        else
            mapped.append(trimmed.substr(start, i - start));
    }
    std::string_view rest = exportText::trimWhitespace(mapped);
    while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    // Counts decoded characters, not bytes, so the cut never splits a UTF-8 sequence: 120
    // characters of three bytes each keep all 360 bytes.
    size_t end = 0;
    for (int count = 0; count < 120 && end < rest.size(); ++count) exportText::next(rest, end);
    return std::string(rest.substr(0, end));
}

}  // namespace

Expected<ExportRequest> decodeExportRequest(std::string_view jsonText) {
    rapidjson::Document document;
    std::string why;
    if (!json::parse(jsonText, document, &why)) return JSONDecodeError{"The export request is not JSON: " + why};
    if (!document.IsObject()) return JSONDecodeError{"The export request must be an object"};

    ExportRequest request;
    const rapidjson::Value* format = present(document, "format");
    if (!format) return JSONDecodeError{"The export request needs a \"format\""};
    if (!format->IsString()) return wrongType("format", "a string", *format);
    auto decoded = formatFromRaw(std::string_view(format->GetString(), format->GetStringLength()));
    if (!decoded) return JSONDecodeError{std::string("Unknown export format \"") + format->GetString() + "\""};
    request.format = *decoded;

    // Without this member objects stays nullopt, meaning every visible object; an empty array
    // gives an empty list, which is a different request.
    if (const rapidjson::Value* objects = present(document, "objects")) {
        if (!objects->IsArray()) return wrongType("objects", "an array of ids or null", *objects);
        std::vector<ObjectID> ids;
        ids.reserve(objects->Size());
        for (const auto& id : objects->GetArray()) {
            if (!id.IsString()) return wrongType("objects", "an array of id strings", id);
            // An id that does not parse is left out instead of failing the request. If none
            // parses, the list is present but empty.
            if (auto parsed = ObjectID::parse(std::string_view(id.GetString(), id.GetStringLength())))
                ids.push_back(*parsed);
        }
        request.objects = std::move(ids);
    }

    std::optional<Failure> error;
    // The || stops at the first member of the wrong type, and a reader that returns false has set
    // error, so the dereference below always finds a value.
    if (!readBool(document, "applyModifiers", request.applyModifiers, error) ||
        !readBool(document, "merge", request.merge, error) ||
        !readString(document, "fileName", request.fileName, error) ||
        !readString(document, "fallbackFileName", request.fallbackFileName, error))
        return std::move(*error);
    return request;
}

// Never returns an empty name: "..." cleans to nothing, so the fallback is tried, then "Model".
std::string baseFileName(std::string_view fileName, std::string_view fallbackFileName) {
    std::string base = cleanFileName(fileName);
    if (base.empty()) base = cleanFileName(fallbackFileName);
    if (base.empty()) base = "Model";
    return base;
}

}  // namespace glyptane
