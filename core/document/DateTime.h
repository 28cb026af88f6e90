#pragma once
// Dates of the document (createdAt, modifiedAt): whole seconds since 1970-01-01T00:00:00Z, UTC.
//
// Written as ISO 8601 text with a "Z" suffix and whole seconds ("2026-03-14T09:26:53Z"). Read from that
// text, from ISO text with fractional seconds or a numeric offset ("+01:00"), or from a JSON number of
// seconds since 2001-01-01T00:00:00Z; every reading is truncated (towards the past) to whole seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glyptane {

struct Date {
    int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// Seconds between 1970-01-01 and 2001-01-01, the reference of numeric dates.
inline constexpr int64_t kSecondsFrom1970To2001 = 978307200;

// The current time, truncated to whole seconds.
Date currentDate();
// Test hook: currentDate() answers this date from now on; nullopt goes back to the system clock.
void setClockForTesting(std::optional<Date> fixed);

std::string isoText(Date date);
// nullopt when the text is not an ISO 8601 date and time (years 0001 to 9999).
std::optional<Date> parseISODate(std::string_view text);
// nullopt when the number is not finite or lies outside years 0001 to 9999.
std::optional<Date> dateFromSecondsSince2001(double seconds);

}  // namespace glyptane
