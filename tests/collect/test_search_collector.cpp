#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/search_collector.h"
#include "collection_fixture.h"
#include "services/pages.h"
#include "support/recording_server.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::RecordedRequest;
using test::ScriptedReply;

constexpr const char* kFixedQueryTail =
    "&rsv_sid=undefined&_ss=1&clist=a4c07e19f3b58d62&hsug=&f4s=1&csor=0&_cr1=32383";

// The request target of a result page, written out in full.
std::string ExpectedTarget(const std::string& w, const std::string& pn) {
    return "/s?ie=utf-8&mod=1&isbd=1&isid=3b71ae08c5f29d4e&wd=" + w + "&pn=" + pn + "&oq=" + w +
           "&ie=utf-8&rsv_pq=3b71ae08c5f29d4e&rsv_t="
           "8613095QmTrKwbeZoxNsP2jgyVRhaLt7Ud3WqcFi6EnkSzG0XpoBHuvMrYl"
           "&bs=" +
           w + kFixedQueryTail;
}

// The query value of a request target.
std::string Param(const RecordedRequest& request, const std::string& name) {
    const std::string key = "&" + name + "=";
    const std::string target = "&" + request.target.substr(request.target.find('?') + 1);
    const std::size_t at = target.find(key);
    return at == std::string::npos
               ? std::string()
               : target.substr(at + key.size(), target.find('&', at + 1) - at - key.size());
}

// The entries the search side hands on for a keyword's page of the reference engine.
std::set<Text> ExpectedEntries(const Endpoints& e, const Text& keyword, int page) {
    std::set<Text> entries;
    for (int i = 0; i < services::kResultsPerPage; ++i) {
        entries.insert(e.article + "/s?id=" + services::ResultArticleId(keyword, page, i) + "|" + keyword);
    }
    return entries;
}

std::set<Text> AsSet(const std::vector<Text>& entries) {
    return std::set<Text>(entries.begin(), entries.end());
}

class SearchCollectorTest : public test::CollectionFixture {
protected:
    std::string ArticleHostPort() const {
        return "127.0.0.1:" + std::to_string(Port(services::Service::Article));
    }
    // Installs the commands with the recording server as the search engine; the endpoints used.
    Endpoints InstallWithEngine(const test::RecordingServer& engine, Endpoints e) {
        e.search = engine.BaseUrl();
        Install(m_taker.Task(), e);
        return e;
    }
    Endpoints InstallWithEngine(const test::RecordingServer& engine) {
        return InstallWithEngine(engine, ServiceEndpoints());
    }
    // A reference result page, its links leading to the reference articles.
    ScriptedReply ReferencePage(const std::string& keyword, int page) const {
        return ScriptedReply::Ok(services::SearchResultPage(keyword, page, Base(services::Service::Search)));
    }
    // Blocks waited out in milliseconds, at most `tries` of one page.
    void FastBackoff(int tries = 6) {
        BlockHandling handling;
        handling.firstWait = std::chrono::milliseconds(5);
        handling.longestWait = std::chrono::milliseconds(20);
        handling.triesPerPage = tries;
        m_context->engine.settings = std::make_shared<BoardSettings>(m_context->board, handling);
    }
    std::string Summary() const {
        for (const Text& line : m_log->Lines()) {
            if (line.rfind("采集汇总：", 0) == 0) {
                return line;
            }
        }
        return {};
    }
    // One keyword searched to its end.
    void Search(const Text& keyword, const char* pages) {
        AddKeywords({keyword});
        Set("编辑框_Page", pages);
        RunToEnd();
    }
};

TEST(SearchAddress, CollectingAnySiteDropsOnlyThePlatformRestriction) {
    Endpoints e = Endpoints::Defaults();
    e.search = "https://www.baidu.com";
    e.article = "https://baijiahao.baidu.com";
    const std::string w = "seo%20%E4%BC%98%E5%8C%96";
    EXPECT_EQ(SearchAddress(e, "seo 优化", 2, true), "https://www.baidu.com" + ExpectedTarget(w, "10"));
    EXPECT_EQ(SearchAddress(e, "seo 优化", 2),
              "https://www.baidu.com" + ExpectedTarget("site%3Abaijiahao.baidu.com%20" + w, "10"));
}

TEST_F(SearchCollectorTest, ResultPageAddressesAndHeadersAreExact) {
    test::RecordingServer engine;  // answers "ok": a page without a result column
    Endpoints e = ServiceEndpoints();
    e.article = "https://baijiahao.baidu.com";
    e = InstallWithEngine(engine, e);
    const Text keyword = "seo 优化";
    Search(keyword, "3");

    const std::string w = "site%3Abaijiahao.baidu.com%20seo%20%E4%BC%98%E5%8C%96";
    const std::vector<RecordedRequest> requests = engine.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const char* pns[] = {"00", "10", "20"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].target, ExpectedTarget(w, pns[i]));
    }
    // The block's lines arrive in its order (the request function adds its own lines around them).
    const std::vector<Text> block = GbkSplit(SearchRequestHeaders(e), "\r\n");
    ASSERT_EQ(block.size(), 9u);
    EXPECT_EQ(block[0], "Host: " + engine.HostPort());
    std::size_t next = 0;
    for (const std::string& line : requests[0].headerLines) {
        if (next < block.size() && line == block[next]) {
            ++next;
        }
    }
    EXPECT_EQ(next, block.size()) << requests[0].head;
    EXPECT_FALSE(requests[0].HasHeader("Cookie"));

    const Text failed = "失败 重复[0]有效[0]";
    for (const char* n : {" 1", " 2", " 3"}) {
        EXPECT_EQ(m_log->CountOf("搜索[" + keyword + "]页码[" + n + "]…"), 1) << n;
        EXPECT_EQ(m_log->CountOf("搜索[" + keyword + "]页码[" + n + "]_" + failed), 1) << n;
    }
    EXPECT_EQ(m_context->keywords.Status(0), "搜索页码[ 3]_" + failed);
    EXPECT_TRUE(m_taker.Entries().empty());
}

TEST_F(SearchCollectorTest, AnEmptyPageIsTriedThreeTimesAndPageCountZeroReadsOnePage) {
    test::RecordingServer engine;
    engine.SetHandler([](const RecordedRequest&) { return ScriptedReply::Ok(""); });
    InstallWithEngine(engine);
    Search("k", "0");
    const std::vector<RecordedRequest> requests = engine.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const RecordedRequest& r : requests) {
        EXPECT_EQ(Param(r, "pn"), "00");
    }
    EXPECT_EQ(m_context->keywords.Status(0), "搜索页码[ 1]_失败 重复[0]有效[0]");
}

TEST_F(SearchCollectorTest, CountersRunOnAcrossPagesAndTheSharedArticleIsValidOnce) {
    Install(m_taker.Task());
    AddKeywords({"alpha", "beta"});
    Set("编辑框_Page", "2");
    RunToEnd();  // one search thread: alpha is read to its end before beta starts

    EXPECT_EQ(m_log->CountOf("搜索[alpha]页码[ 1]_成功 重复[0]有效[10]"), 1);
    EXPECT_EQ(m_log->CountOf("搜索[alpha]页码[ 2]_成功 重复[0]有效[20]"), 1);
    EXPECT_EQ(m_log->CountOf("搜索[beta]页码[ 1]_成功 重复[1]有效[9]"), 1);
    EXPECT_EQ(m_log->CountOf("搜索[beta]页码[ 2]_成功 重复[2]有效[18]"), 1);
    EXPECT_EQ(m_context->keywords.Status(0), "搜索页码[ 2]_成功 重复[0]有效[20]");
    EXPECT_EQ(m_context->keywords.Status(1), "搜索页码[ 2]_成功 重复[2]有效[18]");

    const Endpoints e = ServiceEndpoints();
    std::set<Text> expected;
    for (int page = 0; page < 2; ++page) {
        expected.merge(ExpectedEntries(e, "alpha", page));
        // The last block of a page is the article every keyword finds there: beta finds it known.
        for (int i = 0; i + 1 < services::kResultsPerPage; ++i) {
            expected.insert(e.article + "/s?id=" + services::ResultArticleId("beta", page, i) + "|beta");
        }
    }
    const std::vector<Text> entries = m_taker.Entries();
    EXPECT_EQ(entries.size(), 38u);
    EXPECT_EQ(AsSet(entries), expected);
    EXPECT_EQ(RecordedAddresses(), m_taker.Addresses());  // every recorded address was taken

    EXPECT_TRUE(m_log->HasLineStartingWith(
        "采集汇总：关键词[2]页面[4]空页面[0]新文章[38]重复[2]入库[38]未入库[0]退回[0]用时["));
}

TEST_F(SearchCollectorTest, APageWithoutTheResultColumnFailsAndTheNextPageIsRead) {
    test::RecordingServer engine;
    engine.SetHandler([&](const RecordedRequest& r) {
        if (Param(r, "pn") == "00") {
            return ScriptedReply::Ok("<html><body><div id=\"wrapper\">no results</div></body></html>");
        }
        return ReferencePage("k", 1);
    });
    const Endpoints e = InstallWithEngine(engine);
    Search("k", "2");
    EXPECT_EQ(m_log->CountOf("搜索[k]页码[ 1]_失败 重复[0]有效[0]"), 1);
    EXPECT_EQ(m_log->CountOf("搜索[k]页码[ 2]_成功 重复[0]有效[10]"), 1);
    EXPECT_EQ(AsSet(m_taker.Entries()), ExpectedEntries(e, "k", 1));
    EXPECT_EQ(m_collector->Tally()->pagesFailed, 1);
}

TEST_F(SearchCollectorTest, ALinkStepThatFailsIsTriedAgainWithinTheThreeAttempts) {
    // The first two links fail once without a Location, then redirect through one more step to their
    // article: three attempts, each following at most one step. The others redirect at once.
    test::RecordingServer engine;
    const std::string articleBase = Base(services::Service::Article);
    std::set<std::string> slow;
    std::set<std::string> failedOnce;
    engine.SetHandler([&](const RecordedRequest& r) {
        const std::string token = Param(r, "url");
        std::string id;
        services::ArticleIdOfToken(token, id);
        if (r.target.rfind("/s?", 0) == 0) {
            return ScriptedReply::Ok(services::SearchResultPage("k", 0, engine.BaseUrl()));
        }
        if (r.target.rfind("/link?", 0) == 0 && (slow.size() < 2 || slow.count(token))) {
            slow.insert(token);
            if (failedOnce.insert(token).second) {
                ScriptedReply refused = ScriptedReply::Ok("busy");
                refused.status = 500;
                refused.reason = "Internal Server Error";
                return refused;
            }
            return ScriptedReply::Redirect(302, engine.BaseUrl() + "/hop?url=" + token);
        }
        return ScriptedReply::Redirect(302, articleBase + "/s?id=" + id);
    });
    const Endpoints e = InstallWithEngine(engine);
    Search("k", "1");
    EXPECT_EQ(AsSet(m_taker.Entries()), ExpectedEntries(e, "k", 0));
    EXPECT_EQ(engine.RequestCount(), 1u + 2u * 3u + (services::kResultsPerPage - 2u));
}

TEST_F(SearchCollectorTest, AKeywordWithSeparatorsAndAQuoteTravelsWhole) {
    const Text keyword = "a|b/c'd";
    test::RecordingServer engine;
    engine.SetHandler([&](const RecordedRequest&) { return ReferencePage(keyword, 0); });
    const Endpoints e = InstallWithEngine(engine);
    Search(keyword, "1");
    ASSERT_EQ(engine.RequestCount(), 1u);
    EXPECT_EQ(Param(engine.LastRequest(), "wd"), "site%3A" + ArticleHostPort() + "%20a%7Cb%2Fc%27d");
    EXPECT_EQ(AsSet(m_taker.Entries()), ExpectedEntries(e, keyword, 0));
    EXPECT_EQ(m_log->CountOf("搜索[" + keyword + "]页码[ 1]_成功 重复[0]有效[10]"), 1);
}

TEST_F(SearchCollectorTest, TheProxyBoxSendsResultPagesThroughTheProxyAndLinksDirect) {
    test::RecordingServer engine;  // must see nothing
    test::RecordingServer proxy;
    proxy.SetHandler([&](const RecordedRequest&) { return ReferencePage("k", 0); });
    Endpoints e = ServiceEndpoints();
    e.proxy = proxy.HostPort();
    e = InstallWithEngine(engine, e);
    Set("编辑框_secret代理", "s3cret");
    m_context->board.SetChecked("选择框_启用代理", true);
    Search("k", "1");
    EXPECT_EQ(engine.RequestCount(), 0u);
    ASSERT_EQ(proxy.RequestCount(), 1u);  // the links were resolved without it
    const RecordedRequest through = proxy.LastRequest();
    EXPECT_EQ(through.target,
              engine.BaseUrl() + ExpectedTarget("site%3A" + ArticleHostPort() + "%20k", "00"));
    EXPECT_NE(through.Header("Proxy-Authorization").find("&orderno=ZF3125947360QwTbNe&timestamp="),
              std::string::npos);
    EXPECT_EQ(AsSet(m_taker.Entries()), ExpectedEntries(e, "k", 0));
}

// The engine's three ways of blocking, then its page: each block is logged with its wait and the same
// page is asked again, and nothing of the blocks counts as an empty page.
TEST_F(SearchCollectorTest, ABlockedPageIsWaitedOutAndAskedAgainInEveryShape) {
    test::RecordingServer engine;
    std::atomic<int> asked{0};
    engine.SetHandler([&](const RecordedRequest&) {
        switch (asked++) {
            case 0: {
                ScriptedReply refusal = ScriptedReply::Ok("blocked");
                refusal.status = 429;
                refusal.reason = "Too Many Requests";
                refusal.headers = {"Retry-After: 1"};
                return refusal;
            }
            case 1:
                return ScriptedReply::Redirect(302, "https://wappass.baidu.com/static/captcha/tuxing.html");
            case 2:
                return ScriptedReply::Ok(services::VerificationPage());
            default:
                return ReferencePage("k", 0);
        }
    });
    const Endpoints e = InstallWithEngine(engine);
    FastBackoff();
    Search("k", "1");
    EXPECT_EQ(engine.RequestCount(), 4u);
    EXPECT_EQ(AsSet(m_taker.Entries()), ExpectedEntries(e, "k", 0));
    int waits = 0;
    for (const Text& line : m_log->Lines()) {
        waits += line.rfind("搜索[k]页码[ 1]_被拦截，等待", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(m_log->CountOf("搜索[k]页码[ 1]_成功 重复[0]有效[10]"), 1);
    const auto tally = m_collector->Tally();
    EXPECT_EQ(tally->pagesBlocked, 3);
    EXPECT_EQ(tally->pagesRead, 1);
    EXPECT_EQ(tally->pagesFailed, 0);
    EXPECT_EQ(tally->keywordsSearched, 1);
    EXPECT_GE(tally->heldBackMs, 20);  // the Retry-After second, held to the longest wait
    EXPECT_NE(Summary().find("空页面[0]"), std::string::npos) << Summary();
    EXPECT_NE(Summary().find("被拦截[3]退避[00:00:00]"), std::string::npos) << Summary();
}

TEST_F(SearchCollectorTest, APageBlockedPastItsTriesLeavesTheKeywordNotDone) {
    test::RecordingServer engine;
    engine.SetHandler([](const RecordedRequest&) {
        ScriptedReply refusal = ScriptedReply::Ok("forbidden");
        refusal.status = 403;
        refusal.reason = "Forbidden";
        return refusal;
    });
    InstallWithEngine(engine);
    FastBackoff(3);
    Search("k", "3");
    EXPECT_EQ(engine.RequestCount(), 3u);  // page 1 three times; the pages after it are not asked
    EXPECT_EQ(m_log->CountOf("搜索[k]页码[ 1]_被拦截，留待下次运行"), 1);
    EXPECT_EQ(m_context->keywords.Status(0), "搜索页码[ 1]_被拦截 重复[0]有效[0]");
    const auto tally = m_collector->Tally();
    EXPECT_EQ(tally->keywordsSearched, 0);
    EXPECT_EQ(tally->pagesRead, 0);
    EXPECT_EQ(tally->pagesBlocked, 3);
}

TEST_F(SearchCollectorTest, AnUnreachableEngineIsNoEmptyPage) {
    Endpoints e = ServiceEndpoints();
    e.search = "http://127.0.0.1:1";  // nothing listens there
    Install(m_taker.Task(), e);
    Search("k", "2");
    EXPECT_EQ(m_log->CountOf("搜索[k]页码[ 2]_无法访问 重复[0]有效[0]"), 1);
    const auto tally = m_collector->Tally();
    EXPECT_EQ(tally->pagesFailed, 0);
    EXPECT_EQ(tally->pagesUnreachable, 2);
    EXPECT_EQ(tally->keywordsSearched, 0);
    EXPECT_NE(Summary().find("页面[0]空页面[0]"), std::string::npos) << Summary();
    EXPECT_EQ(Summary().substr(Summary().size() - std::string("无法访问[2]").size()), "无法访问[2]");
}

TEST_F(SearchCollectorTest, ThroughTheProxyABlockedPageIsAskedAgainFromAnotherExit) {
    test::RecordingServer proxy;
    std::atomic<int> asked{0};
    proxy.SetHandler([&](const RecordedRequest&) {
        if (asked++ == 0) {
            return ScriptedReply::Ok(services::VerificationPage());
        }
        return ReferencePage("k", 0);
    });
    Endpoints e = ServiceEndpoints();
    e.proxy = proxy.HostPort();
    Install(m_taker.Task(), e);
    FastBackoff();
    Set("编辑框_secret代理", "s3cret");
    m_context->board.SetChecked("选择框_启用代理", true);
    Search("k", "1");
    EXPECT_EQ(proxy.RequestCount(), 2u);
    EXPECT_EQ(proxy.ConnectionCount(), 2u);  // the second on a connection of its own
    EXPECT_EQ(AsSet(m_taker.Entries()), ExpectedEntries(e, "k", 0));
}

TEST_F(SearchCollectorTest, AStopEndsTheBackOffAtOnce) {
    test::RecordingServer engine;
    engine.SetHandler([](const RecordedRequest&) {
        ScriptedReply refusal = ScriptedReply::Ok("busy");
        refusal.status = 503;
        refusal.reason = "Service Unavailable";
        return refusal;
    });
    InstallWithEngine(engine);
    BlockHandling handling;
    handling.firstWait = std::chrono::minutes(10);
    handling.longestWait = std::chrono::minutes(10);
    m_context->engine.settings = std::make_shared<BoardSettings>(m_context->board, handling);
    AddKeywords({"k"});
    ASSERT_TRUE(m_context->board.Click("按钮_启动"));
    ASSERT_TRUE(
        test::WaitUntil([&] { return m_collector->Tally() && m_collector->Tally()->pagesBlocked > 0; }));
    StopAndWait();
    EXPECT_EQ(engine.RequestCount(), 1u);
    EXPECT_EQ(m_collector->Tally()->keywordsSearched, 0);
}

}  // namespace
}  // namespace lanque
