/*
 * Checks the translation service. TranslateUtf8 is run directly both ways with its glossary.
 * TranslationToken is compared with the program's MakeToken and with AnswerTranslation's token
 * check. TranslateServiceTest sends requests built by the program's own TranslationAddress and
 * TranslationBody to a running service and reads the replies with ReadTranslationReply. The
 * program side works in GBK and the service side in UTF-8, so the token tests convert with
 * GbkToUtf8 before comparing.
 */
#include <gtest/gtest.h>

#include "generate/translation.h"
#include "running_services.h"
#include "services/translate_service.h"
#include "services/translation_token.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using services::TranslateUtf8;
using test::Utf8;

// Each case goes to English and back; a character with no entry becomes u and its four hex digits,
// as 的 becomes u7684, and the way back restores it, while glossary words can come back as another
// word (你好 returns as 您好).
TEST(TranslateEngine, TranslatesBothWaysWithTheGlossary) {
    struct Case {
        std::u8string_view chinese;
        std::string_view english;
        std::u8string_view back;
    } const cases[] = {
        {u8"", "", u8""},
        {u8"你好，世界。", "hello, world. ", u8"您好，世界。"},
        {u8"我们的文章非常重要！", "we u7684 article very important! ", u8"咱们的文稿十分关键！"},
        {u8"中文abc", "u4E2Du6587 abc", u8"中文abc"},
        {u8"100%原创", "100% original", u8"100%原创"},
    };
    for (const Case& c : cases) {
        const std::string english = TranslateUtf8(Utf8(c.chinese), services::TranslateTo::English);
        EXPECT_EQ(english, c.english) << Utf8(c.chinese);
        EXPECT_EQ(TranslateUtf8(english, services::TranslateTo::Chinese), Utf8(c.back)) << english;
    }
}

// Hello is matched although capitalised, words with no entry stay in English, and the spaces next
// to a translated word are dropped while the one between brave and new is kept.
TEST(TranslateEngine, EnglishWordsOutsideTheGlossaryStay) {
    EXPECT_EQ(TranslateUtf8("Hello brave new world.", services::TranslateTo::Chinese),
              Utf8(u8"您好brave new世界。"));
}

// The stand-in's own token against the program's: they must agree on every text the program can send, and
// the stand-in must refuse any other token.
TEST(TranslationToken, AgreesWithTheProgramsTokenAndRefusesAWrongOne) {
    // Two thousand numbered paragraphs give a long text mixing Chinese, digits, punctuation and CR
    // LF.
    Text longText;
    for (int i = 0; i < 2000; ++i) {
        longText += "岚雀AI原创，第" + std::to_string(i) + "段。\r\n";
    }
    const Text texts[] = {
        "",
        "a",
        "Hello, world! 100% ~_-.",
        "你好",
        "我们的文章非常重要！搜索引擎优化。",
        "é·×",  // two-byte UTF-8 characters
        "中文abc\r\n\t",
        longText,
    };
    // The token from the UTF-8 side must equal MakeToken's on the GBK side, and AnswerTranslation
    // must accept it with 200.
    for (const Text& text : texts) {
        const std::string utf8 = GbkToUtf8(text);
        const Text token = MakeToken(text);
        EXPECT_EQ(services::TranslationToken(utf8), token) << utf8.substr(0, 60);
        const std::string body = TranslationBody(text);
        EXPECT_EQ(services::AnswerTranslation("auto", "en", token, body).status, 200) << utf8.substr(0, 60);
        Text wrong = token;
        // Only the last character changes, between '0' and '1', so the refusal shows that the
        // whole token is compared.
        wrong.back() = wrong.back() == '0' ? '1' : '0';
        EXPECT_EQ(services::AnswerTranslation("auto", "en", wrong, body).status, 403) << utf8.substr(0, 60);
    }
    // Known answers shared with the program's token tests and tests/generate/make_token_check.js.
    EXPECT_EQ(services::TranslationToken(""), "263193.145255");
    EXPECT_EQ(services::TranslationToken(Utf8(u8"你好")), "916876.773874");
    // The emoji lies outside the Basic Multilingual Plane, so this covers a four-byte UTF-8
    // character.
    EXPECT_EQ(services::TranslationToken(Utf8(u8"\U0001F600")), "528635.926597");
}

class TranslateServiceTest : public test::RunningServices {
protected:
    // One request as the program sends it: its address, token and body; the reply read by its own reader.
    Text Translate(const Text& gbk, Direction direction, const Text& token, int& status) {
        Endpoints endpoints;
        // Only the translate base is filled in; TranslationAddress builds the full address from
        // it.
        endpoints.translate = Base(services::Service::Translate);
        const Text address = TranslationAddress(endpoints, direction, token);
        auto client = Client(services::Service::Translate);
        // The base prefix is cut off because the client is already bound to the service's host and
        // port and needs the path and query only.
        auto reply = client.Post(address.substr(endpoints.translate.size()), TranslationBody(gbk),
                                 "application/x-www-form-urlencoded");
        // -1 marks a request that got no reply at all; the text is empty then.
        status = reply ? reply->status : -1;
        return reply ? ReadTranslationReply(reply->body) : Text();
    }
};

// The English is translated back twice, and the second result must match the first.
TEST_F(TranslateServiceTest, RoundTripIsReproducible) {
    const Text source = "我们的文章非常重要！搜索引擎优化，100%原创。";
    int status = 0;
    const Text english = Translate(source, Direction::ChineseToEnglish, MakeToken(source), status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(english, "we u7684 article very important! search engine optimize, 100% original. ");
    const Text back = Translate(english, Direction::EnglishToChinese, MakeToken(english), status);
    EXPECT_EQ(status, 200);
    EXPECT_GBK_EQ(back, "咱们的文稿十分关键！检索引擎优化，100%原创。");
    EXPECT_GBK_EQ(Translate(english, Direction::EnglishToChinese, MakeToken(english), status), back);
}

TEST_F(TranslateServiceTest, ArticleSizedTextIsTranslated) {
    Text source;
    while (source.size() < 20 * 1024) {
        source += "你好，世界。";
    }
    int status = 0;
    const Text english = Translate(source, Direction::ChineseToEnglish, MakeToken(source), status);
    EXPECT_EQ(status, 200);
    // Each 你好，世界。 is six two-byte GBK characters, 12 bytes, and becomes the 14-byte hello, world.
    // ; the loop stops at 1707 repeats (20484 bytes), so the English must be 1707 × 14 = 23898
    // bytes.
    EXPECT_EQ(english.size(), source.size() / 12 * std::string("hello, world. ").size());
}

// A token made for another text and an empty token are both refused with 403 and an empty text.
TEST_F(TranslateServiceTest, WrongTokenIsRefused) {
    const Text source = "你好";
    int status = 0;
    EXPECT_GBK_EQ(Translate(source, Direction::ChineseToEnglish, MakeToken("你"), status), "");
    EXPECT_EQ(status, 403);
    EXPECT_EQ(Translate(source, Direction::ChineseToEnglish, "", status), "");
    EXPECT_EQ(status, 403);
}

TEST_F(TranslateServiceTest, EmptyTextIsAnswered) {
    int status = 0;
    EXPECT_EQ(Translate("", Direction::ChineseToEnglish, MakeToken(""), status), "");
    EXPECT_EQ(status, 200);
}

// The reply must start with one array entry per sentence, holding translation, source, two nulls
// and 1; rfind at position 0 tests for a prefix.
TEST_F(TranslateServiceTest, ReplyHasOneSegmentPerSentence) {
    const std::string reply =
        services::TranslationReply(Utf8(u8"你好。世界！"), services::TranslateTo::English);
    EXPECT_EQ(
        reply.rfind(Utf8(u8R"([[["hello. ","你好。",null,null,1],["world! ","世界！",null,null,1]],)"), 0),
        0u)
        << reply;
}

// The first request sends its text under x instead of q, and the second asks for fr as the target;
// both must get 400.
TEST_F(TranslateServiceTest, BadRequestsAreRefused) {
    auto client = Client(services::Service::Translate);
    const std::string token = MakeToken("a");
    auto noQuery = client.Post("/translate_a/single?sl=auto&tl=en&tk=" + token, "x=a",
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(noQuery);
    EXPECT_EQ(noQuery->status, 400);
    auto badLanguage = client.Post("/translate_a/single?sl=auto&tl=fr&tk=" + token, "q=a",
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(badLanguage);
    EXPECT_EQ(badLanguage->status, 400);
}

}  // namespace
}  // namespace lanque
