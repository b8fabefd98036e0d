/*
 * Tests atomic whole-file writes and bounded whole-file reads in a temporary folder on a POSIX
 * system. It covers permission bits, the replacing of existing files, and that a failed write
 * leaves the old file and no temporary file behind. A full disk is imitated by lowering the
 * process's file-size limit.
 */
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "app/file_io.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

unsigned ModeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    // 07777 keeps the permission bits together with setuid, setgid and sticky.
    return info.st_mode & 07777;
}

// Files of this process may grow to at most limit bytes while it lives (a full disk, for root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Puts back the old limit and the old handler, so later tests write normally.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

std::size_t EntriesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(FileIo, WritesNewFilesWithTheirAccessAndReplacesOldOnes) {
    test::TempDir dir;
    const auto secret = dir.path() / "secret.ini";
    const auto shared = dir.path() / "shared.txt";
    ASSERT_TRUE(WriteFileAtomically(secret, "a=1\r\n", FileAccess::OwnerOnly));
    ASSERT_TRUE(WriteFileAtomically(shared, "x", FileAccess::Default));
    EXPECT_EQ(ModeOf(secret), 0600u);
    // The umask can be read only by setting it, so it is set back at once. A file with default
    // access gets 0666 minus the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(shared), 0666u & ~mask);

    ::chmod(secret.c_str(), 0644);  // an older file with a wider mode is replaced by a private one
    ASSERT_TRUE(WriteFileAtomically(secret, "b=2\r\n", FileAccess::OwnerOnly));
    EXPECT_EQ(ReadFileBytes(secret), "b=2\r\n");
    EXPECT_EQ(ModeOf(secret), 0600u);
    ASSERT_TRUE(WriteFileAtomically(secret, "", FileAccess::OwnerOnly));
    EXPECT_EQ(ReadFileBytes(secret), "");
    // Only secret.ini and shared.txt remain.
    EXPECT_EQ(EntriesIn(dir.path()), 2u);  // no temporary file is left
}

TEST(FileIo, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    test::TempDir dir;
    const auto file = dir.path() / "list.ebb";
    ASSERT_TRUE(WriteFileBytes(file, "old contents"));
    {
        // The limit covers only this block, so the later read and listing run under the old limit.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(WriteFileAtomically(file, std::string(5000, 'x'), FileAccess::OwnerOnly));
    }
    EXPECT_EQ(ReadFileBytes(file), "old contents");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    EXPECT_FALSE(WriteFileAtomically(dir.path() / "missing" / "f", "x", FileAccess::OwnerOnly));
    EXPECT_FALSE(WriteFileAtomically(dir.path(), "x", FileAccess::OwnerOnly));  // a folder is no file
}

TEST(FileIo, ReadWholeFileReadsRegularFilesUpToTheLimit) {
    test::TempDir dir;
    const auto file = dir.path() / "f";
    ASSERT_TRUE(WriteFileBytes(file, std::string("a\0b", 3)));
    EXPECT_EQ(ReadWholeFile(file, 3), std::string("a\0b", 3));
    // A limit below the file's size gives no contents rather than a cut copy. A missing path and a
    // folder also give none.
    EXPECT_EQ(ReadWholeFile(file, 2), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path() / "missing", 100), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path(), 100), std::nullopt);
}

}  // namespace
}  // namespace lanque
