#include "core/interface/JSONReader.h"

#include <fast_float/fast_float.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <charconv>
#include <cstdint>

namespace glyptane::json {

namespace {

// The document's own SAX handler with numbers read here from their text, correctly rounded by fast_float
// (the full precision the readers need). rapidjson's own full-precision reading (Debian's 1.1.0) reads a
// number with hundreds of zeros after the point ("0.000...0001") past the end of its table of powers of
// ten: a crash natively, a trap in wasm, from any argument text. Integers take the types rapidjson gives
// them: Int or Uint within 32 bits, Int64 or Uint64 within 64, a double beyond.
struct NumbersFromText {
    rapidjson::Document& d;
    bool Null() { return d.Null(); }
    bool Bool(bool b) { return d.Bool(b); }
    bool Int(int i) { return d.Int(i); }
    bool Uint(unsigned u) { return d.Uint(u); }
    bool Int64(int64_t i) { return d.Int64(i); }
    bool Uint64(uint64_t u) { return d.Uint64(u); }
    bool Double(double x) { return d.Double(x); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return d.String(s, n, copy); }
    bool StartObject() { return d.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return d.EndObject(n); }
    bool StartArray() { return d.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return d.EndArray(n); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const char* end = s + n;
        if (std::string_view(s, n).find_first_of(".eE") == std::string_view::npos) {
            if (*s == '-') {
                int64_t v = 0;
                if (std::from_chars(s, end, v).ec == std::errc()) return v >= INT32_MIN ? d.Int(int(v)) : d.Int64(v);
            } else {
                uint64_t v = 0;
                if (std::from_chars(s, end, v).ec == std::errc())
                    return v <= UINT32_MAX ? d.Uint(unsigned(v)) : d.Uint64(v);
            }
        }
        double v = 0;  // the reader has checked the syntax; beyond the range of doubles it is infinite
        fast_float::from_chars(s, end, v);
        return d.Double(v);
    }
};

}  // namespace

bool parse(std::string_view text, rapidjson::Document& document, std::string* error) {
    constexpr unsigned flags =
        rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& handler) {
        rapidjson::Reader reader;
        NumbersFromText numbers{handler};
        result = reader.Parse<flags>(stream, numbers);
        return !result.IsError();
    };
    document.Populate(generate);
    if (!result.IsError()) return true;
    if (error) {
        *error =
            std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " + std::to_string(result.Offset());
    }
    return false;
}

const char* typeName(const rapidjson::Value& v) {
    switch (v.GetType()) {
        case rapidjson::kNullType: return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType: return "a boolean";
        case rapidjson::kObjectType: return "an object";
        case rapidjson::kArrayType: return "an array";
        case rapidjson::kStringType: return "a string";
        case rapidjson::kNumberType: return "a number";
    }
    return "a value";
}

}  // namespace glyptane::json
