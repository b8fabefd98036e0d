#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/article_store.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "support/test_support.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Another process that holds a write lock on a database file until it is let go: it opens a transaction
// and inserts a row, tells the test through a pipe, and waits for the pipe back before it exits.
class LockingProcess {
public:
    explicit LockingProcess(const fs::path& file) {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(release[1]);
            OdbcDatabase db;
            char held = db.ConnectAccess(file) && db.BeginTransaction() &&
                                db.Execute("insert into PageUrl (Urls) values ('held by another process')")
                            ? 1
                            : 0;
            (void)!write(ready[1], &held, 1);
            char go = 0;
            (void)!read(release[0], &go, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char held = 0;
        m_locked = m_pid > 0 && read(ready[0], &held, 1) == 1 && held == 1;
        close(ready[0]);
    }
    ~LockingProcess() {
        if (m_release >= 0)
            close(m_release);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

class DatabaseFaultsTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    fs::path m_f = m_dir.path();
    const std::unique_ptr<ArticleStore> m_store = MakeArticleStore(m_f, "");
};

int RowsOf(const fs::path& file, const char* table) {
    OdbcDatabase db;
    return db.ConnectAccess(file) ? db.TableRowCount(table) : -1;
}

TEST_F(DatabaseFaultsTest, AFileLockedByAnotherProcessFailsInsteadOfStallingTheWorker) {
    ASSERT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
    {
        LockingProcess other(DeduplicationDatabasePath(m_f));
        ASSERT_TRUE(other.locked());
        const auto start = Clock::now();
        EXPECT_NE(m_store->RecordAddress("http://127.0.0.1/s?id=2"), RecordOutcome::New);
        // The driver's busy wait is bounded (by default it would wait 100 s); the margin is for slow
        // machines.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    }
    // Once the other process is gone, the file is usable again and holds only committed rows.
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=2"), RecordOutcome::New);
    EXPECT_EQ(RowsOf(DeduplicationDatabasePath(m_f), "PageUrl"), 2);
}

// The rows after the deletion go to the new files, not to the deleted ones that kept connections still hold.
TEST_F(DatabaseFaultsTest, ADatabaseFolderDeletedBetweenWritesIsMadeAgain) {
    ASSERT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
    ASSERT_EQ(m_store->StoreArticle("keyword", "title", "body", nullptr), StoreOutcome::Stored);
    fs::remove_all(DatabaseFolderPath(m_f));
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=2"), RecordOutcome::New);
    EXPECT_EQ(m_store->StoreArticle("keyword", "title", "body", nullptr), StoreOutcome::Stored);
    EXPECT_EQ(m_store->StoreArticle("keyword", "title", "body", [] { return true; }), StoreOutcome::Stored);
    EXPECT_EQ(RowsOf(DeduplicationDatabasePath(m_f), "PageUrl"), 2);
    EXPECT_EQ(RowsOf(DatabaseFolderPath(m_f) / "keyword" / "SpiderResult.mdb", "Content"), 1);
    EXPECT_EQ(RowsOf(DatabaseFolderPath(m_f) / "SpiderResult.mdb", "Content"), 1);
}

}  // namespace
}  // namespace lanque
