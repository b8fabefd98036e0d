/*
 * Checks SaveControlState and RestoreControlState. They write a ControlBoard's values to an INI
 * file, in sections by control kind, and read them back onto a board built from the same
 * WindowDesign. MainWindowStateTest uses the main window design and the default file
 * data/setsoft.ini under a temporary folder. OtherKindsTest builds a small design of combo, radio
 * and date boxes and passes its own file path. Stored text is escaped (quotes as #引号, line breaks
 * as ><br><), and a file that cannot be read is renamed aside with .unreadable- in its name and
 * logged.
 */
#include <set>

#include <gtest/gtest.h>

#include "collect/line_log.h"
#include "settings/control_state_file.h"
#include "settings/ini_file.h"
#include "support/file_helpers.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using namespace std::string_literals;

class MainWindowStateTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    WindowDesign m_design{Endpoints::Defaults()};
    ControlBoard m_board{m_design};

    // The path that save and restore use when no file is passed.
    std::filesystem::path File() const { return m_dir.path() / "data" / "setsoft.ini"; }
    // An absent or unloadable file reads as an empty IniFile, so Find reports nothing instead of
    // the test stopping at the load.
    IniFile Saved() const { return IniFile::Load(File()).value_or(IniFile()); }
};

// Restore returns false when there is no file yet still creates the data folder; edit boxes keep
// their design text and check boxes start unchecked.
TEST_F(MainWindowStateTest, AFirstStartKeepsEveryDesignValueAndCreatesTheDataFolder) {
    EXPECT_FALSE(RestoreControlState(m_board, m_design, m_dir.path()));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() / "data"));
    for (const ControlDesign& control : m_design.Controls()) {
        if (control.kind == ControlKind::EditBox) {
            EXPECT_GBK_EQ(m_board.GetText(control.name), control.defaultText);
        }
        if (control.kind == ControlKind::CheckBox) {
            EXPECT_FALSE(m_board.IsChecked(control.name));
        }
    }
}

// Every control, check boxes too, is given the text x; with MainWindowExclusions only the eleven
// edit boxes listed below reach [编辑框].
TEST_F(MainWindowStateTest, SaveStoresTheSettingsBoxesAndEveryCheckBoxButNeverTheArticleBoxesOrTheLog) {
    for (const Text& name : m_board.Names()) {
        m_board.SetText(name, "x");
    }
    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path(), MainWindowExclusions()));
    const std::set<Text> editBoxes = {"编辑框_Page",
                                      "编辑框_采集线程",
                                      "编辑框_文章线程",
                                      "编辑框_处理次数伪原创",
                                      "编辑框_User伪原创",
                                      "编辑框_secret伪原创",
                                      "编辑框_orderno代理",
                                      "编辑框_secret代理",
                                      "编辑框5",
                                      "编辑框6",
                                      "编辑框7"};
    const IniFile saved = Saved();
    int checkBoxes = 0;
    for (const ControlDesign& control : m_design.Controls()) {
        EXPECT_EQ(saved.Find("编辑框", control.name).has_value(), editBoxes.count(control.name) == 1)
            << test::GbkForDisplay(control.name);
        // Giving a check box text does not check it, so each one is stored as 假; exactly nine
        // controls must have 假 under [选择框].
        if (saved.Find("选择框", control.name) == Text("假")) {
            ++checkBoxes;
        }
    }
    EXPECT_EQ(checkBoxes, 9);
    // Mode 0600 gives read and write to the owner only.
    EXPECT_EQ(test::FileMode(File()), 0600u);
}

// The any-site box is restored from [设置] and saved back there, not under [选择框], and other keys
// there, such as 数据库连接, survive the save.
TEST_F(MainWindowStateTest, TheAnySiteBoxIsKeptInTheSettingsSectionBesideTheDatabaseConnection) {
    std::filesystem::create_directories(File().parent_path());
    ASSERT_TRUE(WriteFileBytes(File(), "[设置]\r\n数据库连接=Driver=x;\r\n选择框_任意站点=真\r\n"));
    ASSERT_TRUE(RestoreControlState(m_board, m_design, m_dir.path()));
    EXPECT_TRUE(m_board.IsChecked("选择框_任意站点"));
    m_board.SetChecked("选择框_任意站点", false);
    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path(), MainWindowExclusions()));
    const IniFile saved = Saved();
    EXPECT_EQ(saved.Find("设置", "选择框_任意站点"), Text("假"));
    EXPECT_EQ(saved.Find("设置", "数据库连接"), Text("Driver=x;"));
    EXPECT_FALSE(saved.Find("选择框", "选择框_任意站点").has_value());
}

TEST_F(MainWindowStateTest, ASavedWindowComesBackWhole) {
    // An older value of an excluded box stays in the file and is still restored.
    std::filesystem::create_directories(File().parent_path());
    ASSERT_TRUE(WriteFileBytes(File(), "[编辑框]\r\n编辑框2=旧文章\r\n"));
    m_board.SetText("编辑框2", "今天的文章");
    // Quotes, CR LF and an empty last line must survive the escaping.
    m_board.SetText("编辑框_secret代理", "a\"b\"\r\nc\r\n\r\n");
    // Raw high bytes after the name must round trip unchanged.
    m_board.SetText("编辑框_User伪原创", "账号\xFE\xFE\x81\x40");
    m_board.SetText("编辑框_Page", "");
    m_board.SetText("编辑框_orderno代理", "");
    // Text that already holds the line break mark.
    m_board.SetText("编辑框5", "x><br><y");
    m_board.SetChecked("选择框5", true);
    m_board.SetChecked("选择框_启用中英转换", true);
    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path(), MainWindowExclusions()));

    const IniFile saved = Saved();
    // Each quote is stored as #引号 and each CR LF as ><br><; the three breaks here give three
    // marks, the last one with nothing after it.
    EXPECT_GBK_EQ(saved.Get("编辑框", "编辑框_secret代理"), "a#引号b#引号><br><c><br><><br><");
    // 编辑框2 is excluded, so its older stored value is left in the file as it was.
    EXPECT_GBK_EQ(saved.Get("编辑框", "编辑框2"), "旧文章");
    EXPECT_GBK_EQ(saved.Get("选择框", "选择框5"), "真");

    ControlBoard restored(m_design);
    EXPECT_TRUE(RestoreControlState(restored, m_design, m_dir.path()));
    EXPECT_GBK_EQ(restored.GetText("编辑框_secret代理"), "a\"b\"\r\nc\r\n\r\n");
    EXPECT_GBK_EQ(restored.GetText("编辑框_User伪原创"), "账号\xFE\xFE\x81\x40");
    EXPECT_GBK_EQ(restored.GetText("编辑框_Page"), "5");  // stored empty: the design text
    // An empty stored order number also gives back the design's text.
    EXPECT_GBK_EQ(restored.GetText("编辑框_orderno代理"), "ZF3125947360QwTbNe");
    EXPECT_GBK_EQ(restored.GetText("编辑框5"), "x\r\ny");  // a stored mark is a line break
    EXPECT_GBK_EQ(restored.GetText("编辑框2"), "旧文章");
    EXPECT_TRUE(restored.IsChecked("选择框5"));
    EXPECT_TRUE(restored.IsChecked("选择框_启用中英转换"));
    // A box never set stays unchecked after restore.
    EXPECT_FALSE(restored.IsChecked("选择框4"));
}

// A lone LF and a lone CR are each stored as a line break mark, so the saved value stays on one
// INI line and comes back as CR LF.
TEST_F(MainWindowStateTest, LoneLineEndsAreStoredAsLineBreaksAndNeverSplitTheLine) {
    m_board.SetText("编辑框_Page", "a\nb\rc");
    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path()));
    ControlBoard restored(m_design);
    RestoreControlState(restored, m_design, m_dir.path());
    EXPECT_GBK_EQ(restored.GetText("编辑框_Page"), "a\r\nb\r\nc");
}

// 0 checks the box because only 假 unchecks it; an empty value leaves the box as it was.
TEST_F(MainWindowStateTest, CheckBoxValuesOtherThanFalseCheckAndEmptyOnesChangeNothing) {
    std::filesystem::create_directories(File().parent_path());
    ASSERT_TRUE(WriteFileBytes(File(), "[选择框]\r\n选择框1=0\r\n选择框2=假\r\n选择框3=\r\n"));
    m_board.SetChecked("选择框2", true);
    m_board.SetChecked("选择框3", true);
    RestoreControlState(m_board, m_design, m_dir.path());
    EXPECT_TRUE(m_board.IsChecked("选择框1"));
    EXPECT_FALSE(m_board.IsChecked("选择框2"));
    EXPECT_TRUE(m_board.IsChecked("选择框3"));
}

// Every whole key line is restored around the damage, a last line with no line break included;
// when 编辑框5's line is lost, the box keeps the text 1 that the fresh board has.
TEST_F(MainWindowStateTest, GarbageRestoresWhatIsWholeAndALastLineWithoutItsLineBreakIsRestoredToo) {
    std::filesystem::create_directories(File().parent_path());
    const std::pair<std::string, Text> files[] = {
        {"[编辑框]\r\n编辑框_Page=8\r\n编辑框5=2", "2"},
        {"[编辑框]\n编辑框5=3\n编辑框_Page=8", "3"},
        {"\xFF\0[\r\n===\r\n[编辑框]\r\n编辑框_Page=8\r\n\x81"s, "1"},
        {"[编辑框]\r\n编辑框_Page=8\r\n[\r\n", "1"},
    };
    for (const auto& [bytes, box5] : files) {
        ASSERT_TRUE(WriteFileBytes(File(), bytes));
        ControlBoard board(m_design);
        EXPECT_TRUE(RestoreControlState(board, m_design, m_dir.path()));
        EXPECT_EQ(board.GetText("编辑框_Page"), "8");
        EXPECT_EQ(board.GetText("编辑框5"), box5);
    }
}

// The size limit sits just above the old file's size, so writing the 20000-byte secret fails; the
// old file must be unchanged and must be the only entry in data.
TEST_F(MainWindowStateTest, AFailedSaveLeavesTheOldFileWhole) {
    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path()));
    const Bytes before = ReadFileBytes(File());
    m_board.SetText("编辑框_secret代理", std::string(20000, 's'));
    {
        test::FileSizeLimit limit(before.size() + 100);
        EXPECT_FALSE(SaveControlState(m_board, m_design, m_dir.path()));
    }
    EXPECT_EQ(ReadFileBytes(File()), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(File().parent_path()), {}), 1);
}

// A file padded past kIniFileLimit is refused whole: restore returns false, keeps the design text,
// renames the file aside and logs both paths, and the next save writes a new file while the
// renamed one keeps the old bytes.
TEST_F(MainWindowStateTest, AFileThatCannotBeReadIsKeptAsideWithItsOtherSettingsAndTheSaveWritesBesideIt) {
    Text logText;
    LineLog log{[&logText](const Text& line) { logText += line + "\r\n"; }};
    std::filesystem::create_directories(File().parent_path());
    const Bytes settings = "[编辑框]\r\n编辑框_Page=8\r\n[设置]\r\n数据库连接=Driver=x;\r\n";
    ASSERT_TRUE(WriteFileBytes(File(), settings));
    std::filesystem::resize_file(File(), kIniFileLimit + 1);  // the settings, then zero bytes
    EXPECT_FALSE(RestoreControlState(m_board, m_design, m_dir.path(), {}, &log));
    EXPECT_EQ(m_board.GetText("编辑框_Page"), "5");  // the design text
    const std::vector<std::filesystem::path> kept = test::FilesBeside(File(), ".unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    // The log gives both paths converted to GBK.
    EXPECT_NE(logText.find("无法读取文件[" + Utf8ToGbk(File().string()) + "]，已原样改名保留为[" +
                           Utf8ToGbk(kept[0].string()) + "]"),
              Text::npos)
        << logText;

    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path(), MainWindowExclusions()));
    EXPECT_EQ(Saved().Get("编辑框", "编辑框_Page"), "5");
    EXPECT_EQ(ReadFileBytes(kept[0]).substr(0, settings.size()), settings);
}

// With a folder in the file's place, the save moves the folder aside under an .unreadable- name
// and then writes the file fresh.
TEST_F(MainWindowStateTest, ASaveNeverWritesOverAFileThatCannotBeRead) {
    ASSERT_TRUE(std::filesystem::create_directories(File()));  // a folder where the file belongs
    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path(), MainWindowExclusions()));
    EXPECT_EQ(Saved().Get("编辑框", "编辑框_Page"), "5");
    const std::vector<std::filesystem::path> kept = test::FilesBeside(File(), ".unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(kept[0]));
}

// A window of its own with the kinds the main window lacks.
class OtherKindsTest : public ::testing::Test {
protected:
    // Only name, kind and default text vary; the other fields are the same for every control here.
    static ControlDesign Control(const char* name, ControlKind kind, const char* text = "") {
        return {name, kind, 0, "", 0, 0, 10, 10, text, true, false};
    }

    test::TempDir m_dir;
    WindowDesign m_design{
        "窗口",
        {Control("组合框1", ControlKind::ComboBox, "默认"), Control("组合框2", ControlKind::ComboBox),
         Control("组合框_接码平台", ControlKind::ComboBox), Control("单选框1", ControlKind::RadioButton),
         Control("单选框2", ControlKind::RadioButton),
         Control("日期框1", ControlKind::DateBox, "2021-03-04 05:06:07"),
         Control("编辑框_输出", ControlKind::EditBox, "输出")}};
    ControlBoard m_board{m_design};
    // A file of its own, passed to save and restore, so no data folder is involved.
    std::filesystem::path m_file = m_dir.path() / "other.ini";
};

TEST_F(OtherKindsTest, ComboRadioAndDateBoxesRoundTrip) {
    EXPECT_GBK_EQ(m_board.GetText("组合框1"), "默认");
    EXPECT_EQ(m_board.GetDate("日期框1"), (DateTime{2021, 3, 4, 5, 6, 7}));
    m_board.SetItems("组合框1", {{"a", 1}, {"b\"", 2}});
    m_board.SetSelection("组合框1", 1);
    m_board.SetText("组合框1", "b");
    m_board.SetText("组合框2", "");
    m_board.SetItems("组合框_接码平台", {{"x", 1}});
    m_board.SetChecked("单选框1", true);
    m_board.SetDate("日期框1", {2024, 2, 29, 23, 59, 58});
    m_board.SetText("编辑框_输出", "不存");
    ASSERT_TRUE(SaveControlState(m_board, m_design, m_dir.path(), {}, m_file));

    const IniFile saved = IniFile::Load(m_file).value();
    // Items are joined by <||>, each written as text<|>value, then a last part gives the selection
    // and the edit text; the quote in b" becomes #引号, and an empty combo stores only -1<|>.
    EXPECT_GBK_EQ(saved.Get("组合框", "组合框1"), "a<|>1<||>b#引号<|>2<||>1<|>b");
    EXPECT_GBK_EQ(saved.Get("组合框", "组合框2"), "-1<|>");
    EXPECT_FALSE(saved.Find("组合框", "组合框_接码平台"));  // a fixed exclusion
    EXPECT_FALSE(saved.Find("编辑框", "编辑框_输出"));
    EXPECT_GBK_EQ(saved.Get("单选框", "单选框1"), "真");
    EXPECT_GBK_EQ(saved.Get("单选框", "单选框2"), "假");
    EXPECT_GBK_EQ(saved.Get("日期框", "日期框1"), "2024-02-29 23:59:58");
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "data"));  // a given file needs no data folder

    ControlBoard restored(m_design);
    // The items set before restoring are replaced by the stored empty list, and the selection
    // returns to -1.
    restored.SetItems("组合框2", {{"old", 5}});
    restored.SetSelection("组合框2", 0);
    ASSERT_TRUE(RestoreControlState(restored, m_design, m_dir.path(), m_file));
    EXPECT_EQ(restored.Items("组合框1"), (std::vector<ComboItem>{{"a", 1}, {"b\"", 2}}));
    EXPECT_EQ(restored.Selection("组合框1"), 1);
    EXPECT_GBK_EQ(restored.GetText("组合框1"), "b");
    EXPECT_TRUE(restored.Items("组合框2").empty());
    EXPECT_EQ(restored.Selection("组合框2"), -1);
    EXPECT_TRUE(restored.IsChecked("单选框1"));
    EXPECT_FALSE(restored.IsChecked("单选框2"));
    EXPECT_EQ(restored.GetDate("日期框1"), (DateTime{2024, 2, 29, 23, 59, 58}));
}

TEST_F(OtherKindsTest, OddStoredValuesRestoreAsTheRulesSay) {
    ASSERT_TRUE(
        WriteFileBytes(m_file,
                       "[组合框]\r\n组合框1=x<|>y<|>7<||>plain<||>9<|>t<|>u\r\n组合框2=#引号q<||>3<|>z\r\n"
                       "[日期框]\r\n日期框1=2023-02-29 00:00:00\r\n"));
    RestoreControlState(m_board, m_design, m_dir.path(), m_file);
    // Text before the first "<|>", value after the last; a part without one gives "" and 0.
    EXPECT_EQ(m_board.Items("组合框1"), (std::vector<ComboItem>{{"x", 7}, {"", 0}}));
    EXPECT_EQ(m_board.Selection("组合框1"), -1);  // 9 is past the items
    EXPECT_GBK_EQ(m_board.GetText("组合框1"), "u");
    // 组合框2's first part has no <|>, so its item is empty with value 0; its last part gives
    // selection 3, past the single item, so -1, and the text z.
    EXPECT_EQ(m_board.Items("组合框2"), (std::vector<ComboItem>{{"", 0}}));
    EXPECT_EQ(m_board.Selection("组合框2"), -1);
    EXPECT_GBK_EQ(m_board.GetText("组合框2"), "z");
    EXPECT_EQ(m_board.GetDate("日期框1"), kEmptyDate);  // no such day

    // An empty stored date clears the box, unlike an absent key, which leaves it alone.
    ASSERT_TRUE(WriteFileBytes(m_file, "[日期框]\r\n日期框1=\r\n"));
    m_board.SetDate("日期框1", {2000, 1, 1, 0, 0, 0});
    RestoreControlState(m_board, m_design, m_dir.path(), m_file);
    EXPECT_EQ(m_board.GetDate("日期框1"), kEmptyDate);
    ASSERT_TRUE(WriteFileBytes(m_file, "[组合框]\r\n组合框1=\r\n"));
    m_board.SetDate("日期框1", {2000, 1, 1, 0, 0, 0});
    RestoreControlState(m_board, m_design, m_dir.path(), m_file);
    EXPECT_EQ(m_board.GetDate("日期框1"), (DateTime{2000, 1, 1, 0, 0, 0}));  // no stored value
    // An empty stored combo value changes nothing, so the items from the previous restore remain.
    EXPECT_EQ(m_board.Items("组合框1"), (std::vector<ComboItem>{{"x", 7}, {"", 0}}));
}

}  // namespace
}  // namespace lanque
