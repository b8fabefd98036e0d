/*
 * Checks the test helpers for GBK text: GbkForDisplay shows GBK as quoted UTF-8 with C-style
 * escapes, and GbkEqual compares two texts or two lists of texts, failing with a message that
 * shows the texts.
 */
#include <gtest/gtest.h>

#include "support/gbk_assert.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::GbkEqual;
using test::GbkForDisplay;
using test::Utf8;

TEST(GbkAssert, ShowsGbkAsUtf8WithEscapes) {
    EXPECT_EQ(GbkForDisplay("中文\r\n\"a\\\t"), Utf8(u8"\"中文\\r\\n\\\"a\\\\\\t\""));
    // A lone lead byte and a byte pair outside GBK stay visible as bytes.
    EXPECT_EQ(GbkForDisplay("a\xD6"), "\"a\\xD6\"");
    EXPECT_EQ(GbkForDisplay("\xFF\xFF"), "\"\\xFF\\xFF\"");
}

TEST(GbkAssert, RefusesUnequalTextsAndNamesBothSides) {
    EXPECT_TRUE(GbkEqual("a", "b", "任务已停止", "任务已停止"));
    const testing::AssertionResult differs = GbkEqual("a", "b", "任务已停止", "任务已开始");
    ASSERT_FALSE(differs);
    EXPECT_NE(std::string(differs.message()).find(Utf8(u8"\"任务已开始\"")), std::string::npos);
    // Lists of different lengths differ even when their shared start matches.
    EXPECT_FALSE(GbkEqual("a", "b", std::vector<Text>{"甲"}, std::vector<Text>{"甲", "乙"}));
    EXPECT_TRUE(GbkEqual("a", "b", std::vector<Text>{"甲", "乙"}, std::vector<Text>{"甲", "乙"}));
}

}  // namespace
}  // namespace lanque
