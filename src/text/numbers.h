#pragma once

#include <string_view>

// Numbers typed into the window's edit boxes.
namespace lanque {

// The integer value of a text as a count box reads it: blanks (ASCII, tab, full-width) before the
// number are skipped, then an optional sign and the decimal digits up to the first other character.
// Text that holds no number there gives 0 ("abc", "", "-"); "12abc" gives 12, " 3.9" gives 3; values
// beyond the range of int are clamped to it.
int IntegerValue(std::string_view text);

}  // namespace lanque
