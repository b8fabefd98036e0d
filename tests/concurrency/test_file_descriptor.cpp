/*
 * Checks that FileDescriptor owns one descriptor. A move hands ownership over and leaves the
 * source empty, and Close reports whether anything was closed. Destruction closes what is still
 * held, while Release returns the number without closing it. Pipes supply real descriptors.
 */
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "concurrency/file_descriptor.h"

namespace lanque {
namespace {

// fcntl with F_GETFD returns -1 for a descriptor that is not open, so this tests openness without
// changing anything.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesOnceWhereverItEndsUp) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        FileDescriptor read(ends[0]);
        FileDescriptor write(ends[1]);
        FileDescriptor moved = std::move(read);
        EXPECT_FALSE(read);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
        EXPECT_EQ(moved.get(), ends[0]);
        FileDescriptor assigned;
        assigned = std::move(write);
        EXPECT_TRUE(IsOpen(ends[0]));
        EXPECT_TRUE(IsOpen(ends[1]));
        EXPECT_TRUE(assigned.Close());
        EXPECT_FALSE(IsOpen(ends[1]));
        EXPECT_FALSE(assigned.Close());  // nothing left to close
    }
    // Leaving the scope destroyed moved, the last owner of the read end, which closed it.
    EXPECT_FALSE(IsOpen(ends[0]));
}

TEST(FileDescriptor, ReleaseHandsItOver) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor write(ends[1]);
    int released = -1;
    {
        FileDescriptor read(ends[0]);
        released = read.Release();
    }
    EXPECT_EQ(released, ends[0]);
    EXPECT_TRUE(IsOpen(released));
    ::close(released);
}

}  // namespace
}  // namespace lanque
