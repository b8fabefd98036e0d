/*
 * Checks BlockHandlingFor, which reads the block markers, the first and longest waits and the
 * tries per page from the [设置] section of the control state file under a folder. With no file the
 * markers are empty and the defaults hold. Markers are split at ||, and a value that is not a
 * number, or is 0 for the tries, keeps that field's default.
 */
#include <chrono>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "settings/block_setting.h"
#include "settings/control_state_file.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using std::chrono::milliseconds;

TEST(BlockSetting, TheSettingsFileSetsTheMarkersAndBoundsAndBadValuesKeepTheDefaults) {
    test::TempDir folder;
    const BlockHandling defaults;
    const BlockHandling none = BlockHandlingFor(folder.path());  // no file
    EXPECT_TRUE(none.markers.empty());
    EXPECT_EQ(none.firstWait, defaults.firstWait);

    // ControlStateFile lies under the data folder, which must exist before the file can be
    // written.
    std::filesystem::create_directories(folder.path() / "data");
    ASSERT_TRUE(
        test::WriteFileBytes(ControlStateFile(folder.path()),
                             "[设置]\r\n拦截标记=请输入验证码||captcha.example\r\n拦截首次等待毫秒=20\r\n"
                             "拦截最长等待毫秒=80\r\n拦截重试次数=9\r\n"));
    const BlockHandling set = BlockHandlingFor(folder.path());
    EXPECT_EQ(set.markers, (std::vector<Text>{"请输入验证码", "captcha.example"}));
    EXPECT_EQ(set.firstWait, milliseconds(20));
    EXPECT_EQ(set.longestWait, milliseconds(80));
    EXPECT_EQ(set.triesPerPage, 9);

    ASSERT_TRUE(test::WriteFileBytes(
        ControlStateFile(folder.path()),
        "[设置]\r\n拦截首次等待毫秒=5000\r\n拦截最长等待毫秒=abc\r\n拦截重试次数=0\r\n"));
    const BlockHandling bad = BlockHandlingFor(folder.path());
    EXPECT_EQ(bad.firstWait, milliseconds(5000));
    EXPECT_EQ(bad.longestWait, defaults.longestWait);
    EXPECT_EQ(bad.triesPerPage, defaults.triesPerPage);
}

}  // namespace
}  // namespace lanque
