#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/result_storage.h"
#include "collect_fixture.h"
#include "db/database_files.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using test::ContentRows;
using test::ReadFileBytes;
using test::Utf8;

class ResultStorageTest : public ::testing::Test {
protected:
    ArticleRecord Record(const Text& processedTitle) const {
        return ArticleRecord{.keyword = "关键词",
                             .title = "原标题",
                             .body = "<p>原文</p>",
                             .processedTitle = processedTitle,
                             .processedBody = "<p>改写\r\n后的'正文'</p>",
                             .address = "http://127.0.0.1/s?id=1"};
    }
    fs::path Data() const { return m_dir.path() / Utf8(u8"数据库文件"); }
    fs::path KeywordFolder() const { return Data() / Utf8(u8"关键词"); }
    // Every folder and file under the data folder, relative to it; the database's own log files
    // ("-wal", "-shm") beside it are not counted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(Data())) {
            const std::string name = fs::relative(entry.path(), Data()).string();
            if (!name.ends_with(".mdb-wal") && !name.ends_with(".mdb-shm")) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir m_dir;
    std::shared_ptr<AppContext> m_context = MakeAppContext(m_dir.path(), Endpoints::Defaults());
    ControlBoard& m_board = m_context->board;
};

TEST_F(ResultStorageTest, RewrittenArticleGoesToTheDatabaseAndATextFile) {
    m_board.SetChecked(kSaveTextFileBox, true);
    EXPECT_EQ(StoreResult(m_context->engine, Record("新标题"), ArticleForm::Rewritten), StoreOutcome::Stored);
    const auto rows = ContentRows(KeywordFolder() / "SpiderResult.mdb");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GBK_EQ(rows[0].first, "新标题");
    EXPECT_GBK_EQ(rows[0].second, "<p>改写\r\n后的'正文'</p>");
    const fs::path file = KeywordFolder() / Utf8(u8"新标题.txt");
    EXPECT_EQ(ReadFileBytes(file), Text("<p>改写\r\n后的'正文'</p>"));  // GBK bytes, nothing added

    // The same title again replaces the file.
    ArticleRecord again = Record("新标题");
    again.processedBody = "第二篇";
    EXPECT_EQ(StoreResult(m_context->engine, again, ArticleForm::Rewritten), StoreOutcome::Stored);
    EXPECT_EQ(ReadFileBytes(file), Text("第二篇"));
    EXPECT_EQ(ContentRows(KeywordFolder() / "SpiderResult.mdb").size(), 2u);
    EXPECT_EQ(Files(), (std::vector<std::string>{Utf8(u8"关键词"), Utf8(u8"关键词/SpiderResult.mdb"),
                                                 Utf8(u8"关键词/新标题.txt")}))
        << "no temporary file is left";
}

TEST_F(ResultStorageTest, OnlyRewrittenArticlesGetATextFileAndOnlyWhenAsked) {
    m_board.SetChecked(kSaveTextFileBox, true);
    EXPECT_EQ(StoreResult(m_context->engine, Record("新标题"), ArticleForm::Extracted), StoreOutcome::Stored);
    m_board.SetChecked(kSaveTextFileBox, false);
    EXPECT_EQ(StoreResult(m_context->engine, Record("新标题"), ArticleForm::Rewritten), StoreOutcome::Stored);
    const auto rows = ContentRows(KeywordFolder() / "SpiderResult.mdb");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GBK_EQ(rows[0].first, "原标题");
    EXPECT_GBK_EQ(rows[0].second, "<p>原文</p>");
    EXPECT_GBK_EQ(rows[1].first, "新标题");
    EXPECT_FALSE(fs::exists(KeywordFolder() / Utf8(u8"新标题.txt")));
}

TEST_F(ResultStorageTest, SharedDatabaseStillWritesTheFileInTheKeywordsFolder) {
    m_board.SetChecked(kSaveTextFileBox, true);
    m_board.SetChecked(kSharedDatabaseBox, true);
    EXPECT_EQ(StoreResult(m_context->engine, Record("新标题"), ArticleForm::Rewritten), StoreOutcome::Stored);
    EXPECT_EQ(ContentRows(Data() / "SpiderResult.mdb").size(), 1u);
    EXPECT_FALSE(fs::exists(KeywordFolder() / "SpiderResult.mdb"));
    EXPECT_TRUE(fs::exists(KeywordFolder() / Utf8(u8"新标题.txt")));
}

// A title that cannot name a file as it is ("/" in it, blank, or too long with ".txt") still gets its
// file, under a working name of its own in the keyword's folder.
TEST_F(ResultStorageTest, TitlesThatCannotBeFileNamesAsTheyAreGetFilesOfTheirOwn) {
    m_board.SetChecked(kSaveTextFileBox, true);
    const std::string titles[] = {
        "", "  ", ".", "..", "a/b", "../逃出", "/", std::string("a\0b", 3), std::string(252, 't')};
    for (const std::string& title : titles) {
        ArticleRecord record = Record(title);
        record.processedBody = title + "的正文";
        EXPECT_EQ(StoreResult(m_context->engine, record, ArticleForm::Rewritten), StoreOutcome::Stored)
            << title;
        const fs::path file = ArticleFilePath(m_dir.path(), "关键词", title);
        EXPECT_EQ(file.parent_path(), KeywordFolder()) << title;
        EXPECT_EQ(ReadFileBytes(file), record.processedBody) << title;
    }
    EXPECT_EQ(ContentRows(KeywordFolder() / "SpiderResult.mdb").size(), std::size(titles));
    EXPECT_EQ(Files().size(), 2 + std::size(titles)) << "the folder, its database and one file a title";
}

// A keyword that cannot name a folder as it is ("/" in it, or longer than a name may be) keeps its row
// and its text file, under a working name inside the data folder, with the shared file or without it.
TEST_F(ResultStorageTest, AKeywordThatCannotBeAFolderAsItIsStillStoresItsArticle) {
    m_board.SetChecked(kSaveTextFileBox, true);
    const std::string keywords[] = {"TCP/IP", "../上级", std::string(150, 'k') + std::string(100, '\xd6')};
    for (const bool shared : {false, true}) {
        m_board.SetChecked(kSharedDatabaseBox, shared);
        for (const std::string& keyword : keywords) {
            ArticleRecord record = Record("新标题");
            record.keyword = keyword;
            EXPECT_EQ(StoreResult(m_context->engine, record, ArticleForm::Rewritten), StoreOutcome::Stored)
                << keyword;
            const fs::path folder = KeywordFolderPath(m_dir.path(), keyword);
            EXPECT_EQ(folder.parent_path(), Data()) << keyword;
            EXPECT_TRUE(fs::exists(folder / Utf8(u8"新标题.txt"))) << keyword;
            EXPECT_EQ(ContentRows(folder / "SpiderResult.mdb").size(), 1u) << keyword;
        }
    }
    EXPECT_EQ(ContentRows(Data() / "SpiderResult.mdb").size(), std::size(keywords));
    EXPECT_FALSE(fs::exists(m_dir.path() / Utf8(u8"上级")));
}

}  // namespace
}  // namespace lanque
