/*
 * Known-answer tests for the translation request and reply: the request token, the address and
 * body builders, and the reply reader. MakeToken is checked on GBK text. TokenBytesOfUtf16 and
 * TokenOfUtf16 are checked on UTF-16 units, including lone surrogates. TokenMix is checked on its
 * operation strings directly, with the hand-worked empty-text vector as a bridge between the two
 * levels.
 */
#include <gtest/gtest.h>

#include "generate/translation.h"
#include "script/token.h"
#include "support/test_support.h"

namespace lanque {
namespace {

// Token vectors. The empty text, worked by hand from a = 406398:
//   "+-3": a + (a << 3) = 3657582;  "^+b": a ^ (a >>> 11 = 1785) = 3656087;
//   "+-f": a + (a << 15 mod 2^32 = 3838541824) = 3842197911;  ^ 2087938574 = 2574263193;
//   mod 1000000 = 263193;  263193 ^ 406398 = 145255.
// Every vector was cross-checked with tests/generate/make_token_check.js (see there how to run it).
TEST(MakeToken, KnownAnswersForGbkText) {
    // The "你好" token here equals the one for its UTF-16 form in the next test, so GBK text and the
    // same characters in UTF-16 give the same token.
    const struct {
        Text text;
        const char* token;
    } cases[] = {
        {"", "263193.145255"},      {"a", "347446.228936"},
        {"Hello", "655597.799635"}, {"é", "899527.756409"},  // a two-byte UTF-8 character
        {"你好", "916876.773874"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeToken(c.text), c.token) << c.text;
    }
}

TEST(MakeToken, Utf16WalkHandlesSurrogates) {
    // A valid pair becomes one four-byte UTF-8 sequence, while an unpaired surrogate is encoded on
    // its own as three bytes and still takes part in the token.
    const struct {
        std::u16string units;
        const char* bytes;
        const char* token;
    } cases[] = {
        {u"\U0001F600", "\xF0\x9F\x98\x80", "528635.926597"},  // a pair: one four-byte character
        {std::u16string{0xD83D, u'a'},
         "\xED\xA0\xBD"
         "a",
         "552254.941632"},                                          // lone high surrogate
        {std::u16string{0xDE00}, "\xED\xB8\x80", "965324.559538"},  // lone low surrogate
        {u"\u4F60\u597D", "\xE4\xBD\xA0\xE5\xA5\xBD", "916876.773874"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenBytesOfUtf16(c.units), c.bytes);
        EXPECT_EQ(TokenOfUtf16(c.units), c.token);
    }
}

TEST(MakeToken, MixReadsGroupsOfThreeAndIgnoresATrailingPart) {
    // The full string gives the "+-f" step of the hand-worked vector. Dropping the trailing "^+"
    // leaves only "+-3", so the result is 406398 + 406398 * 8 = 3657582.
    EXPECT_EQ(TokenMix(406398, "+-3^+b+-f"), 3842197911u);
    EXPECT_EQ(TokenMix(406398, "+-3^+"), 3657582u);
    // 0x80000000 << 1 wraps to 0, so a + 0 leaves 0x80000000.
    EXPECT_EQ(TokenMix(0x80000000u, "+-1"), 0x80000000u);             // the left shift drops bit 32
    // Shifting all ones right by 15 with zero fill gives 0x1FFFF (17 bits), which is then XORed
    // back in.
    EXPECT_EQ(TokenMix(0xFFFFFFFFu, "^+f"), 0xFFFFFFFFu ^ 0x1FFFFu);  // logical right shift
}

// The two directions differ in client, source and target languages and several trailing
// parameters; the token always comes last as tk.
TEST(TranslationRequest, AddressPerDirection) {
    Endpoints endpoints;
    endpoints.translate = "http://127.0.0.1:18602";
    EXPECT_EQ(
        TranslationAddress(endpoints, Direction::ChineseToEnglish, "263193.145255"),
        "http://127.0.0.1:18602/translate_a/single?client=webapp&sl=auto&tl=en&hl=zh-CN&dt=at&dt=bd&dt=ex"
        "&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t&dt=gt&otf=2&ssel=0&tsel=0&kc=1&tk=263193.145255");
    EXPECT_EQ(
        TranslationAddress(endpoints, Direction::EnglishToChinese, "1.2"),
        "http://127.0.0.1:18602/translate_a/single?client=t&sl=en&tl=zh-CN&hl=zh-CN&dt=at&dt=bd&dt=ex"
        "&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t&ie=UTF-8&oe=UTF-8&source=bh&ssel=0&tsel=0&kc=1&tk=1.2");
    // Both an out-of-range value and a negative one give an empty address.
    EXPECT_EQ(TranslationAddress(endpoints, static_cast<Direction>(2), "1.2"), "");
    EXPECT_EQ(TranslationAddress(endpoints, static_cast<Direction>(-1), "1.2"), "");
}

TEST(TranslationRequest, BodyIsPercentEncodedUtf8) {
    EXPECT_EQ(TranslationBody(""), "q=");
    // Letters, digits, '-' and '.' pass unchanged. Space becomes %20 rather than '+', and '_',
    // '~', CR and LF are all percent-encoded.
    EXPECT_EQ(TranslationBody("你好 a-b.c_~\r\n"), "q=%E4%BD%A0%E5%A5%BD%20a-b.c%5F%7E%0D%0A");
}

// Each segment's first element is taken when it is a string, and every such element is
// concatenated. Segments with a missing or non-string first element are skipped. Each piece is
// percent-decoded, and a malformed escape such as "%zz" is kept as written. An object with key "0"
// is accepted like the array. Empty input, non-JSON input, and a top level without segment arrays
// all give empty text.
TEST(TranslationReply, SegmentsAreJoinedAndNonStringsSkipped) {
    const struct {
        std::string reply;  // UTF-8, as it comes from the network
        Text expected;      // GBK
    } cases[] = {
        {test::Utf8(u8R"([[["Hello","你好"],["World","世界"]],null,"zh-CN"])"), "HelloWorld"},
        {test::Utf8(u8R"([[["Hello","你好"],["World","世界"],[null,null,"x"]],null,"zh-CN"])"), "HelloWorld"},
        {test::Utf8(u8R"([[["你好，","Hello, "],["世界。","world."]],,"en"])"), "你好，世界。"},
        {R"([[["a",,],[,"x"],[7]],,"en"])", "a"},
        {R"([[["%41B"],["100%zz"]]])", "AB100%zz"},
        {R"([[["%E4%BD%A0"]]])", "你"},  // a percent-encoded UTF-8 character
        {"", ""},
        {"<html>error</html>", ""},
        {R"({"0":[["x"]]})", "x"},
        {R"([[]])", ""},
        {R"([["not a segment"]])", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadTranslationReply(c.reply), c.expected) << c.reply;
    }
}

}  // namespace
}  // namespace lanque
