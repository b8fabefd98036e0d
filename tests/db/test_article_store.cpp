// What both article stores do alike, run against the SQLite files and against a database server.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/article_store.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "db_fixture.h"
#include "support/gbk_assert.h"
#include "support/postgres_server.h"
#include "support/test_support.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<Text>>;

// Registers test::ProgramServerEnvironment with gtest during static initialisation; the Server
// cases reach its server through test::ProgramServer().
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::ProgramServerEnvironment);

enum class Backend { Files, Server };

// Names the two instantiations Files and Server instead of by index.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Files ? "Files" : "Server";
}

class ArticleStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    // On the server, a server that is not ready stops the test with its error, and the collector
    // tables are dropped so every test starts from empty tables.
    void SetUp() override {
        if (OnServer()) {
            ASSERT_TRUE(test::ProgramServer()->Ready()) << test::ProgramServer()->Error();
            ASSERT_TRUE(test::DropCollectorTables(test::ProgramServer()->ConnectionString()));
        }
        m_store = NewStore();
    }

    bool OnServer() const { return GetParam() == Backend::Server; }

    // Another program's store on the same database.
    std::unique_ptr<ArticleStore> NewStore() const {
        // An empty connection text selects the files under m_dir; otherwise the server's
        // connection string is used.
        return MakeArticleStore(m_dir.path(),
                                OnServer() ? test::ProgramServer()->ConnectionString() : Text());
    }

    // A connection to the database that holds the addresses, or to the keyword's result file.
    bool Connect(OdbcDatabase& db, const Text& keyword = {}) const {
        // On the server one database holds both addresses and articles, so the keyword matters
        // only for the files.
        if (OnServer()) {
            return db.Connect(test::ProgramServer()->ConnectionString());
        }
        return db.ConnectAccess(keyword.empty()
                                    ? DeduplicationDatabasePath(m_dir.path())
                                    : KeywordFolderPath(m_dir.path(), keyword) / "SpiderResult.mdb");
    }

    Rows AddressRows(const std::string& query) const {
        OdbcDatabase db;
        if (!Connect(db)) {
            ADD_FAILURE() << "cannot connect";
            return {};
        }
        return test::QueryRows(db, query);
    }

    // The keyword's stored articles: title, body and the columns written with fixed values.
    Rows ArticleRows(const Text& keyword) const {
        OdbcDatabase db;
        if (!Connect(db, keyword)) {
            ADD_FAILURE() << "cannot connect";
            return {};
        }
        Text query =
            "select \"标题\", \"内容\", \"标题En\", \"内容En\", \"PageUrl\", \"已采\", \"已发\" from "
            "\"Content\"";
        // The server's Content table holds every keyword's articles, so its rows are filtered by
        // 关键词 with a bound parameter; a keyword's file holds only its own.
        query += OnServer() ? " where \"关键词\" = ? order by \"Id\"" : " order by \"Id\"";
        StatementHandle st =
            db.OpenQueryWithTexts(query, OnServer() ? std::vector<Text>{keyword} : std::vector<Text>{});
        Rows rows;
        while (st && db.FetchNext(st)) {
            std::vector<Text> row;
            for (int i = 0; i < db.ColumnCount(st); ++i) {
                row.push_back(db.TextAt(st, i));
            }
            rows.push_back(row);
        }
        return rows;
    }

    test::TempDir m_dir;
    std::unique_ptr<ArticleStore> m_store;
};

TEST_P(ArticleStoreTest, RecordsEachAddressOnceUntilItIsReleased) {
    // Quotes in this address must be stored and matched as a value, like any other.
    const Text quoted = "http://127.0.0.1/s?id=1' or '1'='1";
    EXPECT_EQ(m_store->RecordAddress("a"), RecordOutcome::New);
    EXPECT_EQ(m_store->RecordAddress("a"), RecordOutcome::AlreadySeen);
    EXPECT_EQ(m_store->RecordAddress("b"), RecordOutcome::New);
    EXPECT_EQ(m_store->RecordAddress(quoted), RecordOutcome::New);
    EXPECT_EQ(m_store->ReleaseAddress("a"), ReleaseOutcome::Released);
    EXPECT_EQ(m_store->ReleaseAddress("a"), ReleaseOutcome::NotHeld);  // nothing left to release
    EXPECT_EQ(m_store->ReleaseAddress(quoted), ReleaseOutcome::Released);
    // After releasing a and the quoted address, only b is left in PageUrl.
    EXPECT_EQ(AddressRows("select \"Urls\" from \"PageUrl\""), (Rows{{"b"}}));
    // A released address counts as New again, while b stays AlreadySeen.
    EXPECT_EQ(m_store->RecordAddress("a"), RecordOutcome::New);
    EXPECT_EQ(m_store->RecordAddress("b"), RecordOutcome::AlreadySeen);
}

TEST_P(ArticleStoreTest, ClearingForgetsEveryAddressAndRestartsTheCounter) {
    EXPECT_EQ(m_store->ClearAddresses(), ClearOutcome::Cleared) << "nothing recorded yet";
    for (const char* address : {"a", "b", "c"}) {
        ASSERT_EQ(m_store->RecordAddress(address), RecordOutcome::New);
    }
    EXPECT_EQ(m_store->ClearAddresses(), ClearOutcome::Cleared);
    EXPECT_EQ(m_store->RecordAddress("b"), RecordOutcome::New);
    // Clearing restarts the Id counter, so the first address after it gets Id 1.
    EXPECT_EQ(AddressRows("select \"Id\", \"Urls\" from \"PageUrl\""), (Rows{{"1", "b"}}));
}

TEST_P(ArticleStoreTest, StoresEachArticleVerbatimWithTheFixedColumns) {
    // Quotes, an SQL fragment, a backslash and CRLF must all come back byte for byte.
    const Text texts[] = {"it's", "'); drop table Content; --", "\"双引号\"与'单引号'",
                          "<p>正文内容</p>\r\n<p>第二段\\反斜杠</p>"};
    Rows expected;
    for (const Text& text : texts) {
        EXPECT_EQ(m_store->StoreArticle("关键词", text, text + "'", nullptr), StoreOutcome::Stored) << text;
        // Title is the text, body the text plus a quote; the two English columns and PageUrl are
        // empty, 已采 is -1 and 已发 is 0.
        expected.push_back({text, text + "'", "", "", "", "-1", "0"});
    }
    EXPECT_EQ(ArticleRows("关键词"), expected);
    // The keyword's folder is there for the articles' text files.
    EXPECT_TRUE(fs::is_directory(KeywordFolderPath(m_dir.path(), "关键词")));
}

// Two stores stand for two programs on one database: each has its own lock and connections, and the
// addresses' uniqueness decides which of them records an address first.
TEST_P(ArticleStoreTest, TwoStoresRecordEveryAddressExactlyOnce) {
    const std::unique_ptr<ArticleStore> other = NewStore();
    constexpr int kAddresses = 200;
    std::atomic<int> recorded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Even threads use m_store and odd ones the other store, four each.
            ArticleStore& store = t % 2 == 0 ? *m_store : *other;
            for (int i = 0; i < kAddresses; ++i) {
                const RecordOutcome outcome =
                    store.RecordAddress("u" + std::to_string((i * 7 + t) % kAddresses));
                EXPECT_NE(outcome, RecordOutcome::Unavailable);
                recorded += outcome == RecordOutcome::New ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 200 New outcomes in all: each address was won by exactly one of the eight threads, and the
    // table holds 200 distinct rows.
    EXPECT_EQ(recorded.load(), kAddresses);
    EXPECT_EQ(AddressRows("select count(*), count(distinct \"Urls\") from \"PageUrl\""),
              (Rows{{std::to_string(kAddresses), std::to_string(kAddresses)}}));
}

TEST_P(ArticleStoreTest, AStoredRowKeepsTheAddressItWasCollectedFrom) {
    const Text address = "https://example.com/news/1.html?a=1&b='2'";
    ASSERT_EQ(m_store->StoreArticle("关键词", "标题", "正文", nullptr, address), StoreOutcome::Stored);
    ASSERT_EQ(m_store->StoreArticle("关键词", "无址", "正文", nullptr), StoreOutcome::Stored);
    const Rows rows = ArticleRows("关键词");
    ASSERT_EQ(rows.size(), 2u);
    // The address is kept verbatim, and an article stored without one has an empty PageUrl.
    EXPECT_GBK_EQ(rows[0][4], address);
    EXPECT_GBK_EQ(rows[1][4], "");
}

// A fingerprint here is a signature text; two are near-copies when their first letters agree.
BodyFingerprintRecord Fingerprint(const Text& address, const Text& signature, std::vector<Text> bands) {
    // The last member judges a stored signature against this one; comparing first letters makes
    // x1, x2 and x3 resemble each other.
    return {address, signature, std::move(bands),
            [signature](const Text& stored) { return stored.substr(0, 1) == signature.substr(0, 1); }};
}

TEST_P(ArticleStoreTest, ANearCopyIsFoundThroughASharedBandAndNamesTheBodyRecordedFirst) {
    using Kind = FingerprintOutcome::Kind;
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("a", "x1", {"00:1", "01:1"})).kind, Kind::Recorded);
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("b", "y1", {"00:2", "01:2"})).kind, Kind::Recorded);
    // Another store on the same database sees them.
    const FingerprintOutcome copy = NewStore()->RecordFingerprint(Fingerprint("c", "x2", {"00:9", "01:1"}));
    EXPECT_EQ(copy.kind, Kind::NearCopy);
    EXPECT_GBK_EQ(copy.original, "a");
    // A band in common without the resemblance is no copy; a copy without a band in common is not looked at.
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("d", "z1", {"00:2", "01:3"})).kind, Kind::Recorded);
    // e resembles a, yet shares no band with the fingerprints recorded so far.
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("e", "x3", {"00:7", "01:7"})).kind, Kind::Recorded);
    // A body collected again under its own address is no copy of itself.
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("b", "y1", {"00:2", "01:2"})).kind, Kind::Recorded);
    // A forgotten fingerprint is no original any more.
    m_store->ForgetFingerprint("a");
    m_store->ForgetFingerprint("e");
    // With a forgotten, band 01:1 leads to no x signature, so c is now recorded.
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("c", "x2", {"00:9", "01:1"})).kind, Kind::Recorded);
}

TEST_P(ArticleStoreTest, OperationsAfterAClosePickUpWhereTheyWere) {
    ASSERT_EQ(m_store->RecordAddress("a"), RecordOutcome::New);
    ASSERT_EQ(m_store->StoreArticle("关键词", "一", "正文", nullptr), StoreOutcome::Stored);
    // Close may be called twice, and the operations below reopen the store and find what was
    // written before.
    m_store->Close();
    m_store->Close();
    EXPECT_EQ(m_store->RecordAddress("a"), RecordOutcome::AlreadySeen);
    EXPECT_EQ(m_store->RecordAddress("b"), RecordOutcome::New);
    EXPECT_EQ(m_store->StoreArticle("关键词", "二", "正文", nullptr), StoreOutcome::Stored);
    EXPECT_EQ(ArticleRows("关键词").size(), 2u);
}

// The files cannot be opened (a plain file where the database folder should be), or the server refuses
// the login.
TEST_P(ArticleStoreTest, ADatabaseThatCannotBeReachedAnswersUnavailableToEveryOperation) {
    std::unique_ptr<ArticleStore> store;
    if (OnServer()) {
        // ConnectionString("wrong") gives a login the server refuses; loginTimeout bounds each
        // attempt to one second.
        store = MakeArticleStore(m_dir.path(), test::ProgramServer()->ConnectionString("wrong"),
                                 {.loginTimeout = std::chrono::seconds(1)});
    } else {
        ASSERT_TRUE(test::WriteFileBytes(DatabaseFolderPath(m_dir.path()), "not a folder"));
        store = NewStore();
    }
    EXPECT_EQ(store->RecordAddress("a"), RecordOutcome::Unavailable);
    EXPECT_EQ(store->ReleaseAddress("a"), ReleaseOutcome::Unavailable);
    EXPECT_EQ(store->StoreArticle("k", "t", "b", nullptr), StoreOutcome::Unavailable);
    EXPECT_EQ(store->ClearAddresses(), ClearOutcome::Unavailable);
}

// Runs each TEST_P case once per backend.
INSTANTIATE_TEST_SUITE_P(BothStores, ArticleStoreTest, ::testing::Values(Backend::Files, Backend::Server),
                         BackendName);

TEST(ClearMessage, EachOutcomeHasItsLogLine) {
    EXPECT_GBK_EQ(ClearMessage(ClearOutcome::Cleared), "链接表记录清空_成功");
    EXPECT_GBK_EQ(ClearMessage(ClearOutcome::Failed), "链接表记录清空_失败");
    // Unavailable has its own line, apart from Failed.
    EXPECT_GBK_EQ(ClearMessage(ClearOutcome::Unavailable), "链接表链接失败");
}

}  // namespace
}  // namespace lanque
