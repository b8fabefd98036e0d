#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/file_replace.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// The names in a folder, so a test sees any temporary file left behind.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(FileReplace, WritesAndReplacesExactBytes) {
    TempDir dir;
    const auto file = dir.path() / test::Utf8(u8"标题.txt");
    const std::string first("a\r\n\xC4\xE3\0z", 7);
    ASSERT_TRUE(ReplaceFileContents(file, first));
    EXPECT_EQ(ReadFileBytes(file), first);
    ASSERT_TRUE(ReplaceFileContents(file, "second"));
    EXPECT_EQ(ReadFileBytes(file), "second");
    ASSERT_TRUE(ReplaceFileContents(file, ""));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(ReadFileBytes(file), "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{file.filename().string()});
}

TEST(FileReplace, FailureLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto file = dir.path() / "kept.txt";
    ASSERT_TRUE(ReplaceFileContents(file, "old"));
    std::filesystem::create_directory(dir.path() / "sub");
    const std::filesystem::path targets[] = {
        dir.path() / "missing" / "x.txt",    // no such folder
        dir.path() / std::string(300, 'n'),  // a name longer than the file system takes
        dir.path() / "sub",                  // a folder is not replaced by a file
    };
    for (const auto& target : targets) {
        EXPECT_FALSE(ReplaceFileContents(target, "new")) << target;
    }
    EXPECT_EQ(ReadFileBytes(file), "old");
    EXPECT_EQ(Names(dir.path()).size(), 2u);  // kept.txt and sub
}

TEST(FileReplace, OwnerOnlyFilesAreNotReadableByOthers) {
    TempDir dir;
    const auto file = dir.path() / "secret.ini";
    ASSERT_TRUE(ReplaceFileContents(file, "x", FileAccess::OwnerOnly));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Replacing an existing, more open file narrows it too.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    ASSERT_TRUE(ReplaceFileContents(file, "y", FileAccess::OwnerOnly));
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace lanque
