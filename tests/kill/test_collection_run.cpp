#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "db/db_fixture.h"
#include "kill_rounds.h"
#include "support/blocker.h"
#include "text/encodings.h"

// lanque-collect killed with SIGKILL at a random moment of its run, round after round in one program folder:
// every row a reader saw committed before the kill is still there after it, and every database file passes
// SQLite's integrity check.
namespace lanque {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> DatabaseFiles(const fs::path& dataFolder) {
    std::vector<fs::path> files;
    if (fs::exists(dataFolder)) {
        for (const auto& entry : fs::recursive_directory_iterator(dataFolder)) {
            if (entry.path().extension() == ".mdb") {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

// Every row of every database file, as "file|column|column…".
std::set<Text> StoredRows(const fs::path& dataFolder) {
    std::set<Text> rows;
    for (const fs::path& file : DatabaseFiles(dataFolder)) {
        OdbcDatabase db;
        if (!db.ConnectAccess(file)) {
            ADD_FAILURE() << file << " cannot be opened";
            continue;
        }
        const bool addresses = file.filename() == "PageUrl.mdb";
        const char* query =
            addresses ? "select `Id`, `Urls` from `PageUrl`" : "select `Id`, `标题`, `内容` from `Content`";
        for (const std::vector<Text>& row : test::QueryRows(db, query)) {
            Text line = fs::relative(file, dataFolder).string();
            for (const Text& column : row) {
                line += "|" + column;
            }
            rows.insert(line);
        }
    }
    return rows;
}

class KilledCollectionTest : public test::CollectorProgramTest {};

TEST_F(KilledCollectionTest, RowsStoredBeforeTheKillStayAndEveryFileChecksOut) {
    const unsigned seed = test::KillSeed();
    SCOPED_TRACE("LANQUE_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const int rounds = test::KillRounds(3);
    for (int round = 0; round < rounds; ++round) {
        // New keywords each round, so each run finds articles not recorded yet.
        const Text keyword = "第" + std::to_string(round) + "轮";
        const fs::path keywords = m_dir.path() / "keywords.txt";
        ASSERT_TRUE(test::WriteFileBytes(keywords, keyword + "甲\r\n" + keyword + "乙\r\n"));
        test::ChildProcess run(
            Command({"run", "--keywords", keywords.string(), "--pages", "10", "--article-threads", "3"}),
            Options());
        const fs::path firstFile = DataFolder() / GbkToUtf8(keyword + "甲") / "SpiderResult.mdb";
        ASSERT_TRUE(test::WaitUntil([&] { return test::RowCount(firstFile, "Content") > 0; }))
            << run.Output();
        // The kill's moment: anywhere in the next half second of the run.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 500)(random)));
        const std::set<Text> seen = StoredRows(DataFolder());
        ASSERT_TRUE(run.Signal(SIGKILL));
        ASSERT_FALSE(run.Wait().has_value()) << "the run ended before the kill:\n" << run.Output();

        const std::set<Text> after = StoredRows(DataFolder());
        std::cout << "round " << round << ": " << seen.size() << " rows seen before the kill, "
                  << after.size() << " after it" << std::endl;
        EXPECT_TRUE(std::includes(after.begin(), after.end(), seen.begin(), seen.end()))
            << "round " << round << ": " << seen.size() << " rows seen before the kill, " << after.size()
            << " after it";
        for (const fs::path& file : DatabaseFiles(DataFolder())) {
            OdbcDatabase db;
            ASSERT_TRUE(db.ConnectAccess(file)) << file;
            EXPECT_EQ(test::QueryRows(db, "pragma integrity_check"), (std::vector<std::vector<Text>>{{"ok"}}))
                << file;
        }
    }
}

}  // namespace
}  // namespace lanque
