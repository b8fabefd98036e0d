#include "text/numbers.h"

#include <climits>

namespace lanque {

namespace {

// Length of the blank at the start of text: ASCII blank or tab (1), GBK full-width blank (2), else 0.
std::size_t BlankLength(std::string_view text) {
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) {
        return 1;
    }
    if (text.size() >= 2 && text[0] == '\xA1' && text[1] == '\xA1') {
        return 2;
    }
    return 0;
}

}  // namespace

int IntegerValue(std::string_view text) {
    for (std::size_t blank = BlankLength(text); blank > 0; blank = BlankLength(text)) {
        text.remove_prefix(blank);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;  // clamped below; stops the growth
        }
    }
    if (negative) {
        return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    }
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

}  // namespace lanque
