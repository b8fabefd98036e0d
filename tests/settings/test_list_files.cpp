/*
 * Tests SaveListRows and RestoreListRows, which keep a KeywordList in two files under data/. The
 * .ebb item file holds records of 17 fixed bytes followed by two zero-terminated texts. Each row
 * gives one row record plus column records for its second and third columns. The .ebs check file
 * holds one comma-terminated check state per row. ParseListItems is also fed cut, reordered and
 * garbage bytes. A file that cannot be read whole is renamed aside with ".unreadable-" in its
 * name, noted through a LineLog, and never written over by a later save.
 */
#include <gtest/gtest.h>

#include "collect/line_log.h"
#include "concurrency/message_pump.h"
#include "settings/list_files.h"
#include "support/file_helpers.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using namespace std::string_literals;

// A plain copy of KeywordRow's fields with a defaulted ==, so that whole row vectors can be
// compared in a single EXPECT_EQ.
struct Row {
    Text number, keyword, status;
    int check;
    int value;
    bool operator==(const Row&) const = default;
};

std::vector<Row> RowsOf(const std::vector<KeywordRow>& rows) {
    std::vector<Row> out;
    for (const KeywordRow& row : rows) {
        out.push_back({row.number, row.keyword, row.status, row.checkState, row.value});
    }
    return out;
}

std::vector<KeywordRow> MakeRows(const std::vector<Row>& rows) {
    std::vector<KeywordRow> out;
    for (const Row& row : rows) {
        out.push_back({row.number, row.keyword, row.status, row.check, row.value});
    }
    return out;
}

// The 17 fixed bytes of a record: kind, image -1, state image -1, indent 0, value.
std::string Fixed(char kind, const std::string& value) {
    return std::string(1, kind) + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\0"s + value;
}

const std::string kRowValue0 = "\0\0\0\0"s;

class ListFilesTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    KeywordList m_list;
    Text m_logText;
    // Every logged line is appended with CR LF, so a test can search m_logText for a note.
    LineLog m_log{[this](const Text& line) { m_logText += line + "\r\n"; }};

    std::filesystem::path ItemFile() const { return m_dir.path() / "data" / u8"列表内容采集.ebb"; }
    std::filesystem::path CheckFile() const { return m_dir.path() / "data" / u8"列表内容采集.ebs"; }
};

TEST_F(ListFilesTest, TwoRowsOfThreeColumnsWriteSixRecordsAndTheCheckStates) {
    m_list.ReplaceRows(MakeRows({{"1", "中国", "完成", 1, 0}, {"2", "b", "", 0, 0x01020304}}));
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    // Each row gives three records, so two rows give six. The row value 0x01020304 is stored low
    // byte first as 04 03 02 01. Row 2's empty status still writes a column record, whose text is
    // just its two terminators.
    const std::string expected = Fixed(0, kRowValue0) + "1\0\0"s + Fixed(1, kRowValue0) + "中国\0\0"s +
                                 Fixed(1, kRowValue0) + "完成\0\0"s + Fixed(0, "\x04\x03\x02\x01") +
                                 "2\0\0"s + Fixed(1, kRowValue0) + "b\0\0"s + Fixed(1, kRowValue0) + "\0\0"s;
    EXPECT_EQ(ReadFileBytes(ItemFile()), expected);
    // One entry per row in row order, each ending in a comma.
    EXPECT_EQ(ReadFileBytes(CheckFile()), "1,0,");
    EXPECT_EQ(test::FileMode(ItemFile()), 0600u);
    EXPECT_EQ(test::FileMode(CheckFile()), 0600u);
}

// Covers raw GBK bytes, a state of -1, a negative value and INT_MAX. Restoring replaces the "old"
// row already in the list rather than adding to it.
TEST_F(ListFilesTest, RowsComeBackWithTextsValuesAndCheckStates) {
    const std::vector<Row> rows = {{"1", "中国\x81\x40\xFE\xFE", "", 1, 0},
                                   {"2", "", "状态 text", 0, -5},
                                   {"3", "c", "", -1, 2147483647}};
    m_list.ReplaceRows(MakeRows(rows));
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    KeywordList restored;
    restored.AppendRows(MakeRows({{"9", "old", "", 1, 0}}));
    ASSERT_TRUE(RestoreListRows(restored, m_dir.path()));
    EXPECT_EQ(RowsOf(restored.Rows()), rows);
}

TEST_F(ListFilesTest, AnEmptyListWritesEmptyFilesAndMissingFilesGiveAnEmptyList) {
    ASSERT_TRUE(RestoreListRows(m_list, m_dir.path()));  // nothing there yet
    // A restore with nothing to read still succeeds and creates the data folder.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() / "data"));
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    EXPECT_EQ(ReadFileBytes(ItemFile()), "");
    EXPECT_EQ(ReadFileBytes(CheckFile()), "");
    m_list.AppendRows(MakeRows({{"1", "a", "", 1, 0}}));
    // Empty files restore as an empty list, so the row appended just before is dropped.
    ASSERT_TRUE(RestoreListRows(m_list, m_dir.path()));
    EXPECT_EQ(m_list.RowCount(), 0u);
}

TEST_F(ListFilesTest, CheckEntriesApplyUpToTheFirstRowWithoutOne) {
    KeywordList five;
    five.ReplaceRows(MakeRows({{"1", "a", "", 0, 0},
                               {"2", "b", "", 0, 0},
                               {"3", "c", "", 0, 0},
                               {"4", "d", "", 0, 0},
                               {"5", "e", "", 0, 0}}));
    ASSERT_TRUE(SaveListRows(five, m_dir.path()));
    struct Case {
        std::string checks;
        std::vector<int> states;
    } cases[] = {
        {"1,1,", {1, 1, -1, -1, -1}},          // rows past the entries keep no state image
        {"1,x,,7,0,1,1,1,", {1, 0, 0, 7, 0}},  // no number gives 0; extra entries are ignored
        {"0,1", {0, 1, -1, -1, -1}},
        {"", {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileBytes(CheckFile(), c.checks));
        // The rows always come from the item file saved above; only the check file changes from
        // case to case.
        RestoreListRows(m_list, m_dir.path());
        std::vector<int> states;
        for (const KeywordRow& row : m_list.Rows()) {
            states.push_back(row.checkState);
        }
        EXPECT_EQ(states, c.states) << c.checks;
    }
    std::filesystem::remove(CheckFile());
    RestoreListRows(m_list, m_dir.path());
    // With no check file at all, every row keeps -1.
    EXPECT_EQ(m_list.CheckState(0), -1);
}

TEST_F(ListFilesTest, ItemBytesOfAnyShapeLoadWhatIsWhole) {
    const std::string row = Fixed(0, "\x07\0\0\0"s) + "1\0\0"s;
    const std::string column = Fixed(1, kRowValue0) + "k\0\0"s;
    // A state image of 1 in a row record checks the row; a second text is skipped.
    const std::string checkedRow = "\0\xFF\xFF\xFF\xFF\x01\0\0\0\0\0\0\0\0\0\0\0"s + "2\0second\0"s;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Row> rows;
    } cases[] = {
        {"whole", row + column + column, {{"1", "k", "k", -1, 7}}},
        {"cut in the fixed bytes", row + column + row.substr(0, 10), {{"1", "k", "", -1, 7}}},
        {"cut in the text", row + column + row.substr(0, 18), {{"1", "k", "", -1, 7}}},
        {"no second text", row + row.substr(0, 19), {{"1", "", "", -1, 7}}},
        {"column before any row", column + row, {{"1", "", "", -1, 7}}},
        {"columns past the third", row + column + column + column, {{"1", "k", "k", -1, 7}}},
        {"state image", checkedRow, {{"2", "", "", 1, 0}}},
        {"zeros", std::string(19 * 3, '\0'), {{"", "", "", 0, 0}, {"", "", "", 0, 0}, {"", "", "", 0, 0}}},
        {"garbage", "\xFF\x81\x40garbage without any zero byte at all", {}},
        {"short", "\0\0"s, {}},
    };
    // The "zeros" case is 57 bytes, which is three 19-byte records of 17 zero fixed bytes plus two
    // terminators each. Kind 0 makes each one a row, and a state image of 0 gives check 0. A
    // record cut anywhere before its second terminator is dropped. Column records before any row,
    // or past the third column, are ignored.
    for (const Case& c : cases) {
        EXPECT_EQ(RowsOf(ParseListItems(c.bytes)), c.rows) << c.name;
    }
}

TEST_F(ListFilesTest, ATextWithAZeroByteEndsThereAndNeverShiftsTheRecords) {
    // The text stops at its zero byte, so "ab" is stored. The bytes after it are not written, so
    // the second row's record still lines up.
    m_list.ReplaceRows(MakeRows({{"1", "ab\0cd"s, "", 1, 0}, {"2", "e", "", 1, 0}}));
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    KeywordList restored;
    RestoreListRows(restored, m_dir.path());
    EXPECT_EQ(RowsOf(restored.Rows()), (std::vector<Row>{{"1", "ab", "", 1, 0}, {"2", "e", "", 1, 0}}));
}

TEST_F(ListFilesTest, AFailedSaveKeepsTheOldFiles) {
    m_list.ReplaceRows(MakeRows({{"1", "a", "", 1, 0}}));
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    const Bytes items = ReadFileBytes(ItemFile());
    // Each row takes 20 + 26 + 19 bytes, so 1000 rows need about 65000 bytes. That is far past the
    // 1000-byte limit, so the save fails and both old files must stay as they were.
    std::vector<KeywordRow> many(1000, KeywordRow{"1", "keyword", "", 1, 0});
    m_list.ReplaceRows(many);
    {
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(SaveListRows(m_list, m_dir.path()));
    }
    EXPECT_EQ(ReadFileBytes(ItemFile()), items);
    EXPECT_EQ(ReadFileBytes(CheckFile()), "1,");
}

// The log line that says where a file that could not be read was kept.
Text KeptNote(const std::filesystem::path& file, const std::filesystem::path& kept) {
    // The paths are converted to GBK because the log text is compared as GBK.
    return "无法读取文件[" + Utf8ToGbk(file.string()) + "]，已原样改名保留为[" + Utf8ToGbk(kept.string()) +
           "]";
}

TEST_F(ListFilesTest, AnItemFileThatCannotBeReadWholeIsKeptAsideAndTheNextSaveWritesBesideIt) {
    const std::string row = Fixed(0, kRowValue0) + "1\0\0"s + Fixed(1, kRowValue0) + "甲\0\0"s;
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::vector<Row> rows;  // restored
    } cases[] = {
        {"larger than the limit",
         [](const auto& file) { std::filesystem::resize_file(file, kListFileLimit + 1); },
         {}},
        {"a folder",
         [](const auto& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         {}},
        {"cut off",
         [&](const auto& file) { WriteFileBytes(file, row + row.substr(0, 19)); },
         {{"1", "甲", "", -1, 0}}},
        {"no records at all", [](const auto& file) { WriteFileBytes(file, "甲\r\n乙\r\n"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const std::filesystem::path file = ListItemFile(folder.path());
        std::filesystem::create_directories(file.parent_path());
        // Each case starts from an existing file, because resize_file and remove both need one.
        ASSERT_TRUE(WriteFileBytes(file, ""));
        c.make(file);
        // A folder counts as size 0. The size is used at the end to show that the file set aside
        // was never touched.
        const auto size = std::filesystem::is_regular_file(file) ? std::filesystem::file_size(file) : 0;
        m_logText.clear();

        // Restore reports false when the item file cannot be read whole, yet any whole records in
        // it still load, as the "cut off" case shows.
        EXPECT_FALSE(RestoreListRows(m_list, folder.path(), &m_log));
        EXPECT_EQ(RowsOf(m_list.Rows()), c.rows);
        // Exactly one copy is set aside next to the original, and the original path is left free.
        const std::vector<std::filesystem::path> kept = test::FilesBeside(file, ".unreadable-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_NE(m_logText.find(KeptNote(file, kept[0])), Text::npos) << m_logText;

        m_list.AppendRows(MakeRows({{"2", "乙", "", 1, 0}}));
        // The save writes a fresh file at the freed path, and the restore then reads back the kept
        // rows plus the new one.
        ASSERT_TRUE(SaveListRows(m_list, folder.path()));
        EXPECT_TRUE(RestoreListRows(m_list, folder.path()));
        EXPECT_EQ(m_list.RowCount(), c.rows.size() + 1);
        EXPECT_EQ(std::filesystem::is_regular_file(kept[0]) ? std::filesystem::file_size(kept[0]) : 0, size);
    }
}

TEST_F(ListFilesTest, TheCheckFileIsKeptWithTheRowsOfAnItemFileThatCannotBeRead) {
    m_list.ReplaceRows(MakeRows({{"1", "a", "", 1, 0}, {"2", "b", "", 0, 0}}));
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    std::filesystem::resize_file(ItemFile(), kListFileLimit + 1);
    KeywordList restored;
    // Setting the item file aside takes the check file with it, under the same suffix, so the two
    // kept files stay a matched pair.
    EXPECT_FALSE(RestoreListRows(restored, m_dir.path(), &m_log));
    const std::vector<std::filesystem::path> keptItems = test::FilesBeside(ItemFile(), ".unreadable-");
    const std::vector<std::filesystem::path> keptChecks = test::FilesBeside(CheckFile(), ".unreadable-");
    ASSERT_EQ(keptItems.size(), 1u);
    ASSERT_EQ(keptChecks.size(), 1u);
    EXPECT_EQ(keptChecks[0].extension(), keptItems[0].extension());  // the same time
    EXPECT_EQ(ReadFileBytes(keptChecks[0]), "1,0,");
    EXPECT_NE(m_logText.find("[" + Utf8ToGbk(keptChecks[0].string()) + "]"), Text::npos) << m_logText;

    ASSERT_TRUE(SaveListRows(restored, m_dir.path()));
    // The empty restored list writes an empty check file, and the kept "1,0," stays as it was.
    EXPECT_EQ(ReadFileBytes(CheckFile()), "");
    EXPECT_EQ(ReadFileBytes(keptChecks[0]), "1,0,");
}

TEST_F(ListFilesTest, ACheckFileThatCannotBeReadIsKeptAsideAndTheRowsStillComeBack) {
    m_list.ReplaceRows(MakeRows({{"1", "a", "", 1, 0}, {"2", "b", "", 0, 0}}));
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    std::filesystem::remove(CheckFile());
    std::filesystem::create_directory(CheckFile());
    KeywordList restored;
    // A check file that cannot be read makes restore report false, yet the rows still load, each
    // with state -1.
    EXPECT_FALSE(RestoreListRows(restored, m_dir.path(), &m_log));
    EXPECT_EQ(RowsOf(restored.Rows()), (std::vector<Row>{{"1", "a", "", -1, 0}, {"2", "b", "", -1, 0}}));
    const std::vector<std::filesystem::path> kept = test::FilesBeside(CheckFile(), ".unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(m_logText.find(KeptNote(CheckFile(), kept[0])), Text::npos);
    ASSERT_TRUE(SaveListRows(restored, m_dir.path()));
    // The save writes a new check file beside the kept folder, and that folder survives.
    EXPECT_EQ(ReadFileBytes(CheckFile()), "-1,-1,");
    EXPECT_TRUE(std::filesystem::is_directory(kept[0]));
}

TEST_F(ListFilesTest, ASaveNeverWritesOverAFileThatCannotBeRead) {
    std::filesystem::create_directories(ItemFile().parent_path());
    ASSERT_TRUE(WriteFileBytes(ItemFile(), "big"));
    std::filesystem::resize_file(ItemFile(), kListFileLimit + 1);
    std::filesystem::create_directory(CheckFile());
    m_list.ReplaceRows(MakeRows({{"1", "a", "", 1, 0}}));
    // The save, run with no restore before it, moves both unreadable files aside instead of
    // writing over them, and still succeeds.
    ASSERT_TRUE(SaveListRows(m_list, m_dir.path()));
    EXPECT_EQ(ReadFileBytes(CheckFile()), "1,");
    const std::vector<std::filesystem::path> keptItems = test::FilesBeside(ItemFile(), ".unreadable-");
    ASSERT_EQ(keptItems.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(keptItems[0]), kListFileLimit + 1);
    EXPECT_EQ(test::FilesBeside(CheckFile(), ".unreadable-").size(), 1u);
}

TEST_F(ListFilesTest, SaveAndRestoreNeverRunTheWindowsEvents) {
    // A click handler run from inside a save could change the list being saved.
    m_list.ReplaceRows(std::vector<KeywordRow>(2500, KeywordRow{"1", "k", "", 1, 0}));
    int pumps = 0;
    // The hook counts each pump. A count of zero after both calls, even with 2500 rows, shows that
    // neither call ran the events.
    SetPumpHook([&] { ++pumps; });
    SaveListRows(m_list, m_dir.path());
    RestoreListRows(m_list, m_dir.path());
    SetPumpHook({});
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(m_list.RowCount(), 2500u);
}

}  // namespace
}  // namespace lanque
