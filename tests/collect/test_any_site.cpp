/*
 * Checks how an article found through a search is located and named, and how its extracted text is
 * judged. AnySiteArticleAddress follows a result link through its redirects to the page it ends
 * on, but gives a platform article its platform address; AnySiteArticleId names a page off the
 * platform by the Md5Hex digest of its address and a platform page by its id. ParagraphMarkup,
 * TagsRemoved and ReadsAsArticle are checked without services. The fixture points only the search
 * and article endpoints at the running reference services, so built links resolve against them.
 */
#include <string>

#include <gtest/gtest.h>

#include "collect/any_site.h"
#include "collect/search_collector.h"
#include "services/other_sites.h"
#include "services/pages.h"
#include "services/running_services.h"
#include "support/gbk_assert.h"
#include "support/recording_server.h"
#include "text/encodings.h"

namespace lanque {
namespace {

class AnySiteTest : public test::RunningServices {
protected:
    Endpoints ServiceEndpoints() const {
        Endpoints endpoints = Endpoints::Defaults();
        endpoints.search = Base(services::Service::Search);
        endpoints.article = Base(services::Service::Article);
        return endpoints;
    }
    // Result links go through the search service's /link path, and the query says where they lead,
    // by a site token or a url token.
    Text Link(const std::string& query) const { return Base(services::Service::Search) + "/link?" + query; }
};

TEST_F(AnySiteTest, AResultIsFollowedToThePageItEndsOnAndAPlatformArticleKeepsItsPlatformAddress) {
    const Endpoints endpoints = ServiceEndpoints();
    const std::string path = services::OtherSitePath("词", 0, 1);
    const std::string id = services::ResultArticleId("词", 0, 4);
    const struct {
        const char* what;
        Text link;
        Text address;
    } cases[] = {
        {"another site", Link("site=" + services::SiteLinkToken(path)),
         Base(services::Service::Notice) + path},
        {"the platform", Link("url=" + services::LinkToken(id)), ArticleAddress(endpoints, id)},
        {"a link ending on an error page", Link("url=zz"), ""},
        {"no link", "", ""},
    };
    // Each expected address is exact: a link whose end is an error page, and an empty link, both
    // give an empty address.
    for (const auto& c : cases) {
        EXPECT_GBK_EQ(AnySiteArticleAddress(endpoints, c.link), c.address) << c.what;
    }
}

// Sites name the page a link moves to as a path on their own host, or an address without its scheme, at
// least as often as by a whole address.
TEST_F(AnySiteTest, ARedirectToAPathIsFollowedOnTheAnsweringHost) {
    test::RecordingServer site;
    // The handler captures the base address so that the second redirect can name the host without
    // its scheme.
    site.SetHandler([base = site.BaseUrl()](const test::RecordedRequest& request) {
        if (request.target == "/go") {
            return test::ScriptedReply::Redirect(302, "/news/1.html");
        }
        if (request.target == "/news/1.html") {
            // The substr drops everything up to and including "//", so the target reads
            // "//host:port/news/2.html".
            return test::ScriptedReply::Redirect(301,
                                                 "//" + base.substr(base.find("//") + 2) + "/news/2.html");
        }
        return test::ScriptedReply::Ok("<html><body><p>page</p></body></html>");
    });
    // The expected address is the second redirect's target, so both the bare path and the
    // scheme-less address were resolved on the answering host.
    EXPECT_GBK_EQ(AnySiteArticleAddress(ServiceEndpoints(), site.BaseUrl() + "/go"),
                  site.BaseUrl() + "/news/2.html");
}

TEST_F(AnySiteTest, AnArticleOffThePlatformIsNamedByTheDigestOfItsAddress) {
    const Endpoints endpoints = ServiceEndpoints();
    EXPECT_EQ(AnySiteArticleId(endpoints, "https://news.example.com/a/1.html"),
              Md5Hex("https://news.example.com/a/1.html"));
    EXPECT_EQ(AnySiteArticleId(endpoints, "https://news.example.com/a/1.html").size(), 32u);
    // An address on the platform's article service is named by its id, not hashed.
    EXPECT_EQ(AnySiteArticleId(endpoints, ArticleAddress(endpoints, "1234")), "1234");
}

TEST(AnySiteText, ExtractedParagraphsBecomeMarkupThatTheBodyStepsSegment) {
    // The line made only of spaces and the empty lines are dropped. Each remaining text is escaped
    // ("<b>&" becomes "&lt;b&gt;&amp;") and wrapped in <p><span>, and the paragraphs are joined by
    // CRLF.
    EXPECT_GBK_EQ(ParagraphMarkup("第一段<b>&\r\n\r\n  \r\n\r\n第二段"),
                  "<p><span>第一段&lt;b&gt;&amp;</span></p>\r\n<p><span>第二段</span></p>");
    EXPECT_GBK_EQ(ParagraphMarkup(""), "");
    // Each tag becomes one space: two before 一, three between 一 and 二, one at the end.
    EXPECT_GBK_EQ(TagsRemoved("<p><span>一</span></p><p>二</p>"), "  一   二 ");
}

TEST(AnySiteText, OnlyABodyOfSentencesLongEnoughReadsAsAnArticle) {
    // Seven of these make 168 characters of full-stopped sentences; three make only 72.
    const Text sentence = "这是一个足够长的句子，用来测试正文的判断是否正确。";  // 24 characters
    Text sentences;
    for (int i = 0; i < 7; ++i) {
        sentences += sentence;
    }
    Text titles;  // a list of links: long, but no full stop
    for (int i = 0; i < 20; ++i) {
        titles += "居民门店门店文化，服务调整成为关注焦点\r\n\r\n";
    }
    Text english;
    for (int i = 0; i < 10; ++i) {
        english += "The river rose again this summer, and the town was ready. ";
    }
    const struct {
        const char* what;
        Text body;
        bool article;
    } cases[] = {
        {"seven sentences", sentences, true},
        {"too short", sentence + sentence + sentence, false},
        {"titles without full stops", titles, false},
        {"English sentences", english, true},
        {"a number with a point is no sentence", Text(200, 'x') + " 1.5 2.5 3.5", false},
    };
    // The last case is 200 characters long, but the points inside 1.5, 2.5 and 3.5 do not end
    // sentences.
    for (const auto& c : cases) {
        EXPECT_EQ(ReadsAsArticle(c.body), c.article) << c.what;
    }
}

}  // namespace
}  // namespace lanque
