/*
 * Exercises an ArticleStore given a PostgreSQL connection string, against a server that the global
 * test environment provides through test::ProgramServer(). Each fixture test starts with the
 * collector tables dropped and collects what the store reports through a Reports object. The tests
 * check that addresses are deduplicated, that rows arrive unchanged and that nothing goes to the
 * database files. They also cover how connection failures are reported, recovery after the server
 * stops, concurrent table creation and release of the server-wide schema lock. A last test covers
 * the order in which the connection setting is chosen.
 */
#include <cstdlib>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "db/article_store.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "db_fixture.h"
#include "support/gbk_assert.h"
#include "support/postgres_server.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;

// Registering at static initialization lets gtest set the environment up before any test runs;
// gtest takes ownership of the pointer.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::ProgramServerEnvironment);

// The log lines a store reports, collected.
struct Reports {
    // Guards lines, since stores may report from several threads at once, as in the concurrent
    // fingerprint test.
    std::mutex mutex;
    std::vector<Text> lines;

    // The returned reporter captures this, so the Reports object must outlive every store given
    // it; in the fixture m_reports is declared before m_store and so is destroyed after it.
    DatabaseFailureReporter Reporter() {
        return [this](const Text& line) {
            std::lock_guard<std::mutex> hold(mutex);
            lines.push_back(line);
        };
    }
    // Swaps the list out empty, so each call sees only the lines reported since the previous call.
    std::vector<Text> Taken() {
        std::lock_guard<std::mutex> hold(mutex);
        return std::exchange(lines, {});
    }
};

// Opens a fresh connection for each query, so it sees only what the store has committed; on a
// failed connect it records a test failure and returns no rows.
std::vector<std::vector<Text>> Rows(const std::string& query) {
    OdbcDatabase db;
    if (!db.Connect(test::ProgramServer()->ConnectionString())) {
        ADD_FAILURE() << "cannot connect";
        return {};
    }
    return test::QueryRows(db, query);
}

class DatabaseServerTest : public ::testing::Test {
protected:
    // Members, m_store included, are built before SetUp runs, so the tables are dropped after the
    // store exists and must be made again by its first operation.
    void SetUp() override {
        ASSERT_TRUE(test::ProgramServer()->Ready()) << test::ProgramServer()->Error();
        ASSERT_TRUE(test::DropCollectorTables(test::ProgramServer()->ConnectionString()));
    }

    test::TempDir m_dir;
    Reports m_reports;
    const std::unique_ptr<ArticleStore> m_store =
        MakeArticleStore(m_dir.path(), test::ProgramServer()->ConnectionString(), {}, m_reports.Reporter());
};

TEST_F(DatabaseServerTest, CreatesTheTablesAndRefusesAnAddressTwice) {
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::New);
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=1"), RecordOutcome::AlreadySeen);
    EXPECT_EQ(m_store->RecordAddress("http://127.0.0.1/s?id=2"), RecordOutcome::New);
    // Ids 1 and 3: the refused duplicate still used up sequence value 2 on the server.
    EXPECT_EQ(
        Rows("select \"Id\", \"Urls\" from \"PageUrl\" order by \"Id\""),
        (std::vector<std::vector<Text>>{{"1", "http://127.0.0.1/s?id=1"}, {"3", "http://127.0.0.1/s?id=2"}}));
    EXPECT_TRUE(m_reports.Taken().empty());
    // Nothing went to the files.
    EXPECT_FALSE(fs::exists(DatabaseFolderPath(m_dir.path()) / "PageUrl.mdb"));
}

TEST_F(DatabaseServerTest, StoresRowsWithTheirKeywordExactly) {
    const Text title = "标题'带引号\"，逗号";
    const Text body = "<span>正文\r\n第二行\\反斜杠</span>";
    // Whatever the shared-file choice returns, a server-backed store writes no result file, as the
    // checks below show.
    EXPECT_EQ(m_store->StoreArticle("关键词甲", title, body, [] { return true; }), StoreOutcome::Stored);
    EXPECT_EQ(m_store->StoreArticle("关键词乙", "二", "正文二", nullptr), StoreOutcome::Stored);
    const auto rows = Rows(
        "select \"关键词\", \"标题\", \"内容\", \"标题En\", \"内容En\", \"PageUrl\", \"已采\", \"已发\" "
        "from \"Content\" order by \"Id\"");
    ASSERT_EQ(rows.size(), 2u);
    // Besides the article, each row holds -1 and 0 in the two fixed columns and empty text in the
    // other three.
    EXPECT_EQ(rows[0], (std::vector<Text>{"关键词甲", title, body, "", "", "", "-1", "0"}));
    EXPECT_GBK_EQ(rows[1][0], "关键词乙");
    // The keyword's folder is made for its text files; no result file is.
    EXPECT_TRUE(fs::is_directory(DatabaseFolderPath(m_dir.path()) / test::Utf8(u8"关键词甲")));
    EXPECT_FALSE(fs::exists(DatabaseFolderPath(m_dir.path()) / "SpiderResult.mdb"));
    // A keyword that cannot name a folder is still stored on the server.
    EXPECT_EQ(m_store->StoreArticle("..", "t", "b", nullptr), StoreOutcome::Stored);
}

// With an empty connection string the same folder is written as files, even though the fixture's
// store uses the server.
TEST_F(DatabaseServerTest, AFolderAloneKeepsTheFiles) {
    const std::unique_ptr<ArticleStore> files = MakeArticleStore(m_dir.path(), "");
    EXPECT_EQ(files->RecordAddress("a"), RecordOutcome::New);
    EXPECT_TRUE(fs::exists(DatabaseFolderPath(m_dir.path()) / "PageUrl.mdb"));
}

// A socket that takes connections and never answers: a server that hangs.
class SilentListener {
public:
    // The zeroed address leaves port 0, so the kernel picks a free loopback port, which
    // getsockname then reads back. Connections wait in the backlog of 16 and are never accepted,
    // so a client's login can only time out. Port stays 0 if any step fails.
    SilentListener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 16) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentListener() { close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(DatabaseServerTest, AnUnreachableServerFailsEachOperationWithinTheTimeOuts) {
    SilentListener silent;
    ASSERT_GT(silent.Port(), 0);
    // A one-second login timeout keeps the no-answer case short.
    const DatabaseServerOptions quick{.loginTimeout = std::chrono::seconds(1)};
    struct Case {
        const char* name;
        Text connection;
        const char* driverMessage;
    };
    const Case cases[] = {
        {"wrong password", test::ProgramServer()->ConnectionString("wrong"),
         "password authentication failed"},
        {"nothing listening",
         "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(test::FreeLoopbackPort()) +
             ";Database=postgres;Uid=lanque;Pwd=x;",
         "Connection refused"},
        {"no answer",
         "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(silent.Port()) +
             ";Database=postgres;Uid=lanque;Pwd=x;",
         "timeout expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports reports;
        const std::unique_ptr<ArticleStore> store =
            MakeArticleStore(m_dir.path(), c.connection, quick, reports.Reporter());
        // Each of the three operations tries to connect and reports its own failure, hence three
        // lines.
        EXPECT_EQ(store->RecordAddress("a"), RecordOutcome::Unavailable);
        EXPECT_EQ(store->StoreArticle("k", "t", "b", nullptr), StoreOutcome::Unavailable);
        EXPECT_EQ(store->ClearAddresses(), ClearOutcome::Unavailable);
        const std::vector<Text> lines = reports.Taken();
        ASSERT_EQ(lines.size(), 3u);
        for (const Text& line : lines) {
            // rfind with position 0 matches only at the start, so this checks the line begins with
            // the prefix.
            EXPECT_EQ(line.rfind("数据库连接失败: ", 0), 0u) << GbkToUtf8(line);
            EXPECT_NE(line.find(c.driverMessage), std::string::npos) << GbkToUtf8(line);
        }
        // Nothing went to the files instead.
        EXPECT_FALSE(fs::exists(DatabaseFolderPath(m_dir.path()) / "PageUrl.mdb"));
    }
}

// After Stop, the store's kept connection fails. Each attempt reports one line, and after Start
// the same store connects again without being rebuilt.
TEST_F(DatabaseServerTest, AServerThatGoesAwayFailsOperationsUntilItIsBack) {
    ASSERT_EQ(m_store->RecordAddress("a"), RecordOutcome::New);
    ASSERT_TRUE(test::ProgramServer()->Stop()) << test::ProgramServer()->Error();
    EXPECT_EQ(m_store->RecordAddress("b"), RecordOutcome::Unavailable);
    EXPECT_EQ(m_store->RecordAddress("c"), RecordOutcome::Unavailable);
    const std::vector<Text> lines = m_reports.Taken();
    EXPECT_EQ(lines.size(), 2u);
    ASSERT_TRUE(test::ProgramServer()->Start()) << test::ProgramServer()->Error();
    // b was refused during the outage and never recorded, so it is new now, while a from before
    // the outage is still seen.
    EXPECT_EQ(m_store->RecordAddress("b"), RecordOutcome::New);
    EXPECT_EQ(m_store->RecordAddress("a"), RecordOutcome::AlreadySeen);
    EXPECT_EQ(Rows("select \"Urls\" from \"PageUrl\" order by \"Urls\""),
              (std::vector<std::vector<Text>>{{"a"}, {"b"}}));
}

// The server-wide turn in which connections create tables; other programs on the same server take it too.
constexpr const char* kSchemaTurnKey = "7809644385243973";

// Builds a record whose address and band differ per address, so the concurrent stores never
// collide on content.
BodyFingerprintRecord Fingerprint(const Text& address) {
    return {address, "s", {"band:" + address}, [](const Text&) { return false; }};
}

// Programs that meet a server without the fingerprint tables make them at the same moment. Each store has
// its connection open (and the other tables made) beforehand, so that only the fingerprint tables meet.
TEST_F(DatabaseServerTest, StoresMakingTheFingerprintTablesAtOnceAllSucceed) {
    constexpr int kRounds = 8;
    constexpr int kStores = 6;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(test::DropCollectorTables(test::ProgramServer()->ConnectionString()));
        std::vector<std::unique_ptr<ArticleStore>> stores;
        for (int i = 0; i < kStores; ++i) {
            stores.push_back(MakeArticleStore(m_dir.path(), test::ProgramServer()->ConnectionString(), {},
                                              m_reports.Reporter()));
            // The warm-up record opens each store's connection and makes the other tables, so the
            // threads below meet only over the fingerprint tables.
            ASSERT_EQ(stores.back()->RecordAddress("warm" + std::to_string(i)), RecordOutcome::New);
        }
        // The latch holds every thread until all six are ready, so the creations start together.
        std::latch start(kStores);
        std::vector<FingerprintOutcome::Kind> kinds(kStores);
        std::vector<std::thread> threads;
        for (int i = 0; i < kStores; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                kinds[i] = stores[i]->RecordFingerprint(Fingerprint("u" + std::to_string(i))).kind;
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(kinds, std::vector<FingerprintOutcome::Kind>(kStores, FingerprintOutcome::Kind::Recorded))
            << "round " << round;
        EXPECT_TRUE(m_reports.Taken().empty());
    }
    // Six rows: tables are dropped at the start of each round, so only the last round's six
    // fingerprints remain.
    EXPECT_EQ(Rows("select count(*) from \"Fingerprint\""), (std::vector<std::vector<Text>>{{"6"}}));
}

// A view in the way of the fingerprint table: the server refuses its index on a live connection, which
// goes back to the store's pool. It must not hold the turn there, or every other program would wait for
// it until that connection closes.
TEST_F(DatabaseServerTest, AFailedFingerprintTableCreationEndsTheSchemaTurn) {
    // A separate session, so its advisory lock attempt competes with the store's pooled
    // connection.
    OdbcDatabase admin;
    ASSERT_TRUE(admin.Connect(test::ProgramServer()->ConnectionString()));
    ASSERT_TRUE(admin.Execute("create view \"Fingerprint\" as select 1 as \"PageUrl\""));
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("a")).kind, FingerprintOutcome::Kind::Unavailable);
    // pg_try_advisory_lock returns 1 only when no other session holds the key, which shows the
    // failed creation gave the turn back.
    EXPECT_EQ(test::QueryRows(admin, "select pg_try_advisory_lock(" + std::string(kSchemaTurnKey) + ")::int"),
              (std::vector<std::vector<Text>>{{"1"}}));
    // Session-level advisory locks last until unlocked or the session ends, so the admin session
    // releases the one it just took.
    EXPECT_TRUE(admin.Execute("select pg_advisory_unlock(" + std::string(kSchemaTurnKey) + ")"));
    // The kept connection makes the tables on the next use once the way is clear.
    ASSERT_TRUE(admin.Execute("drop view \"Fingerprint\""));
    EXPECT_EQ(m_store->RecordFingerprint(Fingerprint("a")).kind, FingerprintOutcome::Kind::Recorded);
}

TEST(DatabaseConnectionSetting, CommandLineThenEnvironmentThenSettingsFile) {
    struct Case {
        std::optional<Text> commandLine;
        const char* environment;  // nullptr: unset
        Text settings;
        Text chosen;
    };
    // An empty flag wins over the variable, while an empty variable falls through to the settings
    // file.
    const Case cases[] = {
        {"flag", "env", "ini", "flag"},
        {Text(), "env", "ini", ""},  // an empty flag asks for the files
        {std::nullopt, "env", "ini", "env"},
        {std::nullopt, "", "ini", "ini"},
        {std::nullopt, nullptr, "ini", "ini"},
        {std::nullopt, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        if (c.environment) {
            // The last argument 1 overwrites a value left by the previous case.
            setenv(kDatabaseVariable, c.environment, 1);
        } else {
            unsetenv(kDatabaseVariable);
        }
        EXPECT_EQ(ChooseDatabaseConnection(c.commandLine, c.settings), c.chosen);
    }
    // Unsetting here keeps the variable from reaching later tests in the same process.
    unsetenv(kDatabaseVariable);
}

}  // namespace
}  // namespace lanque
