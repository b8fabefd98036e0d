/*
 * Fetches the reference search and article pages from the running services, converts them to GBK
 * and takes them apart with the collector's markup helpers. Each step follows the collector's own
 * path: the result column, each result block, its heading link, the redirect's Location, the
 * article id, and the article's title and paragraphs. One helper of the fixture returns a page as
 * GBK text. The other rebuilds a raw header block so that LocationValue can read it as it would a
 * real reply.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/markup.h"
#include "running_services.h"
#include "services/pages.h"
#include "text/cutters.h"
#include "text/encodings.h"
#include "text/gbk.h"

// The reference pages read with the collector's own markup helpers, marker for marker.
namespace lanque {
namespace {

class CollectorMarkupTest : public test::RunningServices {
protected:
    Text GetGbk(services::Service service, const std::string& path) {
        auto reply = Client(service).Get(path);
        EXPECT_TRUE(reply && reply->status == 200) << path;
        // On a failed request the check above records the failure and an empty text is returned,
        // so later asserts fail rather than read a missing reply.
        return reply ? Utf8ToGbk(reply->body) : Text();
    }
    // The header block of one GET, without following its redirect.
    Text HeaderBlock(const std::string& path) {
        auto reply = Client(services::Service::Search).Get(path);
        Text block;
        if (reply) {
            // Rebuilds the status line and one "name: value" line per header, each ending in CRLF,
            // which is the raw shape LocationValue is given.
            block = "HTTP/1.1 " + std::to_string(reply->status) + "\r\n";
            for (const auto& [name, value] : reply->headers)
                block += name + ": " + value + "\r\n";
        }
        return block;
    }
};

TEST_F(CollectorMarkupTest, SearchPageBlocksResolveToArticles) {
    const Text page = GetGbk(services::Service::Search,
                             "/s?ie=utf-8&wd=site%3A127.0.0.1%20" +
                                 UrlEncode("关键词", {.keepUnreserved = true, .asUtf8 = true}) + "&pn=00");
    // ElementAt takes a start marker plus the open and close tag names, which lets it count nested
    // divs and stop at the matching close.
    const Text column = ElementAt(page, "<div id=#引号content_left#引号>", "<div", "</div>");
    ASSERT_FALSE(column.empty());
    EXPECT_EQ(column.find("content_right"), std::string::npos);  // the column ends at its own closing tag
    const std::vector<Text> blocks =
        AllElements(column, "<div class=\"result c-container \" id=\"", "<div", "</div>");
    // A full page holds exactly kResultsPerPage blocks.
    ASSERT_EQ(blocks.size(), static_cast<size_t>(services::kResultsPerPage));
    const std::string searchBase = Base(services::Service::Search);
    const std::string articleHost = "//127.0.0.1:" + std::to_string(Port(services::Service::Article)) + "/";
    for (const Text& block : blocks) {
        const Text heading = ElementAt(block, "<h3 ", "<h3", "</h3>");
        const Text link = TextBetween(heading, "href = \"", "\"");
        // Result links are absolute on the search service; after this check the base is stripped
        // to leave the path to request.
        ASSERT_EQ(link.rfind(searchBase, 0), 0u) << link;
        const Text location = LocationValue(HeaderBlock(link.substr(searchBase.size())));
        EXPECT_NE(location.find(articleHost), std::string::npos) << location;
        const Text id = QueryParam(location, "id");
        ASSERT_FALSE(id.empty());

        const Text article = GetGbk(services::Service::Article, "/s?id=" + id);
        EXPECT_NE(article.find(id), std::string::npos);
        const Text title = TextBetween(ElementAt(article, "<div class=\"article-title\">", "<div", "</div>"),
                                       "<h2>", "</h2>");
        EXPECT_FALSE(title.empty());
        const Text content = ElementAt(article, "<div class=\"article-content\">", "<div", "</div>");
        // Appending a sentinel after the element lets TextBetween stop at the element's last
        // closing div instead of the first nested one, so the body keeps inner divs but loses the
        // outer tags.
        const Text body = TextBetween(content + "|||||", "<div class=\"article-content\">", "</div>|||||");
        EXPECT_NE(body.find("<div class=\"img-container\">"), std::string::npos);  // nested divs come along
        EXPECT_EQ(body.find("article-source"), std::string::npos);
        // Each span counts as a paragraph or, if nothing but blanks remains, as blank; every
        // article must have at least three paragraphs and exactly one blank one.
        int paragraphs = 0, blank = 0;
        for (const Text& segment : AllSegments(body, "<span", "</span>")) {
            const Text text = InnerText(segment, "</span>", ">");
            (RemoveBlanks(text).empty() ? blank : paragraphs) += 1;
        }
        EXPECT_GE(paragraphs, 3);
        EXPECT_EQ(blank, 1);
    }
}

TEST_F(CollectorMarkupTest, PageWithoutQueryHasNoResultColumn) {
    const Text page = GetGbk(services::Service::Search, "/s");
    // Without a query the page has no result column, so ElementAt returns empty.
    EXPECT_TRUE(ElementAt(page, "<div id=#引号content_left#引号>", "<div", "</div>").empty());
}

}  // namespace
}  // namespace lanque
