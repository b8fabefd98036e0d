/*
 * Tests for KeepFileAside and MakeWayForNewFile, run in a temporary folder. KeepFileAside renames
 * a file beside itself under a name that carries a timestamp. MakeWayForNewFile keeps a regular
 * file within the size limit and moves anything else aside. Both report success when nothing is at
 * the path.
 */
#include <gtest/gtest.h>

#include "settings/unreadable_file.h"
#include "support/file_helpers.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

TEST(UnreadableFile, IsKeptAsideUnderItsNameAndTheTimeAndNeverOverAnotherKeptFile) {
    test::TempDir dir;
    const auto file = dir.path() / "setsoft.ini";
    // A fixed time makes the kept names predictable, and reusing it forces the name clash checked
    // below.
    const DateTime now{2024, 6, 11, 9, 30, 5};
    EXPECT_FALSE(KeepFileAside(file, now).has_value());  // nothing there

    ASSERT_TRUE(WriteFileBytes(file, "first"));
    // The kept name is the file name, ".unreadable-" and the time as YYYYMMDD-HHMMSS: 2024-06-11
    // 09:30:05 gives 20240611-093005.
    EXPECT_EQ(KeepFileAside(file, now), dir.path() / "setsoft.ini.unreadable-20240611-093005");
    ASSERT_TRUE(WriteFileBytes(file, "second"));
    // The same time again would repeat the name, so "-2" is appended instead of replacing the
    // first kept file.
    EXPECT_EQ(KeepFileAside(file, now), dir.path() / "setsoft.ini.unreadable-20240611-093005-2");
    EXPECT_FALSE(SomethingAt(file));
    EXPECT_EQ(ReadFileBytes(dir.path() / "setsoft.ini.unreadable-20240611-093005"), "first");
    EXPECT_EQ(ReadFileBytes(dir.path() / "setsoft.ini.unreadable-20240611-093005-2"), "second");
}

TEST(UnreadableFile, MakingWayMovesOnlyWhatCannotBeRead) {
    test::TempDir dir;
    const auto file = dir.path() / "list.ebb";
    EXPECT_TRUE(MakeWayForNewFile(file, 10));  // nothing there
    ASSERT_TRUE(WriteFileBytes(file, "0123456789"));
    // A file of exactly 10 bytes under a limit of 10 stays in place, untouched.
    EXPECT_TRUE(MakeWayForNewFile(file, 10));
    EXPECT_EQ(ReadFileBytes(file), "0123456789");
    // The same 10 bytes under a limit of 9 are over the limit, so the file is moved aside.
    EXPECT_TRUE(MakeWayForNewFile(file, 9));  // too large: moved
    EXPECT_FALSE(SomethingAt(file));
    ASSERT_TRUE(std::filesystem::create_directory(file));
    EXPECT_TRUE(MakeWayForNewFile(file, 10));  // no regular file: moved
    EXPECT_FALSE(SomethingAt(file));
    // Two kept entries: the oversized file and the folder.
    EXPECT_EQ(test::FilesBeside(file, ".unreadable-").size(), 2u);
}

}  // namespace
}  // namespace lanque
