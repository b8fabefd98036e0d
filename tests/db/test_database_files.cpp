#include <functional>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/article_store.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "db_fixture.h"
#include "support/database_copies.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;

fs::path Folder(const fs::path& f) {
    return f / test::Utf8(u8"数据库文件");
}

// Rows of one query, each column read as text.
std::vector<std::vector<Text>> Rows(const fs::path& file, const std::string& query) {
    OdbcDatabase db;
    if (!db.ConnectAccess(file)) {
        ADD_FAILURE() << "cannot open " << file;
        return {};
    }
    return test::QueryRows(db, query);
}

ArticleStore::SharedFileChoice SharedFile(bool shared) {
    return [shared] { return shared; };
}

class DatabaseFilesTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    fs::path m_f = m_dir.path();
    const std::unique_ptr<ArticleStore> m_store = MakeArticleStore(m_f, "");
};

TEST_F(DatabaseFilesTest, PathsAreTheProgramFoldersOwn) {
    EXPECT_EQ(DatabaseFolderPath(m_f), Folder(m_f));
    EXPECT_EQ(DeduplicationDatabasePath(m_f), Folder(m_f) / "PageUrl.mdb");
    EXPECT_EQ(KeywordFolderPath(m_f, "关键词"), Folder(m_f) / test::Utf8(u8"关键词"));
}

TEST_F(DatabaseFilesTest, RecordingCreatesTheFolderAndRejectsADuplicate) {
    ASSERT_FALSE(fs::exists(Folder(m_f)));
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
    EXPECT_TRUE(fs::exists(Folder(m_f) / "PageUrl.mdb"));
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::AlreadySeen);
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=2"), RecordOutcome::New);
    // The file is an ordinary SQLite file holding UTF-8 and only the expected entries.
    EXPECT_EQ(
        Rows(DeduplicationDatabasePath(m_f), "select Id, Urls from PageUrl order by Id"),
        (std::vector<std::vector<Text>>{{"1", "http://127.0.0.1/s?id=1"}, {"2", "http://127.0.0.1/s?id=2"}}));
}

// A file written in the rollback journal's mode (by an earlier version, or another tool) is written in the
// log's mode from the store's first operation on it, and keeps that mode.
TEST_F(DatabaseFilesTest, AFileInTheRollbackJournalModeGoesOverToTheLog) {
    ASSERT_EQ(m_store->RecordAddress("a"), RecordOutcome::New);
    m_store->Close();
    const fs::path file = DeduplicationDatabasePath(m_f);
    ASSERT_EQ(Rows(file, "pragma journal_mode=DELETE"), (std::vector<std::vector<Text>>{{"delete"}}));
    EXPECT_EQ(m_store->RecordAddress("b"), RecordOutcome::New);
    EXPECT_EQ(Rows(file, "pragma journal_mode"), (std::vector<std::vector<Text>>{{"wal"}}));
    EXPECT_EQ(Rows(file, "select Urls from PageUrl order by Id"),
              (std::vector<std::vector<Text>>{{"a"}, {"b"}}));
}

TEST_F(DatabaseFilesTest, AFileWithoutTheTableFailsTheStatement) {
    fs::create_directories(Folder(m_f));
    ASSERT_TRUE(test::WriteFileBytes(Folder(m_f) / "PageUrl.mdb", ""));  // an empty SQLite database
    EXPECT_EQ(m_store->RecordAddress("a"), RecordOutcome::AlreadySeen);
    EXPECT_EQ(m_store->ClearAddresses(), ClearOutcome::Failed);
}

TEST_F(DatabaseFilesTest, StoredRowHoldsTheArticleAndTheFixedColumns) {
    const Text title = "岚雀标题·一";
    const Text body = "<p>正文内容</p>\r\n<p>第二段</p>";
    ASSERT_EQ(m_store->StoreArticle("关键词", title, body, SharedFile(false)), StoreOutcome::Stored);
    const fs::path file = Folder(m_f) / test::Utf8(u8"关键词") / "SpiderResult.mdb";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Rows(file, "select * from Content"),
              (std::vector<std::vector<Text>>{{"1", "-1", "0", title, body, "", "", ""}}));
    // The columns, in order, under their own names.
    OdbcDatabase db;
    ASSERT_TRUE(db.ConnectAccess(file));
    StatementHandle st = db.OpenQuery("select * from Content");
    std::vector<Text> names;
    for (int i = 0; i < db.ColumnCount(st); ++i) {
        names.push_back(db.ColumnName(st, i));
    }
    db.FreeStatement(st);
    EXPECT_GBK_EQ(names,
                  (std::vector<Text>{"Id", "已采", "已发", "标题", "内容", "标题En", "内容En", "PageUrl"}));
    // Stored as UTF-8 text, readable by any SQLite tool.
    EXPECT_EQ(Rows(file, "select hex(标题) from Content")[0][0].size(), 2 * GbkToUtf8(title).size());
}

TEST_F(DatabaseFilesTest, PerKeywordAndSharedResultFiles) {
    bool shared = false;
    int reads = 0;
    auto useShared = [&] {
        ++reads;
        return shared;
    };
    ASSERT_EQ(m_store->StoreArticle("a", "ta", "ba", useShared), StoreOutcome::Stored);
    ASSERT_EQ(m_store->StoreArticle("b", "tb", "bb", useShared), StoreOutcome::Stored);
    EXPECT_EQ(reads, 2);  // read at the moment of each store
    EXPECT_TRUE(fs::exists(Folder(m_f) / "a" / "SpiderResult.mdb"));
    EXPECT_TRUE(fs::exists(Folder(m_f) / "b" / "SpiderResult.mdb"));
    EXPECT_FALSE(fs::exists(Folder(m_f) / "SpiderResult.mdb"));

    shared = true;
    ASSERT_EQ(m_store->StoreArticle("c", "tc", "bc", useShared), StoreOutcome::Stored);
    ASSERT_EQ(m_store->StoreArticle("d", "td", "bd", useShared), StoreOutcome::Stored);
    EXPECT_TRUE(fs::is_directory(Folder(m_f) / "c"));
    EXPECT_TRUE(fs::is_directory(Folder(m_f) / "d"));
    EXPECT_FALSE(fs::exists(Folder(m_f) / "c" / "SpiderResult.mdb"));
    EXPECT_EQ(Rows(Folder(m_f) / "SpiderResult.mdb", "select 标题 from Content order by Id"),
              (std::vector<std::vector<Text>>{{"tc"}, {"td"}}));
    EXPECT_EQ(Rows(Folder(m_f) / "a" / "SpiderResult.mdb", "select 标题 from Content"),
              (std::vector<std::vector<Text>>{{"ta"}}));
}

// A keyword that cannot name a folder as it is still has its articles stored, each keyword in a folder
// of its own inside the database folder.
TEST_F(DatabaseFilesTest, KeywordsThatCannotNameAFolderAsTheyAreAreStoredInsideTheFolder) {
    const std::string keywords[] = {"", "   ", "　", ".", "..", "a/b", "../x", "/", std::string("a\0b", 3),
                                    // a lone lead byte at the end is dropped by the conversion, leaving ".."
                                    "..\x81", "TCP/IP", std::string(300, 'k')};
    std::set<fs::path> folders;
    for (const std::string& k : keywords) {
        EXPECT_EQ(m_store->StoreArticle(k, "t", "b", SharedFile(false)), StoreOutcome::Stored) << k;
        EXPECT_EQ(m_store->StoreArticle(k, "t", "b", SharedFile(true)), StoreOutcome::Stored) << k;
        const fs::path folder = KeywordFolderPath(m_f, k);
        EXPECT_EQ(folder.parent_path(), Folder(m_f)) << k;
        EXPECT_EQ(Rows(folder / "SpiderResult.mdb", "select 标题 from Content"),
                  (std::vector<std::vector<Text>>{{"t"}}))
            << k;
        folders.insert(folder);
    }
    EXPECT_EQ(folders.size(), std::size(keywords));
    EXPECT_EQ(Rows(Folder(m_f) / "SpiderResult.mdb", "select count(*) from Content")[0][0],
              std::to_string(std::size(keywords)));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_f), fs::directory_iterator()), 1)
        << "nothing outside the database folder";
}

// The shared file does not need the keyword's folder: a keyword whose folder cannot be made still has
// its article stored there.
TEST_F(DatabaseFilesTest, TheSharedFileStoresAKeywordWhoseFolderCannotBeMade) {
    fs::create_directories(Folder(m_f));
    ASSERT_TRUE(test::WriteFileBytes(KeywordFolderPath(m_f, "k"), "a file where the folder would be"));
    EXPECT_EQ(m_store->StoreArticle("k", "t", "b", SharedFile(false)), StoreOutcome::Unavailable);
    EXPECT_EQ(m_store->StoreArticle("k", "t", "b", SharedFile(true)), StoreOutcome::Stored);
    EXPECT_EQ(Rows(Folder(m_f) / "SpiderResult.mdb", "select 标题 from Content"),
              (std::vector<std::vector<Text>>{{"t"}}));
}

// Two programs starting at once on a fresh folder both make the database file; the one that comes second
// must not put its empty file in the place of the first one's, which may already hold a row.
TEST_F(DatabaseFilesTest, TwoProgramsMakingTheFileAtOnceKeepEachOthersFirstRows) {
    for (int round = 0; round < 20; ++round) {
        test::TempDir folder;
        const std::unique_ptr<ArticleStore> first = MakeArticleStore(folder.path(), "");
        const std::unique_ptr<ArticleStore> second = MakeArticleStore(folder.path(), "");
        std::latch bothReady(2);
        auto record = [&](ArticleStore& store, const char* address) {
            bothReady.arrive_and_wait();
            EXPECT_EQ(store.RecordAddress(address), RecordOutcome::New);
        };
        std::thread other(record, std::ref(*second), "b");
        record(*first, "a");
        other.join();
        ASSERT_EQ(Rows(DeduplicationDatabasePath(folder.path()), "select Urls from PageUrl order by Urls"),
                  (std::vector<std::vector<Text>>{{"a"}, {"b"}}))
            << "round " << round;
    }
}

// Commits in the log mode return before the disk has them; a program killed right after its writes still
// leaves every committed row, in a file that checks out whole.
TEST_F(DatabaseFilesTest, RowsCommittedBeforeTheProgramIsKilledAreAllThere) {
    const int kAddresses = 50;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::unique_ptr<ArticleStore> store = MakeArticleStore(m_f, "");
        for (int i = 0; i < kAddresses; ++i) {
            if (store->RecordAddress("http://127.0.0.1/s?id=" + std::to_string(i)) != RecordOutcome::New ||
                store->StoreArticle("关键词", "标题" + std::to_string(i), "<p>正文</p>", nullptr) !=
                    StoreOutcome::Stored) {
                _exit(1);
            }
        }
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed a write";
    const fs::path keywordFile = Folder(m_f) / test::Utf8(u8"关键词") / "SpiderResult.mdb";
    for (const fs::path& file : {DeduplicationDatabasePath(m_f), keywordFile}) {
        EXPECT_EQ(Rows(file, "pragma journal_mode"), (std::vector<std::vector<Text>>{{"wal"}}));
        EXPECT_EQ(Rows(file, "pragma integrity_check"), (std::vector<std::vector<Text>>{{"ok"}}));
    }
    EXPECT_EQ(Rows(DeduplicationDatabasePath(m_f), "select count(*) from PageUrl")[0][0],
              std::to_string(kAddresses));
    EXPECT_EQ(Rows(keywordFile, "select count(*) from Content")[0][0], std::to_string(kAddresses));
}

// Descriptors this process holds open on files under the folder.
int DescriptorsUnder(const fs::path& folder) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        count += !error && target.string().starts_with(folder.string()) ? 1 : 0;
    }
    return count;
}

// The connections kept for speed stay few however many keyword files a run writes: the descriptors
// held do not grow with the number of keywords.
TEST_F(DatabaseFilesTest, ARunOverManyKeywordsKeepsFewFilesOpen) {
    auto storeUnderKeywords = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            ASSERT_EQ(m_store->StoreArticle("关键词" + std::to_string(i), "标题", "正文", nullptr),
                      StoreOutcome::Stored);
        }
    };
    storeUnderKeywords(0, 60);
    const int held = DescriptorsUnder(Folder(m_f));
    EXPECT_GT(held, 0);
    EXPECT_LE(held, 64);
    storeUnderKeywords(60, 120);
    EXPECT_EQ(DescriptorsUnder(Folder(m_f)), held);
    // A file whose connection was given up is written again as before.
    EXPECT_EQ(m_store->StoreArticle("关键词0", "标题", "正文", nullptr), StoreOutcome::Stored);
    EXPECT_EQ(Rows(Folder(m_f) / test::Utf8(u8"关键词0") / "SpiderResult.mdb",
                   "select count(*) from Content")[0][0],
              "2");
}

// Users copy and send the files alone. Folded back, each file holds every committed row while its
// connection stays; closed, it also has no log beside it; and the operations after that work as before.
TEST_F(DatabaseFilesTest, FoldedAndClosedFilesHoldEveryRowWithoutTheirLog) {
    auto write = [&](int round) {
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(round) + "-" + std::to_string(i);
            ASSERT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=" + n), RecordOutcome::New);
            ASSERT_EQ(m_store->StoreArticle("关键词", "标题" + n, "正文", SharedFile(false)),
                      StoreOutcome::Stored);
            ASSERT_EQ(m_store->StoreArticle("关键词", "标题" + n, "正文", SharedFile(true)),
                      StoreOutcome::Stored);
        }
    };
    write(1);
    m_store->FoldLogs();
    EXPECT_EQ(test::ExpectEachFileHoldsItsRowsAlone(Folder(m_f)), 9);
    EXPECT_GT(DescriptorsUnder(Folder(m_f)), 0) << "the connections stay kept";

    write(2);
    m_store->Close();
    m_store->Close();
    EXPECT_EQ(DescriptorsUnder(Folder(m_f)), 0);
    EXPECT_EQ(test::LogFilesUnder(Folder(m_f)), std::vector<fs::path>{});
    EXPECT_EQ(test::ExpectEachFileHoldsItsRowsAlone(Folder(m_f)), 18);

    write(3);
    EXPECT_EQ(Rows(DeduplicationDatabasePath(m_f), "select count(*) from PageUrl")[0][0], "9");
}

// A fold after writes to some of the files only: the files written since the last fold hold their new
// rows alone, and the others still hold theirs.
TEST_F(DatabaseFilesTest, AFoldAfterWritesToSomeFilesLeavesEveryFileWhole) {
    for (const char* keyword : {"甲", "乙"}) {
        ASSERT_EQ(m_store->StoreArticle(keyword, "标题", "正文", nullptr), StoreOutcome::Stored);
    }
    ASSERT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
    m_store->FoldLogs();
    ASSERT_EQ(m_store->StoreArticle("甲", "标题", "正文", nullptr), StoreOutcome::Stored);
    m_store->FoldLogs();
    EXPECT_EQ(test::ExpectEachFileHoldsItsRowsAlone(Folder(m_f)), 4);
    ASSERT_EQ(m_store->StoreArticle("乙", "标题", "正文", nullptr), StoreOutcome::Stored);
    m_store->FoldLogs();
    EXPECT_EQ(test::ExpectEachFileHoldsItsRowsAlone(Folder(m_f)), 5);
}

TEST_F(DatabaseFilesTest, DeletingTheFolderLetsGoOfItsFilesAndTheNextWriteMakesThemAgain) {
    ASSERT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
    ASSERT_EQ(m_store->StoreArticle("关键词", "标题", "正文", nullptr), StoreOutcome::Stored);
    EXPECT_TRUE(m_store->DeleteDatabaseFolder());
    EXPECT_FALSE(fs::exists(Folder(m_f)));
    EXPECT_EQ(DescriptorsUnder(Folder(m_f)), 0) << "a deleted file held open keeps its space";
    EXPECT_FALSE(m_store->DeleteDatabaseFolder()) << "nothing left to delete";
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
}

}  // namespace
}  // namespace lanque
