/*
 * Checks that IntegerValue reads the integer at the start of a text after blanks (full-width ones
 * included) and an optional sign, gives 0 when no digit follows, and clamps values past the int
 * range to its ends.
 */
#include <gtest/gtest.h>

#include "text/numbers.h"
#include "text/text.h"

namespace lanque {
namespace {

TEST(IntegerValue, ReadsTheLeadingNumber) {
    const struct {
        Text text;
        int value;
    } cases[] = {
        {"3", 3},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"0", 0},
        {"12abc", 12},
        {" 3.9", 3},
        {"\t +7", 7},
        {"　5", 5},  // a full-width blank first
        {"-2", -2},
        {"a1", 0},
        {"1 2", 1},
        {"2147483647", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntegerValue(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace lanque
