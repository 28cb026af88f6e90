/*
 * Appends single JSON values to the end of a caller's string, which is the only state involved.
 * Commas between values and the braces of objects are the caller's job; only appendFloats places
 * its own brackets and commas. Numbers go through std::to_chars, which ignores the locale, so the
 * decimal sign is a point everywhere.
 */
#include "engine/format/json/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace glyptane::engine::json {

void appendInteger(std::string& out, int64_t value) {
    // The longest int64 text, -9223372036854775808, has 20 characters; to_chars adds no
    // terminating zero, hence the append up to result.ptr.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendFloat(std::string& out, float value) {
    if (std::isnan(value)) {
        out.append("\"nan\"");
        return;
    }
    if (std::isinf(value)) {
        out.append(value > 0 ? "\"inf\"" : "\"-inf\"");
        return;
    }
    // Zero is below the plain range tested further down, so without this branch it would come out
    // in exponent form.
    if (value == 0) {
        out.append(std::signbit(value) ? "-0" : "0");
        return;
    }
    char buffer[48];
    const float magnitude = std::fabs(value);
    if (magnitude >= 0.0001f && magnitude < 16777216.0f) {
        // fixed notation without a precision is the shortest round-trip text in fixed form
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        out.append(buffer, result.ptr);
        return;
    }
    // scientific: shortest digits, then the exponent rewritten as a sign and digits without padding
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* end = result.ptr;
    const char* e = static_cast<const char*>(std::memchr(buffer, 'e', size_t(end - buffer)));
    // Copies the digits and the e. For 2.5e+07 that is "2.5e"; then the sign is written, the
    // padding zero skipped and 7 appended, giving 2.5e+7. The loop stops before the last digit, so
    // an exponent keeps at least one.
    out.append(buffer, size_t(e + 1 - buffer));
    const char* p = e + 1;
    out.push_back(*p == '-' ? '-' : '+');
    if (*p == '-' || *p == '+') ++p;
    while (p + 1 < end && *p == '0') ++p;
    out.append(p, end);
}

void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append(std::isnan(value) ? "\"nan\"" : value > 0 ? "\"inf\"" : "\"-inf\"");
        return;
    }
    // Below 9e15, which is under 2^53, a whole double converts to int64 exactly.
    if (value == std::trunc(value) && std::fabs(value) < 9e15) {
        appendInteger(out, static_cast<int64_t>(value));
        return;
    }
    char buffer[48];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because bytes of multi-byte UTF-8 characters would be negative in a signed
        // char and pass for control characters.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Plain text is copied in runs: everything since the last escaped byte goes out in one
        // append, and the next run starts after this byte.
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default: {
                const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(escaped, 6);
            }
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out.push_back('"');
}

void appendBool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

void appendFloats(std::string& out, std::span<const float> values) {
    out.reserve(out.size() + values.size() * 10 + 2);
    out.push_back('[');
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out.push_back(',');
        appendFloat(out, values[i]);
    }
    out.push_back(']');
}

void appendVec3(std::string& out, Vec3 v) {
    const float values[3] = {v.x, v.y, v.z};
    appendFloats(out, values);
}

}  // namespace glyptane::engine::json
