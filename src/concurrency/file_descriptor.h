#pragma once

// Owns one POSIX descriptor (a file, a socket, a pipe end) and closes it once. Move-only; -1 is "none".
namespace lanque {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Hands the descriptor over without closing it.
    int Release();
    // Closes now; false when there was none or the close reports an error (such as a delayed write
    // failure).
    bool Close();

private:
    int m_fd = -1;
};

}  // namespace lanque
