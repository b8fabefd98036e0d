/*
 * Runs several collector processes against one PostgreSQL server that share a job's keyword queue,
 * and checks the queue's counts and the stored articles on the server. Each test first runs the
 * whole job in a single process to get a baseline article count. It then drops the tables,
 * enqueues the same 60 keywords again and runs collectors that run concurrently, are killed or are
 * stopped. CheckCompleteJob counts the tables to confirm every keyword is done, no article is
 * doubled and no address is left unsettled. The counts are compared with the baseline.
 */
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "db/db_fixture.h"
#include "support/postgres_server.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::Utf8;

constexpr int kKeywords = 60;

// Registering at static initialisation makes gtest set up the shared server before any test. gtest
// takes ownership of the environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::ProgramServerEnvironment);

// lanque-collect processes sharing one job's keyword queue on one PostgreSQL server.
class JobQueueProgramTest : public test::CollectorProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ProgramServer()->Ready()) << test::ProgramServer()->Error();
        // Dropping the collector tables first means counts from earlier tests do not carry over.
        ASSERT_TRUE(test::DropCollectorTables(test::ProgramServer()->ConnectionString()));
        StartServices({});
        Text keywords;
        for (int i = 0; i < kKeywords; ++i) {
            // Keywords are written with CR LF line ends and numbered 0 to 59.
            keywords += "关键词" + std::to_string(i) + "\r\n";
        }
        ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / "keywords.txt", keywords));
    }

    test::ChildOptions ServerOptions() const {
        // The connection string is passed to the child in UTF-8 through the environment.
        return Options({"LANQUE_DATABASE=" + GbkToUtf8(test::ProgramServer()->ConnectionString())});
    }

    void Enqueue() {
        std::string output;
        ASSERT_EQ(test::RunProgram(Command({"enqueue", "--job", "j", "--pages", "1",
                                            (m_dir.path() / "keywords.txt").string()}),
                                   output, ServerOptions()),
                  0)
            << output;
    }

    std::unique_ptr<test::ChildProcess> Collector(const std::string& lease = "60") {
        return std::make_unique<test::ChildProcess>(
            Command({"run", "--job", "j", "--lease-seconds", lease, "--article-threads", "2"}),
            ServerOptions());
    }

    // Returns -1 when the server cannot be reached or the query returns no row. Every expected
    // count is at least 0, so a -1 fails the comparison.
    static int ServerCount(const std::string& query) {
        OdbcDatabase db;
        if (!db.Connect(test::ProgramServer()->ConnectionString())) {
            return -1;
        }
        const auto rows = test::QueryRows(db, query);
        return rows.empty() || rows[0].empty() ? -1 : std::atoi(rows[0][0].c_str());
    }

    // The job is complete and whole: every keyword done, each stored article's address recorded and no
    // recorded address left unsettled, no article stored twice. The articles stored.
    static int CheckCompleteJob() {
        EXPECT_EQ(ServerCount("select count(*) from \"KeywordQueue\" where \"State\" = 'done'"), kKeywords);
        const int stored = ServerCount("select count(*) from \"Content\"");
        EXPECT_EQ(ServerCount("select count(*) from \"PageUrl\""), stored);
        EXPECT_EQ(ServerCount("select count(*) from \"KeywordAddress\""), 0);
        // Counting distinct title-plus-body pairs equal to the row count means no article body was
        // stored twice.
        EXPECT_EQ(ServerCount("select count(distinct \"标题\" || \"内容\") from \"Content\""), stored);
        return stored;
    }

    // A single process's run of the whole job: the articles it stored.
    int SingleProcessArticles() {
        Enqueue();
        auto alone = Collector();
        EXPECT_EQ(alone->Wait(std::chrono::seconds(180)), 0)
            << alone->Errors() << alone->Output().substr(0, 3000);
        const int stored = CheckCompleteJob();
        EXPECT_EQ(ServerCount("select sum(\"Stored\") from \"KeywordQueue\""), stored);
        // The tables are dropped again so the test's next Enqueue starts from an empty queue.
        EXPECT_TRUE(test::DropCollectorTables(test::ProgramServer()->ConnectionString()));
        return stored;
    }
};

TEST_F(JobQueueProgramTest, ThreeCollectorsDoEachKeywordOnceAndStoreWhatOneWould) {
    const int alone = SingleProcessArticles();
    // The baseline must exceed one article per keyword, or equal totals would prove little.
    ASSERT_GT(alone, kKeywords);
    Enqueue();
    std::vector<std::unique_ptr<test::ChildProcess>> collectors;
    for (int i = 0; i < 3; ++i) {
        collectors.push_back(Collector());
    }
    int keywordLines = 0;
    for (auto& collector : collectors) {
        ASSERT_EQ(collector->Wait(std::chrono::seconds(180)), 0) << collector->Errors();
        // Each keyword-done log line is counted across all three outputs. A total of 60 means each
        // keyword was finished exactly once.
        for (std::size_t at = collector->Output().find(Utf8(u8"关键词完成[")); at != std::string::npos;
             at = collector->Output().find(Utf8(u8"关键词完成["), at + 1)) {
            ++keywordLines;
        }
    }
    EXPECT_EQ(keywordLines, kKeywords);
    EXPECT_EQ(CheckCompleteJob(), alone);
    EXPECT_EQ(ServerCount("select sum(\"Stored\") from \"KeywordQueue\""), alone);
    // A maximum of 1 try means no keyword was taken a second time.
    EXPECT_EQ(ServerCount("select max(\"Tries\") from \"KeywordQueue\""), 1);

    std::string output;
    ASSERT_EQ(test::RunProgram(Command({"status", "--job", "j", "--json"}), output, ServerOptions()), 0)
        << output;
    const nlohmann::json status = nlohmann::json::parse(output);
    EXPECT_EQ(status["keywords"]["done"], kKeywords);
    EXPECT_EQ(status["keywords"]["waiting"], 0);
    EXPECT_EQ(status["stored"], alone);
    // Each of the three collectors is reported as a separate machine.
    EXPECT_EQ(status["machines"].size(), 3u);
}

TEST_F(JobQueueProgramTest, ACollectorKilledMidJobLosesNothingAndStoresNothingTwice) {
    const int alone = SingleProcessArticles();
    // Slow articles: the first one stored leaves the rest of its keyword's articles at work.
    services::ServiceConfig slow;
    // The 50 ms article latency makes sure that, when the first article is stored, the rest of
    // that keyword's articles are still in progress.
    slow.faults[services::Service::Article].latencyMs = 50;
    StartServices(slow);
    Enqueue();
    std::vector<std::unique_ptr<test::ChildProcess>> collectors;
    for (int i = 0; i < 3; ++i) {
        // A 2-second lease lets the surviving collectors take the killed one's keyword back soon
        // after the kill.
        collectors.push_back(Collector("2"));
    }
    ASSERT_TRUE(collectors[0]->WaitForOutput(Utf8(u8"AI采集文章内容_成功"))) << collectors[0]->Errors();
    // SIGKILL gives the process no chance to return its keyword. Only the lease running out frees
    // it.
    ASSERT_TRUE(collectors[0]->Signal(SIGKILL));
    for (std::size_t i = 1; i < collectors.size(); ++i) {
        ASSERT_EQ(collectors[i]->Wait(std::chrono::seconds(180)), 0) << collectors[i]->Errors();
    }
    EXPECT_EQ(CheckCompleteJob(), alone);
    // The killed collector's keyword was taken again once its lease had run out.
    EXPECT_GE(ServerCount("select max(\"Tries\") from \"KeywordQueue\""), 2);
}

TEST_F(JobQueueProgramTest, AStoppedJobGivesItsKeywordsBackAndARunAgainCompletesIt) {
    const int alone = SingleProcessArticles();
    Enqueue();
    auto first = Collector();
    ASSERT_TRUE(first->WaitForOutput(Utf8(u8"AI采集文章内容_成功"))) << first->Errors();
    // SIGINT is a stop request. The collector returns its taken keywords and exits with 0.
    ASSERT_TRUE(first->Signal(SIGINT));
    ASSERT_EQ(first->Wait(std::chrono::seconds(120)), 0) << first->Errors();
    EXPECT_EQ(ServerCount("select count(*) from \"KeywordQueue\" where \"State\" = 'taken'"), 0);
    EXPECT_GT(ServerCount("select count(*) from \"KeywordQueue\" where \"State\" = 'waiting'"), 0);
    auto again = Collector();
    ASSERT_EQ(again->Wait(std::chrono::seconds(180)), 0) << again->Errors();
    EXPECT_EQ(CheckCompleteJob(), alone);
}

TEST_F(JobQueueProgramTest, AJobWithoutAServerOrUnknownIsAOneLineError) {
    struct Case {
        std::vector<std::string> arguments;
        bool server;
    };
    const Case cases[] = {
        {{"run", "--job", "j"}, false},
        {{"status", "--job", "j"}, false},
        {{"enqueue", "--job", "j", (m_dir.path() / "keywords.txt").string()}, false},
        {{"run", "--job", "nope"}, true},
        {{"status", "--job", "nope"}, true},
    };
    for (const Case& c : cases) {
        test::ChildProcess run(Command(c.arguments), c.server ? ServerOptions() : Options());
        // Each case must exit with 2 and write exactly one line to stderr. These are a job command
        // run without a server, or a run or status for an unknown job.
        EXPECT_EQ(run.Wait(), 2) << c.arguments[0] << " " << c.server;
        const std::string errors = run.Errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

}  // namespace
}  // namespace lanque
