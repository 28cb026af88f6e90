#include "core/interface/JSONValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace glyptane {

namespace json {

void appendInteger(std::string& out, int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

namespace {

// Shortest round-trip text of a single-precision value in [0.001, 2^23) that needs at most 8 decimals,
// written in fixed notation (which is the shortest form in that range), without the general algorithm.
// Exactness: |f| * 10^k is exact in double (24 + 27 bits), and n / 10^k rounds to double and then to
// float without double rounding trouble because a decimal of that size cannot lie within half a double
// ulp of a float midpoint without being one. Candidates are tried from 1 decimal up, the nearest first,
// so the first hit has the fewest digits and is the closest of them; the result is the same text the
// general algorithm gives, and the tests compare the two over many values.
bool appendShortFixed(std::string& out, float f) {
    static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const float magnitude = std::fabs(f);
    if (!(magnitude >= 0.001f && magnitude < 8388608.0f)) return false;
    const double a = magnitude;
    for (int k = 1; k <= 8; ++k) {
        const double scaled = a * kPow10[k];
        // round to nearest, ties to even (as the general algorithm does): adding and removing 1.5 * 2^52
        // leaves the integer nearest to scaled, which is below 2^51 here
        const double nearest = (scaled + 0x1.8p52) - 0x1.8p52;
        const double other = scaled < nearest ? nearest - 1 : nearest + 1;
        for (double candidate : {nearest, other}) {
            if (static_cast<float>(candidate / kPow10[k]) != magnitude) continue;
            auto digits = static_cast<uint64_t>(candidate);
            auto scale = static_cast<uint64_t>(kPow10[k]);
            char buffer[32];
            char* p = buffer;
            if (f < 0) *p++ = '-';
            p = std::to_chars(p, buffer + sizeof buffer, digits / scale).ptr;
            *p++ = '.';
            uint64_t fraction = digits % scale;
            for (int d = k - 1; d >= 0; --d) {
                p[d] = char('0' + fraction % 10);
                fraction /= 10;
            }
            out.append(buffer, p + k);
            return true;
        }
    }
    return false;
}

}  // namespace

void appendFloat(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.push_back('0');
        return;
    }
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        appendInteger(out, static_cast<int64_t>(value));
        return;
    }
    float single = static_cast<float>(value);
    // a value that only becomes whole as a float (0.99999999 is 1.0f) is written as that integer, as a
    // whole value is; above 2^23 every float is whole and the general form below already has no fraction
    if (std::fabs(single) < 8388608.0f && single == std::trunc(single)) {
        appendInteger(out, static_cast<int64_t>(single));
        return;
    }
    if (appendShortFixed(out, single)) return;
    char buffer[40];
    std::to_chars_result result;
    if (std::isfinite(single)) {
        result = std::to_chars(buffer, buffer + sizeof buffer, single);
    } else {
        // beyond single precision: "inf" would not be JSON, so keep the double's shortest form
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    }
    out.append(buffer, result.ptr);
}

void appendString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default: {
                char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(escaped, 6);
            }
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out.push_back('"');
}

void appendFloatArray(std::string& out, std::span<const float> values) {
    out.reserve(out.size() + values.size() * 10 + 2);
    out.push_back('[');
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out.push_back(',');
        appendFloat(out, values[i]);
    }
    out.push_back(']');
}

}  // namespace json

JSONValue JSONValue::floats(std::span<const float> values) {
    Array array;
    array.reserve(values.size());
    for (float v : values) array.emplace_back(v);
    return JSONValue(std::move(array));
}

JSONValue JSONValue::strings(std::span<const std::string> values) {
    Array array;
    array.reserve(values.size());
    for (const auto& v : values) array.emplace_back(v);
    return JSONValue(std::move(array));
}

JSONValue& JSONValue::push(JSONValue element) {
    if (isNull()) value_ = Array{};
    auto& array = std::get<Array>(value_);
    array.push_back(std::move(element));
    return array.back();
}

JSONValue& JSONValue::set(std::string_view key, JSONValue member) {
    if (isNull()) value_ = Object{};
    auto& object = std::get<Object>(value_);
    for (auto& [k, v] : object) {
        if (k == key) {
            v = std::move(member);
            return v;
        }
    }
    object.emplace_back(std::string(key), std::move(member));
    return object.back().second;
}

const JSONValue* JSONValue::find(std::string_view key) const {
    if (const auto* object = std::get_if<Object>(&value_)) {
        for (const auto& [k, v] : *object)
            if (k == key) return &v;
    }
    return nullptr;
}

std::string JSONValue::write() const {
    std::string out;
    writeTo(out);
    return out;
}

void JSONValue::writeTo(std::string& out) const {
    struct Writer {
        std::string& out;
        void operator()(std::monostate) { out.append("null"); }
        void operator()(bool v) { out.append(v ? "true" : "false"); }
        void operator()(int64_t v) { json::appendInteger(out, v); }
        void operator()(double v) { json::appendFloat(out, v); }
        void operator()(const std::string& v) { json::appendString(out, v); }
        void operator()(const Raw& v) { out.append(v.text); }
        void operator()(const Array& array) {
            // one growth for the common case of long number arrays instead of repeated doubling
            if (array.size() > 64) out.reserve(out.size() + array.size() * 12);
            out.push_back('[');
            bool first = true;
            for (const auto& element : array) {
                if (!first) out.push_back(',');
                first = false;
                element.writeTo(out);
            }
            out.push_back(']');
        }
        void operator()(const Object& object) {
            // std::string compares bytes as unsigned char, which is UTF-8 code point order
            std::vector<const Member*> sorted;
            sorted.reserve(object.size());
            for (const auto& member : object) sorted.push_back(&member);
            std::sort(sorted.begin(), sorted.end(), [](const Member* a, const Member* b) { return a->first < b->first; });
            out.push_back('{');
            bool first = true;
            for (const Member* member : sorted) {
                if (!first) out.push_back(',');
                first = false;
                json::appendString(out, member->first);
                out.push_back(':');
                member->second.writeTo(out);
            }
            out.push_back('}');
        }
    };
    std::visit(Writer{out}, value_);
}

}  // namespace glyptane
