#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/collection_control.h"
#include "collection_fixture.h"

namespace lanque {
namespace {

using test::WaitUntil;

class CollectionControlTest : public test::CollectionFixture {
protected:
    // Every caption "按钮_启动" takes, in order.
    void RecordCaptions() {
        m_context->board.Subscribe([this](const Text& name, ControlField field) {
            if (name == "按钮_启动" && field == ControlField::Caption) {
                std::lock_guard hold(m_captionMutex);
                m_captions.push_back(m_context->board.Caption(name));
            }
        });
    }
    std::vector<Text> Captions() {
        std::lock_guard hold(m_captionMutex);
        return m_captions;
    }
    // Search replies take a while, so a test can act while a keyword is being read.
    void SlowSearch(int latencyMs) {
        services::ServiceConfig config;
        config.faults[services::Service::Search].latencyMs = latencyMs;
        StartWith(config);
    }

    // Keywords a, b and c, one page each, one search thread; "暂停" while a is being read. a reads on
    // and its articles are taken; the paused pool holds b and c, which still count as queued.
    void PauseWhileTheFirstKeywordRuns() {
        SlowSearch(10);
        Install(m_taker.Task());
        AddKeywords({"a", "b", "c"});
        Set("编辑框_Page", "1");
        ASSERT_TRUE(m_context->board.Click("按钮_启动"));
        ASSERT_TRUE(WaitUntil([&] { return m_context->keywords.Status(0) == "…"; }));
        ASSERT_TRUE(m_context->board.Click("按钮_暂停"));
        EXPECT_EQ(m_context->board.Caption("按钮_暂停"), "继续");
        ASSERT_TRUE(WaitUntil([&] {
            return m_context->engine.globals->SearchPool.QueuedTasks() == 2 && m_taker.Entries().size() == 10;
        }));
    }

    // Every caption "按钮_暂停" takes, in order.
    void RecordPauseCaptions() {
        m_context->board.Subscribe([this](const Text& name, ControlField field) {
            if (name == "按钮_暂停" && field == ControlField::Caption) {
                std::lock_guard hold(m_captionMutex);
                m_pauseCaptions.push_back(m_context->board.Caption(name));
            }
        });
    }
    std::vector<Text> PauseCaptions() {
        std::lock_guard hold(m_captionMutex);
        return m_pauseCaptions;
    }

    std::mutex m_captionMutex;
    std::vector<Text> m_pauseCaptions;
    std::vector<Text> m_captions;
};

TEST_F(CollectionControlTest, AnEmptyListStartsNothing) {
    Install(m_taker.Task());
    EXPECT_TRUE(m_context->board.Click("按钮_启动"));
    EXPECT_EQ(m_log->Lines(), std::vector<Text>{"列表不能为空"});
    EXPECT_EQ(StartCaption(), "启动");
    EXPECT_TRUE(m_context->board.IsEnabled("按钮_启动"));
    EXPECT_TRUE(m_context->engine.globals->DispatcherThread.IsIdle());
    EXPECT_EQ(m_context->engine.globals->SearchPool.State(), PoolState::Idle);
}

TEST_F(CollectionControlTest, ARunWithoutCheckedRowsCreatesBothPoolsAndEnds) {
    struct Case {
        const char* searchThreads;
        const char* articleThreads;
        const char* searchLine;
        const char* articleLine;
    } cases[] = {
        {"0", "abc", "创建线程池成功[1]", "创建线程池成功[1]"},
        {"3", " 2 threads", "创建线程池成功[3]", "创建线程池成功[2]"},
        {"-4", "", "创建线程池成功[1]", "创建线程池成功[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchThreads);
        m_captions.clear();
        Install(m_taker.Task());
        RecordCaptions();
        AddKeywords({"a", "b"}, 0);
        Set("编辑框_采集线程", c.searchThreads);
        Set("编辑框_文章线程", c.articleThreads);
        RunToEnd();
        EXPECT_EQ(Captions(), (std::vector<Text>{"启动…", "停止", "正在停止", "启动"}));
        const std::vector<Text> lines = m_log->Lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], c.searchLine);
        EXPECT_EQ(lines[1], c.articleLine);
        EXPECT_EQ(lines[2].rfind("采集汇总：关键词[0]页面[0]空页面[0]新文章[0]", 0), 0u) << lines[2];
        EXPECT_EQ(lines[3], "任务已停止");
        EXPECT_EQ(m_context->engine.globals->SearchPool.State(), PoolState::Idle);
        EXPECT_EQ(m_context->engine.globals->ArticlePool.State(), PoolState::Idle);
        EXPECT_EQ(m_context->board.Caption("按钮_暂停"), "暂停");
        EXPECT_FALSE(m_context->board.IsEnabled("按钮_暂停"));
    }
}

TEST_F(CollectionControlTest, TheControllerRunsWithoutButtonsAndIsHeardInEveryState) {
    Install(m_taker.Task());
    AddKeywords({"a"});
    Set("编辑框_Page", "1");
    std::mutex mutex;
    std::vector<RunState> heard;
    m_collector->Status().Subscribe([&](RunState state) {
        std::lock_guard hold(mutex);
        heard.push_back(state);
    });
    m_taker.Hold(true);  // the run cannot end while its first article task holds on
    ASSERT_TRUE(m_collector->Start());
    ASSERT_TRUE(WaitUntil([&] { return m_taker.Entries().size() == 1; }));
    EXPECT_FALSE(m_collector->Start());  // one run at a time
    m_taker.Hold(false);
    ASSERT_TRUE(m_collector->Status().WaitUntilIdleFor(std::chrono::seconds(60)));
    std::lock_guard hold(mutex);
    EXPECT_EQ(heard, (std::vector<RunState>{RunState::Starting, RunState::Running, RunState::Stopping,
                                            RunState::Idle}));
    EXPECT_EQ(m_log->CountOf("任务已停止"), 1);
}

TEST_F(CollectionControlTest, TheSummaryLineCountsTheRun) {
    CollectionTally tally;
    tally.keywordsSearched = 3;
    tally.pagesRead = 6;
    tally.pagesFailed = 1;
    tally.articlesNew = 50;
    tally.duplicates = 4;
    tally.stored = 45;
    tally.failed = 3;
    tally.released = 2;
    const auto now = tally.started + std::chrono::seconds(3725) + std::chrono::milliseconds(900);
    EXPECT_EQ(CollectionSummary(tally, now),
              "采集汇总：关键词[3]页面[6]空页面[1]新文章[50]重复[4]入库[45]未入库[3]退回[2]用时[01:02:05]");
    // Pages of any site that held no article are counted at the end, only when there were some.
    tally.skipped = 7;
    EXPECT_EQ(
        CollectionSummary(tally, now),
        "采集汇总：关键词[3]页面[6]空页面[1]新文章[50]重复[4]入库[45]未入库[3]退回[2]用时[01:02:05]跳过[7]");
}

TEST_F(CollectionControlTest, PauseHoldsTheNextKeywordsWhileArticlesGoOn) {
    PauseWhileTheFirstKeywordRuns();
    EXPECT_EQ(m_context->keywords.Status(0), "搜索页码[ 1]_成功 重复[0]有效[10]");
    EXPECT_EQ(m_context->keywords.Status(1), "");
    EXPECT_EQ(m_context->keywords.Status(2), "");
    EXPECT_EQ(StartCaption(), "停止");

    ASSERT_TRUE(m_context->board.Click("按钮_暂停"));
    EXPECT_EQ(m_context->board.Caption("按钮_暂停"), "暂停");
    ASSERT_TRUE(m_context->engine.globals->DispatcherThread.Wait(60000));
    EXPECT_EQ(StartCaption(), "启动");
    EXPECT_EQ(m_context->keywords.Status(2), "搜索页码[ 1]_成功 重复[1]有效[9]");
    EXPECT_EQ(m_taker.Entries().size(), 28u);
}

TEST_F(CollectionControlTest, StopAfterPauseDropsTheQueuedKeywordsAndTheNextRunSearchesThem) {
    PauseWhileTheFirstKeywordRuns();

    // Stop: the article pool drains and ends; the held keywords b and c are then dropped unsearched
    // instead of being read for nothing.
    StopAndWait();
    EXPECT_EQ(StartCaption(), "启动");
    EXPECT_TRUE(m_context->board.IsEnabled("按钮_启动"));
    EXPECT_EQ(m_context->board.Caption("按钮_暂停"), "暂停");
    EXPECT_FALSE(m_context->board.IsEnabled("按钮_暂停"));
    EXPECT_EQ(m_context->keywords.Status(1), "");
    EXPECT_EQ(m_context->keywords.Status(2), "");
    EXPECT_FALSE(m_log->HasLineStartingWith("搜索[b]"));
    EXPECT_FALSE(m_log->HasLineStartingWith("搜索[c]"));
    EXPECT_EQ(m_log->CountOf("任务已停止"), 1);
    EXPECT_EQ(m_taker.Entries().size(), 10u);
    EXPECT_EQ(RecordedAddresses(), m_taker.Addresses());
    EXPECT_TRUE(m_log->HasLineStartingWith(
        "采集汇总：关键词[1]页面[1]空页面[0]新文章[10]重复[0]入库[10]未入库[0]退回[0]"));
    EXPECT_EQ(m_context->engine.globals->ArticlePool.QueuedTasks(), 0);

    // The next run searches them.
    RunToEnd();
    EXPECT_EQ(m_context->keywords.Status(0), "搜索页码[ 1]_成功 重复[10]有效[0]");
    EXPECT_EQ(m_context->keywords.Status(1), "搜索页码[ 1]_成功 重复[1]有效[9]");
    EXPECT_EQ(m_context->keywords.Status(2), "搜索页码[ 1]_成功 重复[1]有效[9]");
    EXPECT_EQ(m_taker.Entries().size(), 28u);
    EXPECT_EQ(RecordedAddresses(), m_taker.Addresses());
}

TEST_F(CollectionControlTest, StopWhileArticlesAreBusySubmitsNoFurtherKeywordAndLosesNoAddress) {
    Install(m_taker.Task());
    AddKeywords({"a", "b", "c", "d"});
    Set("编辑框_Page", "2");
    m_taker.Hold(true);  // the first article task holds its entry; the search soon waits for room
    ASSERT_TRUE(m_context->board.Click("按钮_启动"));
    ASSERT_TRUE(WaitUntil([&] {
        return m_taker.Entries().size() == 1 && m_context->engine.globals->ArticlePool.QueuedTasks() == 2;
    }));
    // One search thread: the next row waits for it to be idle again.
    ASSERT_EQ(m_collector->Tally()->keywordsTotal, 1);

    // The stop waits for the article pool, which waits for the held task; the press returns at once and
    // the buttons show the stop, disabled, meanwhile. The dispatcher ends without submitting another row;
    // the search waiting for room finishes its page, giving its addresses back, and reads no further page.
    ASSERT_TRUE(m_context->board.Click("按钮_启动"));
    ASSERT_TRUE(WaitUntil([&] { return StartCaption() == "正在停止"; }));
    EXPECT_FALSE(m_context->board.IsEnabled("按钮_启动"));
    EXPECT_FALSE(m_context->board.IsEnabled("按钮_暂停"));
    EXPECT_TRUE(m_context->engine.globals->DispatcherThread.Wait(10000));
    ASSERT_TRUE(WaitUntil([&] {
        return m_context->keywords.Status(0).rfind("搜索页码[ 1]_", 0) == 0 &&
               m_context->engine.globals->SearchPool.BusyTasks() == 0;
    }));
    EXPECT_EQ(StartCaption(), "正在停止");
    m_taker.Hold(false);
    ASSERT_TRUE(m_collector->Status().WaitUntilIdleFor(test::kTestWaitBound));

    EXPECT_EQ(StartCaption(), "启动");
    EXPECT_EQ(m_collector->Tally()->keywordsTotal, 1);
    EXPECT_EQ(m_context->keywords.Status(0), "搜索页码[ 1]_成功 重复[0]有效[10]");
    EXPECT_FALSE(m_log->HasLineStartingWith("搜索[a]页码[02]"));
    for (int row = 1; row < 4; ++row) {
        EXPECT_EQ(m_context->keywords.Status(row), "") << row;
    }
    EXPECT_FALSE(m_log->HasLineStartingWith("搜索[b]"));
    EXPECT_EQ(RecordedAddresses(), m_taker.Addresses());
    auto tally = m_collector->Tally();
    EXPECT_EQ(tally->released + static_cast<int>(m_taker.Entries().size()), tally->articlesNew);
    EXPECT_GT(tally->released, 0);
}

TEST_F(CollectionControlTest, PauseWhileNoRunIsGoingOnlyTogglesItsCaptionUntilTheNextStart) {
    Install(m_taker.Task());
    AddKeywords({"a"}, 0);
    ASSERT_TRUE(m_context->board.Click("按钮_暂停"));
    EXPECT_EQ(m_context->board.Caption("按钮_暂停"), "继续");
    ASSERT_TRUE(m_context->board.Click("按钮_暂停"));
    EXPECT_EQ(m_context->board.Caption("按钮_暂停"), "暂停");
    ASSERT_TRUE(m_context->board.Click("按钮_暂停"));
    EXPECT_EQ(m_context->board.Caption("按钮_暂停"), "继续");
    EXPECT_EQ(m_collector->State(), RunState::Idle);
    EXPECT_TRUE(m_log->Lines().empty());

    RecordPauseCaptions();
    RunToEnd();
    EXPECT_EQ(PauseCaptions().front(), "暂停");
}

TEST_F(CollectionControlTest, AnArticleTaskThatGivesUpWithoutSettlingReleasesItsJobsAddress) {
    // Every second task throws before it settles its job; the pool goes on with the next one.
    std::atomic<int> tasks = 0;
    const ArticleTask taker = m_taker.Task();
    Install(
        [&](EngineContext& context, CollectionTally& tally, AddressHandoff& handoff, const ArticleJob& job) {
            if (++tasks % 2 == 0) {
                throw std::runtime_error("gave up");
            }
            taker(context, tally, handoff, job);
        });
    AddKeywords({"a"});
    Set("编辑框_Page", "1");
    RunToEnd();
    const auto tally = m_collector->Tally();
    EXPECT_EQ(tally->articlesNew, 10);
    EXPECT_EQ(m_taker.Entries().size(), 5u);
    EXPECT_EQ(tally->released, 5);
    EXPECT_EQ(RecordedAddresses(), m_taker.Addresses());
    EXPECT_TRUE(m_log->HasLineStartingWith("采集汇总：关键词[1]页面[1]空页面[0]新文章[10]重复[0]入库[5]"));
}

TEST_F(CollectionControlTest, ReleaseAtExitGivesBackEveryWaitingAddressWithoutWaitingForRequests) {
    SlowSearch(10);
    Install(m_taker.Task());
    AddKeywords({"a"});
    Set("编辑框_Page", "3");
    m_taker.Hold(true);
    ASSERT_TRUE(m_context->board.Click("按钮_启动"));
    ASSERT_TRUE(WaitUntil([&] {
        return m_taker.Entries().size() == 1 && m_context->engine.globals->ArticlePool.QueuedTasks() == 2;
    }));
    EXPECT_EQ(m_collector->ReleaseAtExit(), 2);
    // Only the address an article task took stays recorded; the search, still reading its pages,
    // records nothing more.
    EXPECT_EQ(RecordedAddresses(), m_taker.Addresses());
    m_taker.Hold(false);
    ASSERT_TRUE(WaitUntil([&] { return m_context->engine.globals->SearchPool.State() == PoolState::Idle; }));
    EXPECT_EQ(RecordedAddresses(), m_taker.Addresses());
    EXPECT_EQ(m_taker.Entries().size(), 1u);
}

}  // namespace
}  // namespace lanque
