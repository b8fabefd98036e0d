/*
 * Tests the time formatting, the sleeps that keep the message pump served, and the activity log
 * that appends time-stamped lines to edit boxes. The log fixture fixes the clock at 09:05:03, so
 * the prefix of every line is known in advance. A board and a critical section are shared by the
 * log and the checks.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/activity_log.h"
#include "concurrency/message_pump.h"
#include "support/gbk_assert.h"
#include "text/gbk.h"

namespace lanque {
namespace {

TEST(FormatTime, Kinds) {
    struct Case {
        DateTime time;
        std::optional<int> kind;
        Text expected;
    };
    // Kind 2 gives the time only and 1 the date only. Kind 0, no kind and an unknown kind such as
    // 9 give the full form. Year 812 is padded to four digits.
    const Case cases[] = {
        {{2020, 6, 8, 23, 59, 7}, 2, "23:59:07"},
        {{2020, 6, 8, 7, 8, 9}, 2, "07:08:09"},
        {{2020, 6, 8, 7, 8, 9}, 1, "2020-06-08"},
        {{2020, 12, 31, 7, 8, 9}, 0, "2020-12-31 07:08:09"},
        {{2020, 12, 31, 7, 8, 9}, std::nullopt, "2020-12-31 07:08:09"},
        {{2020, 12, 31, 7, 8, 9}, 9, "2020-12-31 07:08:09"},
        {{812, 1, 2, 0, 0, 0}, 1, "0812-01-02"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTime(c.time, c.kind), c.expected);
    }
    // With no arguments the current moment is formatted in the full form, "YYYY-MM-DD HH:MM:SS",
    // which is 19 characters.
    EXPECT_EQ(FormatTime().size(), 19u);  // now, date and time
}

TEST(PumpingSleep, Units) {
    struct Case {
        int amount;
        std::optional<std::int64_t> unit;
        std::int64_t ms;
    };
    // No unit or unit 0 gives milliseconds, 1 seconds, 2 minutes and 3 hours. An amount of 3 with
    // unit 7 gives 21, and a negative amount gives 0.
    const Case cases[] = {{5, std::nullopt, 5}, {5, 0, 5},  {2, 1, 2000},         {1, 2, 60000},
                          {1, 3, 3600000},      {3, 7, 21}, {-4, std::nullopt, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SleepMilliseconds(c.amount, c.unit), c.ms) << c.amount;
    }
}

// The hook counts each pump. A 30 ms sleep on the test thread must pump more than once, while a
// sleep on a worker thread must pump none.
TEST(PumpingSleep, KeepsTheWindowServedOnTheGuiThreadOnly) {
    std::atomic<int> pumps{0};
    SetPumpHook([&] { ++pumps; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpingSleep(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_GT(pumps.load(), 1);
    const int before = pumps.load();
    std::thread worker([] { EXPECT_TRUE(PumpingSleep(5)); });
    worker.join();
    EXPECT_EQ(pumps.load(), before);
    // An empty hook stops later tests from counting into this lambda.
    SetPumpHook({});
}

class ActivityLogTest : public ::testing::Test {
protected:
    WindowDesign m_design{Endpoints::Defaults()};
    ControlBoard m_board{m_design};
    CriticalSection m_lock;
    // The fixed clock makes every line start with "09:05:03".
    ActivityLog m_log{m_board, m_lock, [] { return DateTime{2024, 1, 2, 9, 5, 3}; }};
};

TEST_F(ActivityLogTest, ALineIsTimeMarkerMessageAndLineBreak) {
    // A line is the time, the marker "=>>：", the message and CRLF. An empty message still gives a
    // full line.
    m_log.LogLine("任务已停止");
    m_log.LogLine("");
    EXPECT_GBK_EQ(m_board.GetText(kLogBox), "09:05:03=>>：任务已停止\r\n09:05:03=>>：\r\n");
}

TEST_F(ActivityLogTest, TheBoxIsEmptiedOnlyWhenItHoldsMoreThan3000Bytes) {
    Text chinese;
    for (int i = 0; i < 1500; ++i) {
        chinese += "中";  // two bytes each
    }
    ASSERT_EQ(chinese.size(), 3000u);
    // Exactly 3000 bytes is not over the limit, so the box keeps its text and the line is
    // appended. One byte more empties it before appending.
    m_board.SetText(kLogBox, chinese);
    m_log.LogLine("甲");
    EXPECT_GBK_EQ(m_board.GetText(kLogBox), chinese + "09:05:03=>>：甲\r\n");
    m_board.SetText(kLogBox, chinese + "x");
    m_log.LogLine("乙");
    EXPECT_GBK_EQ(m_board.GetText(kLogBox), "09:05:03=>>：乙\r\n");
}

TEST_F(ActivityLogTest, AppendLogLineWritesTheGivenBox) {
    m_log.AppendLogLine(m_board, "编辑框4", "检测");
    EXPECT_GBK_EQ(m_board.GetText("编辑框4"), "09:05:03=>>：检测\r\n");
    // Only the named box is written; the log box stays empty.
    EXPECT_EQ(m_board.GetText(kLogBox), "");
}

TEST_F(ActivityLogTest, TheLineSinkGetsEveryLineOfTheLogBoxInOrder) {
    std::vector<Text> lines;
    // The sink gets each line without its final CRLF, and a message with its own breaks arrives as
    // one line. Lines written to another box never reach it.
    m_log.SetLineSink([&lines](const Text& line) { lines.push_back(line); });
    m_log.LogLine("甲");
    m_log.LogLine("乙\r\n丙");
    m_log.AppendLogLine(m_board, "编辑框4", "丁");
    EXPECT_EQ(lines, (std::vector<Text>{"09:05:03=>>：甲", "09:05:03=>>：乙\r\n丙"}));
    EXPECT_GBK_EQ(m_board.GetText(kLogBox), "09:05:03=>>：甲\r\n09:05:03=>>：乙\r\n丙\r\n");
}

TEST_F(ActivityLogTest, ThreadsLoggingAtOnceWriteWholeLines) {
    const Text messages[] = {"采集线程甲的一条消息", "文章线程乙的另一条较长的消息文本"};
    std::vector<std::thread> threads;
    for (const Text& message : messages) {
        // Two threads write 300 lines each at once; the box may be emptied many times along the
        // way.
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                m_log.LogLine(message);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const Text box = m_board.GetText(kLogBox);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.substr(box.size() - 2), "\r\n");
    // Split after dropping the final CRLF. Neither message holds a CRLF, so each piece must be one
    // whole line of either thread.
    std::vector<Text> lines = GbkSplit(box.substr(0, box.size() - 2), "\r\n");
    for (const Text& line : lines) {
        EXPECT_TRUE(line == "09:05:03=>>：" + messages[0] || line == "09:05:03=>>：" + messages[1]) << line;
    }
    // Emptying keeps the box near the limit plus one line; 64 bytes of slack covers that line.
    EXPECT_LE(box.size(), kLogLimitBytes + 64);
}

}  // namespace
}  // namespace lanque
