#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/article_store.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "db/result_export.h"
#include "support/blocker.h"
#include "support/gbk_assert.h"
#include "support/postgres_server.h"
#include "support/test_support.h"

namespace lanque {
namespace {

// The rows one export hands out, as "keyword|id|title|body".
struct Collected {
    std::vector<Text> rows;
    int failWriteAt = -1;  // the write of this row (0-based) fails
    bool failFlush = false;
    std::function<void()> afterFirstRow;  // runs once the first row is written

    ExportResult From(ArticleStore& store, const ResultSelection& selection) {
        rows.clear();
        return store.ExportResults(
            selection,
            [this](const ResultRow& row) {
                if (static_cast<int>(rows.size()) == failWriteAt) {
                    return false;
                }
                rows.push_back(row.keyword + "|" + std::to_string(row.id) + "|" + row.title + "|" + row.body);
                if (rows.size() == 1 && afterFirstRow) {
                    afterFirstRow();
                }
                return true;
            },
            [this] { return !failFlush; });
    }
};

class ResultFilesExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_store->StoreArticle("乙", "标题一", "正文'一\"", nullptr), StoreOutcome::Stored);
        ASSERT_EQ(m_store->StoreArticle("甲", "标题二", "正文二", nullptr), StoreOutcome::Stored);
        ASSERT_EQ(m_store->StoreArticle("甲", "标题三", "正文三", nullptr), StoreOutcome::Stored);
        ASSERT_EQ(m_store->StoreArticle("甲", "共享", "正文四", [] { return true; }), StoreOutcome::Stored);
    }

    test::TempDir m_dir;
    const std::unique_ptr<ArticleStore> m_store = MakeArticleStore(m_dir.path(), "");
    Collected m_out;
};

TEST_F(ResultFilesExportTest, TheSharedFileThenEachKeywordInNameOrder) {
    ExportResult result = m_out.From(*m_store, {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.rows, 4);
    // The shared file keeps no keyword; the keyword folders come in the order of their UTF-8 names.
    const std::vector<Text> expected = {"|1|共享|正文四", "甲|1|标题二|正文二", "甲|2|标题三|正文三",
                                        "乙|1|标题一|正文'一\""};
    std::vector<Text> folderOrder = expected;
    std::sort(folderOrder.begin() + 1, folderOrder.end(),
              [](const Text& a, const Text& b) { return test::GbkForDisplay(a) < test::GbkForDisplay(b); });
    EXPECT_EQ(m_out.rows, folderOrder);
    // Without marking, the same rows come again.
    ASSERT_TRUE(m_out.From(*m_store, {}).ok);
    EXPECT_EQ(m_out.rows, folderOrder);
}

TEST_F(ResultFilesExportTest, MarkedRowsComeOnlyOnceUnlessAllAreAskedFor) {
    ExportResult first = m_out.From(*m_store, {.keyword = Text("甲"), .markPublished = true});
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(m_out.rows, (std::vector<Text>{"甲|1|标题二|正文二", "甲|2|标题三|正文三"}));
    ASSERT_TRUE(m_out.From(*m_store, {.markPublished = true}).ok);
    EXPECT_EQ(m_out.rows.size(), 2u);  // the shared row and 乙's row
    EXPECT_TRUE(m_out.From(*m_store, {.markPublished = true}).ok);
    EXPECT_TRUE(m_out.rows.empty());
    EXPECT_TRUE(m_out.From(*m_store, {.includePublished = true}).ok);
    EXPECT_EQ(m_out.rows.size(), 4u);
    // The mark is the published column's -1.
    OdbcDatabase db;
    ASSERT_TRUE(db.ConnectAccess(DatabaseFolderPath(m_dir.path()) / test::Utf8(u8"甲") / "SpiderResult.mdb"));
    EXPECT_EQ(db.TableRowCount("Content", Text("where `已发` = '-1'")), 2);
}

// A keyword stored under a working folder name is found by its whole name.
TEST_F(ResultFilesExportTest, AKeywordThatCannotNameAFolderAsItIsIsExportedByItsName) {
    ASSERT_EQ(m_store->StoreArticle("TCP/IP", "协议", "正文", nullptr), StoreOutcome::Stored);
    ExportResult result = m_out.From(*m_store, {.keyword = Text("TCP/IP")});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(m_out.rows, (std::vector<Text>{"TCP/IP|1|协议|正文"}));
}

TEST_F(ResultFilesExportTest, AFailedWriteOrFlushMarksNothingOfItsTable) {
    m_out.failWriteAt = 1;
    ExportResult failed = m_out.From(*m_store, {.markPublished = true});
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    m_out.failWriteAt = -1;
    m_out.failFlush = true;
    EXPECT_FALSE(m_out.From(*m_store, {.markPublished = true}).ok);
    m_out.failFlush = false;
    ExportResult again = m_out.From(*m_store, {.markPublished = true});
    ASSERT_TRUE(again.ok) << again.error;
    // The shared file's row went out and was flushed before the failure in the first attempt: marked.
    EXPECT_EQ(m_out.rows.size(), 3u);
}

TEST(ResultFilesExport, AMissingDatabaseFolderHasNoRows) {
    test::TempDir dir;
    Collected out;
    ExportResult result = out.From(*MakeArticleStore(dir.path(), ""), {.markPublished = true});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.rows, 0);
    EXPECT_FALSE(std::filesystem::exists(DatabaseFolderPath(dir.path())));
}

class ServerExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new test::PostgresServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->Ready()) << s_server->Error(); }

public:
    static const test::PostgresServer& Server() { return *s_server; }

protected:
    static test::PostgresServer* s_server;
    test::TempDir m_dir;
};
test::PostgresServer* ServerExportTest::s_server = nullptr;

// True while a session of the server waits for a row lock.
bool WaitingForALock() {
    OdbcDatabase db;
    if (!db.Connect(ServerExportTest::Server().ConnectionString())) {
        return false;
    }
    return db.TableRowCount("pg_stat_activity", Text("where wait_event_type = 'Lock'")) > 0;
}

// More rows than one page, two keywords, and two exports marking at the same time from two machines:
// every row is handed out exactly once.
TEST_F(ServerExportTest, ConcurrentMarkingExportsHandOutEachRowOnce) {
    const std::unique_ptr<ArticleStore> target = MakeArticleStore(m_dir.path(), s_server->ConnectionString());
    constexpr int kRows = 1300;
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(target->StoreArticle(i % 2 == 0 ? "甲" : "乙", "标题" + std::to_string(i), "正文", nullptr),
                  StoreOutcome::Stored);
    }
    Collected onlyOne;
    ASSERT_TRUE(onlyOne.From(*target, {.keyword = Text("乙")}).ok);
    EXPECT_EQ(onlyOne.rows.size(), static_cast<std::size_t>(kRows / 2));

    // The second export starts while the first holds its first page, and has to wait for it.
    Collected first;
    Collected second;
    const std::unique_ptr<ArticleStore> otherMachine =
        MakeArticleStore(m_dir.path(), s_server->ConnectionString());
    std::atomic<bool> secondDone{false};
    std::thread b;
    first.afterFirstRow = [&] {
        b = std::thread([&] {
            EXPECT_TRUE(second.From(*otherMachine, {.markPublished = true}).ok);
            secondDone = true;
        });
        EXPECT_TRUE(test::WaitUntil([&] { return secondDone || WaitingForALock(); }));
    };
    EXPECT_TRUE(first.From(*target, {.markPublished = true}).ok);
    b.join();
    std::set<Text> all(first.rows.begin(), first.rows.end());
    all.insert(second.rows.begin(), second.rows.end());
    EXPECT_EQ(first.rows.size() + second.rows.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kRows));
    EXPECT_TRUE(first.From(*target, {.markPublished = true}).ok);
    EXPECT_TRUE(first.rows.empty());
}

}  // namespace
}  // namespace lanque
