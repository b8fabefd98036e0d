/*
 * Tests for turning a fetched page into article text and metadata, and for reading a publication
 * date out of free text. Each test builds a page as a string and passes it to ExtractPageArticle
 * as the first of three fields. The other two fields stay empty, except that one test puts a reply
 * header in the third. The second argument chooses the output encoding: UTF-8 unless the default
 * GBK is being checked. Results are compared on body, title, date, charset and failure. The
 * paragraphs kFirst, kSecond and kThird serve both as page content and as the expected body.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/article_extractor.h"
#include "extract/publish_date.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::Utf8;

// Starts with two full-width spaces, the paragraph indent; ExpectedBody shows them dropped while
// the space after 本报讯 is kept.
const std::string kFirst = Utf8(
    u8"　　本报讯 "
    u8"今天上午，市政府召开新闻发布会，介绍了今年上半年全市经济运行的情况，各项主要指标保持平稳增长。");
const std::string kSecond = Utf8(
    u8"据介绍，上半年全市地区生产总值同比增长百分之六点五，工业、服务业和消费都好于预期，就业形势总体稳定。");
// An English paragraph, so the body has to keep text in both scripts.
const std::string kThird =
    "Officials said the figures, published on Tuesday, were better than expected, and that exports had "
    "recovered strongly after a weak start to the year.";

// An article page with what stands around articles on real sites: navigation, a share bar, related links,
// comments, an editor's line, a copyright footer and scripts.
std::string NewsPage() {
    // Twelve links, used in both the navigation block and the related block, so the page carries
    // far more link text than the article must keep.
    std::string links;
    for (int i = 0; i < 12; ++i)
        links += "<li><a href=\"/n" + std::to_string(i) + "\">" + Utf8(u8"相关新闻标题第") +
                 std::to_string(i) + "</a></li>";
    // The script in the head hides markup inside a string and the one in the second paragraph
    // writes a <p>; neither may turn up as text. The published_time meta is where the expected
    // date comes from.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
           Utf8(u8"上半年经济平稳增长_新闻中心") +
           "</title><meta property=\"article:published_time\" content=\"2019-11-19T08:00:00+08:00\">"
           "<script>var s = '<div>not text</div>';</script><style>p { color: red }</style></head><body>"
           "<div id=\"nav\"><ul>" +
           links +
           "</ul></div>"
           "<div class=\"main\"><h1>" +
           Utf8(u8"上半年经济平稳增长") +
           "</h1>"
           "<div class=\"share-bar\"><a href=\"#\">" +
           Utf8(u8"分享到微博") +
           "</a> <a href=\"#\">Twitter</a></div>"
           "<div class=\"article-content\"><p>" +
           kFirst + "</p><p>" + kSecond + "<script>document.write('<p>ad</p>');</script></p><p>" + kThird +
           "</p>"
           "<p>" +
           Utf8(u8"（责任编辑：张三）") +
           "</p></div>"
           "<div class=\"related\"><h3>" +
           Utf8(u8"相关阅读") + "</h3><ul>" + links +
           "</ul></div>"
           "<div id=\"comments\"><p>" +
           Utf8(u8"网友评论：写得很好，支持一下，希望以后多报道这样的新闻。") +
           "</p></div>"
           "</div><div class=\"footer\">Copyright &copy; 2019 " +
           Utf8(u8"新闻网 版权所有") +
           "</div>"
           "</body></html>";
}

// Paragraphs are joined by one blank line; the editor's line inside the article block is not part
// of the expected body.
std::string ExpectedBody() {
    return Utf8(
               u8"本报讯 "
               u8"今天上午，市政府召开新闻发布会，介绍了今年上半年全市经济运行的情况，各项主要指标保持平稳增"
               u8"长。") +
           "\n\n" + kSecond + "\n\n" + kThird;
}

TEST(ArticleExtractor, KeepsTheArticleAndLeavesNavigationSharingCommentsAndFootersOut) {
    // With UTF-8 asked for, the body is compared byte for byte, and the date
    // 2019-11-19T08:00:00+08:00 is cut to the day.
    const ExtractedArticle article = ExtractPageArticle({NewsPage(), "", ""}, TextEncoding::Utf8);
    EXPECT_EQ(article.body, ExpectedBody());
    EXPECT_EQ(article.title, Utf8(u8"上半年经济平稳增长"));
    EXPECT_EQ(article.date, "2019-11-19");
    // The charset is reported in the same lower-case form as the page declares it.
    EXPECT_EQ(article.charset, "utf-8");
    EXPECT_TRUE(article.failure.empty());
}

TEST(ArticleExtractor, GivesGbkWithTheProgramsLineBreaksByDefault) {
    // Without an encoding argument the result is GBK, and paragraphs are separated by CRLF pairs
    // instead of bare line feeds.
    const ExtractedArticle article = ExtractPageArticle({NewsPage(), "", ""});
    std::string expected = ExpectedBody();
    // The next search starts at at + 4, past the four bytes just written, so a replacement is
    // never matched again.
    for (std::size_t at = expected.find("\n\n"); at != std::string::npos; at = expected.find("\n\n", at + 4))
        expected.replace(at, 2, "\r\n\r\n");
    EXPECT_GBK_EQ(article.body, Utf8ToGbk(expected));
    EXPECT_GBK_EQ(article.title, Utf8ToGbk(Utf8(u8"上半年经济平稳增长")));
}

TEST(ArticleExtractor, ReadsAnUndeclaredGbkPageAndAWronglyDeclaredOne) {
    // The GBK bytes sit in a page with no declaration, or under a meta that wrongly says utf-8;
    // both times gb18030 must be reported and kSecond found in the UTF-8 body.
    const std::string gbkBody = Utf8ToGbk("<p>" + kFirst + "</p><p>" + kSecond + "</p>");
    for (const std::string& head : {std::string(), std::string("<meta charset=\"utf-8\">")}) {
        const std::string page =
            "<html><head>" + head + "</head><body><div>" + gbkBody + "</div></body></html>";
        const ExtractedArticle article = ExtractPageArticle({page, "", ""}, TextEncoding::Utf8);
        EXPECT_EQ(article.charset, "gb18030") << head;
        EXPECT_NE(article.body.find(kSecond), std::string::npos) << head;
    }
    // The reply's header decides over the page when the bytes agree with it.
    const ExtractedArticle declared = ExtractPageArticle(
        {"<p>" + gbkBody + "</p>", "", "Content-Type: text/html; charset=GBK"}, TextEncoding::Utf8);
    // A header that says GBK is also reported as gb18030, not as the label it was written with.
    EXPECT_EQ(declared.charset, "gb18030");
    EXPECT_NE(declared.body.find(kSecond), std::string::npos);
}

TEST(ArticleExtractor, RepairsBrokenMarkup) {
    // Unclosed paragraphs and divs, stray end tags, an unquoted attribute, a page cut inside a tag.
    const std::string page = "<html><body><div class=content><p>" + kFirst + "</span></div></div><p>" +
                             kSecond + "<p>" + kThird + "</td></b><div class=\"x";
    // Only the presence of the later paragraphs is checked, not the exact body.
    const ExtractedArticle article = ExtractPageArticle({page, "", ""}, TextEncoding::Utf8);
    EXPECT_NE(article.body.find(kSecond), std::string::npos);
    EXPECT_NE(article.body.find(kThird), std::string::npos);
}

// Titles longer than the extractor keeps are cut between characters, never inside one: a sharing title in a
// meta element (kept to 1 KB), and a <title> (kept to 4 KB).
TEST(ArticleExtractor, ALongTitleIsCutBetweenCharacters) {
    std::string longTitle;
    // 334 rounds give 5010 bytes, past both limits.
    while (longTitle.size() < 5000)
        longTitle += Utf8(u8"很长的标题");  // 15 bytes: 1024 and 4096 both fall inside a character
    const std::string body = "<body><p>" + kFirst + "</p><p>" + kSecond + "</p></body></html>";
    for (const std::string& head :
         {"<meta property=\"og:title\" content=\"" + longTitle + "\">", "<title>" + longTitle + "</title>"}) {
        const ExtractedArticle article =
            ExtractPageArticle({"<html><head>" + head + "</head>" + body, "", ""}, TextEncoding::Utf8);
        // A valid but empty title would pass the first check, so the size check shows that most of
        // the limit was kept, and the find at 0 shows the title is a prefix of the original.
        EXPECT_TRUE(IsValidUtf8(article.title)) << head.substr(0, 20);
        EXPECT_GT(article.title.size(), 1000u);
        EXPECT_EQ(longTitle.find(article.title), 0u);
    }
}

TEST(ArticleExtractor, AnswersForNestingFarPastAnyPage) {
    // The test passes only if extraction returns at this depth and still finds the article inside.
    constexpr int kDepth = 100000;
    std::string page = "<html><body>";
    for (int i = 0; i < kDepth; ++i)
        page += "<div>";
    page += "<p>" + kFirst + "</p><p>" + kSecond + "</p>";
    for (int i = 0; i < kDepth; ++i)
        page += "</div>";
    page += "</body></html>";
    const ExtractedArticle article = ExtractPageArticle({page, "", ""}, TextEncoding::Utf8);
    EXPECT_NE(article.body.find(kSecond), std::string::npos);
}

TEST(ArticleExtractor, FailsClearlyOnEmptyAndBinaryPages) {
    std::string binary;
    // 7919 is odd, so i * 7919 mod 256 runs through all 256 byte values in each block of 256
    // steps, which gives bytes that read as no text.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    // Both the empty page and the binary one must give a failure message and no body.
    for (const std::string& page : {std::string(), binary}) {
        const ExtractedArticle article = ExtractPageArticle({page, "", ""}, TextEncoding::Utf8);
        EXPECT_FALSE(article.failure.empty());
        EXPECT_TRUE(article.body.empty());
    }
}

TEST(PublishDate, FindsDatesAsPagesWriteThem) {
    // Each pair holds a text and the date expected in YYYY-MM-DD form. An empty expected date
    // means none may be found, as for the impossible month 13 and a bare number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2019-11-19T08:00:00Z", "2019-11-19"},
        {Utf8(u8"发布时间：2005年6月14日 03:25"), "2005-06-14"},
        {"Posted 2018/10/6 by", "2018-10-06"},
        {"Updated Nov. 19, 2019 at 5 pm", "2019-11-19"},
        {"19 November 2019", "2019-11-19"},
        {"2019-13-45", ""},
        {"no date here 12345", ""},
    };
    for (const auto& [text, date] : cases)
        EXPECT_EQ(DateIn(text), date) << text;
}

}  // namespace
}  // namespace lanque
