#include "core/exchange/ExportNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace glyptane {

namespace {

void appendInteger(std::string& out, int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

namespace detail {

void appendExportNumberByDefinition(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    double v = std::round(value * 100000.0) / 100000.0;
    // a value so large that scaling it overflowed cannot be written as a number either
    if (v == 0 || !std::isfinite(v)) {
        out += '0';
        return;
    }
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        appendInteger(out, int64_t(v));
        return;
    }
    // fixed notation of the largest double needs 309 digits before the point
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string_view text(buffer, size_t(result.ptr - buffer));
    if (text.find('e') != std::string_view::npos) {
        result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 5);
        text = std::string_view(buffer, size_t(result.ptr - buffer));
    }
    // only fraction digits are trimmed: the zeros of a whole number are its value
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') text.remove_suffix(1);
        if (text.back() == '.') text.remove_suffix(1);
    }
    out += text;
}

}  // namespace detail

void appendExportNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    const double scaled = std::round(value * 100000.0);
    // Below 1e15 hundred-thousandths the rounded value is the decimal n / 100000 with at most 15
    // significant digits, which is exactly what the shortest round-trip form of the double nearest to it
    // prints; so the digits of n with the point put in give the same text without formatting a double.
    if (!(std::fabs(scaled) < 1e15)) {
        detail::appendExportNumberByDefinition(out, value);
        return;
    }
    int64_t n = int64_t(scaled);
    if (n == 0) {
        out += '0';
        return;
    }
    // digits written backwards from the end of a buffer, then appended at once
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* at = end;
    const bool negative = n < 0;
    uint64_t magnitude = negative ? uint64_t(-n) : uint64_t(n);
    uint64_t fraction = magnitude % 100000;
    magnitude /= 100000;
    if (fraction != 0) {
        int digits = 5;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        for (; digits > 0; --digits) {
            *--at = char('0' + fraction % 10);
            fraction /= 10;
        }
        *--at = '.';
    }
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--at = '-';
    out.append(at, size_t(end - at));
}

std::string exportNumber(double value) {
    std::string text;
    appendExportNumber(text, value);
    return text;
}

void appendGLTFNumber(std::string& out, float value) {
    if (!std::isfinite(value) || value == 0) {
        out += '0';
        return;
    }
    if (std::fabs(value) < 1e7f && value == std::trunc(value)) {
        appendInteger(out, int64_t(value));
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace glyptane
