/*
 * Tests ResolveProgramFolder, which picks the folder where the program keeps its files. It takes
 * the executable's path, an XDG data-home value and a home folder. It uses the executable's folder
 * when that folder can be written and is not a bin folder with share/lanque beside it. Otherwise
 * it uses <xdg>/lanque when the XDG value is an absolute path, or <home>/.local/share/lanque when
 * it is not, and creates that folder. The fallback flag marks the second choice, and installed
 * marks the bin-with-share layout.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "settings/program_folder.h"
#include "support/child_process.h"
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

TEST(ProgramFolder, AnInstalledProgramWritesOnlyUnderTheUsersDataFolder) {
    // PREFIX/bin/lanque beside PREFIX/share/lanque, in a prefix this account may write to.
    test::TempDir dir;
    const auto prefix = dir.path() / "usr";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "lanque");
    // The bin folder can be written here, but share/lanque beside it marks an install, so the XDG
    // folder is used. The home argument is not needed because the XDG value is absolute.
    const ProgramFolder folder =
        ResolveProgramFolder(prefix / "bin" / "lanque", (dir.path() / "xdg").string(), "");
    EXPECT_EQ(folder.path, dir.path() / "xdg" / "lanque");
    EXPECT_TRUE(folder.fallback);
    EXPECT_TRUE(folder.installed);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path));
}

TEST(ProgramFolder, ABinFolderWithoutTheProgramsDataIsAPortableCopy) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "bin");
    const ProgramFolder folder = ResolveProgramFolder(dir.path() / "bin" / "lanque", "/unused", "/unused");
    // Without share/lanque, the same layout is treated as portable, and bin itself is used.
    EXPECT_EQ(folder.path, dir.path() / "bin");
    EXPECT_FALSE(folder.fallback);
    EXPECT_FALSE(folder.installed);
}

TEST(ProgramFolder, AFolderWithoutWritePermission) {
    if (::geteuid() == 0) {
        // Root may write into any folder: the case runs again as an ordinary account, in a copy of this
        // program where that account may run it (the build folder may be private), with its temporary
        // folders where it may make them.
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        const std::filesystem::path copy =
            temporary / ("lanque-program-folder-" + std::to_string(::getpid()));
        // The copy in the temporary folder is one the ordinary account can run.
        std::filesystem::copy_file("/proc/self/exe", copy, std::filesystem::copy_options::overwrite_existing);
        test::ChildOptions options;
        options.environment = {"LANQUE_TEST_TMP=" + temporary.string()};
        options.user = "nobody";
        std::string output;
        const std::optional<int> status = test::RunProgram(
            {copy.string(), "--gtest_filter=ProgramFolder.AFolderWithoutWritePermission"}, output, options);
        std::filesystem::remove(copy);
        EXPECT_EQ(status, 0) << output;
        // A filter that matches nothing would also exit with 0, so the output must show that one
        // test really passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        return;
    }
    test::TempDir dir;
    const auto locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    // Read and search only, with no write, so the executable's folder cannot be written.
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const ProgramFolder folder = ResolveProgramFolder(locked / "lanque", (dir.path() / "xdg").string(), "");
    // Write permission is restored at once, so the temporary folder can be removed afterwards.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(folder.path, dir.path() / "xdg" / "lanque");
    EXPECT_TRUE(folder.fallback);
}

TEST(ProgramFolder, ThisProcessRunsFromAWritableBuildFolder) {
    // The form with no arguments resolves from this running process. A writable build folder gives
    // that folder with no fallback.
    const ProgramFolder folder = ResolveProgramFolder();
    EXPECT_FALSE(folder.fallback);
    EXPECT_TRUE(std::filesystem::exists(folder.path / "settings_program_folder"));
}

}  // namespace
}  // namespace lanque
