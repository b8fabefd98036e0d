/*
 * Exercises the article side of a collection. FetchArticle reads one platform page into an
 * ArticleRecord. RunArticleTask takes a job that AddressHandoff tracked, fetches it, translates
 * and rewrites it as the window's check boxes say, and stores it in the keyword's
 * SpiderResult.mdb, logging to the log box and counting into a CollectionTally. The fixture takes
 * the expected title and body from the reference article page, and RunFor records the address as
 * seen before tracking it, as a search does. Recorded probes the de-duplication record: every
 * failure, and a close of the handoff during work, must leave the address unrecorded so that a
 * later run can take it.
 */
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "collect/article_worker.h"
#include "collect/content_processing.h"
#include "collect/result_storage.h"
#include "collect_fixture.h"
#include "db/article_store.h"
#include "services/pages.h"
#include "support/blocker.h"
#include "support/gbk_assert.h"
#include "support/recording_server.h"
#include "text/cutters.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using test::ContentRows;
using test::LoggedCount;
using test::RecordedRequest;
using test::RecordingServer;
using test::Rewritten;
using test::RoundTrip;
using test::ScriptedReply;
using test::Utf8;

// A reply that carries only a status and no page.
ScriptedReply Status(int status) {
    ScriptedReply reply;
    reply.status = status;
    return reply;
}

ArticleRecord RecordOf(const std::string& address) {
    ArticleRecord record;
    record.address = address;
    return record;
}

// Test texts are GBK; the server is handed their UTF-8 form.
ScriptedReply Page(const Text& gbk) {
    return ScriptedReply::Ok(GbkToUtf8(gbk));
}

// The body with every paragraph's text changed as given.
Text EachParagraph(const Text& body, Text (*change)(const Text&)) {
    // SegmentBody gives markup holding placeholders "[txt1]", "[txt2]", … and the paragraph texts
    // in the same order. Index j = 0 matches "[txt1]", so each placeholder is swapped for its
    // changed text.
    BodySegments segmented = SegmentBody(body);
    for (std::size_t j = 0; j < segmented.texts.size(); ++j) {
        const Text placeholder = "[txt" + std::to_string(j + 1) + "]";
        segmented.markup.replace(segmented.markup.find(placeholder), placeholder.size(),
                                 change(segmented.texts[j]));
    }
    return segmented.markup;
}

Text RewrittenBody(const Text& body) {
    return EachParagraph(body, &Rewritten);
}

class ArticleWorkerTest : public test::CollectTest {
protected:
    void SetUp() override {
        CollectTest::SetUp();
        // The id and page come from the reference services for the keyword 文章, so the expectations
        // follow whatever those services serve.
        m_id = services::ResultArticleId(Utf8(u8"文章"), 0, 0);
        m_address = Base(services::Service::Article) + "/s?id=" + m_id;
        const Text page = Utf8ToGbk(services::ArticlePage(m_id, Base(services::Service::Article)));
        m_title = Utf8ToGbk(services::ArticleTitle(m_id));
        // Cutting at the div just before the source div, not at the first closing div, keeps the
        // nested divs inside the content.
        m_body =
            TextBetween(page, "<div class=\"article-content\">", "</div>\n<div class=\"article-source\">");
        ASSERT_FALSE(m_body.empty());
    }

    // Records the address as seen and runs one task on its job for the keyword, as a search hands it on.
    void RunFor(const Text& keyword, const std::string& address = {}) {
        const Text queued = address.empty() ? m_address : address;
        // Already there when an earlier run of the test's stored it.
        (void)Engine().database->RecordAddress(queued);
        // Track hands out the job for this address and keyword, which the task must settle before
        // it works on it.
        RunArticleTask(Engine(), m_tally, m_handoff, m_handoff.Track(queued, keyword));
    }
    // Whether the address is still recorded as seen.
    bool Recorded(const std::string& address) {
        // Recording it again succeeds only when it was not there; put back as it was.
        ArticleStore& store = *Engine().database;
        // New means the address was absent, and the release undoes the probe, so checking never
        // changes the store.
        if (store.RecordAddress(address) == RecordOutcome::New) {
            store.ReleaseAddress(address);
            return false;
        }
        return true;
    }
    std::vector<std::pair<Text, Text>> Rows(const Text& keyword) const {
        // Each keyword's results go into a folder of its own, named by the UTF-8 form of the
        // keyword.
        return ContentRows(DataFolder() / GbkToUtf8(keyword) / "SpiderResult.mdb");
    }
    // Log lines carry "=>>：" before their text and end in CRLF, so this counts whole lines equal
    // to the given one.
    std::size_t Logged(const Text& line) { return LoggedCount(Context(), "=>>：" + line + "\r\n"); }
    // Every line carries the marker, so this counts all the lines logged.
    std::size_t LogLines() { return LoggedCount(Context(), "=>>："); }

    std::string m_id;
    std::string m_address;
    Text m_title;
    Text m_body;
    CollectionTally m_tally;
    AddressHandoff m_handoff;
};

TEST_F(ArticleWorkerTest, FetchArticleExtractsTitleAndWholeContent) {
    ArticleRecord record = RecordOf(m_address);
    EXPECT_EQ(FetchArticle(record), ArticleFetch::Fetched);
    EXPECT_GBK_EQ(record.title, m_title);
    EXPECT_GBK_EQ(record.body, m_body);
    EXPECT_NE(record.body.find("img-container"), Text::npos);  // the nested divs come along
}

TEST_F(ArticleWorkerTest, FetchArticleNeedsTheTitleAndTheContentElement) {
    const Text title = "<div class=\"article-title\"><h2>标题</h2></div>";
    const Text content = "<div class=\"article-content\"><div><div>甲</div></div><span>乙</span></div>";
    const struct {
        Text page;
        ArticleFetch result;
        Text status;
        Text body;
    } cases[] = {
        {title + content + "<div>后</div>", ArticleFetch::Fetched, "成功",
         "<div><div>甲</div></div><span>乙</span>"},
        {content, ArticleFetch::Incomplete, "", ""},
        {"<div class=\"article-title\"><h3>标题</h3></div>" + content, ArticleFetch::Incomplete, "", ""},
        {title + "<div class=\"article-content\"><div>没有结束", ArticleFetch::Incomplete, "", ""},
    };
    RecordingServer server;
    for (const auto& c : cases) {
        // "77" on the page is the id from the address, which the fetch needs to see on the page.
        server.SetHandler([&c](const RecordedRequest&) { return Page("<html>77 " + c.page + "</html>"); });
        ArticleRecord record = RecordOf(server.BaseUrl() + "/s?id=77");
        const ArticleFetch fetch = FetchArticle(record);
        EXPECT_EQ(fetch, c.result) << GbkToUtf8(c.page);
        EXPECT_GBK_EQ(FetchStatusText(fetch), c.status);
        EXPECT_GBK_EQ(record.body, c.body);
    }
}

TEST_F(ArticleWorkerTest, FetchArticleTriesUntilThePageHoldsTheId) {
    RecordingServer server;
    // The first reply lacks the id and the second is a redirect, so only the third, holding 55, is
    // read.
    server.Queue(Page("<html>稍后再试</html>"));
    server.Queue(ScriptedReply::Redirect(302, server.BaseUrl() + "/elsewhere?id=55"));
    server.Queue(
        Page("<html>55<div class=\"article-title\"><h2>T</h2></div><div class=\"article-content\">B</div>"));
    ArticleRecord record = RecordOf(server.BaseUrl() + "/s?id=55");
    EXPECT_EQ(FetchArticle(record), ArticleFetch::Fetched);
    EXPECT_GBK_EQ(record.body, "B");
    EXPECT_EQ(server.RequestCount(), 3u);  // the redirect is not followed

    server.Clear();
    // A page that never shows the id gives up after the same three tries and reports NotShown,
    // whose status text is 失败.
    server.SetHandler([](const RecordedRequest&) { return Page("<html>没有编号</html>"); });
    const ArticleFetch fetch = FetchArticle(record);
    EXPECT_EQ(fetch, ArticleFetch::NotShown);
    EXPECT_GBK_EQ(FetchStatusText(fetch), "失败");
    EXPECT_EQ(server.RequestCount(), 3u);
    for (const RecordedRequest& request : server.Requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/s?id=55");
    }
}

TEST_F(ArticleWorkerTest, ProcessingFollowsTheCheckBoxes) {
    // Every request fails with 500, so a translation through this server fails.
    RecordingServer brokenTranslation;
    brokenTranslation.SetHandler([](const RecordedRequest&) { return Status(500); });
    const Text title = m_title;
    const Text body = m_body;
    const struct {
        const char* name;
        bool translate, rewrite, rewriteTitle, translationFails;
        Text storedTitle, storedBody;
        std::vector<Text> lines;  // logged, among others
        std::size_t lineCount;
    } cases[] = {
        {"nothing", false, false, false, false, title, body, {}, 1},
        {"body rewritten",
         false,
         true,
         false,
         false,
         title,
         RewrittenBody(body),
         {"【" + m_id + "】AI内容处理中。。。", "1",
          "【" + m_id + "】AI内容处理中！_成功|内容\r\n已自动入库"},
         4},
        {"title and body rewritten",
         false,
         true,
         true,
         false,
         Rewritten(title),
         RewrittenBody(body),
         {"]AI内容处理中！_成功\r\n原内容标题【" + title + "】\r\nAI处理后的内容标题【" + Rewritten(title) +
          "】"},
         5},
        // A failed title translation skips the body translation and the body rewrite.
        {"translation fails",
         true,
         true,
         false,
         true,
         title,
         body,
         {"【" + m_id + "】AI2.0处理中。。。",
          "]AI2.0标题处理中！_岚雀AI2.0英处理失败\r\n原内容标题【" + title +
              "】\r\nAI2.0处理后的内容标题【】",
          "【" + m_id + "】AI内容处理中。。。"},
         4},
        // ... unless the title rewrite runs and succeeds: then the untranslated body is rewritten.
        {"translation fails, title rewritten",
         true,
         true,
         true,
         true,
         Rewritten(title),
         RewrittenBody(body),
         {"1"},
         7},
        {"translated and rewritten",
         true,
         true,
         false,
         false,
         RoundTrip(title),
         EachParagraph(body, [](const Text& text) { return Rewritten(RoundTrip(text)); }),
         {"]AI2.0文章处理中！_岚雀AI2.0 中 处理成功", "1"},
         7},
    };
    // A new keyword for each case gives each case a result file of its own.
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Endpoints endpoints = ServiceEndpoints();
        if (c.translationFails) {
            endpoints.translate = brokenTranslation.BaseUrl();
        }
        // Each case gets a new context made with its endpoints, so the check boxes and endpoints
        // of earlier cases do not carry over.
        Remake(endpoints);
        ControlBoard& board = Context().board;
        board.SetChecked(kTranslateBox, c.translate);
        board.SetChecked(kRewriteBox, c.rewrite);
        board.SetChecked(kRewriteTitleBox, c.rewriteTitle);
        const Text keyword = "词" + std::to_string(++run);
        RunFor(keyword);

        const auto rows = Rows(keyword);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_GBK_EQ(rows[0].first, c.storedTitle);
        EXPECT_GBK_EQ(rows[0].second, c.storedBody);
        EXPECT_EQ(Logged("【" + m_id + "】AI采集文章内容_成功"), 1u);
        for (const Text& line : c.lines) {
            EXPECT_EQ(Logged(line), 1u) << GbkToUtf8(line);
        }
        EXPECT_EQ(LogLines(), c.lineCount) << GbkToUtf8(Context().board.GetText(kLogBox));
        // exchange(0) resets the stored count, since m_tally is shared by all cases.
        EXPECT_EQ(m_tally.stored.exchange(0), 1);
        EXPECT_EQ(m_tally.failed.load(), 0);
    }
}

TEST_F(ArticleWorkerTest, PassCountIsReadFromTheWindow) {
    Context().board.SetChecked(kRewriteBox, true);
    Context().board.SetChecked(kRewriteTitleBox, true);
    // With "2", the title and each paragraph are rewritten twice, one pass over the other.
    Context().board.SetText(kRewritePassesBox, "2");
    RunFor("两遍");
    const auto rows = Rows("两遍");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GBK_EQ(rows[0].first, Rewritten(Rewritten(m_title)));
    EXPECT_GBK_EQ(rows[0].second, RewrittenBody(RewrittenBody(m_body)));
}

TEST_F(ArticleWorkerTest, RewrittenArticleIsAlsoSavedAsTextWhenAsked) {
    Context().board.SetChecked(kRewriteBox, true);
    Context().board.SetChecked(kSaveTextFileBox, true);
    RunFor("文本");
    // The file is named by the stored title, which the rewrite left alone here, and holds the
    // rewritten body markup.
    EXPECT_EQ(test::ReadFileBytes(DataFolder() / Utf8(u8"文本") / (GbkToUtf8(m_title) + ".txt")),
              RewrittenBody(m_body));
}

TEST_F(ArticleWorkerTest, TheKeywordIsEverythingAfterTheFirstBar) {
    // A bar inside the keyword does not cut it short: the row goes to the folder of the whole
    // keyword.
    RunFor("甲|乙");
    EXPECT_EQ(Rows("甲|乙").size(), 1u);
    EXPECT_EQ(m_tally.stored.load(), 1);
}

TEST_F(ArticleWorkerTest, AStoredArticleKeepsItsAddressRecorded) {
    RunFor("存");
    EXPECT_EQ(m_tally.stored.load(), 1);
    EXPECT_TRUE(Recorded(m_address));
}

TEST_F(ArticleWorkerTest, EveryFailureIsCountedLoggedAndGivesItsAddressBack) {
    // Storage refused: a file stands where the keyword's folder would be made.
    fs::create_directories(DataFolder());
    // A file at the path of the keyword's folder makes the store fail after the fetch succeeded.
    test::WriteFileBytes(DataFolder() / Utf8(u8"占"), "not a folder");
    RunFor("占");
    EXPECT_EQ(Logged("【" + m_id + "】AI采集文章内容_成功"), 1u);
    EXPECT_EQ(Logged("【" + m_id + "】文章入库失败"), 1u);
    EXPECT_EQ(m_tally.failed.load(), 1);
    // The failed store gave the address back.
    EXPECT_FALSE(Recorded(m_address));

    // A page without the title: logged with an empty status, nothing stored.
    RecordingServer server;
    server.SetHandler(
        [](const RecordedRequest&) { return Page("<html>88 <div class=\"article-content\">B</div>"); });
    RunFor("词", server.BaseUrl() + "/s?id=88");
    // Incomplete has an empty status text, so the line ends at the underscore.
    EXPECT_EQ(Logged("【88】AI采集文章内容_"), 1u);
    EXPECT_FALSE(Recorded(server.BaseUrl() + "/s?id=88"));

    // A page that never shows the article.
    server.SetHandler([](const RecordedRequest&) { return Status(404); });
    RunFor("词", server.BaseUrl() + "/s?id=99");
    EXPECT_EQ(Logged("【99】AI采集文章内容_失败"), 1u);
    EXPECT_FALSE(Recorded(server.BaseUrl() + "/s?id=99"));

    EXPECT_EQ(m_tally.failed.load(), 3);
    EXPECT_EQ(m_tally.stored.load(), 0);
    // No folder is made for a keyword none of whose articles were stored.
    EXPECT_FALSE(fs::exists(DataFolder() / Utf8(u8"词")));

    // A job that no longer holds its address (given back already): nothing at all.
    const ArticleJob dropped = m_handoff.Track(m_address, "词");
    // Drop gives the address back once; the second call finds nothing held.
    EXPECT_TRUE(m_handoff.Drop(Engine(), dropped));
    EXPECT_FALSE(m_handoff.Drop(Engine(), dropped));
    // The log is emptied so that any line from the dropped job would show.
    Context().board.SetText(kLogBox, "");
    RunArticleTask(Engine(), m_tally, m_handoff, dropped);
    EXPECT_EQ(Context().board.GetText(kLogBox), "");
    EXPECT_EQ(m_tally.failed.load(), 3);
}

TEST_F(ArticleWorkerTest, AnArticleStillAtWorkWhenTheProgramEndsGivesItsAddressBackAndIsNotStored) {
    // The rewriting service holds its answer until the program has begun to end.
    test::Blocker rewriting;
    RecordingServer rewrite;
    // Enter blocks each rewrite request until Open, keeping the task in the middle of its work.
    rewrite.SetHandler([&](const RecordedRequest&) {
        rewriting.Enter();
        return ScriptedReply::Ok(R"({"str":"x"})");
    });
    Endpoints endpoints = ServiceEndpoints();
    endpoints.rewrite = rewrite.BaseUrl();
    Remake(endpoints);
    Context().board.SetChecked(kRewriteBox, true);
    std::thread task([&] { RunFor("晚"); });
    ASSERT_TRUE(rewriting.WaitArrived(1));
    // Close gives back the one address still at work and returns how many it gave back.
    EXPECT_EQ(m_handoff.Close(Engine()), 1);
    EXPECT_FALSE(Recorded(m_address));
    rewriting.Open();
    task.join();
    // Once unblocked, the task neither stores the article nor records its address again.
    EXPECT_FALSE(Recorded(m_address));
    EXPECT_TRUE(Rows("晚").empty());
    EXPECT_EQ(m_tally.stored.load() + m_tally.failed.load(), 0);  // counted as released by the close
}

}  // namespace
}  // namespace lanque
