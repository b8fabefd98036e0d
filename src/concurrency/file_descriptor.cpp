/*
 * Owns one descriptor. Release empties the holder before returning the descriptor, so Close,
 * move-assignment and the destructor never close the same descriptor twice.
 */
#include "concurrency/file_descriptor.h"

#include <utility>

#include <unistd.h>

namespace lanque {

FileDescriptor::~FileDescriptor() {
    Close();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int FileDescriptor::Release() {
    return std::exchange(m_fd, -1);
}

bool FileDescriptor::Close() {
    const int fd = Release();
    return fd >= 0 && ::close(fd) == 0;
}

}  // namespace lanque
