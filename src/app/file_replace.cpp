/*
 * Replaces a file's contents through a hidden, uniquely named temporary file in the same folder.
 * The bytes are written in full, flushed with fsync and closed, and only then renamed over the
 * target. On any failure the temporary file is unlinked and the target is left untouched.
 */
#include "app/file_replace.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanque {

namespace {

// A short name, so it fits wherever the file's own name fits; hidden, and unique in this process.
std::filesystem::path TemporaryBeside(const std::filesystem::path& file) {
    static std::atomic<unsigned> serial{0};
    return file.parent_path() /
           (".lanque-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp");
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried; any other failure, or a zero result, ends
        // with false, so the loop cannot spin forever.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes, FileAccess access) {
    if (file.filename().empty()) {
        return false;
    }
    const std::filesystem::path temporary = TemporaryBeside(file);
    const mode_t mode = access == FileAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    // close runs even after a failed write, so the descriptor is released; a failed close also
    // fails the whole replacement.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace lanque
