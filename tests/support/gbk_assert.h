#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.h"

// EXPECT_EQ / ASSERT_EQ for GBK texts (and lists of them): on failure both sides are shown as UTF-8
// text, so a failing case on Chinese text reads as Chinese instead of escaped bytes.
#define EXPECT_GBK_EQ(first, second) EXPECT_PRED_FORMAT2(::lanque::test::GbkEqual, first, second)
#define ASSERT_GBK_EQ(first, second) ASSERT_PRED_FORMAT2(::lanque::test::GbkEqual, first, second)

namespace lanque::test {

// A GBK text as a quoted UTF-8 line with control characters escaped; bytes that are not GBK are shown
// as \xNN.
std::string GbkForDisplay(std::string_view gbk);

testing::AssertionResult GbkEqual(const char* firstExpression, const char* secondExpression,
                                  std::string_view first, std::string_view second);
testing::AssertionResult GbkEqual(const char* firstExpression, const char* secondExpression,
                                  const std::vector<Text>& first, const std::vector<Text>& second);

}  // namespace lanque::test
