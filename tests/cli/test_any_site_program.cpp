// lanque-collect run --any-site against the reference services: an unrestricted result page links to a GBK
// news page, a UTF-8 blog post, a page that declares no charset, a list page, a platform article and a
// repost of the news page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "db/odbc_database.h"
#include "services/other_sites.h"
#include "services/pages.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using test::CollectorProgramTest;
using test::Utf8;

struct StoredRow {
    std::string title;  // UTF-8
    std::string body;
    std::string url;
};

std::vector<StoredRow> StoredRows(const fs::path& file) {
    std::vector<StoredRow> rows;
    OdbcDatabase db;
    if (!db.ConnectAccess(file)) {
        ADD_FAILURE() << "no result file " << file;
        return rows;
    }
    StatementHandle st = db.OpenQueryWithTexts("select 标题, 内容, PageUrl from Content order by Id", {});
    while (st && db.FetchNext(st)) {
        rows.push_back(
            {GbkToUtf8(db.TextAt(st, 0)), GbkToUtf8(db.TextAt(st, 1)), GbkToUtf8(db.TextAt(st, 2))});
    }
    return rows;
}

// The body as the collector keeps an extracted one: each paragraph in <p><span>, one a line.
std::string ParagraphMarkup(const std::string& paragraphs) {
    std::string markup;
    std::size_t start = 0;
    for (std::size_t end = 0; start <= paragraphs.size(); start = end + 2) {
        end = paragraphs.find("\n\n", start);
        end = end == std::string::npos ? paragraphs.size() : end;
        markup += (markup.empty() ? "" : "\r\n") + std::string("<p><span>") +
                  paragraphs.substr(start, end - start) + "</span></p>";
    }
    return markup;
}

TEST_F(CollectorProgramTest, AnAnySiteRunStoresTheArticlesOfEverySiteSkipsTheListAndKeepsOutTheRepost) {
    const std::string keyword = Utf8(u8"岚雀");
    ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / "keywords.txt", keyword + "\n"));
    test::ChildProcess run(
        Command({"run", "--any-site", "--keywords", (m_dir.path() / "keywords.txt").string(), "--pages", "1",
                 "--article-threads", "1"}),
        Options());
    ASSERT_EQ(run.Wait(), 0) << run.Errors();
    const std::string output = run.Output();

    const std::string site = m_services.Base(services::Service::Notice);
    std::vector<StoredRow> expected;
    for (int index : {0, 1, 2}) {  // the news page, the blog post, the page without a charset
        const std::string path = services::OtherSitePath(keyword, 0, index);
        expected.push_back(
            {services::OtherSiteTitle(path), ParagraphMarkup(services::OtherSiteBody(path)), site + path});
    }
    const std::vector<StoredRow> rows = StoredRows(DataFolder() / keyword / "SpiderResult.mdb");
    ASSERT_EQ(rows.size(), 4u) << output;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i].title, expected[i].title) << i;
        EXPECT_EQ(rows[i].body, expected[i].body) << i;
        EXPECT_EQ(rows[i].url, expected[i].url) << i;
    }
    // The platform article among them keeps its platform address.
    const std::string id = services::ResultArticleId(keyword, 0, 4);
    EXPECT_EQ(rows[3].title, services::ArticleTitle(id));
    EXPECT_EQ(rows[3].url, m_services.Base(services::Service::Article) + "/s?id=" + id);

    const std::string repost = site + services::OtherSitePath(keyword, 0, 5);
    const std::string repostId = GbkToUtf8(Md5Hex(Utf8ToGbk(repost)));
    EXPECT_NE(output.find(Utf8(u8"【") + repostId + Utf8(u8"】近似重复_与已入库文章[") + expected[0].url +
                          Utf8(u8"]相同，不再入库")),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(Utf8(u8"】不是文章页（没有成段的正文），已跳过")), std::string::npos) << output;
    const auto summary = test::SummaryCounts(output);
    EXPECT_EQ(summary.at(Utf8(u8"新文章")), 6);
    EXPECT_EQ(summary.at(Utf8(u8"入库")), 4);
    EXPECT_EQ(summary.at(Utf8(u8"重复")), 1);
    EXPECT_EQ(summary.at(Utf8(u8"跳过")), 1);

    // A second run finds every address recorded: nothing is fetched again.
    test::ChildProcess again(Command({"run", "--any-site", "--keywords",
                                      (m_dir.path() / "keywords.txt").string(), "--pages", "1"}),
                             Options());
    ASSERT_EQ(again.Wait(), 0) << again.Errors();
    EXPECT_EQ(test::SummaryCounts(again.Output()).at(Utf8(u8"重复")), 6);
    EXPECT_EQ(StoredRows(DataFolder() / keyword / "SpiderResult.mdb").size(), 4u);
}

}  // namespace
}  // namespace lanque
