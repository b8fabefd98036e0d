/*
 * Tests KeywordList, a table of keyword rows with a status and a check state. Reads of a missing
 * row give empty text or 0 and writes to it return false; listeners receive a KeywordListChange
 * for appends, status changes, check changes and resets, but not for a status set to its current
 * value.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controls/keyword_list.h"
#include "support/gbk_assert.h"

namespace lanque {
namespace {

// Rows carry only a keyword and a check state; the other fields are empty or 0.
std::vector<KeywordRow> MakeRows(std::initializer_list<std::pair<const char*, int>> rows) {
    std::vector<KeywordRow> made;
    for (const auto& [keyword, check] : rows) {
        made.push_back({"", keyword, "", check, 0});
    }
    return made;
}

TEST(KeywordList, AccessorsReadRowsAndRefuseRowsThatDoNotExist) {
    KeywordList list;
    list.AppendRows(MakeRows({{"甲", 1}, {"乙", 0}}));
    list.Renumber();
    ASSERT_EQ(list.RowCount(), 2u);
    EXPECT_GBK_EQ(list.Keyword(0), "甲");
    EXPECT_EQ(list.CheckState(0), 1);
    EXPECT_EQ(list.CheckState(1), 0);
    // Renumber numbers rows from 1, so row index 1 reads "2".
    EXPECT_EQ(list.Row(1).number, "2");
    EXPECT_TRUE(list.SetStatus(1, "成功"));
    EXPECT_GBK_EQ(list.Status(1), "成功");
    EXPECT_FALSE(list.SetStatus(2, "x"));
    EXPECT_EQ(list.Keyword(2), "");
    EXPECT_EQ(list.CheckState(7), 0);
}

TEST(KeywordList, ListenersHearAppendsStatusAndCheckChanges) {
    KeywordList list;
    std::vector<KeywordListChange> heard;
    list.Subscribe([&](const KeywordListChange& change) { heard.push_back(change); });
    list.AppendRows(MakeRows({{"a", 1}, {"b", 1}}));
    list.AppendRows(MakeRows({{"c", 0}}));
    list.SetStatus(2, "…");
    list.SetStatus(2, "…");  // unchanged: nobody is told
    list.ChangeAllChecks([](int state) { return state == 1 ? 0 : 1; });
    list.Clear();
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[0].kind, KeywordListChange::Kind::Appended);
    // The second append reports first 2 and count 1, after rows 0 and 1 of the first.
    EXPECT_EQ(heard[1].first, 2u);
    EXPECT_EQ(heard[1].count, 1u);
    EXPECT_EQ(heard[2].kind, KeywordListChange::Kind::Status);
    EXPECT_EQ(heard[3].kind, KeywordListChange::Kind::Checks);
    // One Checks change covers all three rows.
    EXPECT_EQ(heard[3].count, 3u);
    EXPECT_EQ(heard[4].kind, KeywordListChange::Kind::Reset);
    EXPECT_EQ(list.RowCount(), 0u);
}

TEST(KeywordList, WorkersWriteStatusWhileTheListGrows) {
    KeywordList list;
    list.AppendRows(MakeRows({{"k", 1}, {"k", 1}, {"k", 1}, {"k", 1}}));
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                list.SetStatus(w, std::to_string(i));
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        list.AppendRows(MakeRows({{"new", 1}}));
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // 4 + 100 = 104 rows, and each worker's last write, 1999, is what remains.
    EXPECT_EQ(list.RowCount(), 104u);
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(list.Status(w), "1999");
    }
}

}  // namespace
}  // namespace lanque
