/*
 * Checks ReplaceFileContents and ReadWholeFile. A replace writes the exact bytes and gives
 * owner-only files mode 0600, even where an older file was wider. Shared files get the default
 * permissions of the process. Any failed replace leaves the old file as it was and no temporary
 * file in the folder. ReadWholeFile returns a regular file's bytes only when they fit the given
 * limit, and nothing for missing paths or folders.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "concurrency/file_io.h"
#include "support/file_helpers.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Counts the folder's entries, so a test sees whether a stray temporary file remains beside the
// target.
std::size_t EntriesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(FileIo, WritesNewFilesWithTheirAccessAndReplacesOldOnes) {
    test::TempDir dir;
    const auto secret = dir.path() / "secret.ini";
    const auto shared = dir.path() / "shared.txt";
    ASSERT_TRUE(ReplaceFileContents(secret, "a=1\r\n", FileAccess::OwnerOnly));
    ASSERT_TRUE(ReplaceFileContents(shared, "x", FileAccess::Shared));
    EXPECT_EQ(test::FileMode(secret), 0600u);
    // The umask can only be read by setting it, so it is set to zero and put straight back; a
    // shared file should then get 0666 less that mask, e.g. 0644 under a 022 mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(test::FileMode(shared), 0666u & ~mask);

    ::chmod(secret.c_str(), 0644);  // an older file with a wider mode is replaced by a private one
    ASSERT_TRUE(ReplaceFileContents(secret, "b=2\r\n", FileAccess::OwnerOnly));
    EXPECT_EQ(ReadFileBytes(secret), "b=2\r\n");
    EXPECT_EQ(test::FileMode(secret), 0600u);
    // Empty contents are still a valid replace and leave an empty file in place.
    ASSERT_TRUE(ReplaceFileContents(secret, "", FileAccess::OwnerOnly));
    EXPECT_EQ(ReadFileBytes(secret), "");
    EXPECT_EQ(EntriesIn(dir.path()), 2u);  // no temporary file is left
}

TEST(FileIo, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    test::TempDir dir;
    const auto file = dir.path() / "list.ebb";
    ASSERT_TRUE(WriteFileBytes(file, "old contents"));
    {
        // The size limit holds only inside this scope and makes the 5000-byte write fail part way,
        // which is how a failed write is produced.
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(ReplaceFileContents(file, std::string(5000, 'x'), FileAccess::OwnerOnly));
    }
    EXPECT_EQ(ReadFileBytes(file), "old contents");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    EXPECT_FALSE(ReplaceFileContents(dir.path() / "missing" / "f", "x", FileAccess::OwnerOnly));
    EXPECT_FALSE(ReplaceFileContents(dir.path(), "x", FileAccess::OwnerOnly));  // a folder is no file
}

TEST(FileIo, ReadWholeFileReadsRegularFilesUpToTheLimit) {
    test::TempDir dir;
    const auto file = dir.path() / "f";
    // Three bytes around a NUL, so the read must not stop at a zero byte; a limit of 3 fits
    // exactly, while 2 is too small and gives nothing.
    ASSERT_TRUE(WriteFileBytes(file, std::string("a\0b", 3)));
    EXPECT_EQ(ReadWholeFile(file, 3), std::string("a\0b", 3));
    EXPECT_EQ(ReadWholeFile(file, 2), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path() / "missing", 100), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path(), 100), std::nullopt);
}

// The names in a folder, so a test sees any temporary file left behind.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(FileIo, WritesAndReplacesExactBytes) {
    test::TempDir dir;
    // A non-ASCII name and contents mixing CRLF, high bytes and a NUL check that name and bytes
    // pass through unchanged.
    const auto file = dir.path() / test::Utf8(u8"标题.txt");
    const std::string first("a\r\n\xC4\xE3\0z", 7);
    ASSERT_TRUE(ReplaceFileContents(file, first));
    EXPECT_EQ(test::ReadFileBytes(file), first);
    ASSERT_TRUE(ReplaceFileContents(file, "second"));
    EXPECT_EQ(test::ReadFileBytes(file), "second");
    ASSERT_TRUE(ReplaceFileContents(file, ""));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(test::ReadFileBytes(file), "");
    // Only the target is left in the folder after the three replaces.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{file.filename().string()});
}

TEST(FileIo, FailureLeavesTheOldFileAndNoTemporary) {
    test::TempDir dir;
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
    EXPECT_EQ(test::ReadFileBytes(file), "old");
    EXPECT_EQ(Names(dir.path()).size(), 2u);  // kept.txt and sub
}

TEST(FileIo, OwnerOnlyFilesAreNotReadableByOthers) {
    test::TempDir dir;
    const auto file = dir.path() / "secret.ini";
    ASSERT_TRUE(ReplaceFileContents(file, "x", FileAccess::OwnerOnly));
    // The stat is zero-initialised and its mode is masked to the permission bits before comparing.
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
