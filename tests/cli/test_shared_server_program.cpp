/*
 * Runs collectors in separate program folders against one PostgreSQL server, the way several
 * machines would share it. SetUp clears the tables and starts the reference services with slowed
 * article fetches, so that runs overlap in time. Collector writes a keyword file into its folder
 * and starts a run pointed at the server. The tests compare each run's printed summary counts with
 * the row counts on the server.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "db/db_fixture.h"
#include "support/postgres_server.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using test::Utf8;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::ProgramServerEnvironment);

// lanque-collect processes sharing one PostgreSQL server, as several machines would.
class SharedServerProgramTest : public test::CollectorProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ProgramServer()->Ready()) << test::ProgramServer()->Error();
        ASSERT_TRUE(test::DropCollectorTables(test::ProgramServer()->ConnectionString()));
        // Slow articles keep the runs going at the same time.
        services::ServiceConfig config;
        config.faults[services::Service::Article].latencyMs = 50;
        StartServices(config);
    }

    // A collector in a program folder of its own, on the shared server.
    std::unique_ptr<test::ChildProcess> Collector(const test::TempDir& folder,
                                                  const std::vector<Text>& keywords,
                                                  const std::string& pages) {
        Text text;
        for (const Text& keyword : keywords) {
            text += keyword + "\r\n";
        }
        EXPECT_TRUE(test::WriteFileBytes(folder.path() / "keywords.txt", text));
        test::ChildOptions options =
            Options({"LANQUE_DATABASE=" + GbkToUtf8(test::ProgramServer()->ConnectionString())});
        options.workingFolder = folder.path();
        return std::make_unique<test::ChildProcess>(
            Command({"run", "--keywords", (folder.path() / "keywords.txt").string(), "--pages", pages,
                     "--article-threads", "3"}),
            options);
    }

    static int ServerRows(const std::string& table) {
        OdbcDatabase db;
        // Returns -1 when the server cannot be reached.
        return db.Connect(test::ProgramServer()->ConnectionString()) ? db.TableRowCount("\"" + table + "\"")
                                                                     : -1;
    }
};

TEST_F(SharedServerProgramTest, TwoCollectorsWithOverlappingKeywordsStoreEachArticleOnce) {
    test::TempDir firstFolder;
    test::TempDir secondFolder;
    auto first = Collector(firstFolder, {"甲", "乙", "丙"}, "2");
    // The two keyword lists share two keywords, listed in a different order in each, so both runs
    // reach the shared articles around the same time.
    auto second = Collector(secondFolder, {"丙", "乙", "丁"}, "2");
    ASSERT_EQ(first->Wait(std::chrono::seconds(120)), 0) << first->Errors();
    ASSERT_EQ(second->Wait(std::chrono::seconds(120)), 0) << second->Errors();
    const auto one = test::SummaryCounts(first->Output());
    const auto two = test::SummaryCounts(second->Output());
    const std::string stored = Utf8(u8"入库");
    const std::string fresh = Utf8(u8"新文章");
    // The shared keywords' articles went to one collector or the other, never to both.
    EXPECT_GT(one.at(Utf8(u8"重复")) + two.at(Utf8(u8"重复")), 0);
    // The server's address rows equal the sum of new articles both runs reported, and its content
    // rows equal the sum of their stored counts.
    EXPECT_EQ(ServerRows("PageUrl"), one.at(fresh) + two.at(fresh));
    EXPECT_EQ(ServerRows("Content"), one.at(stored) + two.at(stored));
    EXPECT_EQ(ServerRows("Content"), ServerRows("PageUrl"));
    // Nothing went to the files.
    EXPECT_FALSE(fs::exists(firstFolder.path() / Utf8(u8"数据库文件") / "PageUrl.mdb"));
}

TEST_F(SharedServerProgramTest, AServerThatStopsMidRunFailsOperationsAndTheRunStillEnds) {
    test::TempDir folder;
    auto run = Collector(folder, {"一", "二", "三", "四"}, "3");
    ASSERT_TRUE(run->WaitForOutput(Utf8(u8"AI采集文章内容_成功"))) << run->Output() << run->Errors();
    // The server is stopped only once an article has been stored, so the run is mid-way when its
    // connection fails.
    ASSERT_TRUE(test::ProgramServer()->Stop()) << test::ProgramServer()->Error();
    const std::optional<int> status = run->Wait(std::chrono::seconds(120));
    // The server is restarted before the status is checked, so a failed assertion does not leave
    // it stopped for later tests.
    ASSERT_TRUE(test::ProgramServer()->Start()) << test::ProgramServer()->Error();
    // Either exit status is accepted, as long as the run ends within the wait.
    ASSERT_TRUE(status == 0 || status == 1) << run->Errors();
    EXPECT_NE(run->Output().find(Utf8(u8"=>>：数据库连接失败: ")), std::string::npos) << run->Output();
    // Every row reported stored is on the server.
    const auto summary = test::SummaryCounts(run->Output());
    ASSERT_FALSE(summary.empty()) << run->Output();
    // Every article the summary reports as stored is present on the server after the restart.
    EXPECT_EQ(ServerRows("Content"), summary.at(Utf8(u8"入库")));
}

}  // namespace
}  // namespace lanque
