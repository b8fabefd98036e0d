/*
 * Tests ControlBoard, which keeps the text, caption, checked and enabled state of each control
 * named by a WindowDesign, starting from the design's defaults. Writes to an unknown name return
 * false, and each write that changes a value tells every subscribed listener the control's name
 * and the ControlField that changed. Listeners may read the board and unsubscribe from inside a
 * callback, and Click runs a control's handler only while it is enabled.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controls/control_board.h"
#include "support/gbk_assert.h"

namespace lanque {
namespace {

// m_design is declared before m_board, so it is built first and m_board can be constructed from
// it.
class ControlBoardTest : public ::testing::Test {
protected:
    WindowDesign m_design{Endpoints::Defaults()};
    ControlBoard m_board{m_design};
};

TEST_F(ControlBoardTest, StartsFromTheDesignDefaults) {
    EXPECT_EQ(m_board.Names().size(), m_design.Controls().size());
    EXPECT_EQ(m_board.GetText("编辑框5"), "1");
    EXPECT_EQ(m_board.GetText("编辑框_Page"), "5");
    EXPECT_EQ(m_board.GetText("编辑框_User伪原创"), "rdjek61139160");
    EXPECT_GBK_EQ(m_board.GetText("编辑框1"), m_design.UsageText());
    EXPECT_EQ(m_board.GetText("编辑框_日志"), "");
    EXPECT_GBK_EQ(m_board.Caption("按钮_启动"), "启动");
    EXPECT_GBK_EQ(m_board.Caption("选择框_启用代理"), "是否启动讯代理动态转发");
    EXPECT_FALSE(m_board.IsChecked("选择框_启用代理"));
    EXPECT_TRUE(m_board.IsEnabled("按钮_启动"));
}

TEST_F(ControlBoardTest, AnUnknownNameReadsEmptyAndRefusesWrites) {
    EXPECT_FALSE(m_board.Has("编辑框99"));
    EXPECT_FALSE(m_board.SetText("编辑框99", "x"));
    EXPECT_FALSE(m_board.SetChecked("编辑框99", true));
    EXPECT_EQ(m_board.GetText("编辑框99"), "");
    EXPECT_FALSE(m_board.IsEnabled("编辑框99"));
}

TEST_F(ControlBoardTest, ListenersHearEachChangeUntilTheyUnsubscribe) {
    std::vector<std::pair<Text, ControlField>> heard;
    int id =
        m_board.Subscribe([&](const Text& name, ControlField field) { heard.emplace_back(name, field); });
    EXPECT_TRUE(m_board.SetCaption("按钮_启动", "停止"));
    EXPECT_TRUE(m_board.SetEnabled("按钮_暂停", false));
    EXPECT_TRUE(m_board.SetChecked("选择框5", true));
    EXPECT_TRUE(m_board.AppendText("编辑框_日志", "一行"));
    EXPECT_TRUE(m_board.SetText("编辑框5", "1"));  // unchanged: nobody is told
    // One notification per changed field, in the order of the writes; an append counts as a Text
    // change.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0], std::make_pair(Text("按钮_启动"), ControlField::Caption));
    EXPECT_EQ(heard[1], std::make_pair(Text("按钮_暂停"), ControlField::Enabled));
    EXPECT_EQ(heard[2], std::make_pair(Text("选择框5"), ControlField::Checked));
    EXPECT_EQ(heard[3], std::make_pair(Text("编辑框_日志"), ControlField::Text));
    EXPECT_GBK_EQ(m_board.Caption("按钮_启动"), "停止");
    EXPECT_TRUE(m_board.IsChecked("选择框5"));
    m_board.Unsubscribe(id);
    // This SetText is a real change, but the removed listener is not told.
    m_board.SetText("编辑框5", "3");
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(ControlBoardTest, AListenerMayUnsubscribeItselfAndReadTheBoard) {
    int calls = 0;
    Text seen;
    int id = 0;
    // id is captured by reference and set once Subscribe returns, so the first call unsubscribes
    // the right listener.
    id = m_board.Subscribe([&](const Text& name, ControlField) {
        ++calls;
        seen = m_board.GetText(name);
        m_board.Unsubscribe(id);
    });
    int others = 0;
    m_board.Subscribe([&](const Text&, ControlField) { ++others; });
    m_board.SetText("编辑框2", "文章");
    m_board.SetText("编辑框2", "另一篇");
    // The self-removing listener ran once and read the text already written; the other still heard
    // both writes.
    EXPECT_EQ(calls, 1);
    EXPECT_GBK_EQ(seen, "文章");
    EXPECT_EQ(others, 2);
}

TEST_F(ControlBoardTest, ConcurrentWritersKeepEveryAppend) {
    std::atomic<int> notified{0};
    m_board.Subscribe([&](const Text&, ControlField) { ++notified; });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                m_board.AppendText("编辑框3", "ab");
                m_board.SetChecked("选择框3", i % 2 == 0);
                (void)m_board.GetText("编辑框3");
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Four threads times 500 appends times 2 characters gives 4000: no append is lost.
    EXPECT_EQ(m_board.TextLength("编辑框3"), 4u * 500u * 2u);
    // The 2000 appends each notify; SetChecked adds one only when the state flips, which depends
    // on the interleaving.
    EXPECT_GE(notified.load(), 2000);
}

TEST_F(ControlBoardTest, AClickRunsTheHandlerOnlyOnAnEnabledControl) {
    int runs = 0;
    m_board.SetClickHandler("按钮_启动", [&] { ++runs; });
    EXPECT_TRUE(m_board.Click("按钮_启动"));
    m_board.SetEnabled("按钮_启动", false);
    EXPECT_FALSE(m_board.Click("按钮_启动"));
    EXPECT_FALSE(m_board.Click("按钮_暂停"));  // no handler
    EXPECT_FALSE(m_board.Click("按钮99"));
    EXPECT_EQ(runs, 1);
}

TEST_F(ControlBoardTest, AClickOnACheckBoxTogglesItBeforeItsHandlerRuns) {
    std::vector<bool> seen;
    m_board.SetClickHandler("选择框_启用中英转换",
                            [&] { seen.push_back(m_board.IsChecked("选择框_启用中英转换")); });
    EXPECT_TRUE(m_board.Click("选择框_启用中英转换"));
    EXPECT_TRUE(m_board.Click("选择框_启用中英转换"));
    EXPECT_TRUE(m_board.Click("选择框5"));  // toggles without a handler
    // The handler reads the toggled state: true after the first click, false after the second.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(m_board.IsChecked("选择框5"));
}

}  // namespace
}  // namespace lanque
