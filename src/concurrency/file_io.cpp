/*
 * Writes and reads whole files through POSIX calls. ReplaceFileContents creates an exclusive
 * temporary beside the target, writes all bytes, syncs and closes it, renames it over the target
 * and then syncs the folder. Any failure unlinks the temporary instead. ReadWholeFile accepts only
 * regular files, checks the size against the limit before reading and again while reading.
 */
#include "concurrency/file_io.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "concurrency/file_descriptor.h"

namespace lanque {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may accept fewer bytes than asked, so the loop drops what was written and
        // retries the rest; an interrupted call is retried as well.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A new, empty file beside the target that no one else has opened. Its name is short and hidden, so it
// fits wherever the file's own name fits: ".lanque-pid-n.tmp".
int CreateTemporary(const std::filesystem::path& file, FileAccess access, std::filesystem::path& temporary) {
    // The process id separates processes, and the shared atomic counter separates calls within one
    // process. Only a name collision (EEXIST) tries the next name; any other error returns at
    // once.
    static std::atomic<unsigned> counter{0};
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = file.parent_path() /
                    (".lanque-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void SyncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent, which means the current folder.
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

}  // namespace

bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes, FileAccess access) {
    // A path with no file name part, such as one ending in a separator, has nothing to rename
    // over.
    if (file.filename().empty()) {
        return false;
    }
    std::filesystem::path temporary;
    FileDescriptor fd(CreateTemporary(file, access, temporary));
    if (fd.get() < 0) {
        return false;
    }
    // The umask may have taken more, never given more; owner-only files are exactly 0600.
    bool ok = (access != FileAccess::OwnerOnly || ::fchmod(fd.get(), 0600) == 0) &&
              WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    // Close runs even after an earlier failure, and its own error counts, because some write
    // failures are only reported at close.
    ok = fd.Close() && ok;
    // The rename comes only after the data is synced, so the target name always points at one
    // complete file.
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself durable; a failure here is not reported.
    SyncFolder(file.parent_path());
    return true;
}

std::optional<Bytes> ReadWholeFile(const std::filesystem::path& file, std::size_t limit) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Non-regular files such as directories or pipes have no meaningful size, so they are refused.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        // Checks the size again, since the file may have grown after fstat.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            return std::nullopt;  // it grew while being read
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace lanque
