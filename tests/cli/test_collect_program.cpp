/*
 * Runs the `lanque-collect` executable as a child process against the reference services. Each
 * test checks the exit status, the log on standard output, the summary counts parsed by
 * `SummaryCounts`, and the databases written under the data folder. The tests cover settings read
 * from `setsoft.ini` with flags taking precedence, keywords from a file or from the saved list,
 * the installed layout under `XDG_DATA_HOME`, and argument errors ending with status 2. They also
 * cover an unreachable search engine and unwritable databases ending with status 1, and the help
 * text. `StoppedRunTest` slows the article service so that a signal meets work in progress; a unit
 * test of `ProgressLine` closes the file.
 */
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/progress.h"
#include "cli_fixture.h"
#include "db/database_files.h"
#include "settings/list_files.h"
#include "support/database_copies.h"
#include "support/file_helpers.h"
#include "support/gbk_assert.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using test::CollectorProgramTest;
using test::Utf8;

// A keyword file in GBK, as the window's own export writes one.
fs::path KeywordFile(const fs::path& folder, const std::vector<Text>& keywords) {
    Text text;
    for (const Text& keyword : keywords) {
        // Each keyword ends in "\r\n", as the window's export writes; the LF-only case is tested
        // separately.
        text += keyword + "\r\n";
    }
    fs::path file = folder / "keywords.txt";
    EXPECT_TRUE(test::WriteFileBytes(file, text));
    return file;
}

// Two keywords at two pages each give the summary's four pages.
TEST_F(CollectorProgramTest, ARunStoresTheArticlesAndEndsWithItsSummary) {
    const fs::path keywords = KeywordFile(m_dir.path(), {"苹果", "香蕉 价格"});
    test::ChildProcess run(
        Command({"run", "--keywords", keywords.string(), "--pages", "2", "--article-threads", "3"}),
        Options());
    ASSERT_EQ(run.Wait(), 0) << run.Errors();
    const std::string output = run.Output();
    // One pool of 1 and the pool of 3 set by `--article-threads 3` are both reported.
    EXPECT_NE(output.find(Utf8(u8"=>>：创建线程池成功[1]\n")), std::string::npos) << output;
    EXPECT_NE(output.find(Utf8(u8"=>>：创建线程池成功[3]\n")), std::string::npos) << output;
    EXPECT_NE(output.find(Utf8(u8"=>>：任务已停止\n")), std::string::npos) << output;
    // Standard output uses "\n" alone, unlike the "\r\n" of the window's log box.
    EXPECT_EQ(output.find('\r'), std::string::npos);  // lines end in "\n" alone
    const auto summary = test::SummaryCounts(output);
    EXPECT_EQ(summary.at(Utf8(u8"关键词")), 2);
    EXPECT_EQ(summary.at(Utf8(u8"页面")), 4);
    EXPECT_GT(summary.at(Utf8(u8"入库")), 0);
    // Stored articles are split across the per-keyword result files, and their rows must sum to
    // the stored count. `PageUrl` holds one row per new article.
    EXPECT_EQ(test::RowCount(DataFolder() / Utf8(u8"苹果") / "SpiderResult.mdb", "Content") +
                  test::RowCount(DataFolder() / Utf8(u8"香蕉 价格") / "SpiderResult.mdb", "Content"),
              summary.at(Utf8(u8"入库")));
    EXPECT_EQ(test::RowCount(DataFolder() / "PageUrl.mdb", "PageUrl"), summary.at(Utf8(u8"新文章")));
    // No terminal, no progress line.
    EXPECT_EQ(run.Errors(), "");
}

TEST_F(CollectorProgramTest, AnInstalledCollectorKeepsItsFilesInTheUsersDataFolder) {
    // PREFIX/bin/lanque-collect beside PREFIX/share/lanque, started from another folder without --folder.
    const fs::path prefix = m_dir.path() / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "lanque");
    fs::copy_file(LANQUE_COLLECT_EXECUTABLE, prefix / "bin" / "lanque-collect");
    const fs::path keywords = KeywordFile(m_dir.path(), {"苹果"});
    const fs::path elsewhere = m_dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    // With `XDG_DATA_HOME` set and no `--folder`, the files must land in xdg/lanque. Nothing may
    // be written in the working folder or beside the executable.
    test::ChildOptions options = Options({"XDG_DATA_HOME=" + (m_dir.path() / "xdg").string()});
    options.workingFolder = elsewhere;
    test::ChildProcess run({(prefix / "bin" / "lanque-collect").string(), "run", "--keywords",
                            keywords.string(), "--pages", "1"},
                           options);
    ASSERT_EQ(run.Wait(), 0) << run.Errors();
    const fs::path folder = m_dir.path() / "xdg" / "lanque";
    EXPECT_GT(test::RowCount(folder / Utf8(u8"数据库文件") / Utf8(u8"苹果") / "SpiderResult.mdb", "Content"),
              0);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(prefix / "bin" / "data"));
    EXPECT_FALSE(fs::exists(prefix / "bin" / Utf8(u8"数据库文件")));
}

TEST_F(CollectorProgramTest, SettingsComeFromTheSavedFileAndTheFlagsGoOverThem) {
    fs::create_directories(m_dir.path() / "data");
    // The saved file sets 3 pages and 2 article threads, and its checkbox entry sends rows to the
    // shared `SpiderResult.mdb` directly under the data folder.
    ASSERT_TRUE(
        test::WriteFileBytes(m_dir.path() / "data" / "setsoft.ini",
                             "[编辑框]\r\n编辑框_Page=3\r\n编辑框_文章线程=2\r\n[选择框]\r\n选择框6=真\r\n"));
    const fs::path keywords = KeywordFile(m_dir.path(), {"甲"});
    test::ChildProcess saved(Command({"run", "--keywords", keywords.string()}), Options());
    ASSERT_EQ(saved.Wait(), 0) << saved.Errors();
    EXPECT_EQ(test::SummaryCounts(saved.Output()).at(Utf8(u8"页面")), 3);
    EXPECT_NE(saved.Output().find(Utf8(u8"创建线程池成功[2]")), std::string::npos);
    EXPECT_GT(test::RowCount(DataFolder() / "SpiderResult.mdb", "Content"), 0);  // the shared file

    const fs::path other = KeywordFile(m_dir.path(), {"乙"});
    // The flags take precedence over the file: 1 page, no shared database, and `--threads 4`
    // reported as "[自动4]". `--folder` names the same folder, so the rows go to the keyword's own
    // file.
    test::ChildProcess flagged(Command({"run", "--keywords", other.string(), "--pages", "1", "--no-shared-db",
                                        "--threads", "4", "--folder", m_dir.str()}),
                               Options());
    ASSERT_EQ(flagged.Wait(), 0) << flagged.Errors();
    EXPECT_NE(flagged.Output().find(Utf8(u8"创建线程池成功[自动4]")), std::string::npos);
    EXPECT_EQ(test::SummaryCounts(flagged.Output()).at(Utf8(u8"页面")), 1);
    EXPECT_GT(test::SummaryCounts(flagged.Output()).at(Utf8(u8"入库")), 0);
    EXPECT_EQ(test::RowCount(DataFolder() / Utf8(u8"乙") / "SpiderResult.mdb", "Content"),
              test::SummaryCounts(flagged.Output()).at(Utf8(u8"入库")));
}

TEST_F(CollectorProgramTest, AKeywordFileWithLfLineEndsGivesOneKeywordALine) {
    const fs::path keywords = m_dir.path() / "lf.txt";
    // LF-only line ends must still split into two keywords, each with its own result file.
    ASSERT_TRUE(test::WriteFileBytes(keywords, Utf8(u8"苹果\n香蕉\n")));
    test::ChildProcess run(Command({"run", "--keywords", keywords.string(), "--pages", "1"}), Options());
    ASSERT_EQ(run.Wait(), 0) << run.Errors();
    EXPECT_EQ(test::SummaryCounts(run.Output()).at(Utf8(u8"关键词")), 2);
    EXPECT_TRUE(fs::exists(DataFolder() / Utf8(u8"苹果") / "SpiderResult.mdb"));
    EXPECT_TRUE(fs::exists(DataFolder() / Utf8(u8"香蕉") / "SpiderResult.mdb"));
}

TEST_F(CollectorProgramTest, ASettingsFileThatCannotBeReadIsKeptAsideAndNamedInTheOutput) {
    const fs::path settings = m_dir.path() / "data" / "setsoft.ini";
    // A directory at the settings path cannot be read as a file; the run still succeeds and
    // renames it aside with an ".unreadable-" suffix, naming both paths in the output.
    fs::create_directories(settings);  // a folder where the file belongs
    const fs::path keywords = KeywordFile(m_dir.path(), {"甲"});
    test::ChildProcess run(Command({"run", "--keywords", keywords.string(), "--pages", "1"}), Options());
    ASSERT_EQ(run.Wait(), 0) << run.Errors();
    const std::vector<fs::path> kept = test::FilesBeside(settings, ".unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(fs::is_directory(kept[0]));
    EXPECT_NE(run.Output().find(Utf8(u8"无法读取文件[") + settings.string() + Utf8(u8"]，已原样改名保留为[") +
                                kept[0].string() + "]\n"),
              std::string::npos)
        << run.Output();
}

TEST_F(CollectorProgramTest, WithoutAKeywordFileTheSavedListsCheckedRowsAreCollected) {
    KeywordList saved;
    // Only rows whose fourth field is 1 are collected, here the first and third, so the second
    // keyword gets no folder.
    saved.AppendRows({{"1", "甲", "", 1, 0}, {"2", "乙", "", 0, 0}, {"3", "丙", "", 1, 0}});
    ASSERT_TRUE(SaveListRows(saved, m_dir.path()));
    test::ChildProcess run(Command({"run", "--pages", "1"}), Options());
    ASSERT_EQ(run.Wait(), 0) << run.Errors();
    EXPECT_EQ(test::SummaryCounts(run.Output()).at(Utf8(u8"关键词")), 2);
    EXPECT_TRUE(fs::exists(DataFolder() / Utf8(u8"丙") / "SpiderResult.mdb"));
    EXPECT_FALSE(fs::exists(DataFolder() / Utf8(u8"乙")));
}

TEST_F(CollectorProgramTest, BadArgumentsAndUnreadableFilesEndWithStatusTwoAndOneLine) {
    // Every case must exit with 2, write exactly one line to standard error and nothing to
    // standard output; after all of them no data folder may exist.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"run", "--bogus"},
        {"run", "--pages", "x"},
        {"run", "--pages", "0"},
        {"run", "--folder", (m_dir.path() / "missing").string()},
        {"run", "--keywords", (m_dir.path() / "missing.txt").string()},
        {"run", "--keywords", m_dir.str()},
        {"run"},  // no saved list in the folder
        {"export"},
        {"export", "--format", "xml"},
    };
    for (const auto& arguments : cases) {
        test::ChildProcess child(Command(arguments), Options());
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(child.Wait(), 2);
        const std::string errors = child.Errors();
        ASSERT_FALSE(errors.empty());
        // The first newline being the last character means the error is a single line.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        EXPECT_EQ(child.Output(), "");
    }
    EXPECT_FALSE(fs::exists(DataFolder()));
}

TEST_F(CollectorProgramTest, AnUnreachableSearchEngineIsNamedAsSuchAndNotAsEmptyPages) {
    const fs::path keywords = KeywordFile(m_dir.path(), {"甲"});
    // Port 1 on loopback refuses the connection, so both pages count as unreachable rather than
    // empty and the run exits with 1.
    test::ChildProcess run(Command({"run", "--keywords", keywords.string(), "--pages", "2"}),
                           Options({"LANQUE_SEARCH_URL=http://127.0.0.1:1"}));
    EXPECT_EQ(run.Wait(), 1);
    const std::string output = run.Output() + run.Errors();
    EXPECT_EQ(test::SummaryCounts(output).at(Utf8(u8"空页面")), 0);
    EXPECT_EQ(test::SummaryCounts(output).at(Utf8(u8"无法访问")), 2);
    EXPECT_NE(output.find(Utf8(u8"搜索引擎无法访问")), std::string::npos) << output;
    EXPECT_EQ(output.find(Utf8(u8"没有一个结果页含有结果")), std::string::npos) << output;
}

// A folder where the databases cannot be made (here a file where their folder belongs; a read-only folder or
// a full disk for a user): the new articles are not counted as duplicates but as not stored, the log says
// so once, and the run does not end as if it had collected.
TEST_F(CollectorProgramTest, DatabasesThatCannotBeMadeCountTheArticlesAsNotStoredAndEndWithStatusOne) {
    // A plain file where the data folder belongs stops any database from being made. Every new
    // article then counts as not stored, none as duplicate, and the open failure is logged once.
    ASSERT_TRUE(test::WriteFileBytes(DataFolder(), "not a folder"));
    const fs::path keywords = KeywordFile(m_dir.path(), {"甲", "乙"});
    test::ChildProcess run(Command({"run", "--keywords", keywords.string(), "--pages", "1"}), Options());
    EXPECT_EQ(run.Wait(), 1) << run.Errors();
    const std::map<std::string, int> counts = test::SummaryCounts(run.Output());
    EXPECT_GT(counts.at(Utf8(u8"新文章")), 0);
    EXPECT_EQ(counts.at(Utf8(u8"未入库")), counts.at(Utf8(u8"新文章")));
    EXPECT_EQ(counts.at(Utf8(u8"重复")), 0);
    EXPECT_EQ(counts.at(Utf8(u8"入库")), 0);
    const std::string line = Utf8(u8"无法打开数据库文件[") + (DataFolder() / "PageUrl.mdb").string() + "]\n";
    const std::size_t first = run.Output().find(line);
    ASSERT_NE(first, std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find(line, first + 1), std::string::npos) << run.Output();  // said once
    EXPECT_NE(run.Errors().find(Utf8(u8"没有文章入库：数据库无法写入")), std::string::npos) << run.Errors();
}

TEST_F(CollectorProgramTest, HelpNamesEveryFlagWithItsDefault) {
    test::ChildProcess help(Command({"--help"}), Options());
    ASSERT_EQ(help.Wait(), 0);
    const std::string text = help.Output();
    for (const char* flag : {"--folder",          "--keywords",
                             "--database",        "--pages",
                             "--search-threads",  "--article-threads",
                             "--threads",         "--rewrite,--no-rewrite",
                             "--rewrite-title",   "--passes",
                             "--translate",       "--proxy",
                             "--translate-proxy", "--shared-db",
                             "--save-txt",        "--account",
                             "--secret",          "--order-number",
                             "--proxy-secret",    "--keyword",
                             "--format",          "--out",
                             "--mark-published",  "--all"}) {
        EXPECT_NE(text.find(flag), std::string::npos) << flag;
    }
    // The help must also show the pages' default clause.
    EXPECT_NE(text.find("else 5)"), std::string::npos);  // the pages' default
}

// Articles are slow, so a stop finds work in progress; the keyword list is long enough to be cut short.
class StoppedRunTest : public CollectorProgramTest {
protected:
    void SetUp() override {
        services::ServiceConfig config;
        // A 150 ms delay on each article keeps work in flight when the signal arrives.
        config.faults[services::Service::Article].latencyMs = 150;
        StartServices(config);
        m_keywords = KeywordFile(m_dir.path(), {"一", "二", "三", "四", "五", "六"});
    }

    fs::path m_keywords;
};

TEST_F(StoppedRunTest, TheFirstSignalStopsLikeTheStopButtonAndLosesNothing) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove_all(DataFolder());
        test::ChildProcess run(Command({"run", "--keywords", m_keywords.string(), "--pages", "3"}),
                               Options());
        // The signal is sent only after at least one article has been stored, so the stop
        // interrupts a running collection.
        ASSERT_TRUE(run.WaitForOutput(Utf8(u8"AI采集文章内容_成功"))) << run.Output() << run.Errors();
        run.Signal(signal);
        // A first signal ends the run normally with status 0 and a stopping notice on standard
        // error.
        ASSERT_EQ(run.Wait(), 0) << run.Errors();
        EXPECT_NE(run.Errors().find(Utf8(u8"正在停止：")), std::string::npos) << run.Errors();
        const auto summary = test::SummaryCounts(run.Output());
        EXPECT_LT(summary.at(Utf8(u8"关键词")), 6);
        // Every article reported stored is there; every address recorded was fetched (stored or not),
        // the others were given back.
        EXPECT_EQ(test::StoredRows(DataFolder()), summary.at(Utf8(u8"入库")));
        // Recorded addresses are exactly the fetched ones, stored or not; unfetched new articles
        // are counted as given back, so the three counts sum to the new ones.
        EXPECT_EQ(test::RowCount(DataFolder() / "PageUrl.mdb", "PageUrl"),
                  summary.at(Utf8(u8"入库")) + summary.at(Utf8(u8"未入库")));
        EXPECT_EQ(summary.at(Utf8(u8"新文章")),
                  summary.at(Utf8(u8"入库")) + summary.at(Utf8(u8"未入库")) + summary.at(Utf8(u8"退回")));
    }
}

// Users copy and send the ".mdb" files alone: however a run ends, each holds its rows without a log beside
// it.
TEST_F(StoppedRunTest, EveryEndOfARunLeavesEachFileWholeWithoutItsLog) {
    const struct {
        const char* name;
        int signal;  // 0: the run ends by itself
    } endings[] = {{"finished", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        fs::remove_all(DataFolder());
        // The finished case uses one page so it completes; the signalled cases use three so the
        // signal lands mid-run, with eight article threads open at once.
        test::ChildProcess run(Command({"run", "--keywords", m_keywords.string(), "--pages",
                                        ending.signal ? "3" : "1", "--article-threads", "8"}),
                               Options());
        if (ending.signal) {
            ASSERT_TRUE(run.WaitForOutput(Utf8(u8"AI采集文章内容_成功"))) << run.Output() << run.Errors();
            run.Signal(ending.signal);
        }
        ASSERT_EQ(run.Wait(), 0) << run.Errors();
        const auto summary = test::SummaryCounts(run.Output());
        ASSERT_GT(summary.at(Utf8(u8"入库")), 0);
        // No log file may remain beside any database, however the run ended.
        EXPECT_EQ(test::LogFilesUnder(DataFolder()), std::vector<fs::path>{});
        // Each stored article is a row of a result file and an address in PageUrl.
        const int stored = summary.at(Utf8(u8"入库"));
        // Each stored article adds a result row and a `PageUrl` row, and each unstored fetch adds
        // only a `PageUrl` row. For example, 5 stored and 1 not stored give 11 rows.
        EXPECT_EQ(test::ExpectEachFileHoldsItsRowsAlone(DataFolder()),
                  2 * stored + summary.at(Utf8(u8"未入库")));
    }
}

TEST_F(StoppedRunTest, ASecondSignalExitsAtOnce) {
    test::ChildProcess run(Command({"run", "--keywords", m_keywords.string(), "--pages", "5"}), Options());
    ASSERT_TRUE(run.WaitForOutput(Utf8(u8"AI采集文章内容_成功"))) << run.Output() << run.Errors();
    run.Signal(SIGINT);
    // The second signal is sent only once the stopping notice shows the first was handled.
    ASSERT_TRUE(
        test::WaitUntil([&] { return run.Errors().find(Utf8(u8"正在停止：")) != std::string::npos; }));
    run.Signal(SIGINT);
    // A forced exit reports 128 plus the signal number.
    EXPECT_EQ(run.Wait(), 128 + SIGINT);
    EXPECT_NE(run.Errors().find(Utf8(u8"已立即退出")), std::string::npos) << run.Errors();
    const auto summary = test::SummaryCounts(run.Output());
    ASSERT_FALSE(summary.empty()) << run.Output();
    // The summary is still printed, and the files hold at least the rows it reports stored.
    EXPECT_GE(test::StoredRows(DataFolder()), summary.at(Utf8(u8"入库")));
}

TEST_F(StoppedRunTest, OnATerminalAProgressLineIsRedrawnInPlace) {
    test::ChildOptions options = Options();
    // Standard error is given a terminal, which turns on the progress line.
    options.errorsOnTerminal = true;
    test::ChildProcess run(
        Command({"run", "--keywords", m_keywords.string(), "--pages", "1", "--article-threads", "8"}),
        options);
    ASSERT_EQ(run.Wait(), 0) << run.Errors();
    const std::string errors = run.Errors();
    // Carriage return followed by erase-line redraws the progress line in place.
    EXPECT_NE(errors.find("\r\033[K" + Utf8(u8"关键词 ")), std::string::npos) << errors;
    EXPECT_NE(errors.find(Utf8(u8"/6  已入库 ")), std::string::npos) << errors;
    // The log lines themselves stay on standard output, whole.
    EXPECT_EQ(run.Output().find('\033'), std::string::npos);
    EXPECT_FALSE(test::SummaryCounts(run.Output()).empty());
}

TEST(ProgressLine, KeywordsArticlesRateAndTimeLeft) {
    CollectionTally tally;
    tally.started = std::chrono::steady_clock::time_point{};
    // At the start nothing is stored, so the rate is 0.0 and the time left is unknown.
    EXPECT_GBK_EQ(ProgressLine(tally, 4, tally.started),
                  "关键词 0/4  已入库 0 篇  0.0 篇/分钟  剩余 --:--:--");
    tally.keywordsSearched = 1;
    tally.stored = 30;
    // 30 stored in 2 minutes is 15.0 a minute. One of four keywords took 2 minutes, so three
    // remaining take 6 minutes, shown as 00:06:00.
    EXPECT_GBK_EQ(ProgressLine(tally, 4, tally.started + std::chrono::minutes(2)),
                  "关键词 1/4  已入库 30 篇  15.0 篇/分钟  剩余 00:06:00");
}

}  // namespace
}  // namespace lanque
