/*
 * Tests the maintenance commands: opening the save folder, clearing the address table and deleting
 * the library files. They run against a scripted desktop that records the folders it shows and the
 * questions it asks, and answers each question from a queue filled beforehand. Each test builds an
 * app context on a temporary folder. `Record` probes the address table through that context's
 * database: a first recording returns `New` and a repeat returns `AlreadySeen`, so a cleared table
 * shows up as `New` again. The final test runs a store and a deletion on separate threads to check
 * that deletion waits for an open database operation.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/maintenance.h"
#include "db/database_files.h"
#include "support/blocker.h"
#include "support/gbk_assert.h"
#include "support/scripted_desktop.h"
#include "support/test_support.h"
#include "text/gbk.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;

class MaintenanceTest : public ::testing::Test {
protected:
    fs::path Data() const { return m_dir.path() / test::Utf8(u8"数据库文件"); }
    Text Log() const { return m_context->board.GetText(kLogBox); }
    RecordOutcome Record(const Text& address) { return m_context->engine.database->RecordAddress(address); }

    test::TempDir m_dir;
    // The desktop must be declared before the context, because members are initialised in
    // declaration order and `MakeAppContext` takes `m_desktop` and `m_dir`.
    std::shared_ptr<test::ScriptedDesktop> m_desktop = std::make_shared<test::ScriptedDesktop>();
    std::shared_ptr<AppContext> m_context = MakeAppContext(m_dir.path(), Endpoints::Defaults(), m_desktop);
};

// The first call comes before the folder exists: nothing is shown and no question is asked.
TEST_F(MaintenanceTest, OpenSaveFolderShowsTheFolderOnlyWhenItExists) {
    OpenSaveFolder(*m_context);
    EXPECT_TRUE(m_desktop->ShownFolders().empty());
    fs::create_directories(Data());
    OpenSaveFolder(*m_context);
    EXPECT_EQ(m_desktop->ShownFolders(), std::vector<Text>{Data().string()});
    EXPECT_TRUE(m_desktop->Questions().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(MaintenanceTest, ClearDuplicatesAsksFirst) {
    ASSERT_EQ(Record("http://a/s?id=1"), RecordOutcome::New);
    // The queued `false` declines the confirmation, so the command must log nothing and leave the
    // recorded address in place.
    m_desktop->QueueAnswer(false);
    ClearDuplicates(*m_context);
    ASSERT_EQ(m_desktop->Questions().size(), 1u);
    EXPECT_GBK_EQ(m_desktop->Questions()[0].title, "信息：");
    EXPECT_GBK_EQ(m_desktop->Questions()[0].text, "确定要清空链接表中所有记录？");
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Record("http://a/s?id=1"), RecordOutcome::AlreadySeen);  // still known

    m_desktop->QueueAnswer(true);
    ClearDuplicates(*m_context);
    EXPECT_TRUE(GbkContains(Log(), "=>>：链接表记录清空_成功\r\n")) << test::GbkForDisplay(Log());
    // After a confirmed clear, the same address records as `New`, which shows the table was
    // emptied.
    EXPECT_EQ(Record("http://a/s?id=1"), RecordOutcome::New);  // found as new again
}

TEST_F(MaintenanceTest, ClearDuplicatesOnAServerThatIsDownSaysSoAndLeavesTheFiles) {
    ASSERT_EQ(Record("http://a/s?id=1"), RecordOutcome::New);
    // A second context on the same folder points at a free loopback port where nothing listens, so
    // connecting is refused and the log reports both the connection and the table failure.
    auto context = MakeAppContext(m_dir.path(), Endpoints::Defaults(), m_desktop,
                                  "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                                      std::to_string(test::FreeLoopbackPort()) + ";Database=x;Uid=x;Pwd=x;");
    m_desktop->QueueAnswer(true);
    ClearDuplicates(*context);
    const Text log = context->board.GetText(kLogBox);
    EXPECT_TRUE(GbkContains(log, "=>>：数据库连接失败: ")) << test::GbkForDisplay(log);
    EXPECT_TRUE(GbkContains(log, "Connection refused")) << test::GbkForDisplay(log);
    EXPECT_TRUE(GbkContains(log, "=>>：链接表链接失败\r\n")) << test::GbkForDisplay(log);
    // `Record` goes through `m_context`, whose files the failing context left untouched.
    EXPECT_EQ(Record("http://a/s?id=1"), RecordOutcome::AlreadySeen);  // the files were not touched
}

TEST_F(MaintenanceTest, DeleteLibraryFilesAsksFirstAndReportsTheOutcome) {
    // Storing an article creates the keyword's folder with its `SpiderResult.mdb` under the data
    // folder.
    ASSERT_EQ(m_context->engine.database->StoreArticle("词", "标题", "正文", nullptr), StoreOutcome::Stored);
    m_desktop->QueueAnswer(false);
    DeleteLibraryFiles(*m_context);
    ASSERT_EQ(m_desktop->Questions().size(), 1u);
    EXPECT_GBK_EQ(m_desktop->Questions()[0].title, "信息：");
    EXPECT_GBK_EQ(m_desktop->Questions()[0].text, "确定要删除库中所有文件？");
    EXPECT_TRUE(fs::exists(Data() / test::Utf8(u8"词") / "SpiderResult.mdb"));
    EXPECT_EQ(Log(), "");

    m_desktop->QueueAnswer(true);
    DeleteLibraryFiles(*m_context);
    EXPECT_FALSE(fs::exists(Data()));
    EXPECT_TRUE(GbkContains(Log(), "=>>：库目录删除成功\r\n"));

    // Nothing left to delete.
    m_desktop->QueueAnswer(true);
    // The folder is already gone, so the log reports failure, yet the question is still asked,
    // which makes three questions in all.
    DeleteLibraryFiles(*m_context);
    EXPECT_TRUE(GbkContains(Log(), "=>>：库目录删除失败\r\n"));
    EXPECT_EQ(m_desktop->Questions().size(), 3u);
}

TEST_F(MaintenanceTest, DeletionWaitsForTheDatabaseOperationInProgress) {
    ASSERT_EQ(Record("http://a/s?id=1"), RecordOutcome::New);
    // The test plays a database operation that has the files open: a store held where it asks which file
    // the article goes to.
    test::Blocker storing;
    std::thread operation([&] {
        // The store is held inside its callback until `storing.Open()`, which keeps the database
        // operation in progress while the deletion starts.
        const StoreOutcome stored = m_context->engine.database->StoreArticle("词", "标题", "正文", [&] {
            storing.Enter();
            return false;
        });
        EXPECT_EQ(stored, StoreOutcome::Stored);
    });
    ASSERT_TRUE(storing.WaitArrived(1));
    m_desktop->QueueAnswer(true);
    std::thread deleting([this] { DeleteLibraryFiles(*m_context); });
    // The question appears before the deletion waits, so its arrival shows the deletion has been
    // confirmed and is now blocked.
    EXPECT_TRUE(test::WaitUntil([this] { return m_desktop->Questions().size() == 1; }));
    // An unguarded deletion takes well under a millisecond once the question is answered.
    EXPECT_FALSE(test::WaitUntil([this] { return !fs::exists(Data()); }, std::chrono::milliseconds(300)));
    EXPECT_TRUE(fs::exists(Data() / "PageUrl.mdb"));
    // Releasing the store lets it finish; only then can the waiting deletion remove the folder and
    // log success.
    storing.Open();
    operation.join();
    deleting.join();
    EXPECT_FALSE(fs::exists(Data()));
    EXPECT_TRUE(GbkContains(Log(), "=>>：库目录删除成功\r\n"));
}

}  // namespace
}  // namespace lanque
