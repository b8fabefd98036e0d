#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/result_storage.h"
#include "collect_fixture.h"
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
    EXPECT_EQ(StoreResult(*m_context, Record("新标题"), ArticleForm::Rewritten), 1);
    const auto rows = ContentRows(KeywordFolder() / "SpiderResult.mdb");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GBK_EQ(rows[0].first, "新标题");
    EXPECT_GBK_EQ(rows[0].second, "<p>改写\r\n后的'正文'</p>");
    const fs::path file = KeywordFolder() / Utf8(u8"新标题.txt");
    EXPECT_EQ(ReadFileBytes(file), Text("<p>改写\r\n后的'正文'</p>"));  // GBK bytes, nothing added

    // The same title again replaces the file.
    ArticleRecord again = Record("新标题");
    again.processedBody = "第二篇";
    EXPECT_EQ(StoreResult(*m_context, again, ArticleForm::Rewritten), 1);
    EXPECT_EQ(ReadFileBytes(file), Text("第二篇"));
    EXPECT_EQ(ContentRows(KeywordFolder() / "SpiderResult.mdb").size(), 2u);
    EXPECT_EQ(Files(), (std::vector<std::string>{Utf8(u8"关键词"), Utf8(u8"关键词/SpiderResult.mdb"),
                                                 Utf8(u8"关键词/新标题.txt")}))
        << "no temporary file is left";
}

TEST_F(ResultStorageTest, OnlyRewrittenArticlesGetATextFileAndOnlyWhenAsked) {
    m_board.SetChecked(kSaveTextFileBox, true);
    EXPECT_EQ(StoreResult(*m_context, Record("新标题"), ArticleForm::Extracted), 1);
    m_board.SetChecked(kSaveTextFileBox, false);
    EXPECT_EQ(StoreResult(*m_context, Record("新标题"), ArticleForm::Rewritten), 1);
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
    EXPECT_EQ(StoreResult(*m_context, Record("新标题"), ArticleForm::Rewritten), 1);
    EXPECT_EQ(ContentRows(Data() / "SpiderResult.mdb").size(), 1u);
    EXPECT_FALSE(fs::exists(KeywordFolder() / "SpiderResult.mdb"));
    EXPECT_TRUE(fs::exists(KeywordFolder() / Utf8(u8"新标题.txt")));
}

TEST_F(ResultStorageTest, TitlesThatCannotBeFileNamesGetNoFile) {
    m_board.SetChecked(kSaveTextFileBox, true);
    const std::string titles[] = {"", "  ", ".", "..", "a/b", "../逃出", "/", std::string("a\0b", 3)};
    for (const std::string& title : titles) {
        EXPECT_EQ(StoreResult(*m_context, Record(title), ArticleForm::Rewritten), 1) << title;
        EXPECT_FALSE(ArticleFilePath(m_dir.path(), "关键词", title).has_value()) << title;
    }
    EXPECT_EQ(ContentRows(KeywordFolder() / "SpiderResult.mdb").size(), std::size(titles));
    EXPECT_EQ(Files(), (std::vector<std::string>{Utf8(u8"关键词"), Utf8(u8"关键词/SpiderResult.mdb")}));
}

TEST_F(ResultStorageTest, AKeywordThatCannotBeAFolderStoresNothing) {
    m_board.SetChecked(kSaveTextFileBox, true);
    ArticleRecord record = Record("新标题");
    record.keyword = "../上级";
    EXPECT_EQ(StoreResult(*m_context, record, ArticleForm::Rewritten), -1);
    EXPECT_FALSE(fs::exists(m_dir.path() / Utf8(u8"上级")));
    EXPECT_FALSE(fs::exists(Data() / Utf8(u8"上级")));
}

}  // namespace
}  // namespace lanque
