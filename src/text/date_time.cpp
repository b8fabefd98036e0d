/*
 * Reads and writes local calendar times in the fixed form "YYYY-MM-DD hh:mm:ss". ParseDateTime
 * reads fixed-width fields with ReadNumber and ReadSeparator, which share one moving position, and
 * then checks the ranges. FormatTime zero-pads each field with Padded.
 */
#include "text/date_time.h"

#include <charconv>
#include <ctime>
#include <string>

namespace lanque {

namespace {

// Reads exactly width digits at pos, then moves pos past them.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    if (text.size() < pos + width) {
        return false;
    }
    const char* first = text.data() + pos;
    const auto [end, error] = std::from_chars(first, first + width, value);
    // Only digits pass: from_chars would accept a leading minus, and stopping early makes a field
    // such as "6-" in "2020-6-08" fail.
    if (error != std::errc() || end != first + width || *first == '-' || *first == '+') {
        return false;
    }
    pos += width;
    return true;
}

bool ReadSeparator(std::string_view text, std::size_t& pos, char separator) {
    if (pos >= text.size() || text[pos] != separator) {
        return false;
    }
    ++pos;
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The Gregorian leap rule: 2000 and 2024 are leap years, 1900 is not. month must be 1-12.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The last width characters of "0" followed by the value in decimal.
Text Padded(int value, std::size_t width) {
    Text digits = "0" + std::to_string(value);
    // For example, 7 at width 2 gives "07", and 2024 at width 4 gives "02024" cut to "2024".
    return digits.size() > width ? digits.substr(digits.size() - width) : digits;
}

}  // namespace

DateTime DateTime::Now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
    DateTime t;
    std::size_t pos = 0;
    if (!ReadNumber(text, pos, 4, t.year) || !ReadSeparator(text, pos, '-') ||
        !ReadNumber(text, pos, 2, t.month) || !ReadSeparator(text, pos, '-') ||
        !ReadNumber(text, pos, 2, t.day)) {
        return std::nullopt;
    }
    // A date alone stops here, with hour, minute and second at 0. Anything after the date must be
    // exactly " hh:mm:ss" up to the end.
    if (pos != text.size() &&
        (!ReadSeparator(text, pos, ' ') || !ReadNumber(text, pos, 2, t.hour) ||
         !ReadSeparator(text, pos, ':') || !ReadNumber(text, pos, 2, t.minute) ||
         !ReadSeparator(text, pos, ':') || !ReadNumber(text, pos, 2, t.second) || pos != text.size())) {
        return std::nullopt;
    }
    // Short-circuiting keeps DaysInMonth from running with a month outside 1-12. "2023-02-29"
    // fails and "2024-02-29" passes.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 59) {
        return std::nullopt;
    }
    return t;
}

Text FormatTime(std::optional<DateTime> time, std::optional<int> kind) {
    // With no time given, the current local time is formatted.
    const DateTime t = time ? *time : DateTime::Now();
    Text date = Padded(t.year, 4) + "-" + Padded(t.month, 2) + "-" + Padded(t.day, 2);
    Text clock = Padded(t.hour, 2) + ":" + Padded(t.minute, 2) + ":" + Padded(t.second, 2);
    switch (kind.value_or(0)) {
        case 1:
            return date;
        case 2:
            return clock;
        default:
            return date + " " + clock;
    }
}

}  // namespace lanque
