#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/markup.h"
#include "collect/result_storage.h"
#include "collection_fixture.h"
#include "services/pages.h"
#include "services/rewrite_service.h"
#include "services/translate_service.h"
#include "support/blocker.h"
#include "support/database_copies.h"
#include "support/gbk_assert.h"
#include "text/encodings.h"

// Whole collection runs from "启动" to rows in the result databases and text files, with the real
// article task and the reference services.
namespace lanque {
namespace {

namespace fs = std::filesystem;
using services::Service;
using test::Rewritten;
using test::RoundTrip;

const std::vector<Text> kKeywords = {"词一", "词 二", "词|三"};
constexpr int kPages = 2;

Text Extracted(const Text& title) {
    return title;
}

// The article ids a keyword's pages lead to; the last block of a page is the same for every keyword.
std::vector<std::string> IdsOf(const Text& keyword) {
    std::vector<std::string> ids;
    for (int page = 0; page < kPages; ++page) {
        for (int i = 0; i < services::kResultsPerPage; ++i) {
            ids.push_back(services::ResultArticleId(GbkToUtf8(keyword), page, i));
        }
    }
    return ids;
}

Text TitleOf(const std::string& id) {
    return Utf8ToGbk(services::ArticleTitle(id));
}

struct Mode {
    const char* name;
    bool translate = false;
    bool rewrite = false;
    bool rewriteTitle = false;
    bool proxy = false;
    bool shared = false;
    const char* searchThreads = "2";  // "自动N": N threads in all, split as the work asks
    Text (*storedTitle)(const Text& title) = &Extracted;
};

Text RewrittenTitle(const Text& title) {
    return Rewritten(title);
}

Text TranslatedTitle(const Text& title) {
    return RoundTrip(title);
}

const Mode kModes[] = {
    {.name = "NothingProcessed"},
    {.name = "Rewritten", .rewrite = true, .rewriteTitle = true, .storedTitle = &RewrittenTitle},
    {.name = "TranslatedAndBodyRewritten",
     .translate = true,
     .rewrite = true,
     .storedTitle = &TranslatedTitle},
    {.name = "ThroughTheForwardingProxy", .proxy = true},
    {.name = "OneSharedDatabase", .shared = true},
    {.name = "AutomaticThreadSplit", .searchThreads = "自动6"},
};

class RunFixture : public test::CollectionFixture {
protected:
    fs::path KeywordDatabase(const Text& keyword) const {
        return DataFolder() / GbkToUtf8(keyword) / "SpiderResult.mdb";
    }
};

class CollectionRunTest : public RunFixture, public ::testing::WithParamInterface<Mode> {
protected:
    // Installs the real article side and sets the window up for a run of the keywords.
    void Prepare(const Mode& mode) {
        Install(RunArticleTask);
        AddKeywords(kKeywords);
        Set("编辑框_Page", std::to_string(kPages));
        Set("编辑框_采集线程", mode.searchThreads);
        Set("编辑框_文章线程", "4");
        Set("编辑框_secret代理", "lanque-demo-secret");
        ControlBoard& board = m_context->board;
        board.SetChecked("选择框_启用中英转换", mode.translate);
        board.SetChecked("选择框_启用伪原创", mode.rewrite);
        board.SetChecked("选择框2", mode.rewriteTitle);
        board.SetChecked("选择框_启用代理", mode.proxy);
        board.SetChecked(kSharedDatabaseBox, mode.shared);
        board.SetChecked(kSaveTextFileBox, true);
    }
    std::set<fs::path> TextFiles() const {
        std::set<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(DataFolder())) {
            if (entry.path().extension() == ".txt") {
                files.insert(entry.path());
            }
        }
        return files;
    }
};

TEST_P(CollectionRunTest, EveryNewArticleIsStoredUnderItsKeyword) {
    const Mode& mode = GetParam();
    Prepare(mode);
    RunToEnd();
    const Text pools =
        Text(mode.searchThreads).rfind("自动", 0) == 0 ? "创建线程池成功[自动6]" : "创建线程池成功[2]";
    EXPECT_EQ(m_log->CountOf(pools), 1);

    // The 56 articles: 2 pages of 10 per keyword, the two shared ones once.
    std::multiset<Text> expected;
    std::set<std::string> ids;
    for (const Text& keyword : kKeywords) {
        for (const std::string& id : IdsOf(keyword)) {
            if (ids.insert(id).second) {
                expected.insert(mode.storedTitle(TitleOf(id)));
            }
        }
    }
    ASSERT_EQ(ids.size(), 56u);

    std::multiset<Text> stored;
    std::set<fs::path> expectedFiles;
    for (const Text& keyword : kKeywords) {
        SCOPED_TRACE(GbkToUtf8(keyword));
        EXPECT_TRUE(fs::is_directory(DataFolder() / GbkToUtf8(keyword)));
        const auto rows = test::ContentRows(KeywordDatabase(keyword));
        if (mode.shared) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        EXPECT_GE(rows.size(), 18u);
        std::set<Text> ownTitles;
        for (const std::string& id : IdsOf(keyword)) {
            ownTitles.insert(mode.storedTitle(TitleOf(id)));
        }
        for (const auto& [title, body] : rows) {
            EXPECT_TRUE(ownTitles.count(title)) << GbkToUtf8(title);
            EXPECT_NE(body.find("<span"), Text::npos);
            stored.insert(title);
            if (mode.rewrite) {
                expectedFiles.insert(ArticleFilePath(m_dir.path(), keyword, title));
            }
        }
    }
    if (mode.shared) {
        for (const auto& row : test::ContentRows(DataFolder() / "SpiderResult.mdb")) {
            stored.insert(row.first);
        }
    }
    EXPECT_TRUE(stored == expected);
    EXPECT_EQ(stored.size(), expected.size());
    // Only rewritten articles are written out as text, one file per title.
    EXPECT_EQ(TextFiles(), expectedFiles);

    // A run that has ended leaves its rows in the files themselves, not only in their logs.
    EXPECT_EQ(test::ExpectEachFileHoldsItsRowsAlone(DataFolder()), 56 + static_cast<int>(expected.size()));

    // The run's counts, as its summary line gives them just before its last line.
    EXPECT_EQ(m_log->CountOf("任务已停止"), 1);
    const std::vector<Text> lines = m_log->Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind(
                  "采集汇总：关键词[3]页面[6]空页面[0]新文章[56]重复[4]入库[56]未入库[0]退回[0]", 0),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, CollectionRunTest, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

class FaultyServicesTest : public RunFixture {};

TEST_F(FaultyServicesTest, EveryArticleIsStoredOrLoggedAsFailedAndTheRunEnds) {
    services::ServiceConfig config;
    services::FaultPlan plan;
    plan.emptyShare = 0.1;
    plan.garbageShare = 0.1;
    for (Service service : {Service::Search, Service::Article, Service::Rewrite}) {
        plan.seed = static_cast<uint64_t>(service) + 7;
        config.faults[service] = plan;
    }
    StartWith(config);
    Install(RunArticleTask);
    AddKeywords(kKeywords);
    // A plain file where a keyword's folder would be: every new article of it fails at storage, whatever
    // the faults did to the requests.
    fs::create_directories(DataFolder());
    ASSERT_TRUE(test::WriteFileBytes(DataFolder() / test::Utf8(u8"占位"), ""));
    AddKeywords({"占位"});
    Set("编辑框_Page", "3");
    Set("编辑框_采集线程", "2");
    Set("编辑框_文章线程", "4");
    m_context->board.SetChecked("选择框_启用伪原创", true);
    RunToEnd();

    const auto tally = m_collector->Tally();
    ASSERT_GT(tally->articlesNew, 0);
    EXPECT_GT(tally->failed, 0);
    EXPECT_EQ(tally->stored + tally->failed, tally->articlesNew);
    EXPECT_EQ(tally->released, 0);
    // An article that failed gives its address back: only the stored ones stay recorded.
    EXPECT_EQ(static_cast<int>(RecordedAddresses().size()), tally->stored);

    int rows = 0;
    for (const Text& keyword : kKeywords) {
        rows += static_cast<int>(test::ContentRows(KeywordDatabase(keyword)).size());
    }
    EXPECT_EQ(rows, tally->stored);
    int failureLines = 0;
    for (const Text& line : m_log->Lines()) {
        const std::size_t fetched = line.find("】AI采集文章内容_");
        const bool fetchFailed = fetched != Text::npos && line.substr(fetched) != "】AI采集文章内容_成功";
        const Text storage = "】文章入库失败";
        const bool storageFailed = line.size() >= storage.size() &&
                                   line.compare(line.size() - storage.size(), Text::npos, storage) == 0;
        failureLines += fetchFailed || storageFailed ? 1 : 0;
    }
    EXPECT_EQ(failureLines, tally->failed);
}

// Every service misbehaves and the run is stopped in the middle: each address left recorded has its
// row, every other one was given back, and a second run on sound services stores exactly the rest.
TEST_F(FaultyServicesTest, AStoppedFaultyRunLeavesOnlyStoredAddressesAndTheNextRunStoresTheRest) {
    services::ServiceConfig config;
    config.faults[Service::Search] = {.latencyMs = 20, .emptyShare = 0.1, .seed = 3};
    config.faults[Service::Article] = {.resetShare = 0.2, .stallMs = 30, .seed = 5};
    config.faults[Service::Rewrite] = {.garbageShare = 0.2, .stallMs = 30, .seed = 7};
    StartWith(config);
    Install(RunArticleTask);
    AddKeywords(kKeywords);
    Set("编辑框_Page", std::to_string(kPages));
    Set("编辑框_采集线程", "2");
    Set("编辑框_文章线程", "4");
    m_context->board.SetChecked("选择框_启用伪原创", true);
    ASSERT_TRUE(m_context->board.Click("按钮_启动"));
    ASSERT_TRUE(test::WaitUntil([&] { return m_collector->Tally()->stored >= 5; }));
    StopAndWait();
    const auto first = m_collector->Tally();
    EXPECT_EQ(first->stored + first->failed + first->released, first->articlesNew);

    // The titles stored so far are those of the addresses left recorded.
    const auto storedTitles = [&] {
        std::multiset<Text> titles;
        for (const Text& keyword : kKeywords) {
            for (const auto& row : test::ContentRows(KeywordDatabase(keyword))) {
                titles.insert(row.first);
            }
        }
        return titles;
    };
    std::multiset<Text> recordedTitles;
    for (const Text& address : RecordedAddresses()) {
        recordedTitles.insert(TitleOf(QueryParam(address, "id")));
    }
    const std::multiset<Text> afterStop = storedTitles();
    EXPECT_TRUE(recordedTitles == afterStop);
    EXPECT_EQ(static_cast<int>(afterStop.size()), first->stored);

    // Sound services on the same addresses, a fresh start over the same folder: every article once,
    // whatever the first run did.
    services::ServiceConfig sound;
    for (Service service : services::kAllServices) {
        sound.ports[service] = Port(service);
    }
    m_services.Stop();
    std::string error;
    ASSERT_TRUE(m_services.Start(sound, error)) << error;
    Install(RunArticleTask);
    AddKeywords(kKeywords);
    Set("编辑框_Page", std::to_string(kPages));
    m_context->board.SetChecked("选择框_启用伪原创", true);
    RunToEnd();
    std::multiset<Text> everyTitle;
    std::set<std::string> ids;
    for (const Text& keyword : kKeywords) {
        for (const std::string& id : IdsOf(keyword)) {
            if (ids.insert(id).second) {
                everyTitle.insert(TitleOf(id));
            }
        }
    }
    EXPECT_TRUE(storedTitles() == everyTitle);
    EXPECT_EQ(m_collector->Tally()->stored, static_cast<int>(everyTitle.size() - afterStop.size()));
    EXPECT_EQ(static_cast<int>(RecordedAddresses().size()), static_cast<int>(everyTitle.size()));
}

// A search engine that turns a third of its result pages away, in all three ways: every article an
// unblocked run stores is stored, the blocks are counted and waited out, and every keyword is done.
TEST_F(FaultyServicesTest, ABlockingEngineCostsWaitsButNoArticle) {
    services::ServiceConfig config;
    config.faults[Service::Search] = {.blockShare = 0.3, .seed = 11};
    StartWith(config);
    Install(RunArticleTask);
    BlockHandling handling;
    handling.firstWait = std::chrono::milliseconds(2);
    handling.longestWait = std::chrono::milliseconds(10);
    handling.triesPerPage = 30;  // 0.3 to the 30th: no page is given up
    m_context->engine.settings = std::make_shared<BoardSettings>(m_context->board, handling);
    AddKeywords(kKeywords);
    Set("编辑框_Page", std::to_string(kPages));
    Set("编辑框_采集线程", "3");
    Set("编辑框_文章线程", "4");
    RunToEnd();

    std::multiset<Text> expected;
    std::set<std::string> ids;
    for (const Text& keyword : kKeywords) {
        for (const std::string& id : IdsOf(keyword)) {
            if (ids.insert(id).second) {
                expected.insert(TitleOf(id));
            }
        }
    }
    std::multiset<Text> stored;
    for (const Text& keyword : kKeywords) {
        for (const auto& row : test::ContentRows(KeywordDatabase(keyword))) {
            stored.insert(row.first);
        }
    }
    EXPECT_TRUE(stored == expected);
    const auto tally = m_collector->Tally();
    EXPECT_GT(tally->pagesBlocked, 0);
    EXPECT_EQ(tally->pagesRead, static_cast<int>(kKeywords.size()) * kPages);
    EXPECT_EQ(tally->pagesFailed, 0);
    EXPECT_EQ(tally->keywordsSearched, static_cast<int>(kKeywords.size()));
    EXPECT_TRUE(m_log->HasLineStartingWith("搜索[词一]页码[ 1]…"));
    const std::string blocked = "被拦截[" + std::to_string(tally->pagesBlocked) + "]退避[";
    bool summarised = false;
    for (const Text& line : m_log->Lines()) {
        summarised = summarised || (line.rfind("采集汇总：", 0) == 0 && line.find(blocked) != Text::npos);
    }
    EXPECT_TRUE(summarised);
}

}  // namespace
}  // namespace lanque
