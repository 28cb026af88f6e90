/*
 * Converts between UTC seconds since 1970, calendar dates and ISO 8601 text. Both directions go
 * through a day count: parsing turns year, month and day into days and adds the time, while
 * formatting splits the seconds into days and a remainder. The current time comes from the system
 * clock unless a fixed one has been set.
 */
#include "core/document/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace glyptane {

namespace {

std::optional<Date> g_fixedClock;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last. For 2024-02-29, y becomes 2023
    // and doy is 337 + 29 - 1 = 365.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, so yoe stays within 0 to
    // 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: for doe = 146096 it gives 145999 / 365 = 399, where leaving it out would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

// Rounds towards negative infinity for a positive b. One second before 1970 is day -1, leaving
// 86399 seconds in the day, or 23:59:59; plain division would give day 0 and a negative time.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

const int64_t kFirst = daysFromCivil(1, 1, 1) * 86400;
const int64_t kLast = daysFromCivil(10000, 1, 1) * 86400 - 1;

// Reads exactly count decimal digits, refusing signs, spaces and text that is too short. On
// failure, out may hold a partial value.
bool digits(std::string_view text, size_t at, size_t count, int64_t& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

Date currentDate() {
    if (g_fixedClock) return *g_fixedClock;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return Date{int64_t(now.tv_sec)};
}

void setClockForTesting(std::optional<Date> fixed) { g_fixedClock = fixed; }

std::string isoText(Date date) {
    // Clamping to the years 1 to 9999 keeps the year at four digits, which parseISODate requires.
    const int64_t seconds = date.seconds < kFirst ? kFirst : date.seconds > kLast ? kLast : date.seconds;
    const int64_t days = floorDiv(seconds, 86400);
    const int64_t inDay = seconds - days * 86400;
    int64_t y, m, d;
    civilFromDays(days, y, m, d);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long)y, (long long)m,
                  (long long)d, (long long)(inDay / 3600), (long long)(inDay / 60 % 60), (long long)(inDay % 60));
    return text;
}

std::optional<Date> parseISODate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM|+HHMM|-HHMM)
    int64_t y, mo, d, h, mi, s;
    // The length test comes before the first direct index, so short-circuiting keeps the later
    // reads inside the text.
    if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table. Second 60 is accepted for leap seconds and
    // rolls into the next minute in the final sum.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    size_t at = 19;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == start) return std::nullopt;  // fractions are dropped: truncation to whole seconds
    }
    int64_t offset = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int64_t sign = text[at] == '+' ? 1 : -1;
        int64_t oh, om;
        if (!digits(text, at + 1, 2, oh)) return std::nullopt;
        size_t minutesAt = at + 3;
        if (minutesAt < text.size() && text[minutesAt] == ':') ++minutesAt;
        if (!digits(text, minutesAt, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // "+05:30" gives 19800 seconds. The offset is subtracted at the end because local time
        // ahead of UTC corresponds to an earlier UTC time.
        offset = sign * (oh * 3600 + om * 60);
        at = minutesAt + 2;
    } else {
        return std::nullopt;  // a date without a zone is ambiguous
    }
    // Anything left after the zone rejects the whole text.
    if (at != text.size()) return std::nullopt;
    return Date{daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset};
}

std::optional<Date> dateFromSecondsSince2001(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double since1970 = std::floor(seconds) + double(kSecondsFrom1970To2001);
    // The range is checked while the value is still a double, because converting one that does not
    // fit int64_t is undefined.
    if (since1970 < double(kFirst) || since1970 > double(kLast)) return std::nullopt;
    return Date{int64_t(since1970)};
}

}  // namespace glyptane
