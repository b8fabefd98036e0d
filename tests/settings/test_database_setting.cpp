/*
 * Checks where DatabaseConnectionFor finds its connection string. With no variable named by
 * kDatabaseVariable and no control-state file it gives an empty string. Otherwise it reads the
 * 数据库连接 key from the [设置] section of that file, and SaveControlState leaves the key in place when
 * it rewrites the file. The environment variable wins over the file, and an explicit argument wins
 * over both.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "controls/control_board.h"
#include "controls/window_design.h"
#include "db/database_target.h"
#include "settings/control_state_file.h"
#include "settings/database_setting.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"

namespace lanque {
namespace {

TEST(DatabaseSetting, TheSettingsFileNamesTheServerForTheWindowAndSurvivesItsSaving) {
    test::TempDir folder;
    // Cleared first, so that a value in the runner's environment cannot hide what the file says.
    unsetenv(kDatabaseVariable);
    EXPECT_EQ(DatabaseConnectionFor(folder.path()), "");  // no file: the SQLite files

    std::filesystem::create_directories(folder.path() / "data");
    const Text connection = "Driver={PostgreSQL Unicode};Server=db1;Database=采集;Uid=u;Pwd=p;";
    ASSERT_TRUE(
        test::WriteFileBytes(ControlStateFile(folder.path()),
                             "[编辑框]\r\n编辑框_Page=7\r\n[设置]\r\n数据库连接=" + connection + "\r\n"));
    EXPECT_GBK_EQ(DatabaseConnectionFor(folder.path()), connection);

    // The window stores its controls when it closes; the setting stays.
    WindowDesign design{Endpoints::Defaults()};
    ControlBoard board{design};
    ASSERT_TRUE(SaveControlState(board, design, folder.path(), MainWindowExclusions()));
    EXPECT_GBK_EQ(DatabaseConnectionFor(folder.path()), connection);

    // Added by hand as the last line, without a line break.
    ASSERT_TRUE(test::WriteFileBytes(ControlStateFile(folder.path()),
                                     "[编辑框]\r\n编辑框_Page=7\r\n[设置]\r\n数据库连接=" + connection));
    // A final line with no CR LF is still read, and the save on the next line keeps it.
    EXPECT_GBK_EQ(DatabaseConnectionFor(folder.path()), connection);
    ASSERT_TRUE(SaveControlState(board, design, folder.path(), MainWindowExclusions()));
    EXPECT_GBK_EQ(DatabaseConnectionFor(folder.path()), connection);

    setenv(kDatabaseVariable, "Driver=x;", 1);
    EXPECT_EQ(DatabaseConnectionFor(folder.path()), "Driver=x;");
    // The explicit argument beats the variable set just above, which itself beats the file.
    EXPECT_EQ(DatabaseConnectionFor(folder.path(), Text("Driver=y;")), "Driver=y;");
    unsetenv(kDatabaseVariable);
}

}  // namespace
}  // namespace lanque
