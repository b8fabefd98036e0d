#include <string>

#include <gtest/gtest.h>

#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"
#include "text/file_text.h"

namespace lanque {
namespace {

// Bytes that read both as GBK and as UTF-8 are taken in the reading that gives Chinese text: GBK "模小"
// (C4 A3 D0 A1) read as UTF-8 is "ģС", and UTF-8 "价格" read as GBK is "浠锋牸".
TEST(FileTextAsGbk, TextThatReadsAsBothGbkAndUtf8IsTakenInTheReadingThatGivesChinese) {
    const std::string gbkWords = "模小\r\n山水\r\n平台\r\n女士----x\r\n图片\r\n通知\r\n";
    const std::string utf8Words = test::Utf8(u8"价格\r\n模小\r\n你好\r\n");
    std::string longGbk;
    std::string longUtf8;
    for (int i = 0; i < 2000; ++i) {
        longGbk += gbkWords;
        longUtf8 += utf8Words;
    }
    ASSERT_TRUE(IsValidUtf8(longGbk));
    struct Case {
        const char* name;
        std::string bytes;
        Text text;
    } cases[] = {
        {"short GBK", "模小", "模小"},
        {"GBK lines", gbkWords, gbkWords},
        {"long GBK", longGbk, longGbk},
        {"short UTF-8 that is GBK too", test::Utf8(u8"价格"), "价格"},
        {"UTF-8 lines", utf8Words, "价格\r\n模小\r\n你好\r\n"},
        {"long UTF-8", longUtf8, Utf8ToGbk(longUtf8)},
        {"a byte-order mark decides", "\xEF\xBB\xBF" + test::Utf8(u8"café"), Utf8ToGbk(test::Utf8(u8"café"))},
    };
    for (const Case& c : cases) {
        const Text text = FileTextAsGbk(c.bytes);
        EXPECT_TRUE(text == c.text) << c.name << ": " << test::GbkForDisplay(text.substr(0, 60));
    }
}

}  // namespace
}  // namespace lanque
