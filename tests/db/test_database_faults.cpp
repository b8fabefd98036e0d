#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    CriticalSection m_lock;
};

TEST_F(DatabaseFaultsTest, AFileLockedByAnotherProcessFailsInsteadOfStallingTheWorker) {
    ASSERT_EQ(RecordArticleAddress(m_f, m_lock, "http://127.0.0.1/s?id=1"), 1);
    {
        LockingProcess other(DeduplicationDatabasePath(m_f));
        ASSERT_TRUE(other.locked());
        const auto start = Clock::now();
        EXPECT_NE(RecordArticleAddress(m_f, m_lock, "http://127.0.0.1/s?id=2"), 1);
        // The driver's busy wait is bounded (by default it would wait 100 s); the margin is for slow
        // machines.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    }
    // Once the other process is gone, the file is usable again and holds only committed rows.
    EXPECT_EQ(RecordArticleAddress(m_f, m_lock, "http://127.0.0.1/s?id=2"), 1);
    OdbcDatabase db;
    ASSERT_TRUE(db.ConnectAccess(DeduplicationDatabasePath(m_f)));
    EXPECT_EQ(db.TableRowCount("PageUrl"), 2);
}

TEST_F(DatabaseFaultsTest, ADatabaseFolderDeletedBetweenWritesIsMadeAgain) {
    ASSERT_EQ(RecordArticleAddress(m_f, m_lock, "http://127.0.0.1/s?id=1"), 1);
    ASSERT_EQ(StoreArticle(m_f, m_lock, "keyword", "title", "body", false), 1);
    fs::remove_all(DatabaseFolderPath(m_f));
    EXPECT_EQ(RecordArticleAddress(m_f, m_lock, "http://127.0.0.1/s?id=1"), 1);
    EXPECT_EQ(StoreArticle(m_f, m_lock, "keyword", "title", "body", false), 1);
    EXPECT_EQ(StoreArticle(m_f, m_lock, "keyword", "title", "body", true), 1);
    EXPECT_TRUE(fs::exists(DatabaseFolderPath(m_f) / "keyword" / "SpiderResult.mdb"));
}

}  // namespace
}  // namespace lanque
