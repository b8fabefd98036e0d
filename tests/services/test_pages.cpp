/*
 * Tests the reference search, redirect and article pages served by the running services, using the
 * plain cutters TextBetween and GbkSplit rather than the nested-tag helpers. A result page is
 * fetched as GBK and split into blocks. Each block's link is resolved through the search service's
 * 302 to an article id, and the article is checked against the block's title. Pure functions for
 * ids, query keywords, page numbers and link tokens are tested directly, along with 404s for bad
 * ids and links and the notice and site pages.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "running_services.h"
#include "services/pages.h"
#include "text/cutters.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {
namespace {

// The result blocks of a GBK result page, cut at the block marker inside the result column.
std::vector<Text> ResultBlocks(const Text& page) {
    const Text column = TextBetween(page, "<div id=\"content_left\">", "<div id=\"content_right\">");
    // GbkSplit cuts at every block marker; the piece before the first marker is the column's head
    // and is dropped, so each remaining piece starts with its block's id.
    std::vector<Text> pieces = GbkSplit(column, "<div class=\"result c-container \" id=\"");
    if (!pieces.empty())
        pieces.erase(pieces.begin());
    return pieces;
}

class PagesTest : public test::RunningServices {
protected:
    Text GetGbk(services::Service service, const std::string& path, int& status) {
        auto client = Client(service);
        auto reply = client.Get(path);
        // A status of -1 marks a failed request, so the status checks report it.
        status = reply ? reply->status : -1;
        return reply ? Utf8ToGbk(reply->body) : Text();
    }
    // Follows one redirect link of a result page; the Location it answers.
    std::string Resolve(const Text& link, int& status) {
        const std::string prefix = Base(services::Service::Search);
        // The link must be absolute on the search service; the rest after the base is the path to
        // request.
        EXPECT_EQ(link.rfind(prefix, 0), 0u) << link;
        auto client = Client(services::Service::Search);
        auto reply = client.Get(link.substr(prefix.size()));
        status = reply ? reply->status : -1;
        return reply ? reply->get_header_value("Location") : std::string();
    }
};

TEST_F(PagesTest, ResultPagesLeadToArticlePages) {
    int status = 0;
    // pn=20 is zero-based page 2, as PageOfPn("20") shows below, so its first result is number 21.
    const Text page = GetGbk(services::Service::Search,
                             "/s?ie=utf-8&wd=site%3A127.0.0.1%20" +
                                 UrlEncode("中国 seo", {.keepUnreserved = true, .asUtf8 = true}) + "&pn=20",
                             status);
    EXPECT_EQ(status, 200);
    const std::vector<Text> blocks = ResultBlocks(page);
    ASSERT_EQ(blocks.size(), static_cast<size_t>(services::kResultsPerPage));
    EXPECT_EQ(blocks[0].substr(0, 3), "21\"");  // page 3 starts with result 21
    // The ids go into a set, so the final size check proves that no two blocks on a page point to
    // the same article.
    std::set<std::string> ids;
    for (const Text& block : blocks) {
        const Text title = TextBetween(block, "<h3 ", "</h3>");
        const Text link = TextBetween(title, "href = \"", "\"");
        const std::string location = Resolve(link, status);
        EXPECT_EQ(status, 302);
        const std::string article = Base(services::Service::Article) + "/s?id=";
        ASSERT_EQ(location.rfind(article, 0), 0u) << location;
        const std::string id = location.substr(article.size());
        ids.insert(id);
        const Text articlePage = GetGbk(services::Service::Article, "/s?id=" + id, status);
        EXPECT_EQ(status, 200);
        EXPECT_NE(articlePage.find(id), std::string::npos);
        // The result's title is the article's title.
        const Text articleTitle =
            TextBetween(TextBetween(articlePage, "<div class=\"article-title\">", "</div>"), "<h2>", "</h2>");
        EXPECT_FALSE(articleTitle.empty());
        // The block's h3 text must contain the article's title.
        EXPECT_NE(title.find(articleTitle), std::string::npos);
    }
    EXPECT_EQ(ids.size(), blocks.size());
}

TEST_F(PagesTest, PagesAreStableAndDifferByKeywordAndPage) {
    // ResultArticleId is a pure function of keyword, page and block index: the same input gives
    // the same id, and changing the keyword or the page changes it.
    EXPECT_EQ(services::ResultArticleId("a", 0, 0), services::ResultArticleId("a", 0, 0));
    EXPECT_NE(services::ResultArticleId("a", 0, 0), services::ResultArticleId("b", 0, 0));
    EXPECT_NE(services::ResultArticleId("a", 0, 0), services::ResultArticleId("a", 1, 0));
    // The last block of a page is the same article for every keyword.
    const int last = services::kResultsPerPage - 1;
    // The last block's id depends on the page only, not on the keyword.
    EXPECT_EQ(services::ResultArticleId("a", 2, last), services::ResultArticleId("b", 2, last));
    EXPECT_NE(services::ResultArticleId("a", 2, last), services::ResultArticleId("a", 3, last));
    EXPECT_EQ(services::SearchResultPage("k", 4, "http://x"), services::SearchResultPage("k", 4, "http://x"));
}

TEST(PageQuery, KeywordAndPageOfTheQuery) {
    // A leading site: term is dropped and the rest kept; a query that is only a site term gives an
    // empty keyword.
    EXPECT_EQ(services::KeywordOfQuery("site:baijiahao.baidu.com a b"), "a b");
    EXPECT_EQ(services::KeywordOfQuery("plain"), "plain");
    EXPECT_EQ(services::KeywordOfQuery("site:only"), "");
    // Non-numbers give page 0, and a number too large to hold is capped at 10000000.
    EXPECT_EQ(services::PageOfPn("00"), 0);
    EXPECT_EQ(services::PageOfPn("10"), 1);
    EXPECT_EQ(services::PageOfPn("20"), 2);
    EXPECT_EQ(services::PageOfPn("x"), 0);
    EXPECT_EQ(services::PageOfPn("99999999999999999999"), 10000000);
}

TEST(PageQuery, LinkTokensRoundTripAndRefuseJunk) {
    std::string id;
    // LinkToken and ArticleIdOfToken round-trip an id, and each junk token listed is refused.
    EXPECT_TRUE(services::ArticleIdOfToken(services::LinkToken("1712345"), id));
    EXPECT_EQ(id, "1712345");
    for (const char* junk : {"", "6", "zz", "3b3b", "6b6d6"}) {
        EXPECT_FALSE(services::ArticleIdOfToken(junk, id)) << junk;
    }
}

TEST_F(PagesTest, ArticlePageHasTitleAndParagraphs) {
    int status = 0;
    const Text page = GetGbk(services::Service::Article, "/s?id=1234567", status);
    EXPECT_EQ(status, 200);
    const Text content =
        TextBetween(page, "<div class=\"article-content\">", "<div class=\"article-source\">");
    // Splitting at the paragraph span gives the text before the first span plus one piece per
    // paragraph.
    const std::vector<Text> spans = GbkSplit(content, "<span class=\"bjh-p\">");
    ASSERT_GE(spans.size(), 4u);  // text before the first span, then three paragraphs or more
    EXPECT_NE(content.find("<span class=\"bjh-p\">   </span>"), std::string::npos);  // one blank paragraph
    EXPECT_NE(content.find("<div class=\"img-container\">"), std::string::npos);
}

TEST_F(PagesTest, MissingArticlesAndLinksAre404) {
    int status = 0;
    // A missing id, an empty id, non-digits and an overlong id each give 404 without an article
    // body.
    for (const char* path : {"/s", "/s?id=", "/s?id=12a", "/s?id=1234567890123456789012345"}) {
        const Text page = GetGbk(services::Service::Article, path, status);
        EXPECT_EQ(status, 404) << path;
        EXPECT_EQ(page.find("article-title"), std::string::npos);
    }
    Resolve(Base(services::Service::Search) + "/link?url=zz", status);
    EXPECT_EQ(status, 404);
    GetGbk(services::Service::Search, "/s", status);
    EXPECT_EQ(status, 200);  // no query: a page without results
}

TEST_F(PagesTest, NoticeAndSitePages) {
    auto client = Client(services::Service::Notice);
    // The notice answers an empty form POST; converted to GB2312, its body must end with CRLF.
    auto posted = client.Post("/notice", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    const Text notice = Utf8ToGb2312(posted->body);
    EXPECT_NE(notice.find("岚雀AI原创内容生成软件"), std::string::npos);
    EXPECT_EQ(notice.substr(notice.size() - 2), "\r\n");
    for (const char* path : {"/", "/home", "/api"}) {
        auto page = client.Get(path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->status, 200) << path;
        // Each site page must declare utf-8 in its Content-Type.
        EXPECT_NE(page->get_header_value("Content-Type").find("utf-8"), std::string::npos);
    }
}

}  // namespace
}  // namespace lanque
