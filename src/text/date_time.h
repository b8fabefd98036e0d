#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace lanque {

// A local calendar time, to the second.
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    static DateTime Now();
    bool operator==(const DateTime&) const = default;
};

// "2020-06-08 09:05:03", or a date alone ("2020-06-08", midnight); nothing for any other text or
// for a date or time that does not exist.
std::optional<DateTime> ParseDateTime(std::string_view text);

// Kind 1: "2020-06-08"; kind 2: "09:05:03"; any other kind (0 by default): date, a blank, time.
// The time defaults to now.
Text FormatTime(std::optional<DateTime> time = {}, std::optional<int> kind = {});

}  // namespace lanque
