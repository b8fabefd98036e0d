#include <gtest/gtest.h>
#include <unistd.h>

#include "settings/program_folder.h"
#include "support/test_support.h"

namespace lanque {
namespace {

TEST(ProgramFolder, TheExecutablesFolderWhenItIsWritable) {
    test::TempDir dir;
    const ProgramFolder folder = ResolveProgramFolder(dir.path() / "lanque", "/unused", "/unused");
    EXPECT_EQ(folder.path, dir.path());
    EXPECT_FALSE(folder.fallback);
}

TEST(ProgramFolder, TheUsersDataFolderWhenTheExecutablesFolderCannotBeWritten) {
    test::TempDir dir;
    const auto gone = dir.path() / "removed" / "lanque";  // a folder that is no longer there
    struct Case {
        Text xdgDataHome;
        std::filesystem::path expected;
    } cases[] = {
        {(dir.path() / "xdg").string(), dir.path() / "xdg" / "lanque"},
        {"", dir.path() / "home" / ".local" / "share" / "lanque"},
        {"relative/path", dir.path() / "home" / ".local" / "share" / "lanque"},
    };
    for (const Case& c : cases) {
        const ProgramFolder folder =
            ResolveProgramFolder(gone, c.xdgDataHome, (dir.path() / "home").string());
        EXPECT_EQ(folder.path, c.expected) << c.xdgDataHome;
        EXPECT_TRUE(folder.fallback);
        EXPECT_TRUE(std::filesystem::is_directory(folder.path));
    }
}

TEST(ProgramFolder, AFolderWithoutWritePermission) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write into any folder";
    }
    test::TempDir dir;
    const auto locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const ProgramFolder folder = ResolveProgramFolder(locked / "lanque", (dir.path() / "xdg").string(), "");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(folder.path, dir.path() / "xdg" / "lanque");
    EXPECT_TRUE(folder.fallback);
}

TEST(ProgramFolder, ThisProcessRunsFromAWritableBuildFolder) {
    const ProgramFolder folder = ResolveProgramFolder();
    EXPECT_FALSE(folder.fallback);
    EXPECT_TRUE(std::filesystem::exists(folder.path / "settings_program_folder"));
}

}  // namespace
}  // namespace lanque
