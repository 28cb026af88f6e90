#pragma once
// JSONValue: the one writer of every JSON result the core builds (envelopes, state, lists).
//
// Output rules, relied on by the front end and by tests that compare text:
// - object keys in ascending order of their UTF-8 bytes, no whitespace anywhere;
// - integers in decimal;
// - floats: non-finite -> 0; integral with magnitude below 1e15 -> written as an integer (2.0 -> 2);
//   otherwise the shortest decimal that reads back to the same single-precision value
//   (a value beyond single-precision range keeps its shortest double form, so the text stays valid JSON);
// - strings: \" and \\ escaped, \n \r \t, other code points below U+0020 as \u00xx (lower-case hex),
//   everything else (non-ASCII included) copied as UTF-8.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace glyptane {

class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Member = std::pair<std::string, JSONValue>;
    using Object = std::vector<Member>;
    struct Raw {
        std::string text;
    };

    JSONValue() = default;  // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool v) : value_(v) {}
    JSONValue(int v) : value_(int64_t{v}) {}
    JSONValue(unsigned v) : value_(int64_t{v}) {}
    JSONValue(long v) : value_(int64_t{v}) {}
    JSONValue(long long v) : value_(int64_t{v}) {}
    JSONValue(unsigned long v) : value_(static_cast<int64_t>(v)) {}
    JSONValue(unsigned long long v) : value_(static_cast<int64_t>(v)) {}
    JSONValue(float v) : value_(double{v}) {}
    JSONValue(double v) : value_(v) {}
    JSONValue(std::string v) : value_(std::move(v)) {}
    JSONValue(std::string_view v) : value_(std::string(v)) {}
    JSONValue(const char* v) : value_(std::string(v)) {}
    JSONValue(Array v) : value_(std::move(v)) {}
    JSONValue(Object v) : value_(std::move(v)) {}
    JSONValue(Raw v) : value_(std::move(v)) {}
    // Pointers other than char* must not silently become bools.
    template <class T>
    JSONValue(T*) = delete;

    static JSONValue array() { return JSONValue(Array{}); }
    static JSONValue object() { return JSONValue(Object{}); }
    // Text inserted verbatim: JSON that was produced elsewhere.
    static JSONValue raw(std::string text) { return JSONValue(Raw{std::move(text)}); }
    static JSONValue floats(std::span<const float> values);
    static JSONValue strings(std::span<const std::string> values);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }

    // Appends to an array (a null value becomes an empty array first).
    JSONValue& push(JSONValue element);
    // Sets an object member, replacing one of the same key (a null value becomes an empty object first).
    JSONValue& set(std::string_view key, JSONValue member);
    // The member of that key, or nullptr.
    const JSONValue* find(std::string_view key) const;

    std::string write() const;
    void writeTo(std::string& out) const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object, Raw> value_;
};

namespace json {
// The number and string rules of JSONValue, for code that writes JSON text directly.
void appendFloat(std::string& out, double value);
void appendInteger(std::string& out, int64_t value);
void appendString(std::string& out, std::string_view text);
// A JSON array of floats by the float rule, e.g. [0,1.5,-2].
void appendFloatArray(std::string& out, std::span<const float> values);
}  // namespace json

}  // namespace glyptane
