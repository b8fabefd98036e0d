/*
 * Tests the keyword list commands: importing text, files, dropped files and the clipboard, setting
 * and inverting checks, clearing, and exporting to a file. Text import ends lines at CR, LF, CRLF
 * or a zero byte. It splits each line at a separator ("----" by default) and takes fields by
 * one-based position. Rows are numbered from 1, carrying on after the rows already in the list. A
 * scripted desktop answers the file dialogs and the clipboard from queued values and records every
 * request.
 */
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/keyword_commands.h"
#include "concurrency/message_pump.h"
#include "support/gbk_assert.h"
#include "support/scripted_desktop.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::Utf8;
using test::WriteFileBytes;
using namespace std::string_literals;

// Takes the number, keyword and check state of a row so whole lists compare in one expectation.
struct Row {
    Text number;
    Text keyword;
    int check;
    bool operator==(const Row&) const = default;
};

std::vector<Row> RowsOf(const KeywordList& list) {
    std::vector<Row> rows;
    for (const KeywordRow& row : list.Rows()) {
        rows.push_back({row.number, row.keyword, row.checkState});
    }
    return rows;
}

class KeywordCommandsTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    std::shared_ptr<test::ScriptedDesktop> m_desktop = std::make_shared<test::ScriptedDesktop>();
    // The context uses the temporary folder and the scripted desktop; m_list refers into it.
    std::shared_ptr<AppContext> m_context = MakeAppContext(m_dir.path(), Endpoints::Defaults(), m_desktop);
    KeywordList& m_list = m_context->keywords;

    std::filesystem::path File(const std::filesystem::path& name, std::string_view bytes) {
        std::filesystem::path path = m_dir.path() / name;
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
};

TEST_F(KeywordCommandsTest, ImportTakesCrLfLinesUpToTheSeparatorAndSkipsEmptyOnes) {
    // Returns the number of rows added. The empty line is skipped, while "----c" is a non-empty
    // line with an empty keyword and is kept. New rows start checked.
    EXPECT_EQ(ImportText(m_list, "a----1\r\nb\r\n\r\n----c"), 3u);
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "a", 1}, {"2", "b", 1}, {"3", "", 1}}));
}

TEST_F(KeywordCommandsTest, ALoneLfOrCrOrAZeroByteEndsALineAsCrLfDoes) {
    struct Case {
        std::string text;
        std::vector<Text> keywords;
    } cases[] = {
        {"苹果\n香蕉\n橘子\n", {"苹果", "香蕉", "橘子"}},
        {"a\rb\r\r\nc\n\rd", {"a", "b", "c", "d"}},  // "\r\r\n": a line end, then an empty line
        {"a----1\nb----2\r\n", {"a", "b"}},
        {"a\0b\0\0c"s, {"a", "b", "c"}},
    };
    // Each case uses a fresh list, so numbering and contents start over.
    for (const Case& c : cases) {
        KeywordList list;
        ImportText(list, c.text);
        std::vector<Text> keywords;
        for (const KeywordRow& row : list.Rows()) {
            keywords.push_back(row.keyword);
        }
        EXPECT_EQ(keywords, c.keywords) << test::GbkForDisplay(c.text);
    }
}

TEST_F(KeywordCommandsTest, ImportKeepsOldRowsAndTheirChecksAndNumbersNewOnesOn) {
    ImportText(m_list, "甲\r\n乙");
    // The first row is unchecked before the second import; that import keeps it and numbers its
    // rows 3 and 4.
    m_list.SetCheckState(0, 0);
    ImportText(m_list, "丙\r\n丁\r\n");
    EXPECT_EQ(RowsOf(m_list),
              (std::vector<Row>{{"1", "甲", 0}, {"2", "乙", 1}, {"3", "丙", 1}, {"4", "丁", 1}}));
}

TEST_F(KeywordCommandsTest, ImportRenumbersRowsThatCameWithOtherNumbers) {
    // Rows arrive numbered "7" and empty. The import renumbers every row from 1 and keeps each
    // check state.
    m_list.ReplaceRows({{"7", "x", "", 0, 0}, {"", "y", "", 1, 0}});
    ImportText(m_list, "z");
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "x", 0}, {"2", "y", 1}, {"3", "z", 1}}));
}

TEST_F(KeywordCommandsTest, ImportSplitsLinesByTheFieldList) {
    struct Case {
        Text text;
        std::vector<int> fields;
        std::vector<std::pair<Text, Text>> rows;  // keyword, status
    } cases[] = {
        {"a\nb----c\rd", {1}, {{"a", ""}, {"b", ""}, {"d", ""}}},
        {"a----b----c\r\nx\r\ny----", {1, 2}, {{"a", "b"}, {"y", ""}}},
        {"a----b----c", {2, 3}, {{"b", "c"}}},
        {"a----b", {3}, {}},
        {"a|b", {1}, {{"a|b", ""}}},
    };
    // Fields are one-based, and the first chosen field is the keyword and the second the status. A
    // line lacking the highest chosen field is skipped: "x" under {1, 2}, and "a----b" under {3}.
    // "y----" has an empty second field and is kept. With "----" as separator, "|" splits nothing.
    for (const Case& c : cases) {
        KeywordList list;
        ImportText(list, c.text, "----", c.fields);
        std::vector<std::pair<Text, Text>> rows;
        for (const KeywordRow& row : list.Rows()) {
            rows.emplace_back(row.keyword, row.status);
        }
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

TEST_F(KeywordCommandsTest, TheSeparatorNeverMatchesInsideATwoByteCharacter) {
    // 81 7C is one two-byte GBK character whose second byte is "|": no separator there.
    ImportText(m_list, "\x81|b", "|", {2});
    EXPECT_EQ(m_list.RowCount(), 0u);
    // The first call added no row, so row 0 comes from this call. Its second field is the two-byte
    // character after "|".
    ImportText(m_list, "x|\xD6\xD0", "|", {2});
    EXPECT_EQ(m_list.Keyword(0), "\xD6\xD0");
}

// Both imports are queued before the wait. The big file comes first, so the small file's row must
// land after all 25000 rows.
TEST_F(KeywordCommandsTest, TheWindowsImportsRunOffItsThreadOneAfterTheOtherInTheOrderAsked) {
    Text text;
    for (int i = 0; i < 25000; ++i) {
        text += "k" + std::to_string(i) + "\r\n";
    }
    const std::filesystem::path big = File("big.txt", text);
    const std::filesystem::path small = File("small.txt", "last\r\n");
    int pumps = 0;
    SetPumpHook([&] { ++pumps; });
    std::set<std::thread::id> appendedOn;
    std::mutex appendedMutex;
    const int listening = m_list.Subscribe([&](const KeywordListChange& change) {
        if (change.kind == KeywordListChange::Kind::Appended) {
            std::lock_guard lock(appendedMutex);
            appendedOn.insert(std::this_thread::get_id());
        }
    });
    KeywordListWork work(m_context);
    work.ImportFiles({big});
    work.ImportFiles({small});
    work.WaitUntilIdle();
    m_list.Unsubscribe(listening);
    SetPumpHook({});
    // Neither the imports nor the wait pumped messages on the test thread, and no append happened
    // on it.
    EXPECT_EQ(pumps, 0);
    EXPECT_FALSE(appendedOn.contains(std::this_thread::get_id()));
    ASSERT_EQ(m_list.RowCount(), 25001u);
    EXPECT_EQ(m_list.Keyword(24999), "k24999");
    EXPECT_EQ(m_list.Row(25000).keyword, "last");
    // Numbering goes on across both files.
    EXPECT_EQ(m_list.Row(25000).number, "25001");
}

TEST_F(KeywordCommandsTest, ImportFileAsksWithTheDialogAndACancelChangesNothing) {
    // An empty path counts as a cancelled dialog: nothing is imported and 0 comes back.
    m_desktop->QueueOpenFile("");
    EXPECT_EQ(ImportKeywordFile(*m_context), 0u);
    ASSERT_EQ(m_desktop->OpenFileRequests().size(), 1u);
    const OpenFileRequest request = m_desktop->OpenFileRequests()[0];
    EXPECT_EQ(request.filter, "文本文档(*.txt)|*.txt|配置文件(*.ini)|*.ini");
    // The dialog opens in the context's folder and must not keep the current directory.
    EXPECT_EQ(request.initialDirectory, m_dir.str());
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_FALSE(request.keepCurrentDirectory);
    EXPECT_EQ(m_list.RowCount(), 0u);

    m_desktop->QueueOpenFile(File("k.txt", "甲\r\n乙\r\n").string());
    EXPECT_EQ(ImportKeywordFile(*m_context), 2u);
    EXPECT_EQ(m_list.Keyword(1), "乙");
}

// GBK bytes are taken as they are. UTF-8 with or without a BOM and UTF-16 with a BOM are converted
// before the lines are split.
TEST_F(KeywordCommandsTest, ImportedFilesAreGbkOrConvertedFromUnicode) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Text> keywords;
    } cases[] = {
        {"gbk.txt", "中国\r\n岚雀----x\r\n", {"中国", "岚雀"}},
        {"utf8.txt", Utf8(u8"中国\r\n岚雀----x\r\n"), {"中国", "岚雀"}},
        {"bom.txt", "\xEF\xBB\xBF" + Utf8(u8"中国\r\n"), {"中国"}},
        {"utf16.txt", std::string("\xFF\xFE\x2D\x4E\xFD\x56\r\0\n\0a\0", 12), {"中国", "a"}},
        {"lf.txt", "a----1\nb\nc", {"a", "b", "c"}},
        {"utf8-lf.txt", Utf8(u8"苹果\n香蕉\n橘子\n"), {"苹果", "香蕉", "橘子"}},
    };
    for (const Case& c : cases) {
        // Emptied before each case, so each case's keywords stand alone.
        ClearList(m_list);
        ImportKeywordFile(*m_context, File(c.name, c.bytes));
        std::vector<Text> keywords;
        for (const KeywordRow& row : m_list.Rows()) {
            keywords.push_back(row.keyword);
        }
        EXPECT_EQ(keywords, c.keywords) << c.name;
    }
}

TEST_F(KeywordCommandsTest, AMissingFileChangesNothingAndTheSameFileTwiceDoublesEveryKeyword) {
    EXPECT_EQ(ImportKeywordFile(*m_context, m_dir.path() / "missing.txt"), 0u);
    // Given a path, the import asks no dialog, and a missing file or a folder adds nothing.
    EXPECT_EQ(ImportKeywordFile(*m_context, m_dir.path()), 0u);  // a folder
    const auto file = File("k.txt", "a\r\nb");
    ImportKeywordFile(*m_context, file);
    // Duplicates are not checked; the second import appends rows 3 and 4.
    ImportKeywordFile(*m_context, file);
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "a", 1}, {"2", "b", 1}, {"3", "a", 1}, {"4", "b", 1}}));
    EXPECT_TRUE(m_desktop->OpenFileRequests().empty());
}

TEST_F(KeywordCommandsTest, DroppedFilesAreEachImportedWithoutADialog) {
    const auto first = File("1.txt", "a\r\n");
    const auto second = File(u8"第二.txt", Utf8(u8"乙\n丙"));
    // The missing file is skipped, and the other two are imported in the order given, which adds 3
    // rows.
    EXPECT_EQ(ImportDroppedFiles(m_context->keywords, {first, m_dir.path() / "gone.txt", second}), 3u);
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "a", 1}, {"2", "乙", 1}, {"3", "丙", 1}}));
    EXPECT_TRUE(m_desktop->OpenFileRequests().empty());
}

TEST_F(KeywordCommandsTest, ClipboardTextIsImportedAndAnEmptyClipboardChangesNothing) {
    // The clipboard starts empty.
    EXPECT_EQ(ImportClipboard(*m_context), 0u);
    m_desktop->SetClipboard("甲\r\n----乙\n丙");
    EXPECT_EQ(ImportClipboard(*m_context), 3u);
    // "----乙" gives an empty keyword, still counted as a row.
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "甲", 1}, {"2", "", 1}, {"3", "丙", 1}}));
}

TEST_F(KeywordCommandsTest, CheckCommandsSetAndInvertEveryRow) {
    ImportText(m_list, "a\r\nb\r\nc");
    m_list.SetCheckState(1, 0);
    InvertChecks(m_list);
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "a", 0}, {"2", "b", 1}, {"3", "c", 0}}));
    // Inverting any state other than checked yields checked, so -1 becomes 1.
    m_list.SetCheckState(0, -1);  // a row without a check box image becomes checked
    InvertChecks(m_list);
    EXPECT_EQ(m_list.CheckState(0), 1);
    SetAllChecks(m_list, 0);
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "a", 0}, {"2", "b", 0}, {"3", "c", 0}}));
    SetAllChecks(m_list, 1);
    EXPECT_EQ(RowsOf(m_list), (std::vector<Row>{{"1", "a", 1}, {"2", "b", 1}, {"3", "c", 1}}));
    ClearList(m_list);
    EXPECT_EQ(m_list.RowCount(), 0u);
}

TEST_F(KeywordCommandsTest, ExportWritesNonEmptyKeywordsAsGbkLinesThatImportBack) {
    // Export writes keywords only. Empty keywords are dropped, and every line ends with CRLF, the
    // last one included.
    ImportText(m_list, "中国\r\n----x\r\nb----y\r\n岚雀");
    ASSERT_EQ(m_list.RowCount(), 4u);
    const auto file = m_dir.path() / "out.txt";
    m_desktop->QueueSaveFile(file.string());
    EXPECT_TRUE(ExportKeywords(*m_context));
    EXPECT_EQ(ReadFileBytes(file), "中国\r\nb\r\n岚雀\r\n");

    const SaveFileRequest request = m_desktop->SaveFileRequests().at(0);
    EXPECT_EQ(request.filter, "文本文档(*.txt)|*.txt|配置文件(*.ini)|*.ini");
    EXPECT_EQ(request.initialDirectory, m_dir.str());
    EXPECT_EQ(request.defaultExtension, ".txt");
    EXPECT_TRUE(request.confirmOverwrite);

    KeywordList back;
    // Reading the written file back gives the exported keywords with fresh numbers.
    ImportText(back, ReadFileBytes(file));
    EXPECT_EQ(RowsOf(back), (std::vector<Row>{{"1", "中国", 1}, {"2", "b", 1}, {"3", "岚雀", 1}}));
}

TEST_F(KeywordCommandsTest, ExportOfAnEmptyListAsksNothingAndACancelWritesNothing) {
    // An empty list returns false before any dialog is shown.
    EXPECT_FALSE(ExportKeywords(*m_context));
    EXPECT_TRUE(m_desktop->SaveFileRequests().empty());
    ImportText(m_list, "a");
    EXPECT_FALSE(ExportKeywords(*m_context));  // nothing queued: the dialog is cancelled
    EXPECT_EQ(m_desktop->SaveFileRequests().size(), 1u);
    // The folder is missing, so the write fails and export reports false.
    m_desktop->QueueSaveFile((m_dir.path() / "no-such-folder" / "out.txt").string());
    EXPECT_FALSE(ExportKeywords(*m_context));
}

TEST_F(KeywordCommandsTest, ExportReplacesAnExistingFile) {
    const auto file = File("old.txt", "old contents that are longer\r\n");
    ImportText(m_list, "new");
    m_desktop->QueueSaveFile(file.string());
    EXPECT_TRUE(ExportKeywords(*m_context));
    // The old, longer contents are fully replaced, not overwritten in part.
    EXPECT_EQ(ReadFileBytes(file), "new\r\n");
}

}  // namespace
}  // namespace lanque
