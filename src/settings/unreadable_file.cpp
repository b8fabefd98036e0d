#include "settings/unreadable_file.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include "concurrency/file_descriptor.h"
#include "text/encodings.h"

namespace lanque {

namespace {

constexpr int kMaxNamesTried = 100;

std::string Stamp(const DateTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Renames without replacing anything already at the new name; errno is EEXIST when something is there.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: the name is checked just before.
    if (SomethingAt(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool ReadableWithin(const std::filesystem::path& file, std::size_t limit) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    return fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::size_t>(info.st_size) <= limit;
}

Text PathText(const std::filesystem::path& path) {
    return Utf8ToGbk(path.string());
}

// Moves the file aside and logs either keptAs and the new path in brackets, or notKept.
bool MoveAsideAndLog(const std::filesystem::path& file, LogSink* log, const DateTime& now, const Text& keptAs,
                     const Text& notKept) {
    const std::optional<std::filesystem::path> kept = KeepFileAside(file, now);
    if (log != nullptr) {
        log->LogLine(kept ? keptAs + PathText(*kept) + "]" : notKept);
    }
    return kept.has_value();
}

}  // namespace

bool SomethingAt(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found;
}

std::optional<std::filesystem::path> KeepFileAside(const std::filesystem::path& file, const DateTime& now) {
    const std::string stamp = Stamp(now);
    for (int n = 1; n <= kMaxNamesTried; ++n) {
        std::filesystem::path kept = file;
        kept += ".unreadable-" + stamp + (n == 1 ? "" : "-" + std::to_string(n));
        if (RenameWithoutReplacing(file, kept)) {
            return kept;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return std::nullopt;
}

bool SetUnreadableFileAside(const std::filesystem::path& file, LogSink* log, const DateTime& now) {
    return MoveAsideAndLog(file, log, now, "无法读取文件[" + PathText(file) + "]，已原样改名保留为[",
                           "无法读取文件[" + PathText(file) + "]，也无法改名保留");
}

bool SetCompanionFileAside(const std::filesystem::path& file, LogSink* log, const DateTime& now) {
    return MoveAsideAndLog(file, log, now, "文件[" + PathText(file) + "]已一同改名保留为[",
                           "文件[" + PathText(file) + "]无法一同改名保留");
}

bool MakeWayForNewFile(const std::filesystem::path& file, std::size_t limit) {
    return ReadableWithin(file, limit) || !SomethingAt(file) || KeepFileAside(file).has_value();
}

}  // namespace lanque
