/*
 * Checks where setting values come from. ReadSettings takes them from a live ControlBoard built on
 * the window design. SavedSettings reads the saved settings file over DesignSettings, the design's
 * own values, and fills in block handling beside them. Design builds the window design once from
 * the default endpoints and shares it across tests.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "collect/line_log.h"
#include "settings/board_settings.h"
#include "settings/control_state_file.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"

namespace lanque {
namespace {

// A function-local static built on first use and shared by every test.
const WindowDesign& Design() {
    static const WindowDesign design(Endpoints::Defaults());
    return design;
}

// Each setting read from the control that holds it, and only from that one.
TEST(BoardSettings, EachSettingIsReadFromItsOwnControl) {
    struct Case {
        const char* box;
        Text text;  // an edit box's text; empty for a check box, which is checked
        // Must be false once every control is cleared and true once only this box is set.
        std::function<bool(const SettingValues&)> holds;
    };
    // The search threads box takes a number, which sets searchThreads and leaves totalThreads 0,
    // or 自动 with an optional number for totalThreads, 自动 alone giving 2.
    const std::vector<Case> cases = {
        {kPagesBox, "7", [](const SettingValues& v) { return v.pagesPerKeyword == 7; }},
        {kSearchThreadsBox, "3",
         [](const SettingValues& v) { return v.searchThreads == 3 && v.totalThreads == 0; }},
        {kSearchThreadsBox, "自动9", [](const SettingValues& v) { return v.totalThreads == 9; }},
        {kSearchThreadsBox, "自动", [](const SettingValues& v) { return v.totalThreads == 2; }},
        {kArticleThreadsBox, "4", [](const SettingValues& v) { return v.articleThreads == 4; }},
        {kRewritePassesBox, "2", [](const SettingValues& v) { return v.rewritePasses == 2; }},
        {kProxyOrderBox, "ZF1", [](const SettingValues& v) { return v.proxyOrderNumber == "ZF1"; }},
        {kProxySecretBox, "s1", [](const SettingValues& v) { return v.proxySecret == "s1"; }},
        {kRewriteUserBox, "u1", [](const SettingValues& v) { return v.rewriteUser == "u1"; }},
        {kRewriteSecretBox, "k1", [](const SettingValues& v) { return v.rewriteSecret == "k1"; }},
        {kSearchProxyBox, "", [](const SettingValues& v) { return v.searchThroughProxy; }},
        {kTranslationProxyBox, "", [](const SettingValues& v) { return v.translateThroughProxy; }},
        {kTranslateBox, "", [](const SettingValues& v) { return v.translate; }},
        {kRewriteBox, "", [](const SettingValues& v) { return v.rewrite; }},
        {kRewriteTitleBox, "", [](const SettingValues& v) { return v.rewriteTitle; }},
        {kSharedDatabaseBox, "", [](const SettingValues& v) { return v.sharedResultFile; }},
        {kSaveTextFileBox, "", [](const SettingValues& v) { return v.saveTextFiles; }},
        {kAnySiteBox, "", [](const SettingValues& v) { return v.anySite; }},
    };
    for (const Case& c : cases) {
        ControlBoard board(Design());
        for (const ControlDesign& control : Design().Controls()) {
            // Every control is unchecked first and the next line checks that the predicate is
            // false, so a case cannot pass on a value that was already there.
            board.SetChecked(control.name, false);
        }
        EXPECT_FALSE(c.holds(ReadSettings(board))) << c.box;
        // Check boxes are checked and edit boxes given text; the call must return true for the box
        // name.
        ASSERT_TRUE(c.text.empty() ? board.SetChecked(c.box, true) : board.SetText(c.box, c.text)) << c.box;
        EXPECT_TRUE(c.holds(ReadSettings(board))) << c.box;
    }
}

// What lanque-collect reads: a hand-edited settings file with LF line ends over the design's values.
TEST(SavedSettings, TheSavedValuesOverTheDesignsAndTheBlockHandlingBesideThem) {
    test::TempDir folder;
    const SettingValues design = DesignSettings(Design());
    // With no file, SavedSettings falls back to the design's values.
    EXPECT_EQ(SavedSettings(folder.path()).pagesPerKeyword, design.pagesPerKeyword);  // no file

    std::filesystem::create_directories(folder.path() / "data");
    // LF-only lines, an empty edit box value, 假 for an unchecked box, and the any-site box kept in
    // [设置] beside the retry count.
    ASSERT_TRUE(
        test::WriteFileBytes(ControlStateFile(folder.path()),
                             "[编辑框]\n编辑框_Page=8\n编辑框_文章线程=\n[选择框]\n选择框_启用伪原创=假\n"
                             "[设置]\n选择框_任意站点=真\n拦截重试次数=9\n"));
    const SettingValues saved = SavedSettings(folder.path());
    EXPECT_EQ(saved.pagesPerKeyword, 8);
    EXPECT_EQ(saved.articleThreads, design.articleThreads);  // an empty text keeps the design's
    EXPECT_FALSE(saved.rewrite);
    EXPECT_TRUE(saved.anySite);
    EXPECT_EQ(saved.blocking.triesPerPage, 9);
    // A key absent from the file keeps the design's value.
    EXPECT_EQ(saved.rewriteUser, design.rewriteUser);
}

TEST(SavedSettings, AFileThatCannotBeReadIsSetAsideAndLoggedAndTheDesignsValuesHold) {
    test::TempDir folder;
    // A folder in the file's place cannot be read as a file.
    std::filesystem::create_directories(ControlStateFile(folder.path()));  // a folder where the file goes
    Text logged;
    LineLog log([&logged](const Text& line) { logged += line + "\n"; });
    const SettingValues saved = SavedSettings(folder.path(), &log);
    EXPECT_EQ(saved.pagesPerKeyword, DesignSettings(Design()).pagesPerKeyword);
    EXPECT_NE(logged.find("无法读取文件["), Text::npos) << test::GbkForDisplay(logged);
    // Nothing is left at the path, so the unreadable entry was moved aside rather than left in
    // place.
    EXPECT_FALSE(std::filesystem::exists(ControlStateFile(folder.path())));
}

}  // namespace
}  // namespace lanque
